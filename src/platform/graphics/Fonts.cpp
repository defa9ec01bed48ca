#include "Fonts.h"

#include "Exceptions.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <future>
#include <map>
#include <tuple>
#include <utility>

namespace {

FcConfig* FontConfig()
{
    // A configuration of our own only: FcInit would read the whole system
    // configuration and font caches a second time, for fontconfig's default
    // configuration that nothing here uses (a few milliseconds at start).
    static FcConfig* Config = [] {
        FcConfig* C = FcConfigCreate();
        // "Arial Cyr" is the Cyrillic variant of Arial and has no alias of its
        // own; put it ahead of the system rules so Arial's metric twin answers.
        static const char Alias[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>Arial Cyr</family><accept><family>Arial</family></accept></alias>
</fontconfig>)";
        FcConfigParseAndLoadFromMemory(C, reinterpret_cast<const FcChar8*>(Alias), FcTrue);
        FcConfigParseAndLoad(C, nullptr, FcTrue);
        FcConfigBuildFonts(C);
        return C;
    }();
    return Config;
}

struct TOpenFonts {
    std::map<std::tuple<std::string, int>, TTF_Font*> Fonts;
};

TOpenFonts& OpenFonts()
{
    static TOpenFonts Fonts;
    return Fonts;
}

// Asking fontconfig takes a fraction of a millisecond, and a banner asks for
// its face eight times: the answer stays for the run.
std::map<std::pair<std::string, bool>, std::string>& KnownFiles()
{
    static std::map<std::pair<std::string, bool>, std::string> Files;
    return Files;
}

// The faces being opened on a thread; nothing else touches fontconfig, the
// font engine or the tables above until it is waited for.
std::future<void>& Opening()
{
    static std::future<void> Pending;
    return Pending;
}
// What the caller's thread does while it would wait for them.
std::function<void()>& WhileWaiting()
{
    static std::function<void()> Pending;
    return Pending;
}

const std::string& KnownFileFor(const std::string& Name, bool Bold)
{
    auto& Files = KnownFiles();
    auto Known = Files.find({Name, Bold});
    if (Known == Files.end())
        Known = Files.emplace(std::make_pair(Name, Bold), FontFileFor(Name, Bold)).first;
    return Known->second;
}

// The face opened at its size, from the table when it was opened before.
TTF_Font* Opened(const std::string& Name, int PixelHeight, bool Bold)
{
    const std::string& File = KnownFileFor(Name, Bold);
    auto Key = std::make_tuple(File, std::max(1, PixelHeight));
    auto& Fonts = OpenFonts().Fonts;
    auto Found = Fonts.find(Key);
    if (Found != Fonts.end())
        return Found->second;
    TTF_Font* Font = File.empty() ? nullptr : TTF_OpenFont(File.c_str(), std::get<1>(Key));
    if (Font)
        Fonts[Key] = Font;
    return Font;
}

} // namespace

void OpenFontsBeside(std::vector<TFontFace> Faces, std::function<void()> Also)
{
    FinishOpeningFonts();
    WhileWaiting() = std::move(Also);
    Opening() = std::async(std::launch::async, [Faces = std::move(Faces)] {
        if (!TTF_WasInit() && TTF_Init() != 0)
            return;
        for (const TFontFace& Face : Faces)
            if (TTF_Font* Font = Opened(Face.Name, Face.PixelHeight, Face.Bold))
                for (const std::string& Text : Face.Texts) {
                    int W = 0, H = 0;
                    TTF_SizeUTF8(Font, Text.c_str(), &W, &H);
                }
    });
}

void FinishOpeningFonts()
{
    if (std::function<void()> Also = std::exchange(WhileWaiting(), {}))
        Also();
    if (Opening().valid())
        Opening().get();
}

void CloseFonts()
{
    WhileWaiting() = {};
    FinishOpeningFonts();
    auto& Fonts = OpenFonts().Fonts;
    // After TTF_Quit the handles are gone already.
    if (TTF_WasInit()) {
        for (auto& Entry : Fonts)
            TTF_CloseFont(Entry.second);
        TTF_Quit();
    }
    Fonts.clear();
}

std::string FontFileFor(const std::string& Name, bool Bold)
{
    FcConfig* Config = FontConfig();
    FcPattern* Pattern = FcPatternCreate();
    FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.c_str()));
    FcPatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(Pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(Config, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result = FcResultNoMatch;
    FcPattern* Match = FcFontMatch(Config, Pattern, &Result);
    std::string File;
    FcChar8* Path = nullptr;
    if (Match && FcPatternGetString(Match, FC_FILE, 0, &Path) == FcResultMatch)
        File = reinterpret_cast<const char*>(Path);
    if (Match)
        FcPatternDestroy(Match);
    FcPatternDestroy(Pattern);
    return File;
}

TTF_Font* OpenFont(const std::string& Name, int PixelHeight, bool Bold)
{
    FinishOpeningFonts();
    if (!TTF_WasInit() && TTF_Init() != 0)
        throw EOutOfResources(std::string("Cannot start the font engine: ") + TTF_GetError());
    TTF_Font* Font = Opened(Name, PixelHeight, Bold);
    if (!Font)
        throw EOutOfResources(Format("Cannot open font %s", Name));
    return Font;
}
