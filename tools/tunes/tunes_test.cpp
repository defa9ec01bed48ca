/*
 * Checks the chain from notation text to MIDI file in stages: the notation parser, the MIDI
 * reader, the writer, the finished tunes and the program that writes them. The reader is tested on
 * hand-built bytes, because the later stages use it to look inside what the writer produced. The
 * fixture for the game's tunes loads one file from TUNES_DIR per parameter, gathers its notes and
 * checks both musical limits and equality with freshly generated bytes. The last tests run the
 * MAKE_TUNES program as a separate process in temporary folders, which are removed afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "midi_reader.hpp"
#include "tune.hpp"

namespace fs = std::filesystem;
using tunes::kTicksPerQuarter;

namespace {

constexpr int Q = kTicksPerQuarter;

// A file that cannot be opened yields an empty vector, which then fails the comparison or the
// parse that uses it.
std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The gate defaults to 100 so that sounding lengths equal written lengths, and tests can compare
// ticks directly.
tunes::ParsedPart parse(const std::string& text, int gate = 100, tunes::Meter meter = {4, 4}, int pickup = 0) {
    return tunes::parse_part(text, meter, pickup, gate);
}

// Removes the folder with everything in it when the test ends, also when an ASSERT returns early.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "tunes-test-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// ---------------------------------------------------------------- notation

TEST(Notation, PitchNames) {
    // The key is 12 * (octave + 1) plus the letter's offset, and accidentals are added afterwards.
    // The octave belongs to the letter, so cb4 is 60 - 1 = 59, the same key as b3, and f##4 is 65
    // + 2 = 67. g9 is 127, the highest MIDI key.
    const std::pair<const char*, int> cases[] = {
        {"c4", 60}, {"a4", 69}, {"c#4", 61}, {"db4", 61}, {"bb3", 58}, {"b3", 59}, {"cb4", 59},
        {"e#4", 65}, {"f##4", 67}, {"c0", 12}, {"g9", 127}, {"b1", 35},
    };
    for (const auto& [text, key] : cases) {
        auto p = parse(text);
        ASSERT_EQ(p.notes.size(), 1u) << text;
        EXPECT_EQ(p.notes[0].key, key) << text;
    }
}

TEST(Notation, DurationsDotsAndCarryOver) {
    // e4 inherits :2 from d4, and c5 inherits :4 from the rest. One dot makes 480 into 720 ticks;
    // two dots make an eighth of 240 into 240 + 120 + 60 = 420, written below as Q * 7 / 8. The
    // rest adds no note but moves c5 from 5340 to 5820.
    auto p = parse("c4:1 d4:2 e4 f4:4. g4:8 a4:16 b4:8.. r:4 c5");
    std::vector<std::pair<int, int>> got;
    for (const auto& n : p.notes) got.push_back({n.start, n.length});
    const std::vector<std::pair<int, int>> want = {
        {0, 4 * Q}, {4 * Q, 2 * Q}, {6 * Q, 2 * Q}, {8 * Q, Q * 3 / 2}, {8 * Q + Q * 3 / 2, Q / 2},
        {10 * Q, Q / 4}, {10 * Q + Q / 4, Q * 7 / 8}, {11 * Q + Q / 8 + Q, Q},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(p.length, 12 * Q + Q / 8 + Q);
}

TEST(Notation, ChordsTiesGateVelocityOctaveShift) {
    // The tied c4 shows the order of steps: the parts are joined first, 480 + 240 = 720, and the
    // 50% gate then leaves 360. The gate shortens only the sound, so p.length still adds up
    // written durations. o-1 lowers a4 from 69 to 57 until o0 resets it.
    auto p = parse("v70 <c4 e4 g4>:2 %50 c4:4~ c4:8 v90 o-1 a4:8 o0 a4", 100);
    ASSERT_EQ(p.notes.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.notes[i].start, 0);
        EXPECT_EQ(p.notes[i].length, 2 * Q);
        EXPECT_EQ(p.notes[i].velocity, 70);
    }
    EXPECT_EQ(p.notes[3].key, 60);
    EXPECT_EQ(p.notes[3].start, 2 * Q);
    EXPECT_EQ(p.notes[3].length, (Q + Q / 2) / 2);  // tied, then half of it sounds
    EXPECT_EQ(p.notes[4].key, 57);
    EXPECT_EQ(p.notes[4].velocity, 90);
    EXPECT_EQ(p.notes[4].length, Q / 4);
    EXPECT_EQ(p.notes[5].key, 69);
    EXPECT_EQ(p.length, 2 * Q + Q + Q / 2 + Q);
}

TEST(Notation, TiedChordKeepsOnlyTiedKeysSounding) {
    // Ties work key by key: c4 and e4 are held on to 960 ticks, while g4 has no tie to join and
    // starts as a new note at 480.
    auto p = parse("<c4 e4>:4~ <c4 e4 g4>:4");
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_EQ(p.notes[0].length, 2 * Q);
    EXPECT_EQ(p.notes[1].length, 2 * Q);
    EXPECT_EQ(p.notes[2].start, Q);
    EXPECT_EQ(p.notes[2].length, Q);
}

// Groups may nest: the second one expands to e f f e f f, which with four eighths before it and g4
// after it makes 11 notes. Both groups last 960 ticks, so the first bar line falls at 1920 as 4/4
// requires. In the 3/8 case the two opening sixteenths fill the 240-tick upbeat, and the next six
// fill a bar of 720.
TEST(Notation, RepeatsTempoAndBarChecks) {
    auto p = parse("(c4:8 d4)*2 (e4:8 (f4:16)*2)*2 | T90 g4:1 |");
    ASSERT_EQ(p.notes.size(), 11u);
    EXPECT_EQ(p.notes[7].key, 64);
    EXPECT_EQ(p.notes[7].start, 3 * Q);
    EXPECT_EQ(p.notes[10].key, 67);
    EXPECT_EQ(p.notes[10].start, 4 * Q);
    ASSERT_EQ(p.tempi.size(), 1u);
    EXPECT_EQ(p.tempi[0].tick, 4 * Q);
    EXPECT_EQ(p.tempi[0].bpm, 90);
    // An upbeat of one eighth in 3/8.
    EXPECT_NO_THROW(parse("e5:16 d#5 | e5 d#5 e5 b4 d5 c5 |", 100, {3, 8}, Q / 2));
}

TEST(Notation, ErrorsNameTheProblem) {
    // Each text is paired with a word its error message must contain, so rewording a message in
    // the parser can break this test. The default meter is 4/4: three quarters before a bar line
    // fail the check, and a half note in the second bar must be reported as bar 2. g#9 would be
    // key 128, one past the range.
    const std::pair<const char*, const char*> cases[] = {
        {"c4:4 c4 c4 |", "bar check"},
        {"c4:1 | c4:2 |", "bar 2"},
        {"h4", "unexpected"},
        {"c", "octave"},
        {"c10", "octave"},
        {"g#9", "MIDI range"},
        {"c4:3", "duration"},
        {"c4:", "duration"},
        {"c4~ d4", "tie"},
        {"c4~ r", "tie"},
        {"c4~", "tie"},
        {"<c4 c4>", "twice"},
        {"<c4 e4", "unclosed"},
        {"<>", "empty"},
        {"(c4", "unclosed"},
        {"c4)*2", "without"},
        {"(c4) d4", "count"},
        {"(c4)*0", "count"},
        {"v200 c4", "velocity"},
        {"v c4", "number"},
        {"%0 c4", "gate"},
        {"T5 c4", "tempo"},
        {"o9 c4", "octave shift"},
    };
    // ADD_FAILURE records and goes on, so one run reports all the texts that were wrongly
    // accepted. An exception of another type is not caught here and fails the test.
    for (const auto& [text, needle] : cases) {
        try {
            parse(text);
            ADD_FAILURE() << "no error for \"" << text << "\"";
        } catch (const tunes::NotationError& e) {
            EXPECT_NE(std::string(e.what()).find(needle), std::string::npos)
                << "\"" << text << "\" gave: " << e.what();
        }
    }
}

TEST(Notation, ErrorGivesLine) {
    try {
        // Newlines count as blanks between tokens, and lines are numbered from 1.
        parse("c4:1 |\nc4:1 |\nc4:2 |");
        FAIL();
    } catch (const tunes::NotationError& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------- reader

// A format 1 file from raw track bodies.
std::vector<std::uint8_t> smf(const std::vector<std::vector<std::uint8_t>>& tracks, int declared = -1) {
    // The header states length 6, format 1, the track count and a division of 0x01E0 = 480 ticks
    // per quarter. A non-negative declared replaces the real track count, to build a file whose
    // header disagrees with its contents.
    std::vector<std::uint8_t> f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0,
                                static_cast<std::uint8_t>(declared < 0 ? tracks.size() : declared), 0x01, 0xE0};
    for (const auto& t : tracks) {
        // Only the low two of the four length bytes are filled in, so a track body must stay below
        // 65536 bytes.
        f.insert(f.end(), {'M', 'T', 'r', 'k', 0, 0, static_cast<std::uint8_t>(t.size() >> 8),
                           static_cast<std::uint8_t>(t.size())});
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

// Delta times carry seven bits per byte: 0x83 0x60 is 3 * 128 + 96 = 480. The third event begins
// with key 64 instead of a status byte and so reuses 0x91. The last one waits 0x10 = 16 ticks,
// which puts its note-off at 496.
TEST(Reader, RunningStatusDeltasAndZeroVelocityOff) {
    // note on, running-status note off (velocity 0), two-byte delta, 0x80 off.
    auto f = midi::parse(smf({{0x00, 0x91, 60, 80, 0x83, 0x60, 60, 0, 0x00, 64, 70, 0x10, 0x81, 64, 0,
                               0x00, 0xFF, 0x2F, 0x00}}));
    ASSERT_EQ(f.tracks.size(), 1u);
    auto notes = midi::notes(f.tracks[0]);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].channel, 1);
    EXPECT_EQ(notes[0].off, 480u);
    EXPECT_EQ(notes[1].key, 64);
    EXPECT_EQ(notes[1].on, 480u);
    EXPECT_EQ(notes[1].off, 496u);
}

TEST(Reader, RejectsBrokenFiles) {
    const std::vector<std::uint8_t> eot{0x00, 0xFF, 0x2F, 0x00};
    auto good = smf({eot});
    auto overrun = good;
    // The header chunk takes 14 bytes and the track's tag 4 more, so its length field is bytes 18
    // to 21. The lowest byte changes from 4 to 9 with only 4 bytes following.
    overrun[21] = 9;  // track length past the end
    auto wrong_header = good;
    wrong_header[7] = 7;
    auto trailing = good;
    trailing.push_back(0);
    // Each file breaks one rule of the format, and the message must say which. The last one starts
    // with a delta time that still continues after four bytes.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {overrun, "runs past"},
        {wrong_header, "header length"},
        {trailing, "trailing"},
        {smf({eot}, 2), "tracks"},
        {smf({{0x00, 0x90, 60, 80}}), "End of Track"},
        {smf({{0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 60, 80}}), "after End of Track"},
        {smf({{0x00, 60, 80, 0x00, 0xFF, 0x2F, 0x00}}), "running status"},
        // Meta events cancel running status.
        {smf({{0x00, 0x90, 60, 80, 0x00, 0xFF, 0x01, 0x00, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}), "running status"},
        {smf({{0xFF, 0xFF, 0xFF, 0xFF, 0x00}}), "longer than 4"},
    };
    for (const auto& [bytes, needle] : cases) {
        try {
            midi::parse(bytes);
            ADD_FAILURE() << "accepted a file that should fail with: " << needle;
        } catch (const midi::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(needle), std::string::npos) << e.what();
        }
    }
}

TEST(Reader, UnpairedNotesAreErrors) {
    // These files are well formed, so parse accepts them; the pairing of note-ons with note-offs
    // is checked only in notes(). The cases are a note left sounding, a key struck again while
    // still on, and a note-off with nothing to end.
    auto dangling = midi::parse(smf({{0x00, 0x90, 60, 80, 0x00, 0xFF, 0x2F, 0x00}}));
    EXPECT_THROW(midi::notes(dangling.tracks[0]), midi::FormatError);
    auto twice = midi::parse(smf({{0x00, 0x90, 60, 80, 0x00, 60, 80, 0x00, 60, 0, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}));
    EXPECT_THROW(midi::notes(twice.tracks[0]), midi::FormatError);
    auto orphan = midi::parse(smf({{0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}));
    EXPECT_THROW(midi::notes(orphan.tracks[0]), midi::FormatError);
}

// The tempo events hold microseconds per quarter: 0x07A120 is 500000 and 0x0F4240 is 1000000. Tick
// 960 is therefore 0.5 s for the first quarter plus 1.0 s for the second.
TEST(Reader, TempoMapSeconds) {
    // 120 bpm for one quarter, then 60 bpm.
    auto f = midi::parse(smf({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42,
                               0x40, 0x00, 0xFF, 0x2F, 0x00}}));
    midi::TempoMap map(f);
    EXPECT_DOUBLE_EQ(map.seconds(0), 0.0);
    EXPECT_DOUBLE_EQ(map.seconds(240), 0.25);
    EXPECT_DOUBLE_EQ(map.seconds(480), 0.5);
    EXPECT_DOUBLE_EQ(map.seconds(960), 1.5);
}

// ---------------------------------------------------------------- writer

tunes::Tune small_tune() {
    // Two bars of 3/4, so each part must come to 2880 ticks. The tempo change is written in the
    // melody only, and the bass gate of 50 makes its notes end earlier than the melody's.
    tunes::Tune t{"T.MID", "Test", {3, 4}, 0, 90, {}};
    t.parts.push_back({"Melody", 73, 100, 64, 100, "e5:4 d5 c5 | T60 d5:2. |"});
    t.parts.push_back({"Bass", 32, 90, 40, 50, "<c3 g3>:2. | g2:2. |"});
    return t;
}

TEST(Writer, SmallTuneRoundTrips) {
    auto f = midi::parse(tunes::write_midi(small_tune(), {0.5, true}));
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.division, Q);
    ASSERT_EQ(f.tracks.size(), 3u);

    const auto& conductor = f.tracks[0].events;
    auto sig = std::find_if(conductor.begin(), conductor.end(), [](auto& e) { return e.is_meta(0x58); });
    ASSERT_NE(sig, conductor.end());
    // The time signature stores the denominator as a power of two: 2 stands for 2 * 2 = 4.
    EXPECT_EQ(sig->payload[0], 3);
    EXPECT_EQ(sig->payload[1], 2);
    midi::TempoMap map(f);
    // Tempo is stored in whole microseconds per quarter.
    EXPECT_NEAR(map.seconds(3 * Q), 2.0, 1e-5);        // a bar at 90
    // A quarter at 90 is 666666.67 microseconds, so rounding shifts a bar by about one
    // microsecond, well inside the tolerance.
    EXPECT_NEAR(map.seconds(6 * Q), 2.0 + 3.0, 1e-5);  // a bar at 60

    auto melody = midi::notes(f.tracks[1]);
    ASSERT_EQ(melody.size(), 4u);
    EXPECT_EQ(melody[3].key, 74);
    EXPECT_EQ(melody[3].on, 3u * Q);
    EXPECT_EQ(melody[3].off, 6u * Q);
    auto bass = midi::notes(f.tracks[2]);
    ASSERT_EQ(bass.size(), 3u);
    EXPECT_EQ(bass[0].channel, 1);
    EXPECT_EQ(bass[0].off - bass[0].on, 3u * Q / 2);  // 50% gate

    // Silenced half a second (one half note at 60 bpm) after the last note-off.
    for (int t = 1; t <= 2; ++t) {
        const auto& ev = f.tracks[t].events;
        // The time runs from the last note-off of the whole tune, not of each part. The bass falls
        // silent at 2160 and the melody at 2880, yet both get controller 120 at 2880 + 240 = 3120,
        // half a second later at 60 bpm.
        auto off = std::find_if(ev.begin(), ev.end(), [](auto& e) { return e.is_controller(120); });
        ASSERT_NE(off, ev.end());
        EXPECT_EQ(off->tick, 6u * Q + Q / 2);
        EXPECT_EQ(ev.back().tick, off->tick);  // End of Track right behind it
    }
}

TEST(Writer, RejectsInconsistentParts) {
    auto uneven = small_tune();
    // Makes the bass one quarter longer than the melody; all parts have to end together.
    uneven.parts[1].notes += " r:4";
    EXPECT_THROW(tunes::write_midi(uneven), tunes::NotationError);
    auto tempo = small_tune();
    // The bass now asks for 72 at the tick where the melody asks for 60.
    tempo.parts[1].notes = "<c3 g3>:2. | T72 g2:2. |";
    EXPECT_THROW(tunes::write_midi(tempo), tunes::NotationError);
    auto bad = small_tune();
    // The bar line comes after two quarters instead of three. The error has to name the part,
    // since a bar number alone would not tell which string to look at.
    bad.parts[0].notes = "e5:4 d5 | c5 d5:2. |";
    try {
        tunes::write_midi(bad);
        FAIL();
    } catch (const tunes::NotationError& e) {
        EXPECT_NE(std::string(e.what()).find("Melody"), std::string::npos) << e.what();
    }
}

TEST(Writer, SkipsThePercussionChannel) {
    tunes::Tune t{"T.MID", "Many", {4, 4}, 0, 100, {}};
    // Eleven parts are enough to run past channel index 9, which General MIDI reserves for
    // percussion; a plain count from 0 would use it for the tenth part.
    for (int i = 0; i < 11; ++i) t.parts.push_back({"P" + std::to_string(i), 0, 100, 64, 100, "c4:1 |"});
    auto f = midi::parse(tunes::write_midi(t));
    std::set<int> channels;
    for (std::size_t i = 1; i < f.tracks.size(); ++i) channels.insert(midi::notes(f.tracks[i]).at(0).channel);
    EXPECT_EQ(channels.size(), 11u);
    EXPECT_FALSE(channels.count(9));
}

// ---------------------------------------------------------------- the game's tunes

struct TuneFacts {
    // The number picks the file on disk and, less one, the entry in game_tunes().
    int number;
    std::set<int> pitch_classes;  // the key, with the accidentals the tune uses
};

// GoogleTest finds this by argument type and prints the file name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const TuneFacts& f, std::ostream* os) { *os << f.number << ".MID"; }

// C=0 ... B=11
const TuneFacts kFacts[] = {
    {1, {9, 11, 0, 2, 4, 5, 7, 8}},      // Korobeiniki, A minor with G#
    {2, {2, 4, 6, 7, 9, 11, 1, 8}},      // Ode to Joy, D major, G# in the E7
    {3, {7, 9, 11, 0, 2, 4, 6, 1}},      // Minuet in G, C# on the way to D
    {4, {9, 11, 0, 2, 4, 5, 6, 7, 8}},   // Greensleeves, A minor with F# and G#
    {5, {9, 11, 0, 2, 3, 4, 5, 7, 8}},   // Fur Elise, A minor with D# and G#
    {6, {2, 4, 6, 7, 9, 11, 1}},         // Canon in D
};

// Parses the file anew for every test and pools the notes of all tracks, one track after another,
// so notes_ as a whole is not in time order.
class GameTune : public ::testing::TestWithParam<TuneFacts> {
protected:
    void SetUp() override {
        path_ = fs::path(TUNES_DIR) / (std::to_string(GetParam().number) + ".MID");
        ASSERT_TRUE(fs::exists(path_)) << path_;
        bytes_ = read_bytes(path_);
        ASSERT_NO_THROW(file_ = midi::parse(bytes_)) << path_;
        for (const auto& t : file_.tracks) {
            auto n = midi::notes(t);
            notes_.insert(notes_.end(), n.begin(), n.end());
        }
        ASSERT_FALSE(notes_.empty());
        // The last note-off over all channels, needed to tell whether one channel is silenced
        // while another still sounds.
        for (const auto& n : notes_) last_off_ = std::max(last_off_, n.off);
    }
    fs::path path_;
    std::vector<std::uint8_t> bytes_;
    midi::File file_;
    std::vector<midi::Note> notes_;
    std::uint32_t last_off_ = 0;
};

TEST_P(GameTune, IsFormatOneWithAConductorAndPartsOnTheirOwnChannels) {
    // Looks at the raw big-endian format field as well, so this check does not rest on the reader
    // alone.
    EXPECT_EQ(bytes_[8], 0);
    EXPECT_EQ(bytes_[9], 1);
    EXPECT_EQ(file_.format, 1);
    ASSERT_GE(file_.tracks.size(), 3u);
    EXPECT_TRUE(midi::notes(file_.tracks[0]).empty());
    const auto& conductor = file_.tracks[0].events;
    EXPECT_TRUE(std::any_of(conductor.begin(), conductor.end(),
                            [](auto& e) { return e.tick == 0 && e.is_meta(0x51); }));

    std::set<int> channels;
    std::set<int> programs;
    for (std::size_t i = 1; i < file_.tracks.size(); ++i) {
        auto notes = midi::notes(file_.tracks[i]);
        ASSERT_FALSE(notes.empty()) << "track " << i;
        int ch = notes[0].channel;
        EXPECT_TRUE(std::all_of(notes.begin(), notes.end(), [&](auto& n) { return n.channel == ch; }));
        // insert reports false in second when the channel is already taken by an earlier track.
        EXPECT_TRUE(channels.insert(ch).second) << "channel " << ch << " shared";
        EXPECT_NE(ch, 9) << "percussion channel";
        // General MIDI program before the first note.
        const auto& ev = file_.tracks[i].events;
        // Statuses from 0xF0 up are system and meta events without a channel, so they are ruled
        // out before the kind is compared with 0xC0, program change.
        auto pc = std::find_if(ev.begin(), ev.end(), [](auto& e) { return e.status < 0xF0 && e.kind() == 0xC0; });
        ASSERT_NE(pc, ev.end()) << "track " << i << " has no program change";
        EXPECT_EQ(pc->channel(), ch);
        EXPECT_LE(pc->tick, notes[0].on);
        programs.insert(pc->data1);
    }
    EXPECT_GE(programs.size(), 2u) << "melody and accompaniment on the same instrument";
}

TEST_P(GameTune, LastsBetween40And120Seconds) {
    midi::TempoMap map(file_);
    std::uint32_t end = 0;
    // Measured to the last End of Track, so the silent tail after the final note counts as well.
    for (const auto& t : file_.tracks) end = std::max(end, t.events.back().tick);
    double seconds = map.seconds(end);
    EXPECT_GE(seconds, 40.0);
    EXPECT_LE(seconds, 120.0);
    RecordProperty("seconds", std::to_string(seconds));
}

// All Sound Off must come late enough not to cut a note on any channel, and soon enough that the
// music is not reported as playing long after it has ended. The limit of 0.5 s leaves room above
// the default tail of 0.3 s.
TEST_P(GameTune, EveryChannelIsSilencedRightAfterTheLastNote) {
    midi::TempoMap map(file_);
    for (std::size_t i = 1; i < file_.tracks.size(); ++i) {
        const auto& ev = file_.tracks[i].events;
        auto notes = midi::notes(file_.tracks[i]);
        int ch = notes[0].channel;
        std::uint32_t channel_last_off = 0;
        for (const auto& n : notes) channel_last_off = std::max(channel_last_off, n.off);
        auto cc = std::find_if(ev.begin(), ev.end(), [](auto& e) { return e.is_controller(120); });
        ASSERT_NE(cc, ev.end()) << "no All Sound Off on channel " << ch;
        EXPECT_EQ(cc->channel(), ch);
        EXPECT_GE(cc->tick, channel_last_off);
        EXPECT_GE(cc->tick, last_off_) << "cuts another channel's last note";
        EXPECT_LE(map.seconds(cc->tick) - map.seconds(last_off_), 0.5) << "lingers after the music";
        // Starts at the controller event itself and runs to the end of the track, so later events
        // on the same tick are covered too.
        for (auto it = cc; it != ev.end(); ++it) EXPECT_FALSE(it->is_note_on()) << "note after All Sound Off";
    }
}

TEST_P(GameTune, IsSoftAndInKey) {
    for (const auto& n : notes_) {
        EXPECT_GE(n.velocity, 40);
        EXPECT_LE(n.velocity, 100);
        // The remainder by 12 drops the octave: a4 is 69 and 69 % 12 = 9, listed as A in the table
        // above.
        EXPECT_TRUE(GetParam().pitch_classes.count(n.key % 12)) << "key " << n.key << " at tick " << n.on;
        EXPECT_GT(n.off, n.on);
    }
    for (const auto& t : file_.tracks) {
        for (const auto& e : t.events) {
            // Controller 7 is channel volume; its range goes up to 127.
            if (e.is_controller(7)) {
                EXPECT_LE(e.data2, 110);
            }
        }
    }
}

TEST_P(GameTune, OnDiskMatchesTheGeneratorAndIsDeterministic) {
    const auto& tune = tunes::game_tunes().at(GetParam().number - 1);
    EXPECT_EQ(tune.file, path_.filename().string());
    auto once = tunes::write_midi(tune);
    // Writing twice catches output that varies from call to call, which would otherwise look like
    // an outdated file in the next check.
    EXPECT_EQ(once, tunes::write_midi(tune));
    EXPECT_EQ(once, bytes_) << "MUSIC/ is stale: rebuild the tunes target";
}

// Gives test names such as Tune1. GoogleTest allows only letters, digits and underscores here, so
// the file name with its dot would not do.
INSTANTIATE_TEST_SUITE_P(AllSix, GameTune, ::testing::ValuesIn(kFacts),
                         [](const auto& info) { return "Tune" + std::to_string(info.param.number); });

TEST(GameTunes, SixDistinctTitles) {
    std::set<std::string> titles, files;
    for (const auto& t : tunes::game_tunes()) {
        titles.insert(t.title);
        files.insert(t.file);
    }
    // Duplicates collapse in a set, so six entries mean at least six different titles.
    EXPECT_EQ(titles.size(), 6u);
    EXPECT_EQ(files, (std::set<std::string>{"1.MID", "2.MID", "3.MID", "4.MID", "5.MID", "6.MID"}));
}

// ---------------------------------------------------------------- the program

TEST(MakeTunes, WritesSixFilesIntoANewFolder) {
    TempDir tmp;
    // Neither folder exists yet, so the program has to create both levels.
    fs::path out = tmp.path / "nested" / "MUSIC";
    // The quotes keep paths with blanks in one piece when the shell splits the command.
    ASSERT_EQ(std::system((std::string("'") + MAKE_TUNES + "' '" + out.string() + "'").c_str()), 0);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"1.MID", "2.MID", "3.MID", "4.MID", "5.MID", "6.MID"}));
    for (const auto& t : tunes::game_tunes()) EXPECT_EQ(read_bytes(out / t.file), tunes::write_midi(t)) << t.file;
}

TEST(MakeTunes, FailsWithoutAUsableFolder) {
    TempDir tmp;
    // The temporary stream closes at the end of this statement, so the file exists before the
    // program runs. A regular file stands where the program needs a folder, which must give a
    // nonzero exit status, as must a call with no argument.
    std::ofstream(tmp.path / "file") << "x";
    std::string quiet = " 2>/dev/null";
    EXPECT_NE(std::system((std::string("'") + MAKE_TUNES + "'" + quiet).c_str()), 0);
    EXPECT_NE(std::system((std::string("'") + MAKE_TUNES + "' '" + (tmp.path / "file").string() + "'" + quiet).c_str()), 0);
}

}  // namespace
