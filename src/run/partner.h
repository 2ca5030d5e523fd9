#pragma once

#include <array>

// The partner of each lamp: the decoy it lights with, the key it swaps with under skill
// rebuild.
constexpr std::array<int, 8> Partner = {2, 3, 0, 1, 5, 4, 7, 6};
