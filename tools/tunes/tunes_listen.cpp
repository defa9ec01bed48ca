// Renders tunes through SDL_mixer + FluidSynth into SDL's disk audio driver
// and prints how loud they are and how long the mixer keeps reporting the
// music as playing after the last note-off.
//
//   tunes_listen MUSIC_DIR [N ...] [--realtime] [--no-all-sound-off] [--raw FILE]
//
// Without --realtime the disk driver is paced at SDL_DISKAUDIODELAY ms per
// buffer (2 unless set), much faster than real time; times are then audio
// time, counted in rendered frames. --no-all-sound-off plays the tune as
// written without the closing controller 120, for comparison. --raw keeps
// the rendered audio (signed 16-bit stereo, 44.1 kHz) in FILE.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include "midi_reader.hpp"
#include "tune.hpp"

namespace {

constexpr int kRate = 44100;
constexpr int kSilence = 33;  // about -60 dBFS

// Running total over the whole session: no tune resets it, so main notes its value at each start
// and subtracts that. Atomic because the audio thread adds to it while main reads it.
std::atomic<long> g_frames{0};
// -1 means the current tune is still playing; main polls for the change.
std::atomic<long> g_finished_at{-1};
std::atomic<Uint32> g_finished_ms{0};
std::atomic<long> g_last_off_frame{-1};  // when the last note-off is due
std::atomic<Uint32> g_last_off_ms{0};     // when it was rendered
// These three are plain variables, so main touches them only between SDL_LockAudio and
// SDL_UnlockAudio, when the callback cannot be running.
int g_peak = 0;
double g_sum_squares = 0;
long g_last_loud = -1;  // frame index

// Sees each finished buffer of interleaved 16-bit stereo: 4096 bytes are 2048 samples or 1024
// frames, and sample i belongs to frame i / 2.
void SDLCALL measure(void*, Uint8* stream, int len) {
    const auto* s = reinterpret_cast<const Sint16*>(stream);
    int samples = len / 2;
    long frame0 = g_frames;
    for (int i = 0; i < samples; ++i) {
        int v = std::abs(static_cast<int>(s[i]));
        g_peak = std::max(g_peak, v);
        g_sum_squares += double(s[i]) * s[i];
        if (v > kSilence) g_last_loud = frame0 + i / 2;
    }
    g_frames += samples / 2;
    // The buffer covers frames frame0 up to but not including g_frames, so a due note-off falls
    // into exactly one buffer and is stamped once.
    long target = g_last_off_frame;
    if (target >= frame0 && target < g_frames) g_last_off_ms = SDL_GetTicks();
}

void SDLCALL finished() {
    g_finished_at = g_frames.load();
    g_finished_ms = SDL_GetTicks();
}

// Level relative to 16-bit full scale: 3277 gives about -20 dB. The floor keeps log10 away from
// zero on pure silence.
double db(double v) { return 20 * std::log10(std::max(v, 1e-9) / 32768.0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MUSIC_DIR [N ...] [--realtime] [--no-all-sound-off] [--raw FILE]\n",
                     argv[0]);
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::vector<int> which;
    bool realtime = false, plain = false;
    std::filesystem::path raw = std::filesystem::temp_directory_path() / ("tunes-listen-" + std::to_string(getpid()) + ".raw");
    bool keep = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--raw") && i + 1 < argc) {
            raw = argv[++i];
            keep = true;
        } else if (!std::strcmp(argv[i], "--realtime"))
            realtime = true;
        else if (!std::strcmp(argv[i], "--no-all-sound-off"))
            plain = true;
        else
            which.push_back(std::atoi(argv[i]));
    }
    if (which.empty()) which = {1, 2, 3, 4, 5, 6};

    // SDL reads these when it picks and opens the driver, so they must be set before SDL_Init. The
    // final 0 on the delay lets a value from the caller's environment win.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (realtime)
        unsetenv("SDL_DISKAUDIODELAY");
    else
        setenv("SDL_DISKAUDIODELAY", "2", 0);
    // Stops at the first step that fails. Return conventions differ: SDL_Init and Mix_OpenAudio
    // give 0 on success, Mix_SetSoundFonts gives nonzero, and Mix_Init gives a bit mask.
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || !Mix_SetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2") ||
        !(Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) || Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
        std::fprintf(stderr, "tunes_listen: %s\n", Mix_GetError());
        return 1;
    }
    Mix_SetPostMix(measure, nullptr);
    Mix_HookMusicFinished(finished);

    std::printf("%-3s %-14s %8s %8s %9s %9s %8s %8s\n", "n", "title", "length", "lastoff", "finished", "trailing",
                "peak", "rms");
    for (int n : which) {
        std::vector<std::uint8_t> bytes;
        if (plain) {
            bytes = tunes::write_midi(tunes::game_tunes().at(n - 1), {0.3, false});
        } else {
            std::ifstream in(dir / (std::to_string(n) + ".MID"), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        midi::File file = midi::parse(bytes);
        midi::TempoMap map(file);
        std::uint32_t end = 0, last_off = 0;
        for (const auto& t : file.tracks) {
            // The reader insists on an End of Track event, so back() exists and its tick is the
            // track's end.
            end = std::max(end, t.events.back().tick);
            for (const auto& note : midi::notes(t)) last_off = std::max(last_off, note.off);
        }
        // The stream reads straight from bytes without copying, so bytes must outlive m. The
        // closing 1 hands the stream itself to the mixer to free.
        Mix_Music* m = Mix_LoadMUS_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
        if (!m) {
            std::fprintf(stderr, "tunes_listen: %d: %s\n", n, Mix_GetError());
            return 1;
        }
        // Holding the lock across the reset, the origin and the start keeps a buffer from being
        // mixed in between, which would shift the origin or leak old levels into the new tune.
        SDL_LockAudio();
        g_peak = 0;
        g_sum_squares = 0;
        g_last_loud = -1;
        g_finished_at = -1;
        long origin = g_frames;
        g_last_off_frame = origin + std::lround(map.seconds(last_off) * kRate);
        Mix_PlayMusic(m, 1);
        SDL_UnlockAudio();
        while (g_finished_at < 0) SDL_Delay(realtime ? 1 : 5);
        // Also waits for the callback that reported the end to return, so g_finished_ms is set
        // before it is read below.
        SDL_LockAudio();
        double finished_s = double(g_finished_at - origin) / kRate;
        double loud_s = double(g_last_loud - origin) / kRate;
        double rms = std::sqrt(g_sum_squares / std::max(1L, 2 * (g_finished_at - origin)));
        int peak = g_peak;
        SDL_UnlockAudio();
        Mix_FreeMusic(m);
        // Trailing runs from the last audible frame to the reported end, gap from the last
        // note-off: an end at 60.50 s after a note-off at 60.00 s prints a gap of 0.50 s.
        std::printf("%-3d %-14s %7.2fs %7.2fs %8.2fs %8.2fs %5.1fdB %5.1fdB   gap %.2fs", n,
                    tunes::game_tunes().at(n - 1).title.substr(0, 14).c_str(), map.seconds(end),
                    map.seconds(last_off), finished_s, finished_s - loud_s, db(peak), db(rms),
                    finished_s - map.seconds(last_off));
        if (realtime) std::printf("   wall gap %.2fs", (g_finished_ms - g_last_off_ms) / 1000.0);
        std::printf("\n");
        std::fflush(stdout);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
    // Only after Mix_CloseAudio, when the disk driver has let go of the file.
    if (!keep) std::filesystem::remove(raw);
    return 0;
}
