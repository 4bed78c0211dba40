// The level module registry: which levels fill the shared descriptor with a setup function and
// which carry a static descriptor of their own.
#include "levels/levels.h"

#include "hud/terminals/term.h"
#include "levels/lv60.h"
#include "lv/lvdesc.h"

namespace {

struct LevelModule {
    i32 level;
    LevelSetupFn setup;
    LevelDescriptor* fixed;
    LevelCallbackFn fixedStart;        // the static descriptor's start callback, or null
};

// Levels 52, 61-63, 68, 70, 72, 75, 76, 78 and 81 join with setup functions when their
// modules are built; until then they take their descriptor images.
const LevelModule LEVEL_MODULES[] = {
    {LEVEL_SAMPLE, levelSampleSetup, nullptr, nullptr},
    {LEVEL_MEDICAL, lv60Setup, nullptr, nullptr},
    {69, lv69Setup, nullptr, nullptr},
    {73, lv73Setup, nullptr, nullptr},
    {74, lv74Setup, nullptr, nullptr},
    {80, lv80Setup, nullptr, nullptr},
    {66, nullptr, &g_lv66Descriptor, nullptr},
    {67, nullptr, &g_lv67Descriptor, nullptr},
    {71, nullptr, &g_lv71Descriptor, nullptr},
    {77, nullptr, &g_lv77Descriptor, lv77Start},
};

i32 s_overrideLevel = -1;
LevelSetupFn s_overrideSetup;

const LevelModule* levelModule(i32 level) {
    for (const LevelModule& m : LEVEL_MODULES)
        if (m.level == level) return &m;
    return nullptr;
}

}  // namespace

LevelDescriptor g_lv66Descriptor, g_lv67Descriptor, g_lv71Descriptor, g_lv77Descriptor;

void levelSetupOverride(i32 level, LevelSetupFn setup) {
    s_overrideLevel = setup ? level : -1;
    s_overrideSetup = setup;
}

LevelSetupFn levelSetupFor(i32 level) {
    if (s_overrideSetup && level == s_overrideLevel) return s_overrideSetup;
    const LevelModule* m = levelModule(level);
    return m ? m->setup : nullptr;
}

LevelDescriptor* levelStaticDescriptor(i32 level) {
    const LevelModule* m = levelModule(level);
    if (!m || !m->fixed) return nullptr;
    // Static storage starts zeroed: the presets go in once, the module's values with it.
    if (m->fixed->header == 0) {
        lvDescriptorDefaults(m->fixed);
        m->fixed->start = m->fixedStart;
    }
    return m->fixed;
}

// The five levels whose terminals are built before their code: their descriptors (images or
// static ones) name the definitions as the levels' code will.
void* levelTerminalSet(i32 level) {
    switch (level) {
    case 52: return &g_term52Def;
    case 63: return &g_term63Def;
    case 70: return &g_term70Def;
    case 77: return &g_term77Def;
    case 80: return &g_term80Def;
    default: return nullptr;
    }
}
