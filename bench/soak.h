// chess_bench --soak=GAMES: many games on the running window, with what the
// process holds measured after the first hundred and at the end.
#pragma once

#include <cstdint>

// Plays Games games to a taken king from Seed; 0 when the screen stayed
// right and nothing grew past its bound, else 1.
int SoakRun(long Games, std::uint64_t Seed);
