#include "props/prop.h"

#include <cstring>

namespace {
PropRecord s_props[PROP_MAX];
i32 s_count;
u32 s_serial;
PropModuleHookFn s_moduleHooks[3];
}  // namespace

void propRegistryClear() {
    for (PropModuleHookFn& h : s_moduleHooks) h = nullptr;
}

void propSetModuleHook(i32 slot, PropModuleHookFn fn) {
    if (slot >= 0 && slot < 3) s_moduleHooks[slot] = fn;
}

// No object module keeps per-level state yet.
void propModulesRestart(u32) {}
void propModulesReset(u32) {}
void propJetSlotsReset() {}

void propReset() {
    std::memset(s_props, 0, sizeof s_props);
    s_count = 0;
    if (s_moduleHooks[1]) s_moduleHooks[1](0);
}

void propRestart() {
    if (s_moduleHooks[0]) s_moduleHooks[0](0);
}

// The level's object definitions are not read yet: no object is created.
void propCreateProps() {}
void propAssignRooms() {}
void propStreamUpdate() {}
void propUpdate() {}
void propTick() {}
void propPrepareDraw() {}
void propBuildRoomLists() {}
void propDrawOverlays() {}
void propLevelEnd() {}

PropRecord* propCreate(i32 definition, const f32* position, const f32*, i32, i32) {
    if (s_count >= PROP_MAX) return nullptr;
    PropRecord* p = &s_props[s_count];
    std::memset(p, 0, sizeof *p);
    s_serial = (s_serial + 1) & ((1u << PROP_HANDLE_SHIFT) - 1);
    if (s_serial == 0) s_serial = 1;
    p->handle = (static_cast<u32>(s_count) << PROP_HANDLE_SHIFT) | s_serial;
    p->definition = definition;
    if (position) std::memcpy(p->position, position, sizeof p->position);
    if (s_count > 0) s_props[s_count - 1].next = p;
    ++s_count;
    return p;
}

PropRecord* propGetArray() { return s_props; }
i32 propGetCount() { return s_count; }
