// Texts with a value put in, as the error texts are written.
#pragma once

#include <string>

// Fills the first "%s" (or "%d") of Pattern with Value.
std::string Format(const std::string& Pattern, const std::string& Value);
std::string Format(const std::string& Pattern, int Value);
