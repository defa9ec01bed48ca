// A program directory of a test's own, which it may fill or spoil.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// The program "lives" there by name only: a test hands Exe() to the harness.
class TScratchDir {
public:
    TScratchDir()
    {
        Path = fs::temp_directory_path() / ("chess-test-" + std::to_string(getpid()) + "-" + std::to_string(Count++));
        fs::create_directories(Path);
    }
    ~TScratchDir()
    {
        std::error_code Ignored;
        fs::remove_all(Path, Ignored);
    }
    std::string Exe() const { return (Path / "chess").string(); }
    fs::path Board() const { return Path / "!Поле.bmp"; }
    void CopyBoard() const { fs::copy_file(ProgramDir() / "!Поле.bmp", Board()); }
    // The real tunes, without copying them.
    void LinkTunes() const { fs::create_directory_symlink(ProgramDir() / "MUSIC", Path / "MUSIC"); }
    static fs::path ProgramDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }
    fs::path Path;
    static inline int Count = 0;
};

inline void WriteBytes(const fs::path& P, const std::string& Bytes)
{
    std::ofstream(P, std::ios::binary) << Bytes;
}

