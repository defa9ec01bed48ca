// The built program as a process: how it ends when it cannot start.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct TRun {
    int Status = -1;
    std::string Output;  // stdout and stderr
};

// Runs the program with an environment of our own: no display unless asked.
TRun RunChess(const std::string& Environment)
{
    fs::path Exe = fs::read_symlink("/proc/self/exe").parent_path() / "chess";
    std::string Command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER " + Environment +
                          " timeout 20 '" + Exe.string() + "' 2>&1";
    TRun Run;
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe)
        return Run;
    std::array<char, 512> Buffer;
    std::size_t Got;
    while ((Got = fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0)
        Run.Output.append(Buffer.data(), Got);
    int Status = pclose(Pipe);
    Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return Run;
}

} // namespace

TEST(Process, WithoutADisplayItSaysSoAndExitsWithOne)
{
    TRun Run = RunChess("");
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Output.find("no display found"), std::string::npos) << Run.Output;
}

TEST(Process, NoAudioDeviceStopsTheStartWithApplicationError)
{
    // An audio driver that does not exist: the sequencer cannot be opened.
    TRun Run = RunChess("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=no-such-driver");
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Output.find("Application Error"), std::string::npos) << Run.Output;
    EXPECT_NE(Run.Output.find("EMCIDeviceError"), std::string::npos) << Run.Output;
}
