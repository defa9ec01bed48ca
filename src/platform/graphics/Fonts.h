// The fonts text is drawn with, as the font engine's own handles.
#pragma once

#include <SDL_ttf.h>

#include <functional>
#include <string>
#include <vector>

// The font engine and fontconfig are loaded, from these, when a face is
// first looked up or opened.
inline std::string FontEngineLibrary = "libSDL2_ttf-2.0.so.0";
inline std::string FontLookupLibrary = "libfontconfig.so.1";

// Resolves a face through fontconfig and opens it at a pixel size (cached).
TTF_Font* OpenFont(const std::string& Name, int PixelHeight, bool Bold);
// Closes every font opened so far, forgets the files found for faces and
// stops the font engine.
void CloseFonts();
// Where the files found for faces are kept between runs; empty, as at
// first, for nowhere. A later run opens them without fontconfig, whose
// configuration takes longer to read than a window to show, while every
// file and folder of that configuration, the font folders, the font files
// and the settings that change fontconfig's answers are as they were.
void KeepFontFilesIn(const std::string& File);
// Font file that fontconfig picks for a face; empty when none.
std::string FontFileFor(const std::string& Name, bool Bold);
// A text drawn in a font OpenFont gave, and its size as drawn.
SDL_Surface* RenderBlended(TTF_Font* Font, const std::string& Text, SDL_Color Colour);
bool MeasureText(TTF_Font* Font, const std::string& Text, int& Width, int& Height);
// A face at a pixel size, as OpenFont takes it, and texts it will draw.
struct TFontFace {
    std::string Name;
    int PixelHeight;
    bool Bold;
    std::vector<std::string> Texts;
};
// Looks the faces up, opens them and measures their texts (which readies
// the engine's shaping and glyphs for them) on a thread while the caller
// goes on; the next font opened or closed waits for it, and what failed
// there is tried again then. Not while anything may fork: a child would inherit
// fontconfig's and FreeType's locks as the thread holds them.
// Also runs on the caller's thread the next time it would wait for them:
// work of its own while the fonts may not be ready yet, kept on that thread
// (SDL does not promise its surface functions for two threads at once).
void OpenFontsBeside(std::vector<TFontFace> Faces, std::function<void()> Also = {});
void FinishOpeningFonts();
