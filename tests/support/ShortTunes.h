// A tiny standard MIDI file writer, so that the tests know exactly what they play.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

inline std::string Be(std::uint32_t Value, int Bytes)
{
    std::string S;
    for (int I = Bytes - 1; I >= 0; --I)
        S += char(Value >> (8 * I) & 0xFF);
    return S;
}

inline std::string Chunk(const std::string& Id, const std::string& Body, std::optional<std::uint32_t> Length = {})
{
    return Id + Be(Length.value_or(std::uint32_t(Body.size())), 4) + Body;
}

inline std::string Header(int Format, int Tracks, int Division = 480)
{
    return Chunk("MThd", Be(Format, 2) + Be(Tracks, 2) + Be(Division, 2));
}

inline std::string VarLen(std::uint32_t Value)
{
    std::string S(1, char(Value & 0x7F));
    while (Value >>= 7)
        S.insert(S.begin(), char(0x80 | (Value & 0x7F)));
    return S;
}

inline const std::string EndOfTrack = std::string("\x00\xFF\x2F\x00", 4);

// Loud notes of a tenth of a second each at the default tempo (480 ticks a
// quarter, 120 a minute: 96 ticks), then All Sound Off so that the tune ends
// as soon as the synthesizer lets it. General MIDI program 0 is the piano;
// channel 9 plays drums.
inline std::string NotesTrack(double Seconds, int Program = 0, int Channel = 0)
{
    const char C = char(Channel);
    std::string T = VarLen(0) + char(0xC0 | C) + char(Program);
    int Count = std::max(1, int(std::lround(Seconds * 10)));
    for (int I = 0; I < Count; ++I) {
        char Note = char(60 + I % 12);
        T += VarLen(0) + char(0x90 | C) + Note + "\x7F";
        T += VarLen(96) + char(0x80 | C) + Note + std::string(1, '\0');
    }
    T += VarLen(0) + char(0xB0 | C) + "\x78" + std::string(1, '\0');
    return T + EndOfTrack;
}

inline std::string Tune(double Seconds, int Program = 0, int Channel = 0)
{
    return Header(0, 1) + Chunk("MTrk", NotesTrack(Seconds, Program, Channel));
}
