// Breaking screens: the glass goes with sparks and one of six crash sounds; a moving one throws
// sparks where it strikes.
#include "fx/psiobjbreak.h"

#include "core/maths.h"
#include "core/rand.h"
#include "fx/fxobj.h"
#include "fx/glass.h"
#include "model/obinstance.h"
#include "props/motion.h"
#include "props/motioncontact.h"
#include "props/prop.h"
#include "sound/sound.h"

namespace {
constexpr i32 BREAK_SLOT = 1;
constexpr f32 SHATTER_STRENGTH = 3.0f;
constexpr i32 SOUND_CRASH_FIRST = 2800, SOUND_CRASHES = 6;
constexpr i32 BREAK_FLASH_ROWS[2] = {17, 18};
// The two masks are swapped when the glass goes: a part mask of 0xB loses 0xA, gains 0x4 and
// becomes 0x5.
constexpr u32 PARTS_INTACT = 0x2 | 0x8, PARTS_BROKEN = 0x4;
constexpr u32 FRAME_CHANGED = 0x80;
constexpr f32 IMPACT_HARD = -4.0f, IMPACT_SPARKS = -1.4f;
constexpr i32 PRESET_HARD = 124, PRESET_SPARKS = 126;
constexpr u32 SPARKS_FLAGS = 0x20000;

Vector3 centreOf(const PropRecord* p) {
    return {p->position[0] + p->centreOffset[0], p->position[1] + p->centreOffset[1],
            p->position[2] + p->centreOffset[2]};
}

void crashAndFlash(const Vector3* c) {
    // The remainder runs from 0 to 5, so the sound number lies between 2800 and 2805.
    soundPlayAt(SOUND_CRASH_FIRST + static_cast<i32>(randNext() % SOUND_CRASHES), c);
    for (i32 row : BREAK_FLASH_ROWS) fxObjCreateType26(nullptr, row, c);
}
}  // namespace

void fxPsiObjBreak(PropRecord* prop, i32) {
    if (!prop) return;
    const Vector3 c = centreOf(prop);
    fxGlassShatterRandom(prop, SHATTER_STRENGTH, 0);
    crashAndFlash(&c);
}

void fxPsiObjBreakIfIntact(PropRecord* prop, MotionContact*, f32) {
    if (!prop) return;
    // This comes before the health test, so an object that is already broken still throws sparks
    // when its moving body strikes something.
    if (motionGet(prop->motion)) motionSetHandlers(prop->motion, nullptr, nullptr, fxPsiObjImpact);
    if (!(prop->health > 0.0f)) return;
    const Vector3 c = centreOf(prop);
    fxGlassShatterRandom(prop, SHATTER_STRENGTH, 0);
    // With slot 1 emptied, health running out later can't shatter the same glass again through
    // that callback.
    propSetCallback(prop, BREAK_SLOT, nullptr);
    if (ModelInstance* m = prop->model.get()) m->partMask = (m->partMask & ~PARTS_INTACT) | PARTS_BROKEN;
    prop->frameFlags |= FRAME_CHANGED;
    crashAndFlash(&c);
}

void fxPsiObjImpact(PropRecord*, MotionContact* contact, f32 normalSpeed) {
    if (!contact) return;
    // The two tests are independent: a speed of -5 creates both effects, -2 just the second, and
    // -1 neither. Speeds are negative while closing, so harder means smaller.
    if (normalSpeed < IMPACT_HARD) fxObjCreateType16(nullptr, PRESET_HARD, 0, &contact->point, nullptr, 0.0f);
    if (normalSpeed < IMPACT_SPARKS)
        fxObjCreateType4(nullptr, PRESET_SPARKS, SPARKS_FLAGS, &contact->point, nullptr, 0.0f);
}
