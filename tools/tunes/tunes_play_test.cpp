// Plays the tunes through SDL_mixer's FluidSynth backend into SDL's disk audio
// driver, so no sound card is needed.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kRate = 44100;
constexpr int kChannels = 2;

// Written by the audio thread in measure and read by the tests, hence atomic.
std::atomic<long> g_frames{0};
std::atomic<int> g_peak{0};

// Works on a local copy of the peak and stores it back once per buffer. A reset from a test must
// therefore hold the audio lock, or this store could bring the old peak back.
void SDLCALL measure(void*, Uint8* stream, int len) {
    const auto* s = reinterpret_cast<const Sint16*>(stream);
    int peak = g_peak.load();
    for (int i = 0; i < len / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    g_peak = peak;
    g_frames += len / 2 / kChannels;
}

// Each test gets its own temporary folder and a freshly opened mixer writing into it.
class Synth : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs, so it
    // has to cope with a mixer that was never opened.
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tunes-play-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string.
        dir_ = mkdtemp(templ.data());
        raw_ = dir_ / "out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
        // The disk driver sleeps this many ms per buffer (by default as long
        // as the buffer lasts); a short sleep renders several times real time.
        setenv("SDL_DISKAUDIODELAY", "4", 1);
        ASSERT_TRUE(fs::exists(kSoundFont)) << "install timgm6mb-soundfont";
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_NE(Mix_SetSoundFonts(kSoundFont), 0) << Mix_GetError();
        ASSERT_NE(Mix_Init(MIX_INIT_MID) & MIX_INIT_MID, 0) << Mix_GetError();
        // Where the mixer loads FluidSynth itself it unloads it again at
        // Mix_Quit, under the OpenMP threads that loaded the sound font.
        if (void* synth = dlopen("libfluidsynth.so.3", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(synth);
        ASSERT_EQ(Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, 1024), 0) << Mix_GetError();
        opened_ = true;
        int rate = 0, channels = 0;
        Uint16 format = 0;
        // measure and the file size sums below count on exactly this format: 2 bytes per sample, 2
        // samples per frame, 44100 frames per second.
        ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
        ASSERT_EQ(rate, kRate);
        ASSERT_EQ(format, AUDIO_S16SYS);
        ASSERT_EQ(channels, kChannels);
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        // Reset before the hook is attached, while nothing else can be adding to it.
        g_frames = 0;
        Mix_SetPostMix(measure, nullptr);
    }
    // Undoes SetUp in reverse. The folder goes last because the driver keeps its output file open
    // inside it until the device closes.
    void TearDown() override {
        Mix_SetPostMix(nullptr, nullptr);
        if (opened_) Mix_CloseAudio();
        Mix_Quit();
        SDL_Quit();
        fs::remove_all(dir_);
    }
    static fs::path tune(int n) { return fs::path(TUNES_DIR) / (std::to_string(n) + ".MID"); }

    // Lets the mixer run until `seconds` more of audio have been produced.
    static bool render(double seconds) {
        // Counts frames, not time: 1.0 s asks for 44100 more frames, which take 44 buffers of
        // 1024.
        long until = g_frames + static_cast<long>(seconds * kRate);
        for (Uint32 start = SDL_GetTicks(); g_frames < until;) {
            // Gives up after 10 s of real time, so a stuck driver fails the test instead of
            // hanging it. The unsigned difference stays right when the tick counter wraps.
            if (SDL_GetTicks() - start > 10000) return false;
            SDL_Delay(5);
        }
        return true;
    }

    fs::path dir_, raw_;
    bool opened_ = false;
};

TEST_F(Synth, AllSixLoadAsMidi) {
    EXPECT_TRUE(Mix_HasMusicDecoder("FLUIDSYNTH"));
    for (int n = 1; n <= 6; ++n) {
        Mix_Music* m = Mix_LoadMUS(tune(n).c_str());
        ASSERT_NE(m, nullptr) << tune(n) << ": " << Mix_GetError();
        EXPECT_EQ(Mix_GetMusicType(m), MUS_MID);
        Mix_FreeMusic(m);
    }
}

TEST_F(Synth, EachTuneIsHeardAndTheDiskFileHoldsIt) {
    for (int n = 1; n <= 6; ++n) {
        Mix_Music* m = Mix_LoadMUS(tune(n).c_str());
        ASSERT_NE(m, nullptr) << Mix_GetError();
        ASSERT_EQ(Mix_PlayMusic(m, 1), 0) << Mix_GetError();
        // Clears the previous tune's peak between two callbacks, so that measure cannot overwrite
        // the zero.
        SDL_LockAudio();
        g_peak = 0;
        SDL_UnlockAudio();
        ASSERT_TRUE(render(1.0)) << "audio stalled";
        EXPECT_TRUE(Mix_PlayingMusic());
        Mix_HaltMusic();
        Mix_FreeMusic(m);
        // Well above dither, well below full scale.
        EXPECT_GT(g_peak.load(), 1000) << n << ".MID is silent";
        EXPECT_LT(g_peak.load(), 32000) << n << ".MID clips";
    }
    long frames = g_frames;
    // Closing the device finishes the file before it is read back. Clearing opened_ keeps TearDown
    // from closing it a second time.
    Mix_CloseAudio();
    opened_ = false;

    std::ifstream in(raw_, std::ios::binary);
    std::vector<char> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Six tunes of at least one second each: 6 * 44100 * 2 * 2 = 1058400 bytes.
    ASSERT_GE(static_cast<long>(raw.size()), 6L * kRate * kChannels * 2) << "disk driver wrote too little";
    // The device kept mixing between reading g_frames and closing; 4096 frames leave room for four
    // such buffers.
    EXPECT_LE(static_cast<long>(raw.size()), (frames + 4096) * kChannels * 2);
    int loud = 0;
    const auto* s = reinterpret_cast<const Sint16*>(raw.data());
    // Uses the same threshold as the peak check. The count covers both channels, so the limit of
    // 44100 is one twelfth of the 529200 samples that six seconds hold.
    for (std::size_t i = 0; i < raw.size() / 2; ++i) loud += std::abs(static_cast<int>(s[i])) > 1000;
    EXPECT_GT(loud, kRate) << "the written audio is nearly silent";
}

}  // namespace
