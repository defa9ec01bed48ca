// The program's name, class and icon as the desktop and the sound server know
// them: set here and nowhere else. The name is the build's APP_ID.
#pragma once

#include <string>

class TQuirks;
struct SDL_Window;

// Before SDL starts, while no other thread runs: the X11 window class and
// the Wayland app id, whichever name SDL reads them by, and the sound
// server's icon for the program. A user's own setting wins.
void SetApplicationId();
// A new, unmapped window: its class.
void IdentifyWindow(SDL_Window* Window, TQuirks& Quirks);
// Its icon in every size we have, once its first frame is out: decoding
// and sending them takes a few milliseconds, and desktops take an icon
// whenever it comes.
void GiveIcons(SDL_Window* Window, TQuirks& Quirks);
// The title the window system shows.
void NameWindow(SDL_Window* Window, const std::string& Title, TQuirks& Quirks);
// Before the audio starts: the application by AppName (the title of the
// window that plays) and by the desktop's icon, the stream as music. A
// user's own settings win.
void NameSoundStream(const std::string& AppName);
