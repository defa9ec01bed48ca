// Process services: the program file, the current directory, file names.
#pragma once

#include <string>

// The full path of the running program file; empty when it cannot be told.
std::string ProgramFile();

// Makes Dir the current directory; raises EInOutError with the reason on failure.
void ChDir(const std::string& Dir);

// A "\" in a relative file name stands for the directory separator.
std::string NativeFileName(const std::string& FileName);

// The program's name as error boxes show it: "chess.bin" and "CHESS" give "Chess".
std::string TitleFromFileName(const std::string& Path);

// Milliseconds since local midnight.
long long TimeOfDayMs();
