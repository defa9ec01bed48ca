/*
 * Turns tunes written in a compact text notation into the bytes of a format 1 standard MIDI file.
 * Each part's text first has its repeat groups written out, then goes through PartParser, which
 * walks it once and yields notes, tempo marks and a length in ticks. write_midi checks the parsed
 * parts against each other, merges their tempo marks, and hands events to one TrackWriter for the
 * tempo track and one for each part. A TrackWriter gathers events in any order and sorts and
 * encodes them in append_chunk, so that call comes last.
 */
#include "tune.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace tunes {
namespace {

// Quotes up to 12 characters on either side of pos. The line number counts within the text passed
// in; PartParser passes the text with its repeats already written out.
[[noreturn]] void fail(std::string_view text, std::size_t pos, const std::string& what) {
    std::size_t line = 1 + std::count(text.begin(), text.begin() + std::min(pos, text.size()), '\n');
    std::size_t from = pos > 12 ? pos - 12 : 0;
    std::string near(text.substr(from, 24));
    std::replace(near.begin(), near.end(), '\n', ' ');
    throw NotationError(what + " (line " + std::to_string(line) + ", near \"" + near + "\")");
}

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Expands "( ... )*N" groups, innermost first by recursion.
std::string expand_repeats(std::string_view text, std::size_t& pos, int depth, std::string_view whole) {
    // pos is shared by all levels: an inner call stops on its ')' without consuming it, and the
    // caller checks for that and then reads the count. "(c4 d4)*2 e4" becomes c4 d4 c4 d4 e4, and
    // nested counts multiply.
    std::string out;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '(') {
            std::size_t open = pos++;
            std::string body = expand_repeats(text, pos, depth + 1, whole);
            if (pos >= text.size() || text[pos] != ')') fail(whole, open, "unclosed '('");
            ++pos;
            if (pos >= text.size() || text[pos] != '*') fail(whole, pos, "')' must be followed by *count");
            ++pos;
            int count = 0;
            if (pos >= text.size() || !is_digit(text[pos])) fail(whole, pos, "missing repeat count");
            while (pos < text.size() && is_digit(text[pos])) count = count * 10 + (text[pos++] - '0');
            if (count < 1 || count > 64) fail(whole, pos, "repeat count out of range");
            for (int i = 0; i < count; ++i) out += ' ' + body + ' ';
        } else if (c == ')') {
            if (depth == 0) fail(whole, pos, "')' without '('");
            return out;
        } else {
            out += c;
            ++pos;
        }
    }
    return out;
}

// Reads a part in one pass. Length, velocity, gate and octave shift stay in force until changed,
// and now_ is the tick where the next note or rest starts. run() moves the result out, so a parser
// serves for one run, and the text behind text_ must live until then.
class PartParser {
public:
    PartParser(std::string_view text, Meter meter, int pickup, int gate)
        : text_(text), bar_(meter.bar_ticks()), pickup_(pickup), gate_(gate) {}

    ParsedPart run() {
        while (skip_blanks()) {
            std::size_t at = pos_;
            char c = text_[pos_];
            if (c == '|') {
                ++pos_;
                bar_check(at);
            } else if (c == 'T') {
                ++pos_;
                double bpm = number(at);
                if (bpm < 20 || bpm > 400) fail(text_, at, "tempo out of range");
                out_.tempi.push_back({now_, bpm});
            } else if (c == 'v') {
                ++pos_;
                velocity_ = static_cast<int>(number(at));
                if (velocity_ < 1 || velocity_ > 127) fail(text_, at, "velocity out of range");
            } else if (c == '%') {
                ++pos_;
                gate_ = static_cast<int>(number(at));
                if (gate_ < 1 || gate_ > 100) fail(text_, at, "gate out of range");
            } else if (c == 'o') {
                ++pos_;
                int sign = 1;
                if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) sign = text_[pos_++] == '-' ? -1 : 1;
                octave_shift_ = sign * static_cast<int>(number(at));
                if (octave_shift_ < -4 || octave_shift_ > 4) fail(text_, at, "octave shift out of range");
            } else if (c == 'r') {
                ++pos_;
                int len = duration();
                if (!open_ties_.empty()) fail(text_, at, "tie into a rest");
                now_ += len;
            } else if (c == '<') {
                ++pos_;
                std::vector<int> keys;
                while (true) {
                    if (!skip_blanks()) fail(text_, at, "unclosed chord");
                    if (text_[pos_] == '>') {
                        ++pos_;
                        break;
                    }
                    keys.push_back(key());
                }
                if (keys.empty()) fail(text_, at, "empty chord");
                sound(keys, at);
            } else if (c >= 'a' && c <= 'g') {
                sound({key()}, at);
            } else {
                fail(text_, at, std::string("unexpected '") + c + "'");
            }
        }
        if (!open_ties_.empty()) fail(text_, text_.size(), "tie at the end of the part");
        // The part's length is the written one, untouched by the gates below, so that parts with
        // different gates still compare equal.
        out_.length = now_;
        // Gates are applied after the whole part is read because a tie can lengthen a note until
        // then. 960 ticks tied to 480 at 90 percent sound for 1296, cut once at the end; the
        // minimum of 1 tick keeps the note-off after the note-on.
        for (std::size_t i = 0; i < out_.notes.size(); ++i) {
            Note& n = out_.notes[i];
            n.length = std::max(1, static_cast<int>(std::lround(n.length * gates_[i] / 100.0)));
        }
        return std::move(out_);
    }

