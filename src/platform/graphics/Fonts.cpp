#include "Fonts.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <future>
#include <map>
#include <tuple>
#include <utility>

namespace {

// SDL_ttf and fontconfig, and the seven libraries they bring (FreeType,
// HarfBuzz, GLib, ...), load when the form's faces are opened on their
// thread: linked, they would load before the program starts, and SDL's own
// loading of the window system's libraries would search them all.
#define ENGINE_FUNCTIONS(F)                                                                                           \
    F(TTF_Init) F(TTF_Quit) F(TTF_WasInit) F(TTF_OpenFont) F(TTF_CloseFont) F(TTF_SizeUTF8) F(TTF_RenderUTF8_Blended)
#define LOOKUP_FUNCTIONS(F)                                                                                           \
    F(FcConfigCreate) F(FcConfigParseAndLoadFromMemory) F(FcConfigParseAndLoad) F(FcConfigBuildFonts)                \
    F(FcPatternCreate) F(FcPatternAddString) F(FcPatternAddInteger) F(FcConfigSubstitute) F(FcDefaultSubstitute)     \
    F(FcFontMatch) F(FcPatternGetString) F(FcPatternDestroy)
#define FONT_POINTER(Name) decltype(&::Name) Name = nullptr;
#define FONT_WANT(Name) {#Name, reinterpret_cast<void**>(&T.Name)},

struct TEngine {
    ENGINE_FUNCTIONS(FONT_POINTER)
};
struct TLookup {
    LOOKUP_FUNCTIONS(FONT_POINTER)
};
// Set by whichever thread may touch the font engine at the time (see
// Opening); a library once loaded stays for the run.
TEngine Engine;
std::string EngineFrom;
TLookup Lookup;
std::string LookupFrom;

bool LoadEngine(std::string& Why)
{
    auto Want = [](TEngine& T) { return TWantedFunctions{ENGINE_FUNCTIONS(FONT_WANT)}; };
    return LoadTable(Engine, EngineFrom, FontEngineLibrary, Want, Why);
}

// The engine loaded and started.
bool StartEngine(std::string& Why)
{
    if (!LoadEngine(Why))
        return false;
    if (Engine.TTF_WasInit() || Engine.TTF_Init() == 0)
        return true;
    Why = TTF_GetError();
    return false;
}

FcConfig* Config = nullptr;  // ours, made from Lookup

bool LoadLookup()
{
    // Our configuration is made with the library it came from.
    const bool Anew = LookupFrom != FontLookupLibrary;
    auto Want = [](TLookup& T) { return TWantedFunctions{LOOKUP_FUNCTIONS(FONT_WANT)}; };
    std::string Why;
    if (!LoadTable(Lookup, LookupFrom, FontLookupLibrary, Want, Why))
        return false;
    if (Anew)
        Config = nullptr;
    return true;
}

FcConfig* FontConfig()
{
    if (!LoadLookup())
        return nullptr;
    // A configuration of our own only: FcInit would read the whole system
    // configuration and font caches a second time, for fontconfig's default
    // configuration that nothing here uses (a few milliseconds at start).
    if (!Config) {
        const TLookup& L = Lookup;
        FcConfig* C = L.FcConfigCreate();
        // "Arial Cyr" is the Cyrillic variant of Arial and has no alias of its
        // own; put it ahead of the system rules so Arial's metric twin answers.
        static const char Alias[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>Arial Cyr</family><accept><family>Arial</family></accept></alias>
</fontconfig>)";
        L.FcConfigParseAndLoadFromMemory(C, reinterpret_cast<const FcChar8*>(Alias), FcTrue);
        L.FcConfigParseAndLoad(C, nullptr, FcTrue);
        L.FcConfigBuildFonts(C);
        Config = C;
    }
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
    if (Known != Files.end())
        return Known->second;
    // Without fontconfig nothing is known; it is asked again next time.
    if (!FontConfig()) {
        static const std::string None;
        return None;
    }
    return Files.emplace(std::make_pair(Name, Bold), FontFileFor(Name, Bold)).first->second;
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
    TTF_Font* Font = File.empty() ? nullptr : Engine.TTF_OpenFont(File.c_str(), std::get<1>(Key));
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
        // fontconfig reads its configuration (5 ms and more) while the font
        // engine loads; the two share nothing until a face is opened. It is
        // loaded first: the engine's loading, the longer, holds the loader.
        LoadLookup();
        auto Started = std::async(std::launch::async, [] {
            std::string Why;
            return StartEngine(Why);
        });
        for (const TFontFace& Face : Faces)
            KnownFileFor(Face.Name, Face.Bold);
        if (!Started.get())
            return;
        for (const TFontFace& Face : Faces)
            if (TTF_Font* Font = Opened(Face.Name, Face.PixelHeight, Face.Bold))
                for (const std::string& Text : Face.Texts) {
                    int W = 0, H = 0;
                    Engine.TTF_SizeUTF8(Font, Text.c_str(), &W, &H);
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
    if (Engine.TTF_WasInit && Engine.TTF_WasInit()) {
        for (auto& Entry : Fonts)
            Engine.TTF_CloseFont(Entry.second);
        Engine.TTF_Quit();
    }
    Fonts.clear();
    KnownFiles().clear();
}

std::string FontFileFor(const std::string& Name, bool Bold)
{
    FcConfig* Config = FontConfig();
    if (!Config)
        return std::string();
    const TLookup& L = Lookup;
    FcPattern* Pattern = L.FcPatternCreate();
    L.FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.c_str()));
    L.FcPatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    L.FcPatternAddInteger(Pattern, FC_SLANT, FC_SLANT_ROMAN);
    L.FcConfigSubstitute(Config, Pattern, FcMatchPattern);
    L.FcDefaultSubstitute(Pattern);
    FcResult Result = FcResultNoMatch;
    FcPattern* Match = L.FcFontMatch(Config, Pattern, &Result);
    std::string File;
    FcChar8* Path = nullptr;
    if (Match && L.FcPatternGetString(Match, FC_FILE, 0, &Path) == FcResultMatch)
        File = reinterpret_cast<const char*>(Path);
    if (Match)
        L.FcPatternDestroy(Match);
    L.FcPatternDestroy(Pattern);
    return File;
}

TTF_Font* OpenFont(const std::string& Name, int PixelHeight, bool Bold)
{
    FinishOpeningFonts();
    std::string Why;
    if (!StartEngine(Why))
        throw EOutOfResources("Cannot start the font engine: " + Why);
    TTF_Font* Font = Opened(Name, PixelHeight, Bold);
    if (!Font)
        throw EOutOfResources(Format("Cannot open font %s", Name));
    return Font;
}

SDL_Surface* RenderBlended(TTF_Font* Font, const std::string& Text, SDL_Color Colour)
{
    return Engine.TTF_RenderUTF8_Blended(Font, Text.c_str(), Colour);
}

bool MeasureText(TTF_Font* Font, const std::string& Text, int& Width, int& Height)
{
    return Engine.TTF_SizeUTF8(Font, Text.c_str(), &Width, &Height) == 0;
}
