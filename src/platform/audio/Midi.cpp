/*
 * Walks a MIDI file's structure without interpreting its music, and loads a file only if that walk
 * succeeds. CheckMidiFile reads the header, steps from chunk to chunk and hands each track's body
 * to TrackParses, which uses ReadVarLen for times and lengths. ReadTune gathers the whole file in
 * memory first, runs the same check on it and turns the fault into an exception with its own text.
 * The helpers Be32 and Be16 test no bounds, so their callers do that beforehand.
 */
#include "audio/Midi.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

std::uint32_t Be32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) << 24 | std::uint32_t(P[1]) << 16 | std::uint32_t(P[2]) << 8 | P[3];
}

std::uint16_t Be16(const std::uint8_t* P) { return std::uint16_t(P[0] << 8 | P[1]); }

// A variable-length quantity of at most four bytes; false when it runs past End.
bool ReadVarLen(const std::uint8_t*& P, const std::uint8_t* End, std::uint32_t& Value)
{
    // Seven bits come from each byte, highest first, and a clear top bit marks the last: 0x81 0x48
    // gives 1 << 7 | 0x48 = 200. A fourth byte with its top bit still set fails.
    Value = 0;
    for (int I = 0; I < 4; ++I) {
        if (P == End)
            return false;
        std::uint8_t B = *P++;
        Value = Value << 7 | (B & 0x7F);
        if (!(B & 0x80))
            return true;
    }
    return false;
}

// Steps over one event per pass. A track that runs out exactly between two events passes, even an
// empty one or one with no end-of-track event.
bool TrackParses(const std::uint8_t* P, const std::uint8_t* End)
{
    std::uint8_t Running = 0;
    while (P != End) {
        std::uint32_t Delta, Length;
        if (!ReadVarLen(P, End, Delta) || P == End)
            return false;
        std::uint8_t Status = *P;
        // A byte below 0x80 here is already data, so P stays on it and the previous channel status
        // applies: after 90 3C 40, the bytes 00 3E 40 are a delta of 0 and another 0x90 event.
        if (Status & 0x80)
            ++P;
        else if (Running)
            Status = Running;
        else
            return false;
        if (Status == 0xFF) {
            // Running status does not carry over a meta or system exclusive event; the next event
            // must bring its own status byte.
            Running = 0;
            if (P == End)
                return false;
            std::uint8_t Type = *P++;
            // Length is compared with the bytes left before P moves, so P never passes End.
            if (!ReadVarLen(P, End, Length) || std::size_t(End - P) < Length)
                return false;
            P += Length;
            if (Type == 0x2F)
                return true; // whatever follows the end of track is never read
        } else if (Status == 0xF0 || Status == 0xF7) {
            Running = 0;
            if (!ReadVarLen(P, End, Length) || std::size_t(End - P) < Length)
                return false;
            P += Length;
        } else if (Status >= 0xF1) {
            return false; // real-time and common messages do not belong in a file
        } else {
            Running = Status;
            // The low four bits are the channel: 0xC5 masks to 0xC0 and takes one data byte, 0x93
            // takes two.
            std::size_t DataBytes = (Status & 0xF0) == 0xC0 || (Status & 0xF0) == 0xD0 ? 1 : 2;
            if (std::size_t(End - P) < DataBytes)
                return false;
            for (std::size_t I = 0; I < DataBytes; ++I)
                if (P[I] & 0x80)
                    return false;
            P += DataBytes;
        }
    }
    return true;
}

} // namespace

TMidiFault CheckMidiFile(const std::uint8_t* Data, std::size_t Size)
{
    // The size test comes first because the header fields read below reach up to byte 13.
    if (Size < 14 || std::memcmp(Data, "MThd", 4) != 0 || Be32(Data + 4) != 6)
        return TMidiFault::NotMidi;
    std::uint16_t Format = Be16(Data + 8), Tracks = Be16(Data + 10), Division = Be16(Data + 12);
    if (Format > 1 || (Division & 0x8000))
        return TMidiFault::Unsupported;
    if (Division == 0)
        return TMidiFault::NotMidi;
    if (Tracks == 0)
        return TMidiFault::NoTracks;

    const std::uint8_t* P = Data + 14;
    const std::uint8_t* End = Data + Size;
    int Found = 0;
    // Only track chunks count towards the announced number, and bytes after the last of them are
    // not looked at.
    while (Found < Tracks) {
        if (End - P < 8)
            return TMidiFault::Truncated;
        std::uint32_t Length = Be32(P + 4);
        bool IsTrack = std::memcmp(P, "MTrk", 4) == 0;
        P += 8;
        if (std::size_t(End - P) < Length)
            return TMidiFault::Truncated;
        // Chunks of other kinds are allowed and skipped.
        if (IsTrack) {
            if (!TrackParses(P, P + Length))
                return TMidiFault::Damaged;
            ++Found;
        }
        P += Length;
    }
    return TMidiFault::None;
}

std::vector<std::uint8_t> ReadTune(const std::string& Name)
{
    struct stat St;
    if (stat(Name.c_str(), &St) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw EMCIDeviceError(Format("The file %s was not found", Name));
        throw EMCIDeviceError(Format("The file %s cannot be opened: ", Name) + std::strerror(errno));
    }
    if (S_ISDIR(St.st_mode))
        throw EMCIDeviceError(Format("%s is a folder, not a MIDI file", Name));
    if (!S_ISREG(St.st_mode))
        throw EMCIDeviceError(Format("%s is not a MIDI file", Name));

    std::FILE* F = std::fopen(Name.c_str(), "rb");
    if (!F)
        throw EMCIDeviceError(Format("The file %s cannot be opened: ", Name) + std::strerror(errno));
    std::vector<std::uint8_t> Data;
    std::uint8_t Buffer[65536];
    std::size_t Got;
    while ((Got = std::fread(Buffer, 1, sizeof Buffer, F)) > 0)
        Data.insert(Data.end(), Buffer, Buffer + Got);
    // fread returns 0 both at the end and on an error, so ferror tells them apart; errno is saved
    // before fclose can change it.
    int Error = std::ferror(F) ? errno : 0;
    std::fclose(F);
    if (Error)
        throw EMCIDeviceError(Format("The file %s cannot be read: ", Name) + std::strerror(Error));

    // Tested apart from the check, which would report an empty file as NotMidi.
    if (Data.empty())
        throw EMCIDeviceError(Format("The file %s is empty, not a MIDI file", Name));
    switch (CheckMidiFile(Data.data(), Data.size())) {
    case TMidiFault::None: return Data;
    case TMidiFault::NotMidi: throw EMCIDeviceError(Format("The file %s is not a MIDI file", Name));
    case TMidiFault::NoTracks: throw EMCIDeviceError(Format("The MIDI file %s has no tracks", Name));
    case TMidiFault::Unsupported:
        throw EMCIDeviceError(Format("The MIDI file %s is of a kind that cannot be played", Name));
    case TMidiFault::Truncated: throw EMCIDeviceError(Format("The MIDI file %s is cut short", Name));
    case TMidiFault::Damaged: throw EMCIDeviceError(Format("The MIDI file %s is damaged", Name));
    }
    throw EMCIDeviceError("Unknown error code");
}
