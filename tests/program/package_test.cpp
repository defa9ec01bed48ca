// The Debian package made from this build (the package_build step puts it in
// PACKAGE_DIR): its name and fields, its files, what the distribution's own
// checkers say of it, and the game run from its unpacked tree.
// gtest first: Xlib's macros (None, Bool) would spoil its names.
#include <gtest/gtest.h>

#include "support/Image.h"
#include "support/Layout.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "support/X11.h"
#include "support/Xvfb.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string Quote(const fs::path& P) { return "'" + P.string() + "'"; }

std::string Trim(std::string S)
{
    while (!S.empty() && (S.back() == '\n' || S.back() == ' '))
        S.pop_back();
    return S;
}

std::vector<std::string> Split(const std::string& S, char By)
{
    std::vector<std::string> Parts;
    std::string Part;
    std::istringstream In(S);
    while (std::getline(In, Part, By))
        Parts.push_back(Part);
    return Parts;
}

// The icon sizes drawn in the source tree: the package carries each of them.
std::set<int> IconSizes()
{
    std::set<int> Sizes;
    std::regex Name(std::string(APP_ID) + "-([0-9]+)\\.png");
    std::smatch M;
    for (auto& Entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "assets/icon")) {
        std::string File = Entry.path().filename().string();
        if (std::regex_match(File, M, Name))
            Sizes.insert(std::stoi(M[1]));
    }
    return Sizes;
}

// The packages that ship files, each by any of the paths it may be known by
// (/lib or /usr/lib, a link or its target); a file no package ships is left out.
std::map<fs::path, std::string> OwnersOf(const std::set<fs::path>& Files)
{
    std::map<fs::path, std::vector<fs::path>> Names;
    std::string Command = "dpkg-query -S";
    for (const fs::path& File : Files) {
        fs::path Real = fs::canonical(File);
        Names[File] = {File, Real, fs::path("/usr") / File.relative_path(),
                       fs::path("/") / Real.lexically_relative("/usr")};
        for (const fs::path& Name : Names[File])
            Command += " " + Quote(Name);
    }
    std::map<fs::path, std::string> Shipped;
    for (const std::string& Line : Split(Shell(Command + " 2>/dev/null").Output, '\n'))
        if (auto Colon = Line.find(": /"); Colon != std::string::npos)
            Shipped[Line.substr(Colon + 2)] = Line.substr(0, Line.find_first_of(",:"));
    std::map<fs::path, std::string> Owners;
    for (const auto& [File, Tries] : Names)
        for (const fs::path& Name : Tries)
            if (Shipped.count(Name)) {
                Owners[File] = Shipped[Name];
                break;
            }
    return Owners;
}

// Every installed package, what it provides and what it depends on.
struct TInstalled {
    std::map<std::string, std::string> Depends;      // package -> Depends and Pre-Depends
    std::map<std::string, std::string> ProvidedBy;   // virtual name -> a package providing it
};

// The package built for this test run, unpacked once per process.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Arch = Trim(Shell("dpkg --print-architecture").Output);
        Deb = fs::path(PACKAGE_DIR) / (std::string(APP_ID) + "_" + VERSION + "_" + Arch + ".deb");
        Scratch = std::make_unique<TScratch>("package");
        Root = Scratch->Path / "root";
        fs::create_directories(Root);
        Unpacked = Shell("dpkg-deb -x " + Quote(Deb) + " " + Quote(Root));
    }
    static void TearDownTestSuite() { Scratch.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(fs::is_regular_file(Deb)) << Deb << " was not built";
        ASSERT_EQ(Unpacked.Exit, 0) << Unpacked.Output;
    }

    static std::string Field(const std::string& Name) { return Trim(Shell("dpkg-deb -f " + Quote(Deb) + " " + Name).Output); }

    // The packages a relation field names, every alternative included.
    static std::set<std::string> Named(const std::string& Relation)
    {
        std::set<std::string> Names;
        for (const std::string& Clause : Split(Relation, ','))
            for (const std::string& Alternative : Split(Clause, '|')) {
                std::istringstream In(Alternative);
                std::string Name;
                In >> Name;
                if (!Name.empty())
                    Names.insert(Name.substr(0, Name.find(':')));
            }
        return Names;
    }

    static fs::path Usr() { return Root / "usr"; }

    static TInstalled InstalledPackages()
    {
        TInstalled All;
        TRun Q = Shell("dpkg-query -W -f='${db:Status-Status}\\t${Package}\\t${Provides}\\t${Depends}, ${Pre-Depends}\\n'");
        for (const std::string& Line : Split(Q.Output, '\n')) {
            std::vector<std::string> F = Split(Line, '\t');
            if (F.size() < 4 || F[0] != "installed")
                continue;
            All.Depends[F[1]] = F[3];
            for (const std::string& Name : Named(F[2]))
                All.ProvidedBy.emplace(Name, F[1]);
        }
        return All;
    }

    // The one metainfo file, named after its component id.
    static std::string MetainfoName()
    {
        std::string Name;
        for (auto& Entry : fs::directory_iterator(Usr() / "share/metainfo"))
            Name += (Name.empty() ? "" : " ") + Entry.path().filename().string();
        return Name;
    }

    static inline std::string Arch;
    static inline fs::path Deb, Root;
    static inline std::unique_ptr<TScratch> Scratch;
    static inline TRun Unpacked;
};

