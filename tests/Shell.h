// A shell command run to its end, with what it printed.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

struct TRun {
    int Status = -1;    // its exit status; -1 when it did not run or end by itself
    std::string Output; // stdout and stderr
};

// Runs Command through /bin/sh, its stderr joined to its stdout.
inline TRun Shell(const std::string& Command)
{
    TRun R;
    FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
    if (!Pipe)
        return R;
    std::array<char, 4096> Buffer;
    std::size_t Got;
    while ((Got = fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0)
        R.Output.append(Buffer.data(), Got);
    int Status = pclose(Pipe);
    R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return R;
}
