#include "cutscene/csanim.h"

// Stand-ins until cutscenes stream: no stream is open and no frame is ever there.
void csanimCloseStream() {}
void csanimStreamSetup() {}
const u8* csanimFrameData(i32) { return nullptr; }
