// Renders tunes through the game's music engine (FluidSynth and the sound
// output) into SDL's disk audio driver and prints how loud they are and how
// long the synthesizer keeps the music playing after the last note-off.
//
//   tunes_listen MUSIC_DIR [N ...] [--realtime] [--no-all-sound-off] [--raw FILE]
//
// Without --realtime the disk driver is paced at SDL_DISKAUDIODELAY ms per
// buffer (2 unless set), much faster than real time; times are then audio
// time, counted in rendered frames. --no-all-sound-off plays the tune as
// written without the closing controller 120, for comparison. --raw keeps
// the rendered audio (signed 16-bit stereo, 44.1 kHz) in FILE.
#include "audio/FluidSynth.h"
#include "audio/MusicEngine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "midi_reader.hpp"
#include "tune.hpp"

namespace {

constexpr int kRate = 44100;
constexpr int kSilence = 33;  // about -60 dBFS
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

using Clock = std::chrono::steady_clock;

std::atomic<long> g_frames{0};
std::atomic<long> g_finished_at{-1};
std::atomic<Clock::rep> g_finished_ms{0};
std::atomic<long> g_last_off_frame{-1};     // when the last note-off is due
std::atomic<Clock::rep> g_last_off_ms{0};   // when it was rendered
// What the audio thread measures, read and reset between tunes.
std::mutex g_lock;
// These three are plain variables, so main touches them only between SDL_LockAudio and
// SDL_UnlockAudio, when the callback cannot be running.
int g_peak = 0;
double g_sum_squares = 0;
long g_last_loud = -1;  // frame index

Clock::rep now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Hears every buffer the output plays, 16-bit stereo as the tool opens it.
void measure(const std::uint8_t* stream, int len) {
    const auto* s = reinterpret_cast<const std::int16_t*>(stream);
    int samples = len / 2;
    long frame0 = g_frames;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (int i = 0; i < samples; ++i) {
            int v = std::abs(static_cast<int>(s[i]));
            g_peak = std::max(g_peak, v);
            g_sum_squares += double(s[i]) * s[i];
            if (v > kSilence) g_last_loud = frame0 + i / 2;
        }
    }
    g_frames += samples / 2;
    long target = g_last_off_frame;
    if (target >= frame0 && target < g_frames) g_last_off_ms = now_ms();
}

std::atomic<bool> g_failed{false};

// The engine's notice that a tune is over comes while the output fills the
// buffer that ends it, before this hears that buffer.
void finished() {
    g_finished_at = g_frames.load();
    g_finished_ms = now_ms();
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

    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (realtime)
        unsetenv("SDL_DISKAUDIODELAY");
    else
        setenv("SDL_DISKAUDIODELAY", "2", 0);
    // The notices need no loop to travel: a tune's end, or that it could not start.
    TMusicEngine engine([](TMusicNotice notice) {
        if (notice.Kind == TMusicNotice::Done) finished();
        else g_failed = true;
    });
    engine.SetOutputTap(measure);
    try {
        engine.Acquire("tunes_listen");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tunes_listen: %s\n", e.what());
        return 1;
    }
    int rate = 0, channels = 0;
    std::uint16_t format = 0;
    if (!engine.OutputFormat(rate, format, channels) || rate != kRate || format != 0x8010 || channels != 2) {
        std::fprintf(stderr, "tunes_listen: the disk output is not 44.1 kHz 16-bit stereo\n");
        return 1;
    }
    const std::uint32_t player = engine.Join(nullptr);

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
            end = std::max(end, t.events.back().tick);
            for (const auto& note : midi::notes(t)) last_off = std::max(last_off, note.off);
        }
        long origin;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_peak = 0;
            g_sum_squares = 0;
            g_last_loud = -1;
            g_finished_at = -1;
            origin = g_frames;
            g_last_off_frame = origin + std::lround(map.seconds(last_off) * kRate);
        }
        const std::uint32_t generation =
            engine.Play(player, {std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), kSoundFont,
                                 FluidSynthModule()});
        while (g_finished_at < 0 && !g_failed)
            std::this_thread::sleep_for(std::chrono::milliseconds(realtime ? 1 : 5));
        if (g_failed || !engine.Ended(generation)) {
            std::fprintf(stderr, "tunes_listen: %d: the synthesizer could not play it\n", n);
            return 1;
        }
        double finished_s, loud_s, rms;
        int peak;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            finished_s = double(g_finished_at - origin) / kRate;
            loud_s = double(g_last_loud - origin) / kRate;
            rms = std::sqrt(g_sum_squares / std::max(1L, 2 * (g_finished_at - origin)));
            peak = g_peak;
        }
        std::printf("%-3d %-14s %7.2fs %7.2fs %8.2fs %8.2fs %5.1fdB %5.1fdB   gap %.2fs", n,
                    tunes::game_tunes().at(n - 1).title.substr(0, 14).c_str(), map.seconds(end),
                    map.seconds(last_off), finished_s, finished_s - loud_s, db(peak), db(rms),
                    finished_s - map.seconds(last_off));
        if (realtime) std::printf("   wall gap %.2fs", (g_finished_ms - g_last_off_ms) / 1000.0);
        std::printf("\n");
        std::fflush(stdout);
    }
    engine.SetOutputTap(nullptr);
    engine.Release();
    if (!keep) std::filesystem::remove(raw);
    return 0;
}
