// The fonts text is drawn with, as the font engine's own handles.
#pragma once

#include <SDL_ttf.h>

#include <string>

// Looks up the files of a face (regular and bold) on a thread of its own
// while it lives, and waits for that thread when it goes: fontconfig reads its
// whole configuration first, a while the caller can spend otherwise.
class TFontLookup {
public:
    explicit TFontLookup(const std::string& Name);
    ~TFontLookup();
    TFontLookup(const TFontLookup&) = delete;
    TFontLookup& operator=(const TFontLookup&) = delete;
};
// Resolves a face through fontconfig and opens it at a pixel size (cached).
TTF_Font* OpenFont(const std::string& Name, int PixelHeight, bool Bold);
// Closes every font opened so far and stops the font engine.
void CloseFonts();
// Font file that fontconfig picks for a face.
std::string FontFileFor(const std::string& Name, bool Bold);
