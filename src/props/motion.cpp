#include "props/motion.h"

#include "props/motioncontact.h"
#include "props/prop.h"

// Stand-ins until objects move: no motion record is in use.
void motionLevelReset() { motionContactPoolClear(); }
void motionLevelRestart() { motionContactPoolClear(); }

// Stand-ins until rigid bodies are built: no motion record is free.
void* motionAlloc(PropRecord*) { return nullptr; }
void motionStart(void*, PropRecord*, f32, f32, const f32*) {}
void motionUpdate() {}
void propStopMotion(PropRecord* object) {
    if (object) object->motion = 0;
}
