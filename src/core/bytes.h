// Reads a value of type T from bytes at any alignment (file images, packed keys).
#pragma once
#include "core/types.h"

template <typename T>
inline T bytesRead(const void* p) {
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
