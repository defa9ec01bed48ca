// An environment variable set for a scope, where SDL reads it too.
#pragma once

#include "support/Sdl.h"

#include <cstdlib>
#include <optional>
#include <string>

// Sets Name to Value (or removes it, for nullptr) and puts the old value back
// at the end of the scope.
class TEnv {
public:
    TEnv(const char* Name, const char* Value) : FName(Name)
    {
        if (const char* Old = std::getenv(Name))
            FOld = Old;
        TestSdl::SetEnv(Name, Value);
    }
    ~TEnv() { TestSdl::SetEnv(FName.c_str(), FOld ? FOld->c_str() : nullptr); }
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};
