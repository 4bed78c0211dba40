// Object definitions: the level's definition table.
#include "props/prop.h"

#include <cstring>

namespace {
PropDef s_defs[PROPDEF_COUNT];
bool s_defsReady;
}  // namespace

void propDefsClear() {
    std::memset(s_defs, 0, sizeof s_defs);
    for (PropDef& d : s_defs) d.animation = PROPDEF_STATIC;
    s_defsReady = true;
}

PropDef* propGetDef(i32 definition) {
    if (definition < 0 || definition >= PROPDEF_COUNT) return nullptr;
    if (!s_defsReady) propDefsClear();
    return &s_defs[definition];
}

// The prop table file is not read yet: every row stays static.
void propLoadDefTable() { propDefsClear(); }
void propDefTableForget() {}
