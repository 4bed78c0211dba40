// Counts the heap allocations (malloc and operator new) the benchmark binary makes, so
// that a benchmark can show that the code it measures allocates nothing.
#pragma once
#include <cstdint>

std::uint64_t benchAllocCount();
