// Streamed animation service: a level's extra animation packs, kept out of memory until a
// script asks for one. A request reads the pack into a memory stream block (in the
// background, or at once), opens it as a pak over the block and calls the row's loaded
// callback; a release calls its unload callback and gives the block back. One pack is
// resident at a time. Stepped once per frame.
#pragma once
#include "core/types.h"

typedef void (*StreamAnimFn)();

struct StreamAnimRow {          // a row of the level's table
    u32 id;
    Ptr32<const char> file;
    Fn32<StreamAnimFn> loaded;
    Fn32<StreamAnimFn> unload;
    u32 spare;
    u32 fileSize;               // filled at install; 0 refuses the row
};
static_assert(sizeof(StreamAnimRow) == 24);

// Service states.
constexpr u32 STREAMANIM_IDLE = 1;
constexpr u32 STREAMANIM_WANTS_BLOCK = 2;
constexpr u32 STREAMANIM_BLOCK_TAKEN = 4;
constexpr u32 STREAMANIM_READING = 8;
constexpr u32 STREAMANIM_READY = 16;
constexpr u32 STREAMANIM_IMMEDIATE = 32;

// Answers.
constexpr i32 STREAMANIM_OK = 0;
constexpr i32 STREAMANIM_NO_ROW = -1;     // no such row, or another row (or none) is current
constexpr i32 STREAMANIM_LOADING = -3;
constexpr i32 STREAMANIM_BUSY = -4;
constexpr i32 STREAMANIM_STILL_LOADING = -5;

void streamanimReset();
void streamanimRestart();
void streamanimUpdate();
void streamanimSetTable(StreamAnimRow* rows, i32 count);
i32 streamanimRequest(u32 id, i32 immediate);
i32 streamanimStatus(u32 id);
i32 streamanimRelease(u32 id);
void streamAnimFlush();         // releases the current row (level end, checkpoint)

u32 streamanimGetState();
i32 streamanimGetPakSlot();     // -1 when no pack is open
