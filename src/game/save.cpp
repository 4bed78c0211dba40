#include "game/save.h"

#include "core/mem.h"

#include <cstring>

u32 g_saveRestartWords[2];
u32 g_saveLevelEvents[2];

namespace {
u8* s_buffer;
u32 s_valid;
u32 s_restoring;  // the restore pointer is set
u32 s_restoringFlag;
}  // namespace

// No module has a checkpoint section yet, so nothing registers and nothing is ever taken.
void saveInit() {}

void saveLevelReset() {
    saveDiscard();
    s_buffer = static_cast<u8*>(memAlloc(SAVE_BUFFER_SIZE, MEM_LEVEL));
    std::memset(s_buffer, 0x7F, SAVE_BUFFER_SIZE);
}

u32 saveCanRestore(u32 mode) { return mode == 1 && s_valid ? 1 : 0; }

void saveBeginRestore() {
    s_restoring = 1;
    s_restoringFlag = 0;
}

u32 saveRestoreSection(u32) { return s_restoring; }

void saveEndRestore() {
    s_restoring = 0;
    s_restoringFlag = 0;
}

u32 saveDiscard() {
    s_valid = 0;
    s_restoring = 0;
    s_restoringFlag = 0;
    return 0;
}

u32 saveHasCheckpoint() { return s_restoring; }

u32 saveMusicRestored() { return 0; }

// Stand-in until checkpoints are written: nothing is taken.
void saveTakeCheckpoint() {}
u8* saveSync(SaveContext* ctx, const void* src, u32 srcSize, void* dst, u32 dstSize) {
    if (ctx->mode != 0) {
        ctx->bytes += srcSize;
        if (ctx->cursor) {
            if (srcSize) std::memcpy(ctx->cursor, src, srcSize);
            ctx->cursor += srcSize;
        }
    } else {
        ctx->bytes -= dstSize;
        if (ctx->cursor) {
            if (dstSize) std::memcpy(dst, ctx->cursor, dstSize);
            ctx->cursor += dstSize;
        }
    }
    return ctx->cursor;
}