TEST_F(Package, ItsFieldsNameAGameWithRuntimeDependenciesOnly)
{
    EXPECT_EQ(Field("Package"), APP_ID);
    EXPECT_EQ(Field("Version"), VERSION);
    EXPECT_EQ(Field("Architecture"), Arch);
    EXPECT_EQ(Field("Section"), "games");
    EXPECT_EQ(Field("Priority"), "optional");

    std::string Depends = Field("Depends");
    const std::set<std::string> Names = Named(Depends);
    for (const char* Wanted : {"libfluidsynth3", "timgm6mb-soundfont", "fluid-soundfont-gm", "fonts-liberation2",
                               "fonts-dejavu-core", "libegl1", "libgles2", "libfontconfig1", "libfreetype6",
                               "libpixman-1-0"})
        EXPECT_TRUE(Names.count(Wanted)) << Wanted << " in " << Depends;
    // The SDL the program was built on (SDL 2 may be sdl2-compat), and not the other one.
    if (CHESS_SDL == 3)
        EXPECT_TRUE(Names.count("libsdl3-0")) << Depends;
    else
        EXPECT_TRUE(Names.count("libsdl2-2.0-0") || Names.count("libsdl2-compat")) << Depends;
    const std::string OtherSdl = CHESS_SDL == 3 ? "libsdl2" : "libsdl3";
    // Text is FreeType's and music the engine's: neither SDL_ttf nor SDL_mixer.
    for (const std::string& Name : Names) {
        EXPECT_NE(Name.rfind(OtherSdl, 0), 0u) << Depends;
        EXPECT_EQ(Name.find("libsdl2-ttf"), std::string::npos) << Depends;
        EXPECT_EQ(Name.find("libsdl2-mixer"), std::string::npos) << Depends;
    }
    EXPECT_EQ(Field("Recommends"), "libgl1-mesa-dri");
    std::set<std::string> Build = {"gcc", "g++", "cmake", "make", "pkg-config", "dpkg-dev", "libgtest-dev", "libbenchmark-dev"};
    for (const std::string& Name : Named(Depends + "," + Field("Recommends"))) {
        EXPECT_FALSE(Name.ends_with("-dev")) << Name;
        EXPECT_FALSE(Build.count(Name)) << Name;
    }

    // The changelog's newest entry is this version.
    TRun Log = Shell("zcat " + Quote(Usr() / "share/doc/shakhmaty/changelog.gz") + " | head -n 1");
    EXPECT_EQ(Log.Output.rfind(std::string(APP_ID) + " (" + VERSION + ") ", 0), 0u) << Log.Output;
}

