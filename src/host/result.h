// Result codes of the host interfaces: negative = failure, as the game's callers test them.
#pragma once
#include "core/types.h"

typedef i32 HResult;

constexpr HResult HR_OK               = 0;
// Positive, so it passes hrSucceeded just as HR_OK does; a caller that must tell them apart
// compares the value.
constexpr HResult HR_FALSE            = 1;
// The cast keeps the bit pattern: 0x80004005 has its top bit set, so as an i32 it is -2147467259
// and counts as a failure.
constexpr HResult HR_E_FAIL           = static_cast<HResult>(0x80004005u);
constexpr HResult HR_E_OUTOFMEMORY    = static_cast<HResult>(0x8007000Eu);
constexpr HResult HR_E_INVALIDARG     = static_cast<HResult>(0x80070057u);
constexpr HResult HR_E_NOTIMPL        = static_cast<HResult>(0x80004001u);
// graphics device
constexpr HResult HR_GFX_INVALIDCALL  = static_cast<HResult>(0x8876086Cu);
constexpr HResult HR_GFX_NOTAVAILABLE = static_cast<HResult>(0x8876086Au);
constexpr HResult HR_GFX_DEVICELOST   = static_cast<HResult>(0x88760868u);
constexpr HResult HR_GFX_NOTFOUND     = static_cast<HResult>(0x88760866u);
constexpr HResult HR_GFX_OUTOFVIDMEM  = static_cast<HResult>(0x8876017Cu);
// input devices
constexpr HResult HR_INPUT_NOTACQUIRED = static_cast<HResult>(0x8007000Cu);
constexpr HResult HR_INPUT_INPUTLOST   = static_cast<HResult>(0x8007001Eu);
constexpr HResult HR_INPUT_NOTFOUND    = static_cast<HResult>(0x80040154u);

// Looks at the sign alone, so codes not listed here are sorted too, and hrSucceeded is its exact
// opposite.
inline bool hrFailed(HResult hr) { return hr < 0; }
inline bool hrSucceeded(HResult hr) { return hr >= 0; }
