// Shared set-up of the fuzz harnesses. Each harness defines fuzzOne(), which feeds one
// input to one loader through the entry point the game uses; every input starts from a
// fresh level (game memory, paks, preload list) in a working folder of the harness's own,
// with the log on. A loader that ends the process while it reads an input is a finding.
#pragma once
#include "core/types.h"

#include <cstddef>
#include <cstdint>

void fuzzOne(const uint8_t* data, size_t size);
// The input copied into level memory (images must lie below 4 GiB), 64-byte aligned.
u8* fuzzGameCopy(const uint8_t* data, size_t size);
// The input as a loose file of the working folder.
void fuzzPut(const char* path, const uint8_t* data, size_t size);
// The null graphics device in g_dev (and its caps in g_caps), made once per process.
void fuzzGraphicsDevice();
// The audio layer over the null sound device, made once per process.
void fuzzSoundDevice();
// The host clocks from now on: `stepNs` more at every reading.
void fuzzSteppedClock(u64 stepNs);