TEST_F(Package, HoldsExactlyTheGameItsDesktopFilesAndItsDocumentation)
{
    std::set<std::string> Expected = {
        "usr/lib/games/shakhmaty/chess",
        std::string("usr/lib/games/shakhmaty/") + FLUIDSYNTH_MODULE,
        "usr/lib/games/shakhmaty/!Поле.bmp",
        "usr/games/shakhmaty",
        "usr/share/applications/shakhmaty.desktop",
        "usr/share/metainfo/" + MetainfoName(),
        "usr/share/man/man6/shakhmaty.6.gz",
        "usr/share/doc/shakhmaty/copyright",
        "usr/share/doc/shakhmaty/changelog.gz",
    };
    for (int N = 1; N <= 6; ++N)
        Expected.insert("usr/lib/games/shakhmaty/MUSIC/" + std::to_string(N) + ".MID");
    std::set<int> Sizes = IconSizes();
    EXPECT_FALSE(Sizes.empty()) << "no icon drawn in assets/icon";
    for (int N : Sizes)
        Expected.insert("usr/share/icons/hicolor/" + std::to_string(N) + "x" + std::to_string(N) + "/apps/shakhmaty.png");

    std::set<std::string> Found;
    for (auto It = fs::recursive_directory_iterator(Root); It != fs::recursive_directory_iterator(); ++It) {
        if (It->is_directory() && !It->is_symlink())
            continue;
        std::string Path = It->path().lexically_relative(Root).string();
        Found.insert(Path);
        struct stat St;
        ASSERT_EQ(lstat(It->path().c_str(), &St), 0);
        if (S_ISLNK(St.st_mode))
            continue;
        EXPECT_EQ(St.st_mode & 07777, Path.ends_with("/chess") ? 0755u : 0644u) << Path;
    }
    EXPECT_EQ(Found, Expected);

    // The command is a relative link to the program.
    EXPECT_TRUE(fs::is_symlink(Usr() / "games/shakhmaty"));
    EXPECT_EQ(fs::read_symlink(Usr() / "games/shakhmaty"), "../lib/games/shakhmaty/chess");
    EXPECT_EQ(fs::canonical(Usr() / "games/shakhmaty"), fs::canonical(Usr() / "lib/games/shakhmaty/chess"));

    // gzip -9n: no name and no time stamp in the header, so that rebuilds
    // give the same bytes.
    for (const char* Doc : {"share/man/man6/shakhmaty.6.gz", "share/doc/shakhmaty/changelog.gz"}) {
        std::string Bytes = ReadText(Usr() / Doc);
        ASSERT_GT(Bytes.size(), 18u) << Doc;
        EXPECT_EQ(Bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << Doc;
        EXPECT_EQ(Bytes[3] & 0x08, 0) << Doc << " carries a file name";
        EXPECT_EQ(Bytes.substr(4, 4), std::string(4, '\0')) << Doc << " carries a time stamp";
        EXPECT_EQ(Bytes[8], '\x02') << Doc << " is not compressed at the best level";
        EXPECT_EQ(Shell("gzip -t " + Quote(Usr() / Doc)).Exit, 0) << Doc;
    }
    // The manual page is well formed and names the environment it reads.
    TRun Man = Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + Quote(Usr() / "share/man/man6/shakhmaty.6.gz"));
    EXPECT_EQ(Man.Exit, 0) << Man.Output;
    for (const char* Word : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_SOUNDFONTS", "EXIT STATUS", "MUSIC/1.MID"})
        EXPECT_NE(Man.Output.find(Word), std::string::npos) << Word;
    EXPECT_EQ(Man.Output.find("warning"), std::string::npos) << Man.Output;
}

TEST_F(Package, IconsAreRgbaPicturesOfTheirSize)
{
    for (int N : IconSizes()) {
        fs::path Icon = Usr() / ("share/icons/hicolor/" + std::to_string(N) + "x" + std::to_string(N) + "/apps/shakhmaty.png");
        std::string Head = ReadText(Icon).substr(0, 26);
        ASSERT_EQ(Head.size(), 26u) << Icon;
        EXPECT_EQ(Head.substr(0, 8), "\x89PNG\r\n\x1a\n") << Icon;
        EXPECT_EQ(Head.substr(12, 4), "IHDR") << Icon;
        auto Big = [&](int At) {
            return int(std::uint8_t(Head[At])) << 24 | int(std::uint8_t(Head[At + 1])) << 16 |
                   int(std::uint8_t(Head[At + 2])) << 8 | int(std::uint8_t(Head[At + 3]));
        };
        EXPECT_EQ(Big(16), N) << Icon;
        EXPECT_EQ(Big(20), N) << Icon;
        EXPECT_EQ(Head[25], 6) << Icon << " is not RGBA";
    }
}

TEST_F(Package, DesktopEntryAndMetainfoPassTheDistributionsValidators)
{
    fs::path Desktop = Usr() / "share/applications/shakhmaty.desktop";
    std::string Name = MetainfoName();
    ASSERT_TRUE(Name.ends_with(".metainfo.xml")) << Name;
    std::string Id = Name.substr(0, Name.size() - std::strlen(".metainfo.xml"));
    // A reverse domain name, as AppStream asks, ending in the program's one name.
    EXPECT_TRUE(std::regex_match(Id, std::regex("[a-z0-9]+(\\.[a-z0-9]+)+\\." + std::string(APP_ID)))) << Id;
    fs::path Metainfo = Usr() / "share/metainfo" / Name;
    TRun D = Shell("desktop-file-validate " + Quote(Desktop));
    EXPECT_EQ(D.Exit, 0) << D.Output;
    EXPECT_EQ(D.Output, "") << "hints or warnings";
    TRun A = Shell("appstreamcli validate --no-net " + Quote(Metainfo));
    EXPECT_EQ(A.Exit, 0) << A.Output;
    // The tree as a whole: the metainfo's file name and the desktop entry it launches.
    TRun T = Shell("appstreamcli validate-tree --no-net " + Quote(Root));
    EXPECT_EQ(T.Exit, 0) << T.Output;

    std::map<std::string, std::string> Entry;
    for (const std::string& Line : Split(ReadText(Desktop), '\n'))
        if (auto Eq = Line.find('='); Eq != std::string::npos)
            Entry[Line.substr(0, Eq)] = Line.substr(Eq + 1);
    std::map<std::string, std::string> Wanted = {
        {"Type", "Application"},      {"Name", "Шахматы"},         {"Name[en]", "Chess"},
        {"Exec", "shakhmaty"},        {"Icon", "shakhmaty"},       {"Terminal", "false"},
        {"Categories", "Game;BoardGame;"}, {"StartupWMClass", "shakhmaty"},
    };
    for (auto& [Key, Value] : Wanted)
        EXPECT_EQ(Entry[Key], Value) << Key;
    for (const char* Key : {"GenericName", "GenericName[en]", "Comment", "Comment[en]", "Keywords", "Keywords[en]"})
        EXPECT_FALSE(Entry[Key].empty()) << Key;
    // The command the entry runs is the one the package installs.
    EXPECT_TRUE(fs::exists(Usr() / "games" / Entry["Exec"]));

    std::string Xml = ReadText(Metainfo);
    for (std::string Part : {std::string("<component type=\"desktop-application\">"), "<id>" + Id + "</id>",
                             std::string("<launchable type=\"desktop-id\">shakhmaty.desktop</launchable>"),
                             std::string("<project_license>MIT</project_license>"), std::string("<content_rating type=\"oars-"),
                             std::string("<summary xml:lang=\"ru\">"), std::string("<p xml:lang=\"ru\">"),
                             std::string("<release version=\"") + VERSION + "\""})
        EXPECT_NE(Xml.find(Part), std::string::npos) << Part;
}

TEST_F(Package, LintianFindsNoError)
{
    TRun L = Shell("lintian --no-cfg --fail-on error " + Quote(Deb));
    EXPECT_EQ(L.Exit, 0) << L.Output;
    for (const std::string& Line : Split(L.Output, '\n'))
        EXPECT_NE(Line.rfind("E: ", 0), 0u) << Line;
    std::cout << L.Output;
}

// The program and the synthesizer module it loads, as the package ships them.
std::vector<fs::path> PackagedBinaries(const fs::path& Usr)
{
    return {Usr / "lib/games/shakhmaty/chess", Usr / "lib/games/shakhmaty" / FLUIDSYNTH_MODULE};
}

TEST_F(Package, EveryLibraryTheProgramAndItsModuleLinkComesFromADependency)
{
    std::set<std::string> Depends = Named(Field("Depends"));
    for (const fs::path& Binary : PackagedBinaries(Usr())) {
        SCOPED_TRACE(Binary.filename());
        TRun Needed = Shell("objdump -p " + Quote(Binary));
        ASSERT_EQ(Needed.Exit, 0) << Needed.Output;
        TRun Ldd = Shell("ldd " + Quote(Binary));
        ASSERT_EQ(Ldd.Exit, 0) << Ldd.Output;
        EXPECT_EQ(Ldd.Output.find("not found"), std::string::npos) << Ldd.Output;
        std::map<std::string, std::string> Resolved; // soname -> path
        std::regex LddLine(R"(^\s*(\S+) => (/\S+) )");
        std::smatch M;
        for (const std::string& Line : Split(Ldd.Output, '\n'))
            if (std::regex_search(Line, M, LddLine))
                Resolved[M[1]] = M[2];

        int Count = 0;
        std::regex NeededLine(R"(^\s*NEEDED\s+(\S+))");
        for (const std::string& Line : Split(Needed.Output, '\n')) {
            if (!std::regex_search(Line, M, NeededLine))
                continue;
            ++Count;
            std::string Soname = M[1];
            ASSERT_TRUE(Resolved.count(Soname)) << Soname << " not resolved:\n" << Ldd.Output;
            // dpkg knows a file by the path its package ships, /lib or /usr/lib.
            fs::path Path = Resolved[Soname];
            std::string Owner = OwnersOf({Path})[Path];
            ASSERT_FALSE(Owner.empty()) << "no package ships " << Path;
            EXPECT_TRUE(Depends.count(Owner)) << Soname << " comes from " << Owner << ", not in Depends";
        }
        EXPECT_GE(Count, 2) << Needed.Output;
    }
}

// Every library the package depends on is one dpkg-shlibdeps finds for the
// program and its module, as it finds it: only data (the sound font and the
// fonts) is named by hand, and no such name is a package of libraries.
TEST_F(Package, ItsLibrariesComeFromTheSharedLibraryCheckAndOnlyDataIsNamedByHand)
{
    TScratch Work("package-shlibdeps");
    fs::create_directories(Work.Path / "debian");
    Work.Write("debian/control", "Source: " + std::string(APP_ID) + "\n\nPackage: " + APP_ID + "\nArchitecture: any\n");
    std::string Command = "cd " + Quote(Work.Path) + " && dpkg-shlibdeps -O";
    for (const fs::path& Binary : PackagedBinaries(Usr()))
        Command += " -e" + Quote(Binary);
    TRun Check = Shell(Command + " 2>/dev/null");
    ASSERT_EQ(Check.Exit, 0) << Check.Output;
    const std::string Lead = "shlibs:Depends=";
    const std::size_t At = Check.Output.find(Lead);
    ASSERT_NE(At, std::string::npos) << Check.Output;
    auto Entries = [](const std::string& Relation) {
        std::set<std::string> Found;
        for (std::string Entry : Split(Relation, ',')) {
            Entry = Trim(Entry);
            Entry.erase(0, Entry.find_first_not_of(' '));
            if (!Entry.empty())
                Found.insert(Entry);
        }
        return Found;
    };
    const std::string Computed = Trim(Check.Output.substr(At + Lead.size()));
    const std::set<std::string> Found = Entries(Computed), FoundNames = Named(Computed);
    EXPECT_TRUE(FoundNames.count("libfluidsynth3")) << "the module is not seen:\n" << Check.Output;

    const std::set<std::string> Data = {"timgm6mb-soundfont | fluid-soundfont-gm", "fonts-liberation2",
                                        "fonts-dejavu-core"};
    // A library also named by hand would stand twice.
    EXPECT_EQ(Entries(Field("Depends")).size(), Split(Field("Depends"), ',').size()) << Field("Depends");
    std::set<std::string> ByHand;
    for (const std::string& Entry : Entries(Field("Depends")))
        if (!Found.count(Entry))
            ByHand.insert(Entry);
    EXPECT_EQ(ByHand, Data) << "Depends: " << Field("Depends") << "\nfound: " << Check.Output;
    for (const std::string& Name : Named(Field("Depends"))) {
        if (FoundNames.count(Name))
            continue;
        TRun Files = Shell("dpkg-query -L " + Name + " 2>/dev/null");
        for (const std::string& File : Split(Files.Output, '\n'))
            EXPECT_FALSE(std::regex_search(File, std::regex(R"(\.so(\.[0-9]+)*$)")))
                << Name << ", named by hand, ships the library " << File;
    }
}

// What the game loads while it plays, the synthesizer module it opens when
// the first tune starts included, comes with the packages Depends names and
// theirs in turn.
TEST_F(Package, EveryLibraryThePlayingGameLoadsComesWithItsDependencies)
{
    fs::path Sound = Scratch->Path / ("music-" + std::to_string(getpid()) + ".raw");
    fs::path Maps = Scratch->Path / ("maps-" + std::to_string(getpid()));
    // Once the music has begun (samples above silence on the disk output),
    // the libraries mapped into the game.
    TRun Run = Shell("cd " + Quote(Scratch->Path) + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" +
                     Quote(Sound) + " " + Quote(Usr() / "games/shakhmaty") + " & pid=$!; " +
                     "for i in $(seq 150); do sleep 0.1; [ -s " + Quote(Sound) + " ] && od -An -v -td2 -w2 " +
                     Quote(Sound) + " | awk '{ if ($1 > 300 || $1 < -300) n++ } END { exit n < 1000 }' && break; done; " +
                     "cat /proc/$pid/maps > " + Quote(Maps) + "; kill $pid; wait $pid");
    std::set<fs::path> Libraries;
    std::regex Library(R"((/\S+\.so(\.[0-9]+)*)$)");
    std::smatch M;
    for (const std::string& Line : Split(ReadText(Maps), '\n'))
        if (std::regex_search(Line, M, Library))
            Libraries.insert(fs::path(M[1].str()));
    ASSERT_GE(Libraries.size(), 5u) << Run.Output;

    TInstalled All = InstalledPackages();
    // The packages From names, and theirs in turn.
    auto Closure = [&](const std::vector<std::string>& From) {
        std::set<std::string> Brought;
        std::vector<std::string> Queue = From;
        while (!Queue.empty()) {
            std::string Name = Queue.back();
            Queue.pop_back();
            if (!All.Depends.count(Name) && All.ProvidedBy.count(Name))
                Name = All.ProvidedBy[Name];
            if (!All.Depends.count(Name) || !Brought.insert(Name).second)
                continue;
            for (const std::string& Next : Named(All.Depends[Name]))
                Queue.push_back(Next);
        }
        return Brought;
    };
    const std::set<std::string> Wanted = Named(Field("Depends"));
    const std::set<std::string> Brought = Closure({Wanted.begin(), Wanted.end()});
    // FreeType from 2.13 loads HarfBuzz when it is installed, for its
    // autohinter, and goes on without it otherwise: no dependency of ours.
    const std::set<std::string> Optional = Closure({"libharfbuzz0b"});
    bool Synthesizer = false, Module = false;
    std::map<fs::path, std::string> Owners = OwnersOf(Libraries);
    for (const fs::path& Path : Libraries) {
        Synthesizer = Synthesizer || Path.filename().string().rfind("libfluidsynth.so", 0) == 0;
        // The package's own module, which brought the synthesizer.
        if (Path.parent_path() == Usr() / "lib/games/shakhmaty") {
            EXPECT_EQ(Path.filename(), FLUIDSYNTH_MODULE);
            Module = true;
            continue;
        }
        std::string Owner = Owners[Path];
        ASSERT_FALSE(Owner.empty()) << "no package ships " << Path;
        EXPECT_TRUE(Brought.count(Owner) || Optional.count(Owner))
            << Path << " comes from " << Owner << ", which no dependency brings";
    }
    EXPECT_TRUE(Synthesizer) << "the tunes did not play through FluidSynth:\n" << ReadText(Maps);
    EXPECT_TRUE(Module) << "FluidSynth came without the package's module:\n" << ReadText(Maps);
}

// The unpacked tree's command under a real X server, started from another
// directory: it finds its board through the link and shows it, and Escape
// ends it with status 0.
class PackageRun : public Package {
protected:
    void SetUp() override
    {
        Package::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Server.Start(Run, 1024, 768), "");
        Screen = std::make_unique<TXDisplay>(Server.Display);
        ASSERT_TRUE(Screen->Valid());
    }
    void TearDown() override
    {
        Game.Stop();
        Screen.reset();
        Server.Stop();
    }

    TScratch Run{"package-run"};
    TXServer Server;
    std::unique_ptr<TXDisplay> Screen;
    TProcess Game;
};

TEST_F(PackageRun, TheCommandShowsTheBoardFromAnyDirectoryAndEscapeEndsIt)
{
    fs::path Command = Usr() / "games/shakhmaty";
    const TImage Board = TImage::FromBmp(Usr() / "lib/games/shakhmaty/!Поле.bmp");
    ASSERT_TRUE(Board.Valid()) << Board.Error;

    const TChildEnv Env{{"DISPLAY", Server.Display}, {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}};
    fs::path Elsewhere = Run.Path / "elsewhere";
    fs::create_directories(Elsewhere);
    ASSERT_TRUE(Game.Start({Command.string()}, Env, Elsewhere, Run.Path / "game.log"));

    std::optional<TPoint> Found;
    for (auto End = std::chrono::steady_clock::now() + 15s; !Found && std::chrono::steady_clock::now() < End;) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(Game.Running()) << "the game ended by itself";
        Found = FindBoard(Screen->Shot(), Board);
    }
    ASSERT_TRUE(Found) << "the board image is not on the screen";
    std::cout << "board at " << Found->X << "," << Found->Y << "\n";

    EXPECT_EQ(Shell("xdotool key Escape", Env).Exit, 0);
    EXPECT_EQ(Game.Wait(10s), 0);
}

} // namespace
