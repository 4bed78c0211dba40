/*
 * Brings one animation pack at a time into a memory stream block and hands it over through
 * callbacks, as a state machine kept in the single record s. A request picks a table row and sets
 * the first state. Each update then takes at most one step: take a block, start the read, poll it,
 * open the pak over the bytes. A step that can't proceed leaves the state alone, so the next
 * update tries it again. Release, flush and the block owner's reclaim call lead back to idle, and
 * the unload callback runs while the pak is still open.
 */
#include "anim/streamanim.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "platform/win32_log.h"

namespace {

struct StreamAnimState {
    u32 state;
    StreamAnimRow* rows;
    i32 count;
    i32 current;      // row index, -1 none
    i32 block;        // stream-block slot, -1 none
    u8* blockData;
    i32 stream;       // file stream, -1 none
    i32 pak;          // pak slot, -1 none
    i32 unloaded;     // the current row's unload callback has run
};
StreamAnimState s = {STREAMANIM_IDLE, nullptr, 0, -1, -1, nullptr, -1, -1, 0};

// Only forgets the handles; nothing is closed or freed here, so a caller that still owns a stream,
// pak or block gives it back first. The table and its count survive.
void toIdle() {
    s.state = STREAMANIM_IDLE;
    s.current = -1;
    s.block = -1;
    s.blockData = nullptr;
    s.stream = -1;
    s.pak = -1;
    s.unloaded = 0;
}

// Closes the stream and the pak of the current row, once.
void closeCurrent() {
    if (s.stream >= 0) fileStreamClose(s.stream);
    if (s.pak >= 0) packfileCloseSlot(s.pak);
    s.stream = -1;
    s.pak = -1;
}

// Runs the row's unload callback once per load. The flag is set before the call because a release
// comes through here directly and again through reclaim when the block is freed. A row that did
// not reach READY had no loaded callback, so it gets no unload either.
void unloadCurrent() {
    if (s.current < 0 || s.state != STREAMANIM_READY || s.unloaded) return;
    s.unloaded = 1;
    if (s.rows[s.current].unload) s.rows[s.current].unload();
}

// The block is being taken back (release, restart, level end): the row's animations are
// unloaded before the pak over the block goes.
u32 reclaim(void*, i32, u32, u32 code) {
    // Other codes are answered with 0 and leave the row as it is.
    if (code != MEMSTREAMBLOCK_RELEASE) return 0;
    unloadCurrent();
    closeCurrent();
    toIdle();
    return 1;
}

// Registers reclaim as the block's callback. On failure s is untouched, so the caller can stay in
// its state and ask again.
bool takeBlock() {
    void* block = nullptr;
    const i32 index = memstreamblockAlloc(&block, reclaim, 0);
    if (index < 0) return false;
    s.block = index;
    s.blockData = static_cast<u8*>(block);
    return true;
}

void openPak() {
    const StreamAnimRow& row = s.rows[s.current];
    s.pak = packfileOpenImage(s.blockData, row.fileSize, PAK_PERIOD_IMAGE);
    if (s.pak < 0) {
        logPrintf("streamanim: \"%s\" is not a pak\n", row.file.get());
        memstreamblockFree(s.blockData);  // back to idle through the reclaim call
        toIdle();
        return;
    }
    // READY is set before the callback runs, so a loaded callback that asks for the row's status
    // already gets STREAMANIM_OK.
    s.state = STREAMANIM_READY;
    s.unloaded = 0;
    if (row.loaded) row.loaded();
}

void step() {
    if (s.current < 0) return;
    const StreamAnimRow& row = s.rows[s.current];
    switch (s.state) {
    case STREAMANIM_WANTS_BLOCK:
        if (takeBlock()) s.state = STREAMANIM_BLOCK_TAKEN;
        break;
    case STREAMANIM_BLOCK_TAKEN: {
        s.stream = packfileStreamOpen(row.file, 0);
        // A stream that does not open leaves the state at BLOCK_TAKEN, and the next step tries
        // again with the same block.
        if (s.stream < 0) break;
        // The read length is rounded up to whole sectors: with a 2048-byte sector, 5000 bytes
        // would become 6144. Rounding can pass the end of the block, hence the clamp; the file
        // still fits, since streamanimSetTable refuses larger ones.
        u32 bytes = (row.fileSize + FILE_SECTOR_SIZE - 1) / FILE_SECTOR_SIZE * FILE_SECTOR_SIZE;
        if (bytes > memstreamblockGetBlockSize()) bytes = memstreamblockGetBlockSize();
        fileStreamRead(s.stream, s.blockData, 0, bytes);
        s.state = STREAMANIM_READING;
        break;
    }
    case STREAMANIM_READING:
        if (fileStreamIsDone(s.stream) != 1) break;
        if (fileStreamHasFailed(s.stream) == 1) {
            logPrintf("streamanim: reading \"%s\" failed; reading it again\n", row.file.get());
            // The block is kept; only the stream is reopened at the next step.
            fileStreamClose(s.stream);
            s.stream = -1;
            s.state = STREAMANIM_BLOCK_TAKEN;
            break;
        }
        fileStreamClose(s.stream);
        s.stream = -1;
        openPak();
        break;
    case STREAMANIM_IMMEDIATE:
        if (!takeBlock()) break;  // tried again at the next step
        packfileRead(row.file, s.blockData, row.fileSize);
        openPak();
        break;
    default: break;
    }
}

// With duplicate ids the first row wins.
i32 findRow(u32 id) {
    for (i32 i = 0; i < s.count; ++i)
        if (s.rows[i].id == id) return i;
    return -1;
}

}  // namespace

