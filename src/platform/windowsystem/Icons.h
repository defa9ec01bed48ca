// The program's icons, built in from assets/icon/ by the build.
#pragma once

#include <cstddef>

struct TEmbeddedIcon {
    int Size;                  // width and height in pixels
    const unsigned char* Png;  // the PNG file
    std::size_t Length;
};

extern const TEmbeddedIcon EmbeddedIcons[];
extern const std::size_t EmbeddedIconCount;
