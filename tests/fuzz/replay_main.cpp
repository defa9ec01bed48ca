// A fuzz target's kept inputs, every file under the folders named, through
// the target once each: what libFuzzer found stays fixed in every build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int Files = 0;
    for (int I = 1; I < argc; ++I) {
        std::vector<fs::path> Paths;
        for (const auto& Entry : fs::recursive_directory_iterator(argv[I]))
            if (Entry.is_regular_file())
                Paths.push_back(Entry.path());
        if (Paths.empty()) {
            std::fprintf(stderr, "%s: no inputs\n", argv[I]);
            return 1;
        }
        for (const fs::path& Path : Paths) {
            std::ifstream In(Path, std::ios::binary);
            std::vector<char> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
            // A copy of its own, so that reading past its end is caught.
            std::vector<std::uint8_t> Input(Bytes.begin(), Bytes.end());
            LLVMFuzzerTestOneInput(Input.data(), Input.size());
            ++Files;
        }
    }
    std::printf("%d inputs replayed\n", Files);
    return Files > 0 ? 0 : 1;
}
