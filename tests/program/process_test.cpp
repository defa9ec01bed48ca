// The built program as a process: how it ends when it cannot start.
#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the program with an environment of our own: no display unless asked.
TRun RunChess(const TChildEnv& Environment = {})
{
    TChildEnv E{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt},
                {"SDL_AUDIODRIVER", std::nullopt}};
    for (const auto& [Name, Value] : Environment)
        E[Name] = Value;
    return RunCommand({(ProgramDir() / "chess").string()}, E, {}, std::chrono::seconds(20));
}

} // namespace

TEST(Process, WithoutADisplayItSaysSoAndExitsWithOne)
{
    TRun Run = RunChess();
    EXPECT_EQ(Run.Exit, 1);
    EXPECT_NE(Run.Output.find("no display found"), std::string::npos) << Run.Output;
    EXPECT_NE(Run.Output.find("DISPLAY "), std::string::npos) << "names the X11 variable: " << Run.Output;
    EXPECT_NE(Run.Output.find("WAYLAND_DISPLAY"), std::string::npos) << Run.Output;
}

// An audio driver that does not exist: the sequencer cannot be opened. The
// line reaches stderr once, however SDL then shows the box: its own, through
// zenity (which may be missing, or show nothing and still report the box as
// shown), or not at all where it has nothing to show it with.
TEST(Process, NoAudioDeviceStopsTheStartWithApplicationErrorOnStderr)
{
    TScratch Scratch("zenity");
    const fs::path Bin = Scratch.Path;
    Scratch.Write("zenity", "#!/bin/sh\nexit 0\n");
    fs::permissions(Bin / "zenity", fs::perms::owner_all);
    const std::string Line =
        "Application Error: Exception EMCIDeviceError in module Chess: The sound output cannot be opened";
    for (const std::string& Path : {Bin.string(), (Bin / "none").string()}) {
        SCOPED_TRACE(Path);
        TRun Run = RunChess({{"PATH", Path}, {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "no-such-driver"}});
        EXPECT_EQ(Run.Exit, 1);
        EXPECT_EQ(Occurrences(Run.Output, Line), 1) << Run.Output;
    }
}
