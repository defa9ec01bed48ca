// Background tunes: a compact note notation and a standard MIDI file writer.
//
// Notation, one part per string, tokens separated by blanks:
//   c4 d#5 bb3      a note (octave required, c4 = middle C = key 60)
//   :4 :8. :16      duration after a note, rest or chord; it carries over to
//                   following notes until changed (1 = whole, 4 = quarter)
//   r               rest
//   <a3 c4 e4>:2    chord
//   ~               after a note or chord: tied into the same key(s) next
//   |               bar line, checked against the meter
//   ( ... )*3       repeat a group
//   v72             velocity of the following notes
//   %60             sounding share of the written length, in percent
//   o-1             play the following notes an octave lower (o0 resets)
//   T96             tempo from here on, in quarter notes per minute
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tunes {

inline constexpr int kTicksPerQuarter = 480;

struct NotationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Note {
    int start = 0;   // ticks
    int length = 0;  // sounding length, ticks
    int key = 60;
    int velocity = 80;
};

struct TempoChange {
    int tick = 0;
    double bpm = 120;  // quarter notes per minute
};

struct ParsedPart {
    std::vector<Note> notes;  // by start time
    std::vector<TempoChange> tempi;
    int length = 0;  // written length, ticks
};

struct Meter {
    int beats = 4;  // numerator
    int unit = 4;   // denominator: 4 = quarter, 8 = eighth
    int bar_ticks() const { return beats * kTicksPerQuarter * 4 / unit; }
};

// Throws NotationError naming the offending place.
ParsedPart parse_part(std::string_view text, Meter meter, int pickup_ticks, int gate_percent);

struct Part {
    std::string name;
    int program = 0;  // General MIDI, 0-based
    int volume = 100;  // controller 7
    int pan = 64;      // controller 10
    int gate = 95;     // default sounding share, percent
    std::string notes;
};

struct Tune {
    std::string file;   // e.g. "1.MID"
    std::string title;
    Meter meter;
    int pickup = 0;     // upbeat before the first bar line, ticks
    double bpm = 100;   // opening tempo, quarter notes per minute
    std::vector<Part> parts;
};

struct WriteOptions {
    // Channels are silenced with All Sound Off this long after the last note
    // ends, so the release is heard but the synth does not ring on.
    double tail_seconds = 0.3;
    bool all_sound_off = true;
};

// Format 1: a conductor track, then one track per part on channels 0, 1, ...
// (skipping the percussion channel). Throws NotationError.
std::vector<std::uint8_t> write_midi(const Tune& tune, const WriteOptions& options = {});

// The six tunes of the game, 1.MID to 6.MID.
const std::vector<Tune>& game_tunes();

}  // namespace tunes
