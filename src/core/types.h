// Fixed-width types for laid-out records, and the 4-byte pointer fields they hold.
#pragma once
#include <cstddef>
#include <cstdint>

typedef std::uint8_t  u8;
typedef std::uint16_t u16;
typedef std::uint32_t u32;
typedef std::uint64_t u64;
typedef std::int8_t   i8;
typedef std::int16_t  i16;
typedef std::int32_t  i32;
typedef std::int64_t  i64;
typedef float         f32;
typedef double        f64;
typedef std::uintptr_t uptr;
typedef std::intptr_t  iptr;

#include "core/ptr32.h"
