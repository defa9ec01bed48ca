// Plays the tunes through the game's music engine (FluidSynth and the sound
// output) into SDL's disk audio driver, so no sound card is needed.
#include "audio/FluidSynth.h"
#include "audio/Midi.h"
#include "audio/MusicEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kRate = 44100;
constexpr int kChannels = 2;

// Written by the audio thread in measure and read by the tests, hence atomic.
std::atomic<long> g_frames{0};
std::atomic<int> g_peak{0};

// Hears every buffer the output plays, 16-bit stereo as the test opens it.
void measure(const std::uint8_t* buffer, int bytes) {
    const auto* s = reinterpret_cast<const std::int16_t*>(buffer);
    int peak = g_peak.load();
    for (int i = 0; i < bytes / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    g_peak = peak;
    g_frames += bytes / 2 / kChannels;
}

// A tune's player as the engine sees it: what it was told, in this thread.
struct Listener : TMusicListener {
    int notices = 0;
    std::string failed;
    void Notice() override { ++notices; }
    void Failed(std::uint32_t, const std::string& text) override { failed = text; }
};

class Synth : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tunes-play-XXXXXX").string();
        dir_ = mkdtemp(templ.data());
        raw_ = dir_ / "out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
        // The disk driver sleeps this many ms per buffer (by default as long
        // as the buffer lasts); a short sleep renders several times real time.
        setenv("SDL_DISKAUDIODELAY", "4", 1);
        ASSERT_TRUE(fs::exists(kSoundFont)) << "install timgm6mb-soundfont";
        engine_ = std::make_unique<TMusicEngine>([this](TMusicNotice n) {
            std::lock_guard<std::mutex> lock(lock_);
            notices_.push_back(n);
            arrived_.notify_all();
        });
        player_ = engine_->Join(&listener_);
        engine_->SetOutputTap(measure);
        engine_->Acquire("tunes_play_test");
        acquired_ = true;
        int rate = 0, channels = 0;
        std::uint16_t format = 0;
        ASSERT_TRUE(engine_->OutputFormat(rate, format, channels));
        ASSERT_EQ(rate, kRate);
        ASSERT_EQ(format, 0x8010) << "signed 16-bit";
        ASSERT_EQ(channels, kChannels);
        g_frames = 0;
    }
    void TearDown() override {
        close();
        engine_.reset();
        fs::remove_all(dir_);
    }
    void close() {
        if (!acquired_) return;
        engine_->SetOutputTap(nullptr);
        engine_->Release();
        acquired_ = false;
    }
    static fs::path tune(int n) { return fs::path(TUNES_DIR) / (std::to_string(n) + ".MID"); }
    static std::vector<std::uint8_t> bytes_of(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The engine's notices handed to its listeners here, as a loop would,
    // until `seconds` more of audio have been played.
    bool render(double seconds) {
        const long until = g_frames + static_cast<long>(seconds * kRate);
        for (auto end = std::chrono::steady_clock::now() + 10s; g_frames < until;) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::unique_lock<std::mutex> lock(lock_);
            arrived_.wait_for(lock, 5ms);
            while (!notices_.empty()) {
                const TMusicNotice n = notices_.front();
                notices_.pop_front();
                lock.unlock();
                engine_->Deliver(n);
                lock.lock();
            }
        }
        return true;
    }

    fs::path dir_, raw_;
    std::unique_ptr<TMusicEngine> engine_;
    Listener listener_;
    std::uint32_t player_ = 0;
    bool acquired_ = false;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<TMusicNotice> notices_;
};

TEST_F(Synth, AllSixAreMidiFilesTheSynthesizerPlays) {
    for (int n = 1; n <= 6; ++n) {
        const std::vector<std::uint8_t> bytes = bytes_of(tune(n));
        ASSERT_FALSE(bytes.empty()) << tune(n);
        EXPECT_EQ(CheckMidiFile(bytes.data(), bytes.size()), TMidiFault::None) << tune(n);
    }
}

TEST_F(Synth, EachTuneIsHeardAndTheDiskFileHoldsIt) {
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(tune(n));
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes_of(tune(n)));
        ASSERT_FALSE(bytes->empty());
        const std::uint32_t generation = engine_->Play(player_, {bytes, kSoundFont, FluidSynthModule()});
        // What the tune before left in the buffers is not this one's.
        ASSERT_TRUE(render(0.1)) << "audio stalled";
        g_peak = 0;
        ASSERT_TRUE(render(1.0)) << "audio stalled";
        EXPECT_EQ(listener_.failed, "");
        EXPECT_TRUE(engine_->Latest(generation));
        EXPECT_FALSE(engine_->Ended(generation)) << "over within its first second";
        // Well above dither, well below full scale.
        EXPECT_GT(g_peak.load(), 1000) << n << ".MID is silent";
        EXPECT_LT(g_peak.load(), 32000) << n << ".MID clips";
    }
    engine_->Silence();
    const long frames = g_frames;
    close();

    const std::vector<std::uint8_t> raw = bytes_of(raw_);
    ASSERT_GE(static_cast<long>(raw.size()), 6L * kRate * kChannels * 2) << "disk driver wrote too little";
    EXPECT_LE(static_cast<long>(raw.size()), (frames + 4096) * kChannels * 2);
    int loud = 0;
    const auto* s = reinterpret_cast<const std::int16_t*>(raw.data());
    for (std::size_t i = 0; i < raw.size() / 2; ++i) loud += std::abs(static_cast<int>(s[i])) > 1000;
    EXPECT_GT(loud, kRate) << "the written audio is nearly silent";
}

}  // namespace
