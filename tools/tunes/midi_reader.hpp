// A strict standard MIDI file reader for checking what make_tunes writes.
// Written apart from the writer on purpose: it shares no code with it.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace midi {

struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Channel messages use data1 and data2 and leave payload empty; meta and sysex events do the
// reverse. kind() and channel() mean something only for a status below 0xF0.
struct Event {
    std::uint32_t tick = 0;  // absolute
    std::uint8_t status = 0;  // 0x80..0xEF, 0xF0/0xF7 sysex, 0xFF meta
    std::uint8_t data1 = 0, data2 = 0;
    std::uint8_t meta_type = 0;
    std::vector<std::uint8_t> payload;  // meta and sysex data

    int kind() const { return status & 0xF0; }
    int channel() const { return status & 0x0F; }
    bool is_meta(std::uint8_t type) const { return status == 0xFF && meta_type == type; }
    bool is_note_on() const { return kind() == 0x90 && status < 0xF0 && data2 > 0; }
    // A note-on with velocity 0 ends a note and counts as a note-off here, which is why
    // is_note_on() refuses it.
    bool is_note_off() const { return status < 0xF0 && (kind() == 0x80 || (kind() == 0x90 && data2 == 0)); }
    bool is_controller(int number) const { return status < 0xF0 && kind() == 0xB0 && data1 == number; }
};

struct Track {
    std::vector<Event> events;
};

struct File {
    int format = 0;
    int division = 0;  // ticks per quarter note
    std::vector<Track> tracks;
};

namespace detail {

// Reads forward through the bytes from begin up to end, throwing rather than passing end. It keeps
// a reference, so the vector must outlive the cursor.
class Cursor {
public:
    Cursor(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end)
        : bytes_(bytes), pos_(begin), end_(end) {}
    bool done() const { return pos_ >= end_; }
    std::size_t pos() const { return pos_; }
    std::uint8_t peek() const {
        if (done()) throw FormatError("unexpected end of data at byte " + std::to_string(pos_));
        return bytes_[pos_];
    }
    std::uint8_t byte() {
        std::uint8_t b = peek();
        ++pos_;
        return b;
    }
    std::uint32_t be(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | byte();
        return v;
    }
    // Seven bits a byte, high bits first, with the top bit set on all but the last byte: 0x83 0x60
    // gives 3 * 128 + 96 = 480.
    std::uint32_t vlq() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        throw FormatError("variable-length quantity longer than 4 bytes");
    }
    std::uint8_t data_byte() {
        std::uint8_t b = byte();
        if (b & 0x80) throw FormatError("status byte where a data byte belongs, at byte " + std::to_string(pos_ - 1));
        return b;
    }
    std::vector<std::uint8_t> take(std::uint32_t n) {
        // Comparing with the bytes left, rather than adding n to pos_, keeps a huge length from
        // wrapping round; reading stops at end_, so the subtraction does not go below zero.
        if (n > end_ - pos_) throw FormatError("event runs past the end of its chunk");
        std::vector<std::uint8_t> out(bytes_.begin() + static_cast<long>(pos_), bytes_.begin() + static_cast<long>(pos_ + n));
        pos_ += n;
        return out;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t pos_, end_;
};

// Delta times are summed into absolute ticks. The loop runs to the end of the chunk, so anything
// after End of Track is found and rejected, as is a chunk that lacks one.
inline Track parse_track(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end) {
    Cursor c(bytes, begin, end);
    Track track;
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    while (!c.done()) {
        if (ended) throw FormatError("events after End of Track");
        Event e;
        tick += c.vlq();
        e.tick = tick;
        // The byte is looked at without being consumed, because with running status it is already
        // data1 of the next message: 0x90 60 100 may be followed by a delta time and then just 64
        // 100.
        std::uint8_t first = c.peek();
        if (first & 0x80) {
            c.byte();
            e.status = first;
        } else {
            if (!running) throw FormatError("running status with no status to run on");
            e.status = running;
        }
        if (e.status == 0xFF) {
            running = 0;  // meta and sysex events cancel running status
            e.meta_type = c.data_byte();
            e.payload = c.take(c.vlq());
            if (e.meta_type == 0x2F) {
                if (!e.payload.empty()) throw FormatError("End of Track with data");
                ended = true;
            }
        } else if (e.status == 0xF0 || e.status == 0xF7) {
            running = 0;
            e.payload = c.take(c.vlq());
        } else if (e.status >= 0xF0) {
            throw FormatError("system message in a file");
        } else {
            running = e.status;
            e.data1 = c.data_byte();
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte; reading a
            // second would eat into the next delta time.
            if (e.kind() != 0xC0 && e.kind() != 0xD0) e.data2 = c.data_byte();
        }
        track.events.push_back(std::move(e));
    }
    if (!ended) throw FormatError("track does not end with End of Track");
    return track;
}

}  // namespace detail

