/*
 * Picks the sound fonts to use, splits a list of their paths and verifies that each named file
 * looks like a sound font. CheckSoundFonts relies on SoundFontList for the splitting.
 */
#include "audio/SoundFonts.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

std::string ChosenSoundFonts(const std::vector<std::string>& Defaults)
{
    // A non-empty variable wins over the defaults and is returned as it is, with no look at the
    // disk.
    const char* Env = std::getenv("SDL_SOUNDFONTS");
    if (Env && *Env)
        return Env;
    if (Defaults.empty())
        return {};
    for (const std::string& Path : Defaults)
        if (access(Path.c_str(), F_OK) == 0)
            return Path;
    // With none present, the last default is still returned, so that a later error can name a
    // path.
    return Defaults.back();
}

std::vector<std::string> SoundFontList(const std::string& Paths)
{
    std::vector<std::string> List;
    std::size_t Start = 0;
    // Empty entries are dropped: "a::b;" gives a and b. Once no separator is left, Start becomes
    // size + 1 and the loop ends.
    while (Start <= Paths.size()) {
        std::size_t Stop = Paths.find_first_of(":;", Start);
        if (Stop == std::string::npos)
            Stop = Paths.size();
        if (Stop > Start)
            List.push_back(Paths.substr(Start, Stop - Start));
        Start = Stop + 1;
    }
    return List;
}

void CheckSoundFonts(const std::string& Paths)
{
    const std::vector<std::string> List = SoundFontList(Paths);
    if (List.empty())
        throw EMCIDeviceError("No sound font is named for the MIDI synthesizer");
    for (const std::string& Path : List) {
        std::FILE* F = std::fopen(Path.c_str(), "rb");
        if (!F) {
            if (errno == ENOENT || errno == ENOTDIR)
                throw EMCIDeviceError(Format("The sound font %s was not found", Path));
            throw EMCIDeviceError(Format("The sound font %s cannot be opened: ", Path) + std::strerror(errno));
        }
        char Head[12];
        // Bytes 4 to 7, the RIFF size, are not compared; a file shorter than 12 bytes fails at the
        // read.
        bool Ok = std::fread(Head, 1, sizeof Head, F) == sizeof Head && std::memcmp(Head, "RIFF", 4) == 0 &&
                  std::memcmp(Head + 8, "sfbk", 4) == 0;
        std::fclose(F);
        if (!Ok)
            throw EMCIDeviceError(Format("The file %s is not a sound font", Path));
    }
}
