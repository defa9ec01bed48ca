#include "Fonts.h"

#include "Exceptions.h"
#include "SysUtils.h"

#include <fontconfig/fontconfig.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string_view>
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
    F(FcConfigCreate) F(FcConfigDestroy) F(FcConfigParseAndLoadFromMemory) F(FcConfigParseAndLoad)                    \
    F(FcConfigBuildFonts) F(FcPatternCreate) F(FcPatternAddString) F(FcPatternAddInteger) F(FcConfigSubstitute)       \
    F(FcDefaultSubstitute) F(FcFontMatch) F(FcPatternGetString) F(FcPatternDestroy) F(FcConfigGetConfigFiles)         \
    F(FcConfigGetFontDirs) F(FcStrListNext) F(FcStrListDone)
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

// "Arial Cyr" is the Cyrillic variant of Arial and has no alias of its own;
// put it ahead of the system rules so Arial's metric twin answers.
const char OwnRules[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>Arial Cyr</family><accept><family>Arial</family></accept></alias>
</fontconfig>)";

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
        L.FcConfigParseAndLoadFromMemory(C, reinterpret_cast<const FcChar8*>(OwnRules), FcTrue);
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

// ---- the files found for faces, kept between runs

std::string KeptIn;  // empty: kept nowhere
bool KeptRead = false;
bool KeptChanged = false;  // a file found since they were last kept
std::set<std::pair<std::string, bool>> FromKept;

// What a path is now: its time of change, size and inode, or that it is
// missing.
std::string StampOf(const std::string& Path)
{
    struct stat Info {};
    if (::stat(Path.c_str(), &Info) != 0)
        return Path + "\t-";
    return Path + "\t" + std::to_string(Info.st_mtim.tv_sec) + "." + std::to_string(Info.st_mtim.tv_nsec) + "\t" +
           std::to_string(Info.st_size) + "\t" + std::to_string(Info.st_ino);
}

// What, beside the files and folders, changes fontconfig's answers: our
// own rules among them.
std::string Settings()
{
    std::string Lines = "ours\t" + std::to_string(std::hash<std::string_view>{}(OwnRules)) + "\n";
    for (const char* Name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "FC_LANG", "LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* Value = std::getenv(Name);
        Lines += std::string("env\t") + Name + (Value ? std::string("=") + Value : std::string()) + "\n";
    }
    return Lines;
}

