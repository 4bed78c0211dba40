/*
 * Keeps one checkpoint of the running level in memory and plays it back in sections. Taking it
 * runs the handler slots in order over one stream, and saveRunHandler notes where each section
 * starts and how long it is. A restore starts with saveBeginRestore, after which
 * saveRestoreSection can replay any slot by its noted place until saveEndRestore. Handlers move
 * their bytes through saveSync, whose direction comes from the context's mode, so one handler can
 * serve both ways.
 */
#include "game/save.h"

#include "core/mem.h"
#include "game/saverecords.h"
#include "platform/win32_log.h"

#include <cstring>

u32 g_saveRestartWords[2];
u32 g_saveLevelEvents[2];

namespace {
u8* s_buffer;
u32 s_valid;
CheckpointHeader s_header;
const CheckpointHeader* s_restore;  // the header while a restart from the checkpoint is under way
u32 s_restoringFlag;
u32 s_musicRestored;
bool s_overflowLogged;
SaveHandlerTable s_handlers;

// Whole words first, then the 0 to 3 bytes left.
void copyWords(void* dst, const void* src, u32 size) {
    const u32 words = size & ~3u;
    if (words) std::memcpy(dst, src, words);
    for (u32 i = words; i < size; ++i) static_cast<u8*>(dst)[i] = static_cast<const u8*>(src)[i];
}
}  // namespace

void saveInit() {
    std::memset(&s_handlers, 0, sizeof s_handlers);
    s_buffer = nullptr;
    s_valid = 0;
    s_restore = nullptr;
    s_restoringFlag = 0;
    s_musicRestored = 0;
    for (u32 slot = 0; slot < static_cast<u32>(SAVE_HANDLER_SLOTS); ++slot) s_handlers.slots[slot] = saveDefaultHandler(slot);
    saveRegisterPropHandlers();
}

SaveHandlerFn saveSetHandler(u32 slot, SaveHandlerFn fn) {
    if (slot >= static_cast<u32>(SAVE_HANDLER_SLOTS)) return nullptr;
    SaveHandlerFn old = s_handlers.slots[slot].get();
    s_handlers.slots[slot] = fn;
    return old;
}

void saveLevelReset() {
    saveDiscard();
    // If this returns null, saveTakeCheckpoint refuses to run and the level goes on without a
    // checkpoint.
    s_buffer = static_cast<u8*>(memAlloc(SAVE_BUFFER_SIZE, MEM_LEVEL));
    if (s_buffer) std::memset(s_buffer, 0x7F, SAVE_BUFFER_SIZE);
    std::memset(&s_header, 0, sizeof s_header);
    s_overflowLogged = false;
}

u32 saveCanRestore(u32 mode) { return mode == 1 && s_valid ? 1 : 0; }

void saveBeginRestore() {
    s_restore = &s_header;
    s_restoringFlag = 0;
    s_musicRestored = 0;
}

void saveRunHandler(SaveContext* ctx, u32 slot) {
    if (slot >= static_cast<u32>(SAVE_HANDLER_SLOTS)) return;
    u8* const before = ctx->cursor;
    const u32 bytesBefore = ctx->bytes;
    if (SaveHandlerFn fn = s_handlers.slots[slot].get()) fn(ctx);
    // The section is measured from the cursor and byte count taken before the call, so an empty
    // slot gets a length of 0. A restore must not write here, as it reads its places from the same
    // header.
    if (ctx->mode != 0 && before && s_header.base)
        s_header.sections[slot] = {static_cast<u32>(before - s_header.base.get()), ctx->bytes - bytesBefore};
}

u32 saveRestoreSection(u32 slot) {
    if (!s_restore) return 0;
    if (slot >= static_cast<u32>(SAVE_HANDLER_SLOTS) || !s_header.base) return 1;
    const CheckpointSection& e = s_restore->sections[slot];
    SaveContext ctx = {0, s_header.base.get() + e.offset, e.bytes, e.bytes, 0};
    saveRunHandler(&ctx, slot);
    return 1;
}

// s_valid is left alone, so the same checkpoint can be restored again after the next failure.
void saveEndRestore() {
    s_restore = nullptr;
    s_restoringFlag = 0;
}

u32 saveDiscard() {
    s_valid = 0;
    s_restore = nullptr;
    s_restoringFlag = 0;
    return 0;
}

