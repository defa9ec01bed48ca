/*
 * Wraps system calls for paths, time, the environment and run-time libraries. Failure shows in
 * different ways: ChDir throws, LoadFunctions returns false with a reason, ProgramFile gives an
 * empty string and UserOwn null. The functions share no state of their own.
 */
#include "core/SysUtils.h"

#include "core/Exceptions.h"

#include <cstdlib>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <ctime>
#include <dlfcn.h>
#include <vector>
#include <unistd.h>

std::string ProgramFile()
{
    char Buffer[4096];
    // readlink writes no terminating zero, so the string is built from the length it returns.
    ssize_t Length = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
    if (Length <= 0)
        return std::string();
    return std::string(Buffer, std::size_t(Length));
}

void ChDir(const std::string& Dir)
{
    if (chdir(Dir.c_str()) == 0)
        return;
    // The reasons a user can act on get the words the desktop uses for them.
    switch (errno) {
    case ENOENT:
        throw EInOutError("File not found");
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        throw EInOutError("Invalid filename");
    case EMFILE:
    case ENFILE:
        throw EInOutError("Too many open files");
    case EACCES:
    case EPERM:
        throw EInOutError("File access denied");
    default:
        throw EInOutError(Format("I/O error %d", errno));
    }
}

std::string NativeFileName(const std::string& FileName)
{
    std::string Result = FileName;
    // An absolute name stays as it is, since a backslash is a legal character in a Unix file name.
    if (!Result.empty() && Result[0] == '/')
        return Result;
    for (char& C : Result)
        if (C == '\\')
            C = '/';
    return Result;
}

std::string TitleFromFileName(const std::string& Path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string Name = Path.substr(Path.find_last_of('/') + 1);
    Name = Name.substr(0, Name.find('.'));
    if (!Name.empty())
        Name[0] = char(std::toupper(static_cast<unsigned char>(Name[0])));
    for (std::size_t I = 1; I < Name.size(); ++I)
        Name[I] = char(std::tolower(static_cast<unsigned char>(Name[I])));
    return Name;
}

long long TimeOfDayMs()
{
    using namespace std::chrono;
    auto Now = system_clock::now();
    std::time_t Seconds = system_clock::to_time_t(Now);
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    // Taken from the same Now as the seconds, so the two agree: 01:02:03.004 gives 3723004.
    long long Ms = duration_cast<milliseconds>(Now.time_since_epoch()).count() % 1000;
    return ((Local.tm_hour * 60LL + Local.tm_min) * 60 + Local.tm_sec) * 1000 + Ms;
}

bool LoadFunctions(const std::string& Library, const TWantedFunctions& Wanted, std::string& Why)
{
    void* Handle = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        const char* Error = dlerror();
        Why = Error ? Error : Library + ": cannot be loaded";
        return false;
    }
    // Addresses gather here first, so a name missing halfway leaves the caller's pointers
    // untouched.
    std::vector<void*> Found;
    for (const auto& [Name, Pointer] : Wanted) {
        // Clears any older error, so the text read below belongs to this lookup.
        dlerror();
        void* Function = dlsym(Handle, Name);
        if (!Function) {
            const char* Error = dlerror();
            Why = Error ? Error : Library + ": no " + Name;
            dlclose(Handle);
            return false;
        }
        Found.push_back(Function);
    }
    std::size_t I = 0;
    for (const auto& Entry : Wanted)
        *Entry.second = Found[I++];
    // The handle stays open: closing it could unload the code the pointers now lead to.
    return true;
}

const char* UserOwn(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value && *Value ? Value : nullptr;
}
