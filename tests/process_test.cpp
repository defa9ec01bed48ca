// The built program as a process: how it ends when it cannot start.
#include "Shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the program with an environment of our own: no display unless asked.
TRun RunChess(const std::string& Environment)
{
    fs::path Exe = fs::read_symlink("/proc/self/exe").parent_path() / "chess";
    return Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER " + Environment +
                 " /usr/bin/timeout 20 '" + Exe.string() + "'");
}

} // namespace

TEST(Process, WithoutADisplayItSaysSoAndExitsWithOne)
{
    TRun Run = RunChess("");
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Output.find("no display found"), std::string::npos) << Run.Output;
    EXPECT_NE(Run.Output.find("DISPLAY "), std::string::npos) << "names the X11 variable: " << Run.Output;
    EXPECT_NE(Run.Output.find("WAYLAND_DISPLAY"), std::string::npos) << Run.Output;
}

int Occurrences(const std::string& Text, const std::string& Part)
{
    int N = 0;
    for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++N;
    return N;
}

// An audio driver that does not exist: the sequencer cannot be opened. The
// line reaches stderr once, however SDL then shows the box: its own, through
// zenity (which may be missing, or show nothing and still report the box as
// shown), or not at all where it has nothing to show it with.
TEST(Process, NoAudioDeviceStopsTheStartWithApplicationErrorOnStderr)
{
    fs::path Bin = fs::temp_directory_path() / ("chess-zenity-" + std::to_string(getpid()));
    fs::create_directories(Bin);
    {
        std::FILE* F = std::fopen((Bin / "zenity").c_str(), "w");
        ASSERT_TRUE(F);
        std::fputs("#!/bin/sh\nexit 0\n", F);
        std::fclose(F);
        fs::permissions(Bin / "zenity", fs::perms::owner_all);
    }
    const std::string Line =
        "Application Error: Exception EMCIDeviceError in module Chess: The sound output cannot be opened";
    for (const std::string& Path : {Bin.string(), (Bin / "none").string()}) {
        SCOPED_TRACE(Path);
        TRun Run = RunChess("PATH=" + Path + " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=no-such-driver");
        EXPECT_EQ(Run.Status, 1);
        EXPECT_EQ(Occurrences(Run.Output, Line), 1) << Run.Output;
    }
    fs::remove_all(Bin);
}
