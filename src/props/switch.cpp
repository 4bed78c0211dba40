#include "props/switch.h"

#include "props/prop.h"

// Switches register nothing; no switch exists yet.
void switchMake() {}
void switchResetAfter() {}
void switchResetAfter2() {}

// Stand-in until switches are built: a plain object of the row's definition.
PropRecord* switchCreate(const void* rowBlock) {
    const u32* row = rowBlock ? *static_cast<const u32* const*>(rowBlock) : nullptr;
    if (!row) return nullptr;
    PropRecord* p = propCreate(static_cast<i32>(row[2]), nullptr, nullptr, 0, 0);
    if (p) p->type = PROP_TYPE_SWITCH;
    return p;
}
u32 switchGetFlagsById(i32) { return 0; }
