// Writes the game's background tunes, 1.MID to 6.MID, into the given folder.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "tune.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    try {
        std::filesystem::create_directories(dir);
        for (const tunes::Tune& tune : tunes::game_tunes()) {
            // The whole file is built in memory first, so a notation error is thrown before this
            // tune's existing file is truncated; tunes written earlier in the loop stay on disk.
            const std::vector<std::uint8_t> bytes = tunes::write_midi(tune);
            const std::filesystem::path path = dir / tune.file;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Closing before the test pushes the buffered bytes out, so a full disk shows in the
            // stream state instead of going unnoticed in the destructor.
            out.close();
            if (!out) {
                std::fprintf(stderr, "make_tunes: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_tunes: %s\n", e.what());
        return 1;
    }
    return 0;
}
