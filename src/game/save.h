// Checkpoints: the snapshot of the running level kept in memory, and the flags that tell
// modules a restart from it is under way.
#pragma once
#include "core/types.h"

#include <cstddef>

constexpr u32 SAVE_BUFFER_SIZE = 215040;
constexpr i32 SAVE_HANDLER_SLOTS = 20;

struct SaveContext {
    u32 mode;          // 0 restore (stream to memory), 1 save (memory to stream)
    u8* cursor;        // null: count bytes without copying
    u32 bytes;         // save: written so far; restore: left in the section
    u32 size;          // the capacity (save) or the section size (restore)
    u32 fault = 0;     // SAVE_FAULT_* bits: what went wrong in this stream
};
constexpr u32 SAVE_FAULT_OVERFLOW = 1;   // a write would have passed the buffer: nothing written
constexpr u32 SAVE_FAULT_EXHAUSTED = 2;  // a read passed the section's end: zeros were read

typedef void (*SaveHandlerFn)(SaveContext* ctx);

// Where each handler's bytes lie in the checkpoint buffer.
struct CheckpointSection {
    u32 offset;        // from base
    u32 bytes;
};
struct CheckpointHeader {
    Ptr32<u8> base;
    u32 size;
    CheckpointSection sections[SAVE_HANDLER_SLOTS];
};
static_assert(sizeof(CheckpointHeader) == 168);

struct SaveHandlerTable {
    Fn32<SaveHandlerFn> slots[SAVE_HANDLER_SLOTS];
};

extern u32 g_saveRestartWords[2];  // cleared by every level start
extern u32 g_saveLevelEvents[2];   // the two level-event words, cleared by the reset-after lists

void saveInit();                    // start-up registration
void saveLevelReset();              // new level: discard, then a fresh buffer
u32 saveCanRestore(u32 mode);       // 1 when mode is 1 and a checkpoint is valid
void saveBeginRestore();
u32 saveRestoreSection(u32 slot);   // restores one section; 1 while a restore is under way
void saveEndRestore();
u32 saveDiscard();                  // returns 0
u32 saveHasCheckpoint();            // 1 while a restart from the checkpoint is under way
u32 saveIsRestoring();              // 1 while a module re-creates records from the checkpoint
void saveSetRestoring(u32 on);      // only while a restart from the checkpoint is under way
u32 saveMusicRestored();            // 1 when the running restore re-applied the music
void saveSetMusicRestored();        // the level-state section re-applied the music
// Snapshot of the running level: 1 when taken; 0 (the checkpoint is then invalid) when the
// stream would not fit the buffer.
u32 saveTakeCheckpoint();
void saveRunHandler(SaveContext* ctx, u32 slot);
const CheckpointHeader* saveGetHeader();
// Replaces a slot's handler (tests; null empties it). Returns the previous one.
SaveHandlerFn saveSetHandler(u32 slot, SaveHandlerFn fn);
// The copy primitive of the save handlers: save mode appends srcSize bytes of src, restore
// mode reads dstSize bytes into dst; a null cursor only counts. Returns the new cursor. A
// write past the capacity writes nothing and marks the stream overflowed; a read past the
// section reads zeros and marks it exhausted.
u8* saveSync(SaveContext* ctx, const void* src, u32 srcSize, void* dst, u32 dstSize);
// The stream of the object checkpoint callback (slot 12) being called, else null.
SaveContext* saveCallbackContext();
// Helpers of the handlers: one field both ways, and the counted lists.
template <class T> void saveField(SaveContext* ctx, T* field) { ctx->cursor = saveSync(ctx, field, sizeof(T), field, sizeof(T)); }
u8* saveReserveCount(SaveContext* ctx);                  // save: the reserved word (null when only counting)
void saveWriteCount(u8* reserved, u32 count);            // fills the reserved word
// Restore: the list's count, bounded by what the section can still hold of entries of at
// least minEntry bytes.
u32 saveReadCount(SaveContext* ctx, u32 minEntry);
bool saveExhausted(const SaveContext* ctx);
