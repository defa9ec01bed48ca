// Checks that bytes form a standard MIDI file the synthesizer can play: the
// synthesizer itself takes any bytes and just ends at once on a bad tune.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TMidiFault {
    None,
    NotMidi,      // no "MThd" header of length 6
    NoTracks,     // the header announces no track
    Unsupported,  // format 2 or SMPTE time division
    Truncated,    // a chunk runs past the end of the file, or tracks are missing
    Damaged,      // an event runs past the end of its track or has no status
};

TMidiFault CheckMidiFile(const std::uint8_t* Data, std::size_t Size);
