// The six background tunes. Notation is described in tune.hpp.
// Melodies keep their usual keys; accompaniments sit below the melody so the
// tune stays soft behind the game.
#include <map>
#include <sstream>

#include "tune.hpp"

namespace tunes {
namespace {

// General MIDI programs, 0-based.
enum Program {
    kPiano = 0,
    kNylonGuitar = 24,
    kAcousticBass = 32,
    kViolin = 40,
    kViola = 41,
    kCello = 42,
    kHarp = 46,
    kStrings = 48,
    kSlowStrings = 49,
    kBassoon = 70,
    kClarinet = 71,
    kFlute = 73,
    kRecorder = 74,
};

// Copies are joined with nothing between them, so callers pass text that ends in a blank or a bar
// line, such as " r:1 |"; n of 0 gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One bar per chord name, from a per-tune table of bar patterns.
std::string bars(const std::map<std::string, std::string>& patterns, const std::string& chords) {
    std::istringstream in(chords);
    std::string out, name;
    while (in >> name) {
        auto it = patterns.find(name);
        if (it == patterns.end()) throw NotationError("no pattern for chord " + name);
        // The bar line after each pattern makes the parser check it separately: a 3/4 entry that
        // adds up to only two quarters fails at its own bar.
        out += it->second + " | ";
    }
    return out;
}

// Korobeiniki: Russian folk song (words by N. Nekrasov, 1861).
Tune korobeiniki() {
    // Seven bars; the eighth is added separately so that the closing verse can slow down there.
    // Durations carry over from note to note, so in the fourth bar c5 and a4 are quarters because
    // the bar before ended on :4.
    const std::string verse_head =
        "e5:4 b4:8 c5 d5:4 c5:8 b4 | a4:4 a4:8 c5 e5:4 d5:8 c5 | b4:4. c5:8 d5:4 e5 | c5 a4 a4:2 |"
        "d5:4. f5:8 a5:4 g5:8 f5 | e5:4. c5:8 e5:4 d5:8 c5 | b4:4 b4:8 c5 d5:4 e5 |";
    const std::string verse = verse_head + " c5:4 a4 a4:2 |";
    // Nine bars against eight in verse: the last a4 is tied over the bar line into one note of six
    // quarters, and T92 takes effect while it is held.
    const std::string last_verse = verse_head + " T116 c5:4 a4 T104 a4:2~ | T92 a4:1 |";

    // Bass on the beat, chord off the beat. The first bar's chords leave out
    // the notes the melody passes through.
    const std::string chords =
        "a2:4 <a3 e4> e2 <g#3 d4 e4> | a2 <a3 c4 e4> e2 <a3 c4 e4> |"
        "e2 <g#3 b3 e4> b1 <g#3 b3 e4> | a2 <a3 c4 e4> e2 <a3 c4 e4> |"
        "d2 <a3 d4 f4> a1 <a3 d4 f4> | c2 <g3 c4 e4> g1 <g3 c4 e4> |"
        "e2 <g#3 b3 e4> b1 <g#3 b3 d4> |";
    const std::string piano_verse = chords + " a2 <a3 c4 e4> e2 <a3 c4 e4> |";
    const std::string piano_last = chords + " a2 <a3 c4 e4> e2 <a3 c4 e4> | <a1 a2 e3 a3 c4>:1 |";
    const std::string intro = "a2:4 <a3 c4 e4> e2 <a3 c4 e4> | e2 <g#3 b3 d4> b1 <g#3 b3 d4> |";
    const std::string rests = "r:1 | r:1 |";

    Tune t{"1.MID", "Korobeiniki", {4, 4}, 0, 120, {}};
    // write_midi rejects parts of unequal length, so a change to one part needs a matching change
    // in the others. Here each comes to 35 bars: 2 + 8 + 8 + 8 + 9 for the clarinet, 2 + 16 + 8 +
    // 9 for the strings, 2 + 3 * 8 + 9 for the piano.
    t.parts.push_back({"Clarinet", kClarinet, 88, 58, 92,
                       rests + " v80 " + verse + verse + " T132 " + verse + last_verse});
    // The strings join an octave below for the faster half.
    t.parts.push_back({"Strings", kStrings, 66, 76, 96,
                       rests + repeat(" r:1 |", 16) + " v62 o-1 " + verse + last_verse});
    t.parts.push_back({"Piano", kPiano, 84, 64, 90,
                       " v72 " + intro + " v64 " + repeat(piano_verse, 3) + piano_last});
    return t;
}

// Ode to Joy: L. van Beethoven, Symphony No. 9, finale (1824).
Tune ode_to_joy() {
    const std::string head =
        "f#5:4 f#5 g5 a5 | a5 g5 f#5 e5 | d5 d5 e5 f#5 | f#5:4. e5:8 e5:2 |"
        "f#5:4 f#5 g5 a5 | a5 g5 f#5 e5 | d5 d5 e5 f#5 | e5:4. d5:8 d5:2 |"
        "e5:4 e5 f#5 d5 | e5 f#5:8 g5 f#5:4 d5 | e5 f#5:8 g5 f#5:4 e5 | d5 e5 a4:2 |"
        "f#5:4 f#5 g5 a5 | a5 g5 f#5 e5 | d5 d5 e5 f#5 |";
    const std::string tune = head + " e5:4. d5:8 d5:2 |";
    const std::string last = head + " T92 e5:4. d5:8 T84 d5:2~ | T76 d5:1 |";

    // Chords are kept without a duration so that one can be appended where they are used: D + ":2
    // " + G gives two half notes, the second taking its length from the first.
    const std::string D = "<d3 a3 d4 f#4>", A = "<a2 a3 c#4 e4>", A7 = "<c#3 a3 e4 g4>", E7 = "<e3 b3 d4 g#4>";
    const std::string G = "<d3 b3 d4 g4>";  // over the tonic pedal
    const std::string strings_head =
        D + ":2 " + G + " | " + A7 + ":2 " + D + " | " + D + ":1 | " + D + ":2 " + A + " | " +
        D + ":2 " + G + " | " + A7 + ":2 " + D + " | " + D + ":1 | " + A + ":2 " + D + " | " +
        A + ":2 " + D + " | " + A + ":2 " + D + " | " + A + ":2 " + D + " | " + E7 + ":2 " + A + " | " +
        D + ":2 " + G + " | " + A7 + ":2 " + D + " | " + D + ":1 | ";
    const std::string strings = strings_head + A + ":2 " + D + " | ";
    const std::string strings_last = strings_head + A + ":2 " + D + " | " + D + ":1 | ";

    const std::string bass_head =
        "d2:4 a2 g2 b2 | c#3 a2 d3 a2 | d2 a2 d3 a2 | d2 f#2 a2 e2 |"
        "d2 a2 g2 b2 | c#3 a2 d3 a2 | d2 a2 d3 a2 | a2 e2 d2 a2 |"
        "a2 e2 d2 f#2 | a2 c#3 d3 a2 | a2 c#3 d3 d2 | e2 g#2 a2 e2 |"
        "d2 a2 g2 b2 | c#3 a2 d3 a2 | d2 a2 d3 a2 |";

    Tune t{"2.MID", "Ode to Joy", {4, 4}, 0, 100, {}};
    t.parts.push_back({"Flute", kFlute, 96, 64, 94, "r:1 | r:1 | v78 " + tune + last});
    t.parts.push_back({"Strings", kStrings, 60, 56, 100,
                       "v50 " + D + ":1 | " + A + ":1 | " + strings + strings_last});
    // The bass walks in for the second time through.
    t.parts.push_back({"Bass", kAcousticBass, 88, 64, 88,
                       "r:1 | r:1 |" + repeat(" r:1 |", 16) + " v64 " + bass_head + " a2 e2 d2 a2 | d2:1 |"});
    return t;
}

// Minuet in G major: Christian Petzold, from the Notebook for Anna Magdalena
// Bach (1725). Flute takes the right hand, bassoon the left.
Tune minuet_in_g() {
    const std::string a_head =
        "d5:4 g4:8 a4 b4 c5 | d5:4 g4 g4 | e5:4 c5:8 d5 e5 f#5 | g5:4 g4 g4 |"
        "c5:4 d5:8 c5 b4 a4 | b4:4 c5:8 b4 a4 g4 | f#4:4 g4:8 a4 b4 g4 | a4:2. |"
        "d5:4 g4:8 a4 b4 c5 | d5:4 g4 g4 | e5:4 c5:8 d5 e5 f#5 | g5:4 g4 g4 |"
        "c5:4 d5:8 c5 b4 a4 | b4:4 c5:8 b4 a4 g4 | a4:4 b4:8 a4 g4 f#4 | g4:2. |";
    // Twelve bars, completed to sixteen by b_tail or, the last time, by b_tail_last, which has the
    // same notes with tempo marks added. The bassoon needs no marks, since one part's marks set
    // the tempo for the whole tune.
    const std::string b_head =
        "b5:4 g5:8 a5 b5 g5 | a5:4 d5:8 e5 f#5 d5 | g5:4 e5:8 f#5 g5 d5 | c#5:4 b4:8 c#5 a4:4 |"
        "a4:8 b4 c#5 d5 e5 f#5 | g5:4 f#5 e5 | f#5:4 a4 c#5 | d5:2. |"
        "d5:4 g4:8 f#4 g4:4 | e5:4 g4:8 f#4 g4:4 | d5:4 c5 b4 | a4:8 g4 f#4 g4 a4:4 |";
    const std::string b_tail = "d4:8 e4 f#4 g4 a4 b4 | c5:4 b4 a4 | b4:8 d5 g4:4 f#4 | g4:2. |";
    const std::string b_tail_last = "d4:8 e4 f#4 g4 a4 b4 | T112 c5:4 b4 a4 | T104 b4:8 d5 g4:4 T96 f#4 | g4:2. |";

    const std::string left_a =
        "g3:2 a3:4 | b3:2. | c4:2. | b3:2. | a3:2. | g3:2. | d4:4 b3 g3 | d4:4 d3:8 c4 b3 a3 |"
        "b3:2 a3:4 | g3:4 b3 g3 | c4:2. | b3:4 c4:8 b3 a3 g3 | a3:2 f#3:4 | g3:2 b3:4 | c4:4 d4 d3 | g3:2 g2:4 |";
    const std::string left_b =
        "g3:2. | f#3:2. | e3:2 g3:4 | a3:2 a2:4 | a3:2. | b3:2 c#4:4 | d4:4 f#3 a3 | d4:4 d3 c4 |"
        "b3:2. | c4:2. | b3:4 a3 g3 | d4:2 f#3:4 | g3:2 b3:4 | a3:4 g3 f#3 | g3:2 d3:4 | g3:2 g2:4 |";

    Tune t{"3.MID", "Minuet in G", {3, 4}, 0, 116, {}};
    // Each half is played twice, the repeat a shade softer.
    t.parts.push_back({"Flute", kFlute, 96, 58, 88,
                       "v80 " + a_head + " v70 " + a_head + " v80 " + b_head + b_tail + " v72 " + b_head + b_tail_last});
    t.parts.push_back({"Bassoon", kBassoon, 90, 72, 92,
                       "v72 " + left_a + " v64 " + left_a + " v72 " + left_b + " v66 " + left_b});
    return t;
}

// Greensleeves: English folk song (16th century).
Tune greensleeves() {
    const std::string verse =
        "c5:2 d5:4 | e5:4. f5:8 e5:4 | d5:2 b4:4 | g4:4. a4:8 b4:4 | c5:2 a4:4 | a4:4. g#4:8 a4:4 | b4:2 g#4:4 | e4:2 a4:4 |"
        "c5:2 d5:4 | e5:4. f5:8 e5:4 | d5:2 b4:4 | g4:4. a4:8 b4:4 | c5:4. b4:8 a4:4 | g#4:4. f#4:8 g#4:4 | a4:2.~ | a4:2 r:4 |";
    // Fifteen bars that stop on an open tie, so whatever follows must begin with a4: the first
    // time a4:2 and a new upbeat, the second time the closing a4:2. A rest or another key there
    // would be rejected.
    const std::string chorus =
        "g5:2. | g5:4. f#5:8 e5:4 | d5:2 b4:4 | g4:4. a4:8 b4:4 | c5:2 a4:4 | a4:4. g#4:8 a4:4 | b4:2 g#4:4 | e4:2. |"
        "g5:2. | g5:4. f#5:8 e5:4 | d5:2 b4:4 | g4:4. a4:8 b4:4 | c5:4. b4:8 a4:4 | g#4:4. f#4:8 g#4:4 | a4:2.~ |";

    // E' is the bar with the upbeat to the second phrase.
    const std::string verse_chords = "Am C G Em Am Am E E' Am C G Em Am E Am Am";
    const std::string chorus_chords = "C Em G Em Am Am E E C Em G Em Am E Am";
    // Both tables need an entry for each name in the chord lists, or bars() throws. Every pattern
    // starts with its own duration, so none depends on the chord before it. E' differs from E in
    // the pad table alone, where the last quarter is a rest.
    const std::map<std::string, std::string> arpeggio{
        {"Am", "a2:8 e3 a3 c4 a3 e3"}, {"C", "c3:8 g3 c4 e4 c4 g3"}, {"G", "g2:8 d3 g3 b3 g3 d3"},
        {"Em", "e2:8 b2 e3 g3 e3 b2"}, {"E", "e2:8 b2 e3 g#3 e3 b2"}, {"E'", "e2:8 b2 e3 g#3 e3 b2"},
        {"end", "<a2 e3 a3 c4 e4>:2."}};
    const std::map<std::string, std::string> pad{
        {"Am", "<a3 c4 e4>:2."}, {"C", "<g3 c4 e4>:2."}, {"G", "<g3 b3 d4>:2."},
        {"Em", "<g3 b3 e4>:2."}, {"E", "<g#3 b3 e4>:2."}, {"E'", "<g#3 b3 e4>:2 r:4"}, {"end", "<a3 c4 e4>:2."}};
    // This is 16 + 15 + 1 = 32 bars; with the two-bar introduction, that is why the strings wait
    // for 34. Each part comes to 66 bars.
    const std::string song_chords = verse_chords + " " + chorus_chords + " Am ";
    const std::string last_chords = verse_chords + " " + chorus_chords + " end ";

    Tune t{"4.MID", "Greensleeves", {3, 4}, 0, 132, {}};
    t.parts.push_back({"Recorder", kRecorder, 92, 60, 94,
                       "r:2. | r:2 v78 a4:4 | " + verse + chorus + " a4:2 a4:4 | " + verse + chorus +
                           " T120 a4:2. |"});
    t.parts.push_back({"Guitar", kNylonGuitar, 100, 70, 100,
                       "v70 " + bars(arpeggio, "Am E") + bars(arpeggio, song_chords) +
                           bars(arpeggio, verse_chords + " " + chorus_chords) + "T120 " + bars(arpeggio, "end")});
    // A soft string pad the second time through.
    t.parts.push_back({"Strings", kSlowStrings, 70, 84, 100,
                       repeat("r:2. | ", 34) + "v56 " + bars(pad, last_chords)});
    return t;
}

// Für Elise: L. van Beethoven, Bagatelle in A minor, WoO 59 (1810).
// Piano takes the right hand, harp the left.
Tune fur_elise() {
    // Seven bars of six sixteenths each. The eighth is left to to_theme or to_episode, whose last
    // notes are the upbeat to the section that follows.
    const std::string theme =
        "e5:16 d#5 e5 b4 d5 c5 | a4:8 r:16 c4 e4 a4 | b4:8 r:16 e4 g#4 b4 | c5:8 r:16 e4 e5 d#5 |"
        "e5:16 d#5 e5 b4 d5 c5 | a4:8 r:16 c4 e4 a4 | b4:8 r:16 e4 c5 b4 |";
    const std::string episode =
        "e5:8. g4:16 f5 e5 | d5:8. f4:16 e5 d5 | c5:8. e4:16 d5 c5 | b4:8 r:16 e4 e5 r |"
        "r:16 e5 e6 r r d#5 | e5:16 r r d#5 e5 d#5 |" + theme;
    const std::string to_theme = " a4:8 r:8 e5:16 d#5 |";
    const std::string to_episode = " a4:8 r:16 b4 c5 d5 |";

    const std::string left_theme =
        "r:4. | a2:16 e3 a3 r:8. | e2:16 e3 g#3 r:8. | a2:16 e3 a3 r:8. |"
        "r:4. | a2:16 e3 a3 r:8. | e2:16 e3 g#3 r:8. |";
    const std::string left_episode =
        "c3:16 g3 c4 r:8. | g2:16 g3 b3 r:8. | a2:16 e3 a3 r:8. | e2:16 e3 r:4 |"
        "r:4. | r:4. |" + left_theme;
    const std::string left_close = " a2:16 e3 a3 r:8. |";

    // The pickup of half a quarter equals the piano's two opening sixteenths and the harp's r:8,
    // so the first bar line can fall there. Tempo counts quarters even in 3/8: 66 makes an eighth
    // last 60 / 132, about 0.45 seconds.
    Tune t{"5.MID", "Fur Elise", {3, 8}, kTicksPerQuarter / 2, 66, {}};
    t.parts.push_back({"Piano", kPiano, 108, 60, 92,
                       "v84 e5:16 d#5 | " + theme + to_theme + theme + to_episode + episode + to_episode +
                           episode + to_theme + theme + " T58 a4:4.~ | T50 a4:4. |"});
    t.parts.push_back({"Harp", kHarp, 108, 70, 100,
                       "v72 r:8 | " + left_theme + left_close + left_theme + left_close + left_episode + left_close +
                           left_episode + left_close + left_theme + " a2:16 e3 a3:4~ | a3:4. |"});
    return t;
}

// Canon in D: Johann Pachelbel (about 1700). Three violins in canon, two
// bars apart, over the ground bass.
Tune canon_in_d() {
    // Two bars, the same length as each entry in lines, so that a new cycle starts together in all
    // four parts.
    const std::string ground = "d3:4 a2 b2 f#2 | g2 d2 g2 a2 | ";
    const std::string lines[] = {
        "f#5:4 e5 d5 c#5 | b4 a4 b4 c#5 | ",
        "d5:4 c#5 b4 a4 | g4 f#4 g4 e4 | ",
        "d5:8 f#5 a5 g5 f#5 d5 f#5 e5 | d5 b4 d5 a4 g4 b4 a4 g4 | ",
    };
    const int cycles = 10;  // of the ground, the first one alone
    // enters is counted in cycles, and each voice starts from lines[0] however late it comes in.
    // In the final cycle, c = 9, the indices are 8 % 3 = 2, 7 % 3 = 1 and 6 % 3 = 0, so the three
    // voices play different lines.
    auto voice = [&](int enters, const std::string& last) {
        std::string s = repeat("r:1 | r:1 | ", enters) + "v70 ";
        for (int c = enters; c < cycles; ++c) s += lines[(c - enters) % 3];
        return s + last;
    };
    Tune t{"6.MID", "Canon in D", {4, 4}, 0, 64, {}};
    t.parts.push_back({"Violin I", kViolin, 88, 40, 96, voice(1, "f#4:1 |")});
    t.parts.push_back({"Violin II", kViolin, 84, 88, 96, voice(2, "d4:1 |")});
    // A viola's darker sound keeps the third entry apart from the first two.
    t.parts.push_back({"Violin III", kViola, 84, 64, 96, voice(3, "d5:1 |")});
    // The last cycle of the ground is written out instead of repeated because tempo marks fall
    // inside its second bar. With the final chord that makes 9 * 2 + 2 + 1 = 21 bars, as in the
    // violins.
    t.parts.push_back({"Cello", kCello, 92, 64, 92,
                       "v74 " + repeat(ground, cycles - 1) + "d3:4 a2 b2 f#2 | T58 g2 d2 T52 g2 a2 | T46 <d2 d3>:1 |"});
    return t;
}

}  // namespace

const std::vector<Tune>& game_tunes() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. If a tune throws while being built, nothing is kept and the next call starts
    // again.
    static const std::vector<Tune> all{korobeiniki(), ode_to_joy(), minuet_in_g(),
                                       greensleeves(), fur_elise(), canon_in_d()};
    return all;
}

}  // namespace tunes
