// The scratch directory by its older name, for the tests that still use it.
#pragma once

#include "support/Scratch.h"

struct TScratchDir : TScratch {
    static fs::path ProgramDir() { return ::ProgramDir(); }
};
