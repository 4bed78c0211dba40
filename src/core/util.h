// Small shared helpers: the one-buffer format function, ...
#pragma once
#include "core/types.h"

constexpr int STRFORMAT_BUFFER_SIZE = 1024;

// printf-style formatting into one static buffer; the next call overwrites it.
// Results are cut at the buffer's size.
const char* strFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
