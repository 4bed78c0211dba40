// The null host with its files as a test wants them: no faults, free space from the disk and
// no profiles root, so the test (or the code under it) sets one.
#pragma once
#include "host/null/file_null.h"
#include "host/win.h"

#include <cstdlib>

inline void hostNullFilesFresh() {
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    hostFileNullReset();
    hostFileNullClearProfilesRoot();
}
