#include "windowsystem/Identity.h"

#include "windowsystem/Icons.h"
#include "graphics/Png.h"
#include "windowsystem/Quirks.h"

#include "core/SysUtils.h"
#include "windowsystem/Sdl.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using TSurfacePtr = std::unique_ptr<SDL_Surface, decltype(&Sdl::FreeSurface)>;

// The icon nearest to 64 pixels: what SDL hands to window systems that take one.
const TEmbeddedIcon* PreferredIcon()
{
    const TEmbeddedIcon* Best = nullptr;
    for (std::size_t I = 0; I < EmbeddedIconCount; ++I) {
        const TEmbeddedIcon& Icon = EmbeddedIcons[I];
        if (!Best || std::abs(Icon.Size - 64) < std::abs(Best->Size - 64))
            Best = &Icon;
    }
    return Best;
}

// The sound server's icon for the program: the user's own, else ours.
const char* SoundIcon()
{
    const char* Icon = UserOwn("SDL_AUDIO_DEVICE_APP_ICON_NAME");
    if (!Icon)
        Icon = UserOwn("PULSE_PROP_application.icon_name");
    return Icon ? Icon : APP_ID;
}

} // namespace

void SetApplicationId()
{
    // SDL2 reads the first two; SDL3 (under sdl2-compat) its app id, which
    // sdl2-compat may take from either of them. A name the user gives in any
    // one of them is the name in the others they leave unset.
    const char* Names[] = {"SDL_APP_ID", "SDL_VIDEO_WAYLAND_WMCLASS", "SDL_VIDEO_X11_WMCLASS"};
    std::string Own = APP_ID;
    for (const char* Name : Names)
        if (const char* Value = UserOwn(Name)) {
            Own = Value;
            break;
        }
    for (const char* Name : Names)
        Sdl::SetEnvDefault(Name, Own.c_str());
    // SDL2's PulseAudio back end passes no icon name, and libpulse takes one
    // from the environment.
    setenv("PULSE_PROP_application.icon_name", SoundIcon(), 0);
}

void IdentifyWindow(SDL_Window* Window, TQuirks& Quirks)
{
    if (!Window)
        return;
    const char* Class = UserOwn("SDL_VIDEO_X11_WMCLASS");
    Quirks.SetClass(Window, Class ? Class : APP_ID);
}

void GiveIcons(SDL_Window* Window, TQuirks& Quirks)
{
    if (!Window)
        return;
    // Every size up to 128 pixels, for panels and switchers to pick from;
    // SDL hands the one nearest to 64 to window systems that take one.
    const TEmbeddedIcon* Preferred = PreferredIcon();
    std::vector<TSurfacePtr> Decoded;
    std::vector<std::vector<std::uint8_t>> Pixels;  // the icons' own
    std::vector<TIconImage> Icons;
    SDL_Surface* One = nullptr;
    for (std::size_t I = 0; I < EmbeddedIconCount; ++I) {
        const TEmbeddedIcon& Icon = EmbeddedIcons[I];
        if (Icon.Size > 128 && &Icon != Preferred)
            continue;
        int W = 0, H = 0;
        std::vector<std::uint8_t> Rgba;
        if (!DecodePngRgba(Icon.Png, Icon.Length, W, H, Rgba))
            continue;
        Pixels.push_back(std::move(Rgba));
        if (Icon.Size <= 128)
            Icons.push_back(TIconImage{W, H, Pixels.back().data()});
        if (&Icon == Preferred)
            if (SDL_Surface* S = Sdl::RgbaSurface(Pixels.back().data(), W, H)) {
                Decoded.emplace_back(S, &Sdl::FreeSurface);
                One = S;
            }
    }
    if (One)
        SDL_SetWindowIcon(Window, One);
    if (!Icons.empty())
        Quirks.SetIcons(Window, Icons);
}

void NameWindow(SDL_Window* Window, const std::string& Title, TQuirks& Quirks)
{
    SDL_SetWindowTitle(Window, Title.c_str());
    Quirks.SetTitle(Window, Title);
}

// SDL's hints leave what the environment sets, so a user's own names stay.
void NameSoundStream(const std::string& AppName)
{
    // SDL 2's name for it; SDL 3 reads the application's name instead.
    const char* AudioAppName = "SDL_AUDIO_DEVICE_APP_NAME";
    std::string Name = AppName;
    if (const char* Own = UserOwn(AudioAppName))
        Name = Own;
    if (!Name.empty()) {
        SDL_SetHint(AudioAppName, Name.c_str());
        // SDL3 names the sound server's client by the application's name.
        SDL_SetHint("SDL_APP_NAME", Name.c_str());
    }
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Music");
    // SDL3 passes its hint's icon, or a stock one (SDL2's is in the
    // environment, set before SDL started).
    SDL_SetHint("SDL_AUDIO_DEVICE_APP_ICON_NAME", SoundIcon());
}
