// Checkpoints: the snapshot of the running level kept in memory, and the flags that tell
// modules a restart from it is under way.
#pragma once
#include "core/types.h"

constexpr u32 SAVE_BUFFER_SIZE = 215040;
constexpr i32 SAVE_HANDLER_SLOTS = 20;

struct SaveContext {
    u32 mode;          // 0 restore (stream to memory), 1 save (memory to stream)
    u8* cursor;        // null: count bytes without copying
    u32 bytes;
    u32 size;
};

extern u32 g_saveRestartWords[2];  // cleared by every level start
extern u32 g_saveLevelEvents[2];   // the two level-event words, cleared by the reset-after lists

void saveInit();                    // start-up registration
void saveLevelReset();              // new level: discard, then a fresh buffer
u32 saveCanRestore(u32 mode);       // 1 when mode is 1 and a checkpoint is valid
void saveBeginRestore();
u32 saveRestoreSection(u32 slot);   // 1 while a restore is under way
void saveEndRestore();
u32 saveDiscard();                  // returns 0
u32 saveHasCheckpoint();            // 1 while a restart from the checkpoint is under way
u32 saveMusicRestored();            // 1 when the restore re-applied the music
void saveTakeCheckpoint();           // snapshot of the running level
// The copy primitive of the save handlers: save mode appends srcSize bytes of src, restore
// mode reads dstSize bytes into dst; a null cursor only counts. Returns the new cursor.
u8* saveSync(SaveContext* ctx, const void* src, u32 srcSize, void* dst, u32 dstSize);
