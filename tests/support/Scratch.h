// A directory of a test's own (logs, configs, homes, a program directory it
// may fill or spoil, gone with it), and the files a test reads and writes.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Where the test program is, beside the program under test and its files.
inline fs::path ProgramDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

inline std::string ReadText(const fs::path& File)
{
    std::ifstream In(File, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

inline void WriteBytes(const fs::path& P, const std::string& Bytes) { std::ofstream(P, std::ios::binary) << Bytes; }

class TScratch {
public:
    TScratch() : TScratch("test") {}
    // Kind names it among the others in the temporary directory.
    explicit TScratch(const std::string& Kind)
    {
        static int Count = 0;
        Path = fs::temp_directory_path() /
               ("chess-" + Kind + "-" + std::to_string(getpid()) + "-" + std::to_string(Count++));
        std::error_code Ignored;
        fs::remove_all(Path, Ignored);
        fs::create_directories(Path);
        // Servers run as another user (sway) pass through it.
        fs::permissions(Path, fs::perms(0755));
    }
    ~TScratch()
    {
        std::error_code Ignored;
        fs::remove_all(Path, Ignored);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    // A directory only Uid may enter (runtime directories must be 0700).
    fs::path Private(const std::string& Name, uid_t Uid = 0) const
    {
        fs::path P = Path / Name;
        fs::create_directories(P);
        if (chown(P.c_str(), Uid, Uid) != 0 || chmod(P.c_str(), 0700) != 0)
            return {};
        return P;
    }

    void Write(const std::string& Name, const std::string& Text) const { WriteBytes(Path / Name, Text); }

    // The last lines of every log, for a failure's message.
    std::string Logs() const
    {
        std::string All;
        for (const auto& E : fs::directory_iterator(Path)) {
            if (E.path().extension() != ".log")
                continue;
            std::string Text = ReadText(E.path());
            if (Text.size() > 1500)
                Text = "..." + Text.substr(Text.size() - 1500);
            All += "--- " + E.path().filename().string() + "\n" + Text + "\n";
        }
        return All;
    }

    // As a program directory: the program "lives" there by name only, a test
    // hands Exe() to the harness.
    std::string Exe() const { return (Path / "chess").string(); }
    fs::path Board() const { return Path / "!Поле.bmp"; }
    void CopyBoard() const { fs::copy_file(ProgramDir() / "!Поле.bmp", Board()); }
    // The real tunes, without copying them.
    void LinkTunes() const { fs::create_directory_symlink(ProgramDir() / "MUSIC", Path / "MUSIC"); }

    fs::path Path;
};