private:
    bool skip_blanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        return pos_ < text_.size();
    }

    double number(std::size_t at) {
        std::size_t from = pos_;
        while (pos_ < text_.size() && (is_digit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
        if (from == pos_) fail(text_, at, "missing number");
        try {
            return std::stod(std::string(text_.substr(from, pos_ - from)));
        } catch (const std::exception&) {
            fail(text_, at, "bad number");
        }
    }

    int key() {
        std::size_t at = pos_;
        static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
        char letter = text_[pos_];
        if (letter < 'a' || letter > 'g') fail(text_, at, "expected a note name");
        int semis = kSteps[letter - 'a'];
        ++pos_;
        while (pos_ < text_.size() && (text_[pos_] == '#' || text_[pos_] == 'b')) semis += text_[pos_++] == '#' ? 1 : -1;
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) fail(text_, at, "note needs an octave");
        int octave = text_[pos_++] - '0';
        if (pos_ < text_.size() && is_digit(text_[pos_])) fail(text_, at, "octave out of range");
        // The + 1 puts c4 at 60, so a4 is (4 + 1) * 12 + 9 = 69. Accidentals may cross the octave:
        // cb4 is 59, the same key as b3.
        int k = (octave + 1 + octave_shift_) * 12 + semis;
        if (k < 0 || k > 127) fail(text_, at, "note out of MIDI range");
        return k;
    }

    // Optional ":N" with dots; without it the previous duration holds.
    int duration() {
        if (pos_ < text_.size() && text_[pos_] == ':') {
            std::size_t at = pos_++;
            int n = 0;
            if (pos_ >= text_.size() || !is_digit(text_[pos_])) fail(text_, at, "missing duration");
            while (pos_ < text_.size() && is_digit(text_[pos_])) n = n * 10 + (text_[pos_++] - '0');
            if (n != 1 && n != 2 && n != 4 && n != 8 && n != 16 && n != 32) fail(text_, at, "unknown duration");
            // Each dot adds half of what was added before: with 480 ticks to a quarter, :4. is 480
            // + 240 = 720 and :4.. is 840. The dotted length is what a following note without a
            // duration inherits.
            int base = 4 * kTicksPerQuarter / n, len = base;
            while (pos_ < text_.size() && text_[pos_] == '.') {
                base /= 2;
                len += base;
                ++pos_;
            }
            last_ = len;
        }
        return last_;
    }

    // Handles a single note as a chord of one key. A key with an open tie extends the note already
    // in out_.notes; any other key starts a new one. The '~' applies to the whole chord, and the
    // next chord must contain each tied key but may add others.
    void sound(const std::vector<int>& keys, std::size_t at) {
        int len = duration();
        bool tie = pos_ < text_.size() && text_[pos_] == '~';
        if (tie) ++pos_;
        std::map<int, std::size_t> still_open;
        std::set<int> seen;
        for (int k : keys) {
            if (!seen.insert(k).second) fail(text_, at, "key twice in a chord");
            auto open = open_ties_.find(k);
            std::size_t index;
            if (open != open_ties_.end()) {
                index = open->second;
                out_.notes[index].length += len;
                gates_[index] = gate_;
                open_ties_.erase(open);
            } else {
                index = out_.notes.size();
                out_.notes.push_back({now_, len, k, velocity_});
                gates_.push_back(gate_);
            }
            if (tie) still_open[k] = index;
        }
        // Continued ties were erased above, so any left over were not continued. New ties wait in
        // still_open because this check would otherwise mistake them for leftovers.
        if (!open_ties_.empty()) fail(text_, at, "tie not continued by the same key");
        open_ties_ = std::move(still_open);
        now_ += len;
    }

    void bar_check(std::size_t at) {
        // Checks the position since the pickup, not the length of the last bar. In 4/4 with 480
        // ticks to a quarter and a pickup of 240, bar lines fit at 240, 2160, 4080 and so on; at
        // 3120 the message says bar 2 is 960 ticks off.
        if (now_ < pickup_ || (now_ - pickup_) % bar_ != 0) {
            int bar = now_ < pickup_ ? 0 : (now_ - pickup_) / bar_ + 1;
            fail(text_, at, "bar check failed: bar " + std::to_string(bar) + " is " +
                                std::to_string((now_ - pickup_) % bar_ + (now_ < pickup_ ? bar_ : 0)) +
                                " ticks off a bar line");
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int bar_, pickup_, gate_;
    int now_ = 0, last_ = kTicksPerQuarter, velocity_ = 80, octave_shift_ = 0;
    ParsedPart out_;
    std::vector<int> gates_;
    std::map<int, std::size_t> open_ties_;  // key -> index of the tied note
};

// --- Standard MIDI file bytes ---

void put_be(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_vlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t buf[5];
    int n = 0;
    // Groups of seven bits are gathered low end first and sent in reverse, with the top bit on all
    // but the last: 480 is 0x60 then 0x83 in buf, and 0x83 0x60 in the file.
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
    while (n) out.push_back(buf[--n]);
}

struct Event {
    int tick;
    // Note-offs go before note-ons so that a key repeated at once is released and struck again;
    // the other way round, the release would end the new note.
    int order;  // at one tick: meta and setup, note-offs, note-ons, the final silencing
    std::vector<std::uint8_t> bytes;  // status byte first
};

class TrackWriter {
public:
    void add(int tick, int order, std::vector<std::uint8_t> bytes) {
        events_.push_back({tick, order, std::move(bytes)});
    }
    void meta(int tick, std::uint8_t type, std::vector<std::uint8_t> data) {
        std::vector<std::uint8_t> b{0xFF, type};
        put_vlq(b, static_cast<std::uint32_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        add(tick, 0, std::move(b));
    }
    void text(int tick, std::uint8_t type, const std::string& s) { meta(tick, type, {s.begin(), s.end()}); }

    // Running status is used for channel messages; meta events break it.
    void append_chunk(std::vector<std::uint8_t>& file, int end_tick) {
        // The sort is stable so that events equal in tick and order keep the order in which they
        // were added, such as the track name ahead of the program change.
        std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        std::vector<std::uint8_t> body;
        int last_tick = 0;
        std::uint8_t running = 0;
        auto emit = [&](int tick, const std::vector<std::uint8_t>& b) {
            // Times are stored as the distance from the event before, which needs ascending ticks:
            // a negative difference would wrap to a huge delta.
            put_vlq(body, static_cast<std::uint32_t>(tick - last_tick));
            last_tick = tick;
            if (b[0] >= 0xF0) {
                running = 0;
                body.insert(body.end(), b.begin(), b.end());
            } else {
                body.insert(body.end(), b.begin() + (b[0] == running ? 1 : 0), b.end());
                running = b[0];
            }
        };
        for (const Event& e : events_) emit(e.tick, e.bytes);
        emit(std::max(end_tick, last_tick), {0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        put_be(file, static_cast<std::uint32_t>(body.size()), 4);
        file.insert(file.end(), body.begin(), body.end());
    }

private:
    std::vector<Event> events_;
};

// Clamping keeps the top bit clear; a data byte of 128 or more would be read as a status byte.
std::uint8_t byte7(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 127)); }

}  // namespace

// Repeats are expanded before parsing, so settings carry from one pass of a group into the next:
// in "(c4 d4:8)*2" the first c4 takes the earlier length and the second is an eighth.
ParsedPart parse_part(std::string_view text, Meter meter, int pickup_ticks, int gate_percent) {
    if (meter.beats < 1 || (meter.unit != 2 && meter.unit != 4 && meter.unit != 8))
        throw NotationError("unsupported meter");
    std::size_t pos = 0;
    std::string expanded = expand_repeats(text, pos, 0, text);
    return PartParser(expanded, meter, pickup_ticks, gate_percent).run();
}

std::vector<std::uint8_t> write_midi(const Tune& tune, const WriteOptions& options) {
    if (tune.parts.empty() || tune.parts.size() > 15) throw NotationError(tune.file + ": needs 1 to 15 parts");
    std::vector<ParsedPart> parsed;
    for (const Part& p : tune.parts) {
        try {
            parsed.push_back(parse_part(p.notes, tune.meter, tune.pickup, p.gate));
        } catch (const NotationError& e) {
            throw NotationError(tune.file + " " + p.name + ": " + e.what());
        }
        if (parsed.back().length != parsed.front().length)
            throw NotationError(tune.file + " " + p.name + ": length " + std::to_string(parsed.back().length) +
                                " ticks, first part has " + std::to_string(parsed.front().length));
    }

    // Any part may mark a tempo change; parts that mark the same place must agree.
    std::map<int, double> marked;
    for (const ParsedPart& p : parsed)
        for (const TempoChange& t : p.tempi) {
            auto [it, fresh] = marked.emplace(t.tick, t.bpm);
            if (!fresh && it->second != t.bpm)
                throw NotationError(tune.file + ": parts disagree on the tempo at tick " + std::to_string(t.tick));
        }
    std::map<int, double> tempo{{0, tune.bpm}};
    for (const auto& [tick, bpm] : marked) tempo[tick] = bpm;

    int last_off = 0;
    for (const ParsedPart& p : parsed)
        for (const Note& n : p.notes) last_off = std::max(last_off, n.start + n.length);
    // The entry at tick 0 ensures that upper_bound has something before it. The tail is given in
    // seconds and converted at the tempo of the last note-off: 2 seconds at 60 bpm add two
    // quarters.
    double final_bpm = std::prev(tempo.upper_bound(last_off))->second;
    int end_tick = last_off + static_cast<int>(std::lround(options.tail_seconds * final_bpm / 60.0 * kTicksPerQuarter));

    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd'};
    put_be(file, 6, 4);
    put_be(file, 1, 2);
    put_be(file, static_cast<std::uint32_t>(tune.parts.size() + 1), 2);
    put_be(file, kTicksPerQuarter, 2);

    TrackWriter conductor;
    conductor.text(0, 0x03, tune.title);
    int dd = tune.meter.unit == 2 ? 1 : tune.meter.unit == 4 ? 2 : 3;
    // Counted in MIDI clocks, 24 to a quarter: 3/8 clicks once per dotted quarter, 36, and 3/4 or
    // 4/4 on each quarter.
    int click = tune.meter.unit == 8 && tune.meter.beats % 3 == 0 ? 36 : 24;
    conductor.meta(0, 0x58, {byte7(tune.meter.beats), byte7(dd), byte7(click), 8});
    for (const auto& [tick, bpm] : tempo) {
        // A later mark would push End of Track past end_tick, since append_chunk ends a track no
        // sooner than its last event.
        if (tick > end_tick) break;
        // 120 bpm gives 500000. Even 20 bpm, the slowest mark the notation accepts, gives 3000000
        // and fits the three bytes.
        auto us = static_cast<std::uint32_t>(std::lround(60'000'000.0 / bpm));
        conductor.meta(tick, 0x51, {static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
                                    static_cast<std::uint8_t>(us)});
    }
    conductor.append_chunk(file, end_tick);

    for (std::size_t i = 0; i < tune.parts.size(); ++i) {
        const Part& part = tune.parts[i];
        // Parts 0 to 8 take channels 0 to 8 and part 9 takes 10, stepping over 9, the General MIDI
        // drum channel; hence the limit of 15 parts.
        auto ch = static_cast<std::uint8_t>(i < 9 ? i : i + 1);
        TrackWriter track;
        track.text(0, 0x03, part.name);
        track.add(0, 0, {static_cast<std::uint8_t>(0xC0 | ch), byte7(part.program)});
        track.add(0, 0, {static_cast<std::uint8_t>(0xB0 | ch), 7, byte7(part.volume)});
        track.add(0, 0, {static_cast<std::uint8_t>(0xB0 | ch), 10, byte7(part.pan)});
        for (const Note& n : parsed[i].notes) {
            track.add(n.start, 2, {static_cast<std::uint8_t>(0x90 | ch), byte7(n.key), byte7(n.velocity)});
            // Note-on with velocity 0 keeps running status going.
            track.add(n.start + n.length, 1, {static_cast<std::uint8_t>(0x90 | ch), byte7(n.key), 0});
        }
        if (options.all_sound_off) track.add(end_tick, 3, {static_cast<std::uint8_t>(0xB0 | ch), 120, 0});
        track.append_chunk(file, end_tick);
    }
    return file;
}

}  // namespace tunes
