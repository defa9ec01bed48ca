// The fonts text is drawn with, as the font engine's own handles.
#pragma once

#include <SDL_ttf.h>

#include <string>
#include <utility>
#include <vector>

// Resolves a face through fontconfig and opens it at a pixel size (cached).
TTF_Font* OpenFont(const std::string& Name, int PixelHeight, bool Bold);
// Closes every font opened so far and stops the font engine.
void CloseFonts();
// Font file that fontconfig picks for a face.
std::string FontFileFor(const std::string& Name, bool Bold);
// Looks the faces (name, bold) up on a thread while the caller goes on; the
// next font opened or closed waits for it. Not while anything may fork: a
// child would inherit fontconfig's locks as the thread holds them.
void LookUpFontsBeside(std::vector<std::pair<std::string, bool>> Faces);
void FinishLookingUpFonts();
