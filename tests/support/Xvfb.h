// An X server of the test's own: Xvfb on a display it picks itself
// (-displayfd). Shell scripts start theirs with scripts/lib/xvfb.sh.
#pragma once

#include "support/Process.h"
#include "support/Scratch.h"

#include <string>

class TXServer {
public:
    // A screen of Width x Height at 24 bits, its log in the scratch
    // directory: "" when it runs, else what went wrong.
    std::string Start(const TScratch& S, int Width, int Height)
    {
        std::string Screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
        std::string Number = StartForLine(
            Process, {"Xvfb", "-displayfd", "3", "-screen", "0", Screen, "-nolisten", "tcp", "-noreset"}, {}, S.Path,
            S.Path / "xvfb.log");
        if (Number.empty())
            return "Xvfb did not start";
        Display = ":" + Number;
        return "";
    }
    void Stop() { Process.Stop(); }

    std::string Display; // ":N" once started
    TProcess Process;
};
