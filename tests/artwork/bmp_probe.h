// What the artwork tests look for in the pictures (read by support/Image.h):
// the board's square colours, the selection glow, a BMP header's bit count.
#pragma once

#include "support/Image.h"
#include "support/Process.h"
#include "support/Scratch.h"

#include <string>

namespace artwork_test {

inline constexpr TColor kDark = RGB(117, 116, 116);
inline constexpr TColor kLight = RGB(225, 224, 224);

// The selection glow; every figure is grey.
inline bool blue(TColor c) {
    return GetBValue(c) > GetRValue(c) + 60 && GetBValue(c) > GetGValue(c) + 30;
}

// A colour for a failure's message.
inline std::string rgb_text(TColor c) {
    return "rgb(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

// biBitCount of a BMP file's header (its bytes), or -1 when it is too short.
inline int header_bit_count(const std::string& bytes) {
    if (bytes.size() < 30) return -1;
    return static_cast<unsigned char>(bytes[28]) | (static_cast<unsigned char>(bytes[29]) << 8);
}

// Runs a generator with the given arguments, its messages dropped; its exit status.
inline int run_tool(const std::string& tool, const std::string& args) {
    return Shell("'" + tool + "' " + args + " 2>/dev/null").Exit;
}

}  // namespace artwork_test
