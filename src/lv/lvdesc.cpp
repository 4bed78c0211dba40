#include "lv/lvdesc.h"

#include "levels/levels.h"

// Stand-ins until the level table and the level data files are read: only the sample level
// has a descriptor (its level code), every other level starts from its background, pad and
// sound-pad files alone.
LevelDescriptor* lvGetDescriptor(i32 level) { return level == LEVEL_SAMPLE ? levelSampleDescriptor() : nullptr; }
void lvPreloadLevel() {}
