#include "props/debris.h"
#include "props/prop.h"

// Stand-ins until debris exists: a level holds none.
void debrisMake() {}
void debrisLevelReset() {}
void debrisLevelRestart() {}
void debrisLevelRestart2() {}
void debrisPreload() {}
void debrisResetAfter() {}
void debrisRestartAfter() {}
void debrisUpdate() {}
void debrisSimulate() {}
void debrisDraw() {}
void debrisDrawPieces() {}

// Stand-in until debris is built: a plain object of type 128.
PropRecord* propType128Create(i32 definition, const f32* position, const f32* rotation, i32, i32, i32, const void*,
                              u32) {
    PropRecord* p = propCreate(definition, position, rotation, 0, 0);
    if (p) p->type = 128;
    return p;
}