// The user's own configuration where fontconfig looks for it: missing ones
// are stamped too, so that making one counts as a change.
std::vector<std::string> UserConfigPaths()
{
    std::vector<std::string> Paths;
    const char* Home = std::getenv("HOME");
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    std::string ConfigHome = Config && *Config == '/' ? Config : Home && *Home ? std::string(Home) + "/.config" : "";
    if (!ConfigHome.empty())
        for (const char* Name : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
            Paths.push_back(ConfigHome + Name);
    if (Home && *Home)
        for (const char* Name : {"/.fonts.conf", "/.fonts.conf.d"})
            Paths.push_back(std::string(Home) + Name);
    return Paths;
}

bool Storable(const std::string& Text) { return Text.find_first_of("\t\n") == std::string::npos; }

// The kept file as read, its stamps not yet checked.
struct TKept {
    std::vector<std::string> Stamps;
    std::map<std::pair<std::string, bool>, std::string> Faces;
};
std::optional<TKept> Unchecked;

// Reads the kept file once: whether it answers, its stamps apart. Reading
// it is one small file; checking its stamps, some eighty paths.
bool ReadKept()
{
    if (KeptRead || KeptIn.empty())
        return Unchecked.has_value();
    KeptRead = true;
    // Ours is a few kilobytes; anything much larger is not.
    struct stat Info {};
    if (::stat(KeptIn.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode) || Info.st_size > (1 << 20))
        return false;
    std::ifstream In(KeptIn, std::ios::binary);
    std::string Line, Header;
    if (!In || !std::getline(In, Header) || Header != "font files 1")
        return false;
    TKept Kept;
    std::string Got;
    while (std::getline(In, Line)) {
        if (Line.rfind("env\t", 0) == 0 || Line.rfind("ours\t", 0) == 0) {
            Got += Line + "\n";
        } else if (Line.rfind("stamp\t", 0) == 0 && Line.size() > 6 && Line[6] != '\t') {
            Kept.Stamps.push_back(Line.substr(6));
        } else if (Line.size() > 2 && (Line[0] == '0' || Line[0] == '1') && Line[1] == '\t') {
            const std::size_t Tab = Line.find('\t', 2);
            if (Tab == std::string::npos || Tab + 1 >= Line.size())
                return false;
            Kept.Faces[{Line.substr(2, Tab - 2), Line[0] == '1'}] = Line.substr(Tab + 1);
        } else {
            return false;
        }
    }
    if (Kept.Stamps.empty() || Got != Settings())
        return false;
    Unchecked = std::move(Kept);
    return true;
}

// The kept files become the faces' files when every stamp still holds.
void CheckKept()
{
    ReadKept();
    if (!Unchecked)
        return;
    TKept Kept = std::move(*Unchecked);
    Unchecked.reset();
    for (const std::string& Stamp : Kept.Stamps)
        if (StampOf(Stamp.substr(0, Stamp.find('\t'))) != Stamp)
            return;
    for (auto& [Face, File] : Kept.Faces) {
        KnownFiles()[Face] = File;
        FromKept.insert(Face);
    }
}

// Every path fontconfig's configuration was read from, with the folder of
// each (a file added there may be included), and every font folder
// (fontconfig lists their subfolders too).
std::vector<std::string> ConfigurationPaths(FcConfig* C)
{
    std::set<std::string> Paths;
    const TLookup& L = Lookup;
    const std::pair<FcStrList*, bool> Lists[] = {{L.FcConfigGetConfigFiles(C), true}, {L.FcConfigGetFontDirs(C), false}};
    for (const auto& [List, WithFolders] : Lists) {
        if (!List)
            continue;
        while (FcChar8* Path = L.FcStrListNext(List)) {
            const std::string One = reinterpret_cast<const char*>(Path);
            Paths.insert(One);
            if (WithFolders)
                Paths.insert(std::filesystem::path(One).parent_path().string());
        }
        L.FcStrListDone(List);
    }
    for (const std::string& Path : UserConfigPaths())
        Paths.insert(Path);
    return {Paths.begin(), Paths.end()};
}

// Keeps the files found so far, when one came since; a file that cannot be
// written leaves things as they were.
void KeepFound()
{
    if (!KeptChanged || KeptIn.empty() || !Config)
        return;
    KeptChanged = false;
    std::string Text = "font files 1\n" + Settings();
    for (const std::string& Path : ConfigurationPaths(Config)) {
        if (!Storable(Path))
            return;
        Text += "stamp\t" + StampOf(Path) + "\n";
    }
    for (const auto& [Face, File] : KnownFiles()) {
        if (File.empty())
            continue;
        if (!Storable(Face.first) || !Storable(File))
            return;
        Text += "stamp\t" + StampOf(File) + "\n";
        Text += std::string(Face.second ? "1" : "0") + "\t" + Face.first + "\t" + File + "\n";
    }
    // Folders of the user's cache are the user's alone.
    std::filesystem::path Folder;
    for (const auto& Part : std::filesystem::path(KeptIn).parent_path()) {
        Folder /= Part;
        if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
    const std::string Part = KeptIn + "." + std::to_string(getpid()) + ".part";
    {
        std::ofstream Out(Part, std::ios::binary | std::ios::trunc);
        Out << Text;
        Out.close();
        if (Out && std::rename(Part.c_str(), KeptIn.c_str()) == 0)
            return;
    }
    std::remove(Part.c_str());
}

// A kept file that did not open: every kept one is forgotten and asked of
// fontconfig again. False when none was kept.
bool ForgetKept()
{
    if (FromKept.empty())
        return false;
    for (const auto& Face : FromKept)
        KnownFiles().erase(Face);
    FromKept.clear();
    return true;
}

const std::string& KnownFileFor(const std::string& Name, bool Bold)
{
    CheckKept();
    auto& Files = KnownFiles();
    auto Known = Files.find({Name, Bold});
    if (Known != Files.end())
        return Known->second;
    // Without fontconfig nothing is known; it is asked again next time.
    if (!FontConfig()) {
        static const std::string None;
        return None;
    }
    const std::string& File = Files.emplace(std::make_pair(Name, Bold), FontFileFor(Name, Bold)).first->second;
    if (!File.empty())
        KeptChanged = true;
    return File;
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
    if (!Font && ForgetKept())
        return Opened(Name, PixelHeight, Bold);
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
        // The faces' files come from the file an earlier run kept, checked
        // while the font engine loads, when it answers them all; else from
        // fontconfig, which reads its configuration (5 ms and more) while the
        // engine loads. fontconfig is then loaded first: the engine's
        // loading, the longer, holds the loader.
        if (!ReadKept() || !std::all_of(Faces.begin(), Faces.end(), [](const TFontFace& F) {
                return Unchecked->Faces.count({F.Name, F.Bold}) > 0;
            }))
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
        KeepFound();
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
    // The next lookup reads the configuration afresh.
    if (Config)
        Lookup.FcConfigDestroy(Config);
    Config = nullptr;
    FromKept.clear();
    Unchecked.reset();
    KeptRead = false;
    KeptChanged = false;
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
    KeepFound();
    return Font;
}

void KeepFontFilesIn(const std::string& File)
{
    FinishOpeningFonts();
    KeptIn = File;
    Unchecked.reset();
    KeptRead = false;
}

SDL_Surface* RenderBlended(TTF_Font* Font, const std::string& Text, SDL_Color Colour)
{
    return Engine.TTF_RenderUTF8_Blended(Font, Text.c_str(), Colour);
}

bool MeasureText(TTF_Font* Font, const std::string& Text, int& Width, int& Height)
{
    return Engine.TTF_SizeUTF8(Font, Text.c_str(), &Width, &Height) == 0;
}