inline File parse(const std::vector<std::uint8_t>& bytes) {
    detail::Cursor c(bytes, 0, bytes.size());
    auto id = [&] {
        std::string s;
        for (int i = 0; i < 4; ++i) s += static_cast<char>(c.byte());
        return s;
    };
    // The size test comes first so that a short file gets this message instead of the cursor's. 14
    // is 4 bytes of id, 4 of length and 6 of header data.
    if (bytes.size() < 14 || id() != "MThd") throw FormatError("no MThd header");
    if (c.be(4) != 6) throw FormatError("header length is not 6");
    File f;
    f.format = static_cast<int>(c.be(2));
    std::uint32_t ntracks = c.be(2);
    f.division = static_cast<int>(c.be(2));
    if (f.format > 2) throw FormatError("unknown format");
    if (f.division & 0x8000) throw FormatError("SMPTE time division");
    if (f.division == 0) throw FormatError("zero ticks per quarter");
    while (!c.done()) {
        if (bytes.size() - c.pos() < 8) throw FormatError("trailing bytes after the last chunk");
        std::string chunk = id();
        std::uint32_t length = c.be(4);
        if (length > bytes.size() - c.pos()) throw FormatError(chunk + " chunk length runs past the end of the file");
        std::size_t begin = c.pos();
        // parse_track uses a cursor of its own, so this one still stands at the start of the data
        // and take() steps over it. Chunks with other ids are skipped the same way.
        if (chunk == "MTrk") f.tracks.push_back(detail::parse_track(bytes, begin, begin + length));
        c.take(length);
    }
    if (f.tracks.size() != ntracks)
        throw FormatError("header says " + std::to_string(ntracks) + " tracks, file has " +
                          std::to_string(f.tracks.size()));
    if (f.format == 0 && ntracks != 1) throw FormatError("format 0 with more than one track");
    return f;
}

// Tempo map from every track's Set Tempo events (format 1 keeps them in the
// first track, but a stray one elsewhere still counts for the synthesizer).
class TempoMap {
public:
    explicit TempoMap(const File& f) : division_(f.division) {
        for (const Track& t : f.tracks)
            for (const Event& e : t.events)
                if (e.is_meta(0x51)) {
                    if (e.payload.size() != 3) throw FormatError("Set Tempo with wrong length");
                    // Tracks are visited in file order, so for two tempi at one tick the later
                    // track's value wins.
                    us_per_quarter_[e.tick] = (e.payload[0] << 16) | (e.payload[1] << 8) | e.payload[2];
                }
        if (!us_per_quarter_.count(0)) us_per_quarter_.emplace(0, 500000);  // the MIDI default, 120 bpm
    }
    // Adds up the time of each stretch of constant tempo before tick, then the rest at the tempo
    // in force. With 480 ticks per quarter, 500000 us at tick 0 and 1000000 at 480, tick 960 gives
    // 0.5 + 1.0 = 1.5 seconds.
    double seconds(std::uint32_t tick) const {
        double s = 0;
        std::uint32_t from = 0;
        std::uint32_t tempo = 500000;
        for (const auto& [at, us] : us_per_quarter_) {
            if (at >= tick) break;
            s += double(at - from) * tempo / division_ / 1e6;
            from = at;
            tempo = us;
        }
        return s + double(tick - from) * tempo / division_ / 1e6;
    }

private:
    int division_;
    std::map<std::uint32_t, std::uint32_t> us_per_quarter_;
};

struct Note {
    int channel, key, velocity;
    std::uint32_t on, off;
};

// Pairs note-ons with note-offs; throws on a note that never ends, a second
// note-on of a key still sounding, or a note-off with nothing to end.
inline std::vector<Note> notes(const Track& track) {
    std::vector<Note> out;
    // Channel and key lead to an index into out, not a pointer, since push_back may move the
    // notes.
    std::map<std::pair<int, int>, std::size_t> sounding;
    for (const Event& e : track.events) {
        if (e.status >= 0xF0) continue;
        std::pair<int, int> k{e.channel(), e.data1};
        if (e.is_note_on()) {
            if (sounding.count(k)) throw FormatError("key " + std::to_string(e.data1) + " struck again while sounding");
            sounding[k] = out.size();
            out.push_back({e.channel(), e.data1, e.data2, e.tick, e.tick});
        } else if (e.is_note_off()) {
            // Events are taken in file order, so when a key is repeated at one tick its note-off
            // has to come first.
            auto it = sounding.find(k);
            if (it == sounding.end()) throw FormatError("note-off of key " + std::to_string(e.data1) + " not sounding");
            out[it->second].off = e.tick;
            sounding.erase(it);
        }
    }
    if (!sounding.empty()) throw FormatError("note without note-off");
    return out;
}

}  // namespace midi
