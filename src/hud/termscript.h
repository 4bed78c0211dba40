// What the script machine asks of the open terminal.
#pragma once
#include "core/types.h"

// The terminal state word the level's scripts read while the open terminal shows the level's
// own page, else 0.
i32 termScriptState();
