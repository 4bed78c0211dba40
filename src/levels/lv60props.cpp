// Level 60's prop set-up: the moving objects of its offices. The monitors that hang on ropes
// start moving from the level's "MONI" motion row when a rope is damaged; the loose office
// objects are moving bodies from the start, pushed by damage.
#include "levels/lvprops.h"

#include "character/damage.h"
#include "props/motion.h"
#include "props/prop.h"

namespace {

constexpr u32 MONITOR_MOTION = 'M' | 'O' << 8 | 'N' << 16 | 'I' << 24;
constexpr u32 LOOSE_OBJECT_FLAGS = 320;   // angular drag, characters push them
constexpr u32 PROP_FLAG_DAMAGEABLE = 0x10;
constexpr f32 ROPE_HEALTH = 4.0f;

void startLoose(PropRecord* prop, f32 invMass) {
    const u32 h = motionAlloc(prop);
    if (!h) return;
    prop->motion = h;
    motionStart(h, prop, invMass, 0.005f, 0.3f, 0.02f, -1, LOOSE_OBJECT_FLAGS);
    prop->flags |= PROP_FLAG_DAMAGEABLE;
    propSetDamageHandler(prop, motionPropOnDamage);
}

}  // namespace

// A damaged rope drops its monitor: one not yet moving starts from the "MONI" row.
void lv60RopeDamage(void* damage) {
    const DamageRecord* d = static_cast<const DamageRecord*>(damage);
    PropRecord* prop = d ? d->victim.get() : nullptr;
    if (prop && motionGetProp(prop->motion) != prop) motionStartFromDesc(prop, MONITOR_MOTION);
}

void lv60PropSetup(PropRecord* prop, i32) {
    if (!prop) return;
    switch (prop->def) {
    case 564:
    case 565:
        prop->flags |= PROP_FLAG_DAMAGEABLE;
        propSetDamageHandler(prop, lv60RopeDamage);
        prop->health = prop->maxHealth = ROPE_HEALTH;
        break;
    case 575:
    case 583: startLoose(prop, 0.05f); break;
    case 584: startLoose(prop, 0.025f); break;
    case 587:
    case 588:
    case 589:
    case 590:
    case 591:
        prop->flags &= ~1u;
        startLoose(prop, 0.2f);
        break;
    default: break;
    }
}
