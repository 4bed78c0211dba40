// Block and texture streaming of the background level.
#pragma once
#include "core/types.h"

constexpr u32 BG_TEXTURE_HEAP_SIZE = 0x500000;
constexpr u32 BG_MIN_POOL_BLOCK = 819200;

void bgStreamLoadLevelStart();
void bgStreamBlockPrecacheLevel();
void bgStreamUpdate();
void bgStreamLoadBlock(i32 block, i32 wait);
i32 bgStreamIsBlockLoaded(i32 block);
i32 bgStreamIsBlockReady(i32 block);
i32 bgStreamIsBlockAlive(i32 block);
i32 bgStreamIsBlockFailed(i32 block);  // its read failed; the level goes on without it
void bgStreamTouchBlock(i32 block);
void bgStreamEnableBlock(i32 block, i32 enable);
void bgStreamSetPaused(i32 on);
i32 bgStreamIsBusy();
void bgZoneAddBlock(i32 homeBlock, i32 block);
i32 bgTextureIsResident(i32 vav);
i32 bgStreamIsOn();
i32 bgStreamBlockCount();
// The blocks wanted this frame (100 flags by block number).
const i32* bgStreamWanted();
void bgTextureStreamUpdate();
void bgBlockFileName(char* out, u32 size, i32 level, i32 block);

// Set-up by the background loader and reset.
void bgStreamSetup(u8* table, u32 size, const u8* fileBase);
void bgStreamReset();
void bgStreamLevelEnd();
