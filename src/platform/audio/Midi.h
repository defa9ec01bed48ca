// Tune files: whether bytes form a standard MIDI file the synthesizer can
// play (it takes any bytes and just ends at once on a bad tune), and reading
// one with the error its player reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TMidiFault {
    None,
    NotMidi,      // no "MThd" header of length 6
    NoTracks,     // the header announces no track
    Unsupported,  // format 2 or SMPTE time division
    Truncated,    // a chunk runs past the end of the file, or tracks are missing
    Damaged,      // an event runs past the end of its track or has no status
};

TMidiFault CheckMidiFile(const std::uint8_t* Data, std::size_t Size);

// The bytes of the MIDI file Name, read and checked; EMCIDeviceError naming
// the file and why it cannot be played (missing, a folder, unreadable,
// empty, or the fault CheckMidiFile finds).
std::vector<std::uint8_t> ReadTune(const std::string& Name);
