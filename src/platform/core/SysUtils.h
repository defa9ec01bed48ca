// Process services: the program file, the current directory, file names.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The full path of the running program file; empty when it cannot be told.
std::string ProgramFile();

// Makes Dir the current directory; raises EInOutError with the reason on failure.
void ChDir(const std::string& Dir);

// A "\" in a relative file name stands for the directory separator.
std::string NativeFileName(const std::string& FileName);

// The program's name as error boxes show it: "chess.bin" and "CHESS" give "Chess".
std::string TitleFromFileName(const std::string& Path);

// An environment variable's value; null where it is unset or empty, as a
// user's own setting that is not there.
const char* UserOwn(const char* Name);

// Milliseconds since local midnight.
long long TimeOfDayMs();

// Functions wanted from a library by name, each with where to store it.
using TWantedFunctions = std::vector<std::pair<const char*, void**>>;

// Loads a shared library at run time (its symbols kept to itself) and finds
// the functions wanted from it, each stored through its pointer. False, with
// the loader's reason, when the library or any function is missing; the
// library is then let go and no pointer is touched.
bool LoadFunctions(const std::string& Library, const TWantedFunctions& Wanted, std::string& Why);
