// An environment variable set for a scope.
#pragma once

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
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    ~TEnv()
    {
        if (FOld)
            setenv(FName.c_str(), FOld->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};
