// The cutscene animation stream.
#pragma once
#include "core/types.h"

void csanimCloseStream();
// Set-up of the stream once the cutscene's animation blob is registered.
void csanimStreamSetup();
// Where a frame's data lies in the stream buffer; null while the frame is not there.
const u8* csanimFrameData(i32 frame);
