// Process services: the program file, the current directory, file names.
#pragma once

#include <string>

// Full path of the running program file; a headless test may set another one.
std::string ParamStr0();

// Makes Dir the current directory; raises EInOutError with the reason on failure.
void ChDir(const std::string& Dir);

// A "\" in a relative file name stands for the directory separator.
std::string NativeFileName(const std::string& FileName);

// The program's name as error boxes show it: "chess.bin" and "CHESS" give "Chess".
std::string TitleFromFileName(const std::string& Path);

// Milliseconds since local midnight.
long long TimeOfDayMs();
