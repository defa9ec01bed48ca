/*
 * Replaces the placeholder by plain text search, so a pattern without one comes back unchanged;
 * "I/O error %d" with 5 gives "I/O error 5".
 */
#include "core/Format.h"

std::string Format(const std::string& Pattern, const std::string& Value)
{
    std::string::size_type At = Pattern.find("%s");
    if (At == std::string::npos)
        return Pattern;
    return Pattern.substr(0, At) + Value + Pattern.substr(At + 2);
}

std::string Format(const std::string& Pattern, int Value)
{
    std::string::size_type At = Pattern.find("%d");
    if (At == std::string::npos)
        return Pattern;
    return Pattern.substr(0, At) + std::to_string(Value) + Pattern.substr(At + 2);
}