void streamanimReset() { toIdle(); }
void streamanimRestart() { toIdle(); }
void streamanimUpdate() { step(); }

// Must run before requests, as it measures each file. Missing and oversized files keep their row
// with size 0. A null table counts as empty.
void streamanimSetTable(StreamAnimRow* rows, i32 count) {
    s.rows = rows;
    s.count = rows && count > 0 ? count : 0;
    const u32 blockSize = memstreamblockGetBlockSize();
    for (i32 i = 0; i < s.count; ++i) {
        const i32 size = packfileGetSize(rows[i].file);
        rows[i].fileSize = size > 0 ? static_cast<u32>(size) : 0;
        if (size <= 0) {
            logPrintf("streamanim: \"%s\" is missing\n", rows[i].file.get());
        } else if (static_cast<u32>(size) > blockSize) {
            logPrintf("streamanim: \"%s\" (%d bytes) does not fit a stream block of %u bytes\n", rows[i].file.get(),
                      size, blockSize);
            rows[i].fileSize = 0;
        }
    }
}

// STREAMANIM_OK means the request was accepted, not that the pack is resident: even an immediate
// one waits for later updates when no block is free. streamanimStatus tells the difference.
i32 streamanimRequest(u32 id, i32 immediate) {
    if (s.state != STREAMANIM_IDLE) return STREAMANIM_BUSY;
    const i32 row = findRow(id);
    if (row < 0 || s.rows[row].fileSize == 0) return STREAMANIM_NO_ROW;
    s.current = row;
    s.unloaded = 0;
    if (immediate) {
        s.state = STREAMANIM_IMMEDIATE;
        step();
    } else {
        s.state = STREAMANIM_WANTS_BLOCK;
    }
    return STREAMANIM_OK;
}

i32 streamanimStatus(u32 id) {
    if (s.state == STREAMANIM_IDLE || s.current < 0 || s.rows[s.current].id != id) return STREAMANIM_NO_ROW;
    return s.state == STREAMANIM_READY ? STREAMANIM_OK : STREAMANIM_LOADING;
}

i32 streamanimRelease(u32 id) {
    if (s.state == STREAMANIM_IDLE || s.current < 0 || s.rows[s.current].id != id) return STREAMANIM_NO_ROW;
    if (s.state != STREAMANIM_READY) return STREAMANIM_STILL_LOADING;
    // The callback comes first, while the animations are still in memory. Freeing the block may
    // already reset everything through reclaim; the two calls after it then find -1 handles and
    // change nothing.
    unloadCurrent();
    if (s.blockData) memstreamblockFree(s.blockData);
    closeCurrent();
    toIdle();
    return STREAMANIM_OK;
}

// Unlike a release this takes no id and accepts a row that is still loading.
void streamAnimFlush() {
    if (s.current < 0 || s.state == STREAMANIM_IDLE) return;
    unloadCurrent();
    if (s.blockData) memstreamblockFree(s.blockData);
    closeCurrent();
    toIdle();
}

u32 streamanimGetState() { return s.state; }
i32 streamanimGetPakSlot() { return s.pak; }