u32 saveHasCheckpoint() { return s_restore ? 1 : 0; }
u32 saveIsRestoring() { return s_restore && s_restoringFlag ? 1 : 0; }
void saveSetRestoring(u32 on) {
    if (s_restore) s_restoringFlag = on;
}
u32 saveMusicRestored() { return s_restore && s_musicRestored ? 1 : 0; }
void saveSetMusicRestored() {
    if (s_restore) s_musicRestored = 1;
}
const CheckpointHeader* saveGetHeader() { return &s_header; }

u32 saveTakeCheckpoint() {
    if (!s_buffer) return 0;
    saveCheckpointPrepare();
    std::memset(&s_header, 0, sizeof s_header);
    // The base must be in place before the handlers run, since saveRunHandler skips noting
    // sections without it.
    s_header.base = s_buffer;
    s_header.size = SAVE_BUFFER_SIZE;
    SaveContext ctx = {1, s_buffer, 0, SAVE_BUFFER_SIZE, 0};
    for (u32 slot = 0; slot < static_cast<u32>(SAVE_HANDLER_SLOTS); ++slot) saveRunHandler(&ctx, slot);
    if (ctx.fault & SAVE_FAULT_OVERFLOW) {
        // A checkpoint that does not fit is no checkpoint: a retry starts the level afresh.
        std::memset(s_header.sections, 0, sizeof s_header.sections);
        s_header.size = 0;
        // The handlers have already written over the buffer, so the checkpoint taken before this
        // one is lost too.
        s_valid = 0;
        if (!s_overflowLogged) logPrintf("saveTakeCheckpoint: the checkpoint does not fit %u bytes\n", SAVE_BUFFER_SIZE);
        s_overflowLogged = true;
        return 0;
    }
    s_header.size = ctx.bytes;
    s_valid = 1;
    return 1;
}

u8* saveSync(SaveContext* ctx, const void* src, u32 srcSize, void* dst, u32 dstSize) {
    if (ctx->mode != 0) {
        // An overflow sticks: a later, smaller write that would still fit is refused as well, so
        // the stream has no gap in its middle.
        if (ctx->fault & SAVE_FAULT_OVERFLOW) return ctx->cursor;
        // A context without a stated capacity (size 0) only counts what it is given.
        if (ctx->cursor && ctx->size && srcSize > ctx->size - (ctx->bytes < ctx->size ? ctx->bytes : ctx->size)) {
            ctx->fault |= SAVE_FAULT_OVERFLOW;
            return ctx->cursor;
        }
        ctx->bytes += srcSize;
        if (ctx->cursor) {
            if (srcSize) copyWords(ctx->cursor, src, srcSize);
            ctx->cursor += srcSize;
        }
        return ctx->cursor;
    }
    if (dstSize > ctx->bytes) {
        // Past the section's end: what is left, then zeros; the stream is spent.
        const u32 have = ctx->bytes;
        // Zeroing comes first and the remaining bytes are laid over the start: 8 bytes wanted with
        // 5 left gives 5 saved bytes and 3 zeros.
        if (dst && dstSize) std::memset(dst, 0, dstSize);
        if (ctx->cursor && have) copyWords(dst, ctx->cursor, have);
        if (ctx->cursor) ctx->cursor += have;
        ctx->bytes = 0;
        ctx->fault |= SAVE_FAULT_EXHAUSTED;
        return ctx->cursor;
    }
    ctx->bytes -= dstSize;
    if (ctx->cursor) {
        if (dstSize) copyWords(dst, ctx->cursor, dstSize);
        ctx->cursor += dstSize;
    }
    return ctx->cursor;
}

u8* saveReserveCount(SaveContext* ctx) {
    u8* at = ctx->cursor;
    u32 zero = 0;
    ctx->cursor = saveSync(ctx, &zero, 4, nullptr, 0);
    return (ctx->fault & SAVE_FAULT_OVERFLOW) ? nullptr : at;
}

void saveWriteCount(u8* reserved, u32 count) {
    // memcpy is used because the reserved word may lie at an odd address, as some sections write
    // single bytes.
    if (reserved) std::memcpy(reserved, &count, 4);
}

u32 saveReadCount(SaveContext* ctx, u32 minEntry) {
    u32 count = 0;
    ctx->cursor = saveSync(ctx, nullptr, 0, &count, 4);
    // With 40 bytes left and entries of at least 8, a count of 900 is cut to 5. A minEntry of 0 is
    // taken as one byte an entry.
    const u32 most = minEntry ? ctx->bytes / minEntry : ctx->bytes;
    return count < most ? count : most;
}

bool saveExhausted(const SaveContext* ctx) { return (ctx->fault & SAVE_FAULT_EXHAUSTED) != 0; }
