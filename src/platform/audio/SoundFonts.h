// The sound fonts a tune is played with: which files, and whether they are
// sound fonts at all.
#pragma once

#include <string>
#include <vector>

// SDL_SOUNDFONTS when set and not empty (the variable other SDL programs
// read too), else the first of Defaults that exists, else the last of them,
// to be reported; empty when there are none.
std::string ChosenSoundFonts(const std::vector<std::string>& Defaults);

// The files a list names: paths apart by ":" or ";", empty ones left out.
std::vector<std::string> SoundFontList(const std::string& Paths);

// EMCIDeviceError naming the first font of Paths that is missing, cannot be
// read or is no sound font, or saying that none is named: FluidSynth would
// only log it and then play silence.
void CheckSoundFonts(const std::string& Paths);
