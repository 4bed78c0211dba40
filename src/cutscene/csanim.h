// The cutscene animation stream.
#pragma once
#include "core/types.h"

void csanimCloseStream();
// Set-up of the stream once the cutscene's animation blob is registered.
void csanimStreamSetup();
// Where a frame's data lies: in the ring slot holding its chunk, else frame 0's data (a
// chunk still being read); null when no stream is set up.
const u8* csanimFrameData(i32 frame);

// Shared inside the cutscene module.
const char* csinfoBlobName();  // the blob's member name, "" none
void csinfoClosePaks();
void cutsceneOverlayReset();
f32 cutsceneTitleTimer();
i32 cutsceneRunning();
void cutsceneChapterCheck();
i32 csinfoPakMissing();
struct GameFlowSubtitle;
// The lines shown at `time` (start <= time <= start + duration), in the bottom bar.
void csDrawSubtitleLines(const GameFlowSubtitle* lines, i32 count, f32 time);
// A restart's cutscene pak in stream blocks: whether it is there, and room taken after it
// (rounded up to 64 bytes; null when it does not fit).
i32 cutsceneFromStreamBlocks();
u8* cutsceneStreamSpace(u32 bytes);
