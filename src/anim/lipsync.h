// Lip-sync keys made from a line's text.
#pragma once
#include "core/types.h"

// Counts the keys of a text; with a buffer, also writes them. Returns the key count.
i32 animLipSyncFromText(const char* text, void* keys);
// Room for `count` keys in level memory (null for none).
void* animLipSyncAlloc(i32 count);
