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
// as soon as the synthesizer lets it.
inline std::string NotesTrack(double Seconds)
{
    std::string T = VarLen(0) + std::string("\xC0\x00", 2); // piano
    int Count = std::max(1, int(std::lround(Seconds * 10)));
    for (int I = 0; I < Count; ++I) {
        char Note = char(60 + I % 12);
        T += VarLen(0) + "\x90" + Note + "\x7F";
        T += VarLen(96) + "\x80" + Note + std::string(1, '\0');
    }
    T += VarLen(0) + "\xB0\x78" + std::string(1, '\0');
    return T + EndOfTrack;
}

inline std::string Tune(double Seconds) { return Header(0, 1) + Chunk("MTrk", NotesTrack(Seconds)); }
