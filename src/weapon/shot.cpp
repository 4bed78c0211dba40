// The projectile pool: 70 records in three classes, each with one chain through all its slots
// (free records at the front, most recently freed first; live ones behind in allocation
// order), the type table, and the per-frame passes that run the types' handlers.
#include "weapon/shot.h"

#include <cstring>

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "character/chrshotlink.h"
#include "core/mem.h"
#include "core/time.h"
#include "fx/fxobj.h"
#include "platform/win32_dl.h"
#include "props/pickup.h"
#include "props/pickupshotlink.h"
#include "props/prop.h"
#include "weapon/shotexplode.h"
#include "weapon/shotlight.h"

// Runs projectiles from a fixed pool and leaves their behaviour to handler functions looked up by
// type. shotLevelReset must come first, as it allocates the pool and builds the chains; shotAlloc
// then moves a chain's front slot to the back, and shotFree returns it to the front. Once set up,
// shotTick ages live records and runs their handlers, shotLateTick carries rooms over from the
// objects they stick to, and shotDrawAll draws only records a tick has already run. These passes
// walk the slots by index and skip type -1, so the chains decide only which slot is reused next.
ProjectileRecord* shotPool = nullptr;
i32 shotChainFront[SHOT_CLASSES];
i32 shotChainBack[SHOT_CLASSES];
i32 shotListChanged = 0;

namespace {

// First and last slot of each class, both inclusive: 20, 30 and 20 slots. The ranges must join up
// and cover SHOT_POOL_SIZE, because shotLevelRestart links all slots as one run and then cuts it
// at these borders.
constexpr i32 CLASS_FIRST[SHOT_CLASSES] = {0, 20, 50};
constexpr i32 CLASS_LAST[SHOT_CLASSES] = {19, 49, 69};
constexpr u32 OWNER_MASK_BITS = 0x20 | 0x40;  // hit by rays, collides with moving bodies
constexpr f32 OWNER_MASK_SECONDS = 0.05f;

// Set only around a handler call in shotTick, so shotAlloc can tell which record must not be
// recycled under its own handler.
ProjectileRecord* s_running = nullptr;
// Indexed by type, null where the table's own handler applies. A level restart does not clear it.
ShotHandlerFn s_testUpdate[SHOT_TYPES];

// A non-null entry for the table; in the passes it has the same effect as a null handler.
void shotNothing(ProjectileRecord*) {}

// Types outside the table land in class 0, so the result can always index the chain arrays.
i32 classOf(i32 type) {
    const i32 c = shotTypeClass(type);
    return c >= 0 && c < SHOT_CLASSES ? c : 0;
}

// Puts a slot at the back of its chain (it becomes the newest live record).
void chainAppend(i32 slot, i32 c) {
    ProjectileRecord& r = shotPool[slot];
    r.chainPrev = shotChainBack[c];
    r.chainNext = -1;
    if (shotChainBack[c] >= 0) shotPool[shotChainBack[c]].chainNext = slot;
    else shotChainFront[c] = slot;
    shotChainBack[c] = slot;
}

// Makes a freed slot the next one handed out: after slots 5 and then 9 of a class are freed, the
// next two allocations take 9 and then 5. The slot must already be out of its chain.
void chainPrepend(i32 slot, i32 c) {
    ProjectileRecord& r = shotPool[slot];
    r.chainPrev = -1;
    r.chainNext = shotChainFront[c];
    if (shotChainFront[c] >= 0) shotPool[shotChainFront[c]].chainPrev = slot;
    else shotChainBack[c] = slot;
    shotChainFront[c] = slot;
}

// The record's pointer is nulled before the prop goes, so the record never refers to a prop that
// is being freed. A pickup has its shot link cleared while the prop still exists.
void freeProp(Ptr32<PropRecord>& slot) {
    PropRecord* p = slot.get();
    slot = nullptr;
    if (!p) return;
    if (p->type == PROP_TYPE_PICKUP) pickupShotLinkClear(p);
    propFree(p);
}

// The owner's collision bits, cleared while a young shot runs and put back afterwards.
struct OwnerMask {
    PropRecord* owner = nullptr;
    u32 ownerBits = 0;
    PropRecord* carried[2] = {nullptr, nullptr};
    u32 carriedBits[2] = {0, 0};
};

// Lets a new shot leave its owner without hitting the owner or the two objects a character
// carries. On the early return the mask stays empty, and unmaskOwner then does nothing. Explosions
// and shots flagged SHOT_FLAG_HITS_OWNER are never masked.
void maskOwner(const ProjectileRecord& r, OwnerMask* m) {
    PropRecord* owner = r.ownerObj.get();
    if (!owner || r.age >= OWNER_MASK_SECONDS || r.type == SHOT_TYPE_EXPLOSION || (r.flags & SHOT_FLAG_HITS_OWNER))
        return;
    m->owner = owner;
    // Only the bits that were set are saved, so putting them back with OR cannot switch on a bit
    // the owner did not have.
    m->ownerBits = owner->flags & OWNER_MASK_BITS;
    owner->flags &= ~OWNER_MASK_BITS;
    if (ChrRecord* chr = chrRecordOf(owner))
        for (i32 i = 0; i < 2; ++i)
            if (PropRecord* c = chrGetCarriedObject(chr, i)) {
                m->carried[i] = c;
                m->carriedBits[i] = c->flags & OWNER_MASK_BITS;
                c->flags &= ~OWNER_MASK_BITS;
            }
}

void unmaskOwner(const OwnerMask& m) {
    if (!m.owner) return;
    m.owner->flags |= m.ownerBits;
    ChrRecord* chr = chrRecordOf(m.owner);
    // The handler may have made the character drop or lose the object, so the saved pointer is
    // followed only if the same object is still in the same hand slot.
    for (i32 i = 0; i < 2; ++i)
        if (m.carried[i] && chr && chrGetCarriedObject(chr, i) == m.carried[i]) m.carried[i]->flags |= m.carriedBits[i];
}

}  // namespace

// ---- The type table ------------------------------------------------------------------------------
#define SH(fn) Fn32<ShotHandlerFn>(fn)
#define NOFN Fn32<ShotHandlerFn>()
// Handlers of the flight behaviours are filled in as they are built; a null handler does nothing.
const ProjectileType shotTypes[SHOT_TYPES] = {
    /* 0 */ {0, {0, 0, 0}, 0.8f, 0.7f, 0, 0, 0, 0, 0x40000, NOFN, NOFN},
    /* 1 */ {0, {0, 0, 0}, 0.8f, 0.7f, 0, 0, 0, 0, 0x40000, NOFN, NOFN},
    /* 2 */ {0, {0.5f, 0.5f, 0.2f}, 0.9f, 0.7f, 1, 1, 0x7F003FFF, 1, 0x98, SH(shotUpdateBullet), NOFN},
    /* 3 */ {0, {0.5f, 0.5f, 0.2f}, 0.9f, 0.7f, 1, 1, 0x7F003FFF, 1, 0x98, SH(shotUpdateBullet), NOFN},
    /* 4 */ {0, {0.5f, 0.5f, 0.2f}, 0.9f, 0.7f, 1, 1, 0x7FFF3F00, 1, 0x98, SH(shotUpdateBullet), NOFN},
    /* 5 */ {0, {0.5f, 0.5f, 0.2f}, 0.9f, 0.8f, 1, 1, 0x7F00FFFF, 1, 0x98, SH(shotUpdateBullet), NOFN},
    /* 6 */ {0, {1, 1, 0.5f}, 1, 0.8f, 3, 2, 0x7FFF003F, 2, 0xE, NOFN, SH(shotDrawRocketGlow)},
    /* 7 */ {0, {1, 1, 0.5f}, 1, 0.8f, 3, 2, 0x7FFF003F, 2, 0x200E, NOFN, NOFN},
    /* 8 */ {0, {1, 1, 0.5f}, 1, 0.8f, 3, 2, 0x7FFF003F, 2, 0xE, NOFN, SH(shotDrawRocketGlow)},
    /* 9 */ {0, {1, 1, 0.5f}, 1, 0.8f, 3, 2, 0x7FFF003F, 2, 0x200E, NOFN, SH(shotDrawRocketGlow)},
    /* 10 */ {0, {0.8f, 0.8f, 1}, 1, 0.8f, 3, 2, 0x7FFF003F, 2, 0x200E, NOFN, NOFN},
    /* 11 */ {0, {0.3f, 0.3f, 0.1f}, 0, 0, 3, 2, 0x7FFF00FF, 2, 0x8040E, NOFN, NOFN},
    /* 12 */ {0, {0.3f, 0.3f, 0.1f}, 0, 0, 3, 2, 0x7FFF00FF, 2, 0x8040E, NOFN, NOFN},
    /* 13 */ {0, {0.3f, 0.3f, 0.1f}, 0, 0, 3, 2, 0x7FFF00FF, 2, 0x8040E, NOFN, NOFN},
    /* 14 */ {0, {0.3f, 0.3f, 0.1f}, 0, 0, 3, 2, 0x7FFF00FF, 2, 0xC0E, NOFN, NOFN},
    /* 15 */ {1, {0.1f, 0.1f, 0.3f}, 0, 0, 3, 2, 0x7F2F2FFF, 2, 0x20E, NOFN, SH(shotNothing)},
    /* 16 */ {1, {0.3f, 0.3f, 0.1f}, 0, 0, 3, 2, 0x7F3FFF00, 2, 0x206, NOFN, NOFN},
    /* 17 */ {1, {0.3f, 0.3f, 0.1f}, 0, 0, 3, 2, 0x7F3FFF00, 2, 0x206, NOFN, NOFN},
    /* 18 */ {1, {0.3f, 0.3f, 0.1f}, 0, 0, 3, 2, 0x7F3FFF00, 2, 0x206, NOFN, NOFN},
    /* 19 */ {1, {0.3f, 0.3f, 0.1f}, 0, 0, 3, 2, 0x7FFFFF00, 2, 0x8020E, NOFN, NOFN},
    /* 20 */ {0, {0, 0, 0}, 1, 0.8f, 0, 0, 0, 0, 0x40004, NOFN, NOFN},
    /* 21 */ {0, {1, 0.7f, 0.4f}, 0, 0, 3, 1, 0x7F0000FF, 1, 0xC081C, NOFN, NOFN},
    /* 22 */ {0, {0, 0, 0}, 0.9f, 0.7f, 0, 1, 0x7F3F5FFF, 1, 0xC0014, NOFN, NOFN},
    /* 23 */ {2, {0.7f, 0.5f, 0.4f}, 0.5f, 0.8f, 3, 2, 0x7F0000FF, 1, 0x8000A, SH(shotUpdateExplosion), NOFN},
    /* 24 */ {0, {0.5f, 0, 0}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF5F2F, 1, 0x9C, NOFN, NOFN},
    /* 25 */ {1, {0.5f, 0.35f, 0.1f}, 0.9f, 0.7f, 2, 0.3f, 0x7F2F5FFF, 1, 0x9C, NOFN, NOFN},
    /* 26 */ {0, {0, 0, 0.5f}, 0.5f, 0.6f, 2, 0.3f, 0x7FFF0000, 1, 0x4000C, SH(shotNothing), SH(shotDrawBolt)},
    /* 27 */ {0, {0, 0, 0.5f}, 0.9f, 0.7f, 2, 0.3f, 0x7F00FF00, 1, 0xE, NOFN, SH(shotDrawBoltFadeIn)},
    /* 28 */ {0, {0, 0, 0}, 0.9f, 0.7f, 2, 0.3f, 0x7F00FFFF, 1, 0xC, NOFN, SH(shotDrawSpriteGlow)},
    /* 29 */ {0, {0, 0.5f, 0}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF0000, 1, 0x9C, SH(shotUpdateBullet), NOFN},
    /* 30 */ {0, {0, 0, 0.5f}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF0000, 1, 0x9C, SH(shotUpdateBullet), NOFN},
    /* 31 */ {0, {0.5f, 0.25f, 0}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF0000, 1, 0x9C, SH(shotUpdateBullet), NOFN},
    /* 32 */ {0, {0, 0, 0.5f}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF0000, 1, 0x9C, SH(shotUpdateBullet), NOFN},
    /* 33 */ {0, {0.5f, 0, 0}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF0000, 1, 0x209C, NOFN, NOFN},
    /* 34 */ {0, {0.5f, 0.5f, 0}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF0000, 1, 0xC, NOFN, SH(shotDrawSpriteSpark)},
    /* 35 */ {0, {0, 0.1f, 0}, 0.9f, 0.7f, 4, 1, 0x7F00FF00, 1, 0x40048, NOFN, SH(shotDrawSpriteSpin)},
    /* 36 */ {0, {0, 0, 0.5f}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF0000, 1, 0x2008, NOFN, SH(shotDrawRing)},
    /* 37 */ {1, {0.5f, 0.5f, 0.2f}, 0.9f, 0.7f, 0, 0, 0, 0, 0x41080, NOFN, NOFN},
    /* 38 */ {1, {0.5f, 0.5f, 0.2f}, 0.9f, 0.7f, 0, 0, 0, 0, 0x41880, NOFN, NOFN},
    /* 39 */ {0, {0, 0, 0.5f}, 0.9f, 0.7f, 2, 0.3f, 0x7F00FF00, 1, 0x2008, NOFN, NOFN},
    /* 40 */ {0, {1, 0.7f, 0.4f}, 0, 0, 3, 1, 0x7F0000FF, 1, 0x4001C, NOFN, NOFN},
    /* 41 */ {0, {0.5f, 0.25f, 0}, 0.9f, 0.7f, 2, 0.3f, 0x7FFF0000, 1, 0x9C, NOFN, SH(shotDrawSpriteSpark)},
    /* 42 */ {0, {0.2f, 0, 0.5f}, 0.9f, 0.7f, 2, 0.6f, 0x7F7F0018, 1, 0x9C, SH(shotUpdateBullet), NOFN},
    /* 43 */ {0, {0.2f, 0, 0.5f}, 0.9f, 0.7f, 0, 0, 0, 0, 0x2001C, SH(shotUpdateBullet), NOFN},
    /* 44 */ {1, {0, 0, 0}, 0.9f, 0.7f, 0, 0, 0, 0, 0x40084, NOFN, NOFN},
    /* 45 */ {1, {0, 0, 0}, 0.9f, 0.7f, 0, 0, 0, 0, 0x40004, NOFN, NOFN},
    /* 46 */ {1, {0, 0, 0}, 0.9f, 0.7f, 0, 0, 0, 0, 0x40084, NOFN, NOFN},
    /* 47 */ {0, {0, 0, 0}, 0.9f, 0.7f, 0, 0, 0, 0, 0x40004, NOFN, NOFN},
    /* 48 */ {0, {0, 0, 0}, 0.9f, 0.7f, 0, 0, 0, 0, 0x600C0, SH(shotUpdateBullet), NOFN},
    /* 49 */ {0, {0, 0, 0}, 0.9f, 0.7f, 0, 0, 0, 0, 0x40004, NOFN, NOFN},
    /* 50 */ {0, {0, 0, 0}, 0.9f, 0.7f, 0, 0, 0, 0, 0x600C0, SH(shotUpdateBullet), NOFN},
    /* 51 */ {1, {0, 0, 0}, 0.9f, 0.7f, 0, 0, 0, 0, 0x40004, NOFN, NOFN},
    /* 52 */ {0, {0.2f, 0.4f, 0.1f}, 0.9f, 0.7f, 0, 0, 0, 0, 0x201C, NOFN, NOFN},
    /* 53 */ {0, {0.1f, 0.2f, 0.4f}, 0.9f, 0.7f, 0, 0, 0, 0, 0x201C, NOFN, NOFN},
    /* 54 */ {0, {0.4f, 0.2f, 0.1f}, 0.9f, 0.7f, 0, 0, 0, 0, 0x201C, NOFN, NOFN},
};
#undef SH
#undef NOFN

namespace {
// The one range check for the table: the accessors and passes go through it, and null stands for
// -1 and other types outside 0..54.
const ProjectileType* typeRow(i32 type) { return type >= 0 && type < SHOT_TYPES ? &shotTypes[type] : nullptr; }
}  // namespace

u32 shotTypeFlags(i32 type) {
    const ProjectileType* t = typeRow(type);
    return t ? t->flags : 0;
}
i32 shotTypeDecalKind(i32 type) {
    const ProjectileType* t = typeRow(type);
    return t ? t->decalKind : 0;
}
// Type 6 has flags 0xE, which contain 0x2, and gives 1; type 2 has 0x98, which do not, and gives
// 0.
i32 shotTypeMultiImpact(i32 type) { return (shotTypeFlags(type) & SHOT_FLAG_MULTI_IMPACT) ? 1 : 0; }
void shotTypeLightColour(i32 type, f32 out[3]) {
    const ProjectileType* t = typeRow(type);
    // All three components are written even for a type outside the table, so the caller's array
    // needs no initial value.
    for (i32 k = 0; k < 3; ++k) out[k] = t ? t->light[k] : 0.0f;
}
// A player hit by a projectile of the type feels its rumble columns as the hurt flash.
bool shotTypeHurtFlash(i32 type, f32* strength, f32* fade) {
    const ProjectileType* t = typeRow(type);
    // Outside the table both outputs are left as they were. Either pointer may be null when the
    // caller wants just one value; type 6 gives strength 1 and fade 0.8.
    if (!t) return false;
    if (strength) *strength = t->rumble;
    if (fade) *fade = t->rumbleDecay;
    return true;
}

i32 shotTypeClass(i32 type) {
    const ProjectileType* t = typeRow(type);
    return t ? t->shotClass : 0;
}

// ---- Pool ----------------------------------------------------------------------------------------
i32 shotSlotOf(const ProjectileRecord* r) {
    // A null record also yields -1. shotAlloc relies on that when no handler is running, and
    // shotFree uses it to ignore pointers from outside the pool.
    if (!shotPool || r < shotPool || r >= shotPool + SHOT_POOL_SIZE) return -1;
    return static_cast<i32>(r - shotPool);
}

ProjectileRecord* shotRunning() { return s_running; }

// Keeps the chain links, since the record is already in its chain when this runs. The type becomes
// 0, which is a valid row, so callers must set the real type or -1 straight afterwards.
void shotClear(ProjectileRecord* r) {
    const i32 prev = r->chainPrev, next = r->chainNext;
    std::memset(r, 0, sizeof *r);
    r->chainPrev = prev;
    r->chainNext = next;
    r->fireSource = -1;
    r->lastHit.instance = nullptr;
    r->lastHit.part = r->lastHit.pass = r->lastHit.batch = r->lastHit.polygon = -1;
}

// Lets the effect outlive the record: its rate drops to 0 and both directions of the link are cut,
// so neither side refers to the other afterwards. An empty or out-of-range slot is ignored.
void shotFxFadeOut(ProjectileRecord* r, i32 slot) {
    if (!r || slot < 0 || slot >= SHOT_FX_SLOTS || !r->fx[slot]) return;
    FxObject* o = r->fx[slot].get();
    fxObjSetRate(o, 0.0f);
    o->ownerSlot = nullptr;
    r->fx[slot] = nullptr;
}

void shotFxDestroy(ProjectileRecord* r, i32 slot) {
    if (!r || slot < 0 || slot >= SHOT_FX_SLOTS || !r->fx[slot]) return;
    FxObject* o = r->fx[slot].get();
    // Emptied first, so the record holds no pointer to the object while it is being destroyed.
    r->fx[slot] = nullptr;
    fxObjDestroy(o);
}

// Shared by shotFree and by recycling in shotAlloc. The class must be the one whose chain holds
// the slot, or the ends of another chain would be changed. The caller has to put the slot back
// into a chain afterwards.
void shotUnlink(i32 slot, i32 c) {
    if (!shotPool || slot < 0 || slot >= SHOT_POOL_SIZE || c < 0 || c >= SHOT_CLASSES) return;
    ProjectileRecord* r = &shotPool[slot];
    if (r->backLink) {
        *r->backLink.get() = 0;
        r->backLink = nullptr;
    }
    if (ShotHandlerFn fn = r->onRelease.get()) {
        // Cleared before the call so that the handler runs once, even if it leads back here. It
        // runs before the props and effects go, so it can still use them.
        r->onRelease = nullptr;
        fn(r);
    }
    // The character may already point to a newer continuous shot, which must stay; only a pointer
    // to this record is cleared.
    if (ChrRecord* chr = r->ownerChr.get())
        if (chrGetContinuousShot(chr) == r) chrSetContinuousShot(chr, nullptr);
    freeProp(r->attachedProp);
    freeProp(r->subProp[1]);
    freeProp(r->subProp[0]);
    for (i32 i = 0; i < SHOT_FX_SLOTS; ++i) shotFxDestroy(r, i);
    // Joins the neighbours, or moves the chain's end when there is none. In 19, 18, 17, removing
    // 18 makes 17 the next of 19 and 19 the previous of 17.
    if (r->chainPrev >= 0) shotPool[r->chainPrev].chainNext = r->chainNext;
    else shotChainFront[c] = r->chainNext;
    if (r->chainNext >= 0) shotPool[r->chainNext].chainPrev = r->chainPrev;
    else shotChainBack[c] = r->chainPrev;
    r->chainPrev = r->chainNext = -1;
}

// Needs the pool from shotLevelReset. The front slot is free if the class has a free one,
// otherwise it is the oldest live record, whose holdings shotUnlink releases before the slot is
// wiped. Pointers others keep to a recycled record then refer to the new projectile.
ProjectileRecord* shotAlloc(i32 type) {
    const i32 c = classOf(type);
    i32 slot = shotChainFront[c];
    // A full class recycles its oldest record, but never the one whose handler is running
    // (it would go on writing into the new projectile): the next oldest goes instead.
    const i32 running = shotSlotOf(s_running);
    // With no handler running, running is -1 and matches no slot. A record that freed itself
    // inside its handler sits at the front and is passed over too, until the handler returns.
    if (slot == running && shotPool[slot].chainNext >= 0) slot = shotPool[slot].chainNext;
    shotUnlink(slot, c);
    chainAppend(slot, c);
    ProjectileRecord* r = &shotPool[slot];
    shotClear(r);
    // The flags are still 0 at this point: the type's defaults are not copied in here.
    r->type = type;
    shotListChanged = 1;
    return r;
}

void shotFree(ProjectileRecord* r) {
    const i32 slot = shotSlotOf(r);
    if (slot < 0 || r->type == -1) return;
    const i32 c = classOf(r->type);
    // Marked free before the release, so a release handler that calls shotFree on the same record
    // returns at once. The class had to be read first, as it comes from the type.
    r->type = -1;
    shotUnlink(slot, c);
    chainPrepend(slot, c);
    shotListChanged = 1;
}

// ---- Level hooks -----------------------------------------------------------------------------------
void shotLevelReset() {
    // Level memory, and its contents need no clearing here because shotLevelRestart fills in every
    // record. A restart alone keeps this same block.
    shotPool = static_cast<ProjectileRecord*>(memAlloc(SHOT_POOL_SIZE * sizeof(ProjectileRecord), MEM_LEVEL));
    shotEnableMuzzleLights(1);
    shotLevelRestart();
}

// Wipes the records without going through shotUnlink, so no release handler runs and no prop or
// effect object is freed here.
void shotLevelRestart() {
    s_running = nullptr;
    if (!shotPool) return;
    for (i32 i = 0; i < SHOT_POOL_SIZE; ++i) {
        ProjectileRecord& r = shotPool[i];
        // The links go in before shotClear, which preserves them. Slot 5 gets next 4 and previous
        // 6, so allocation counts down from the highest slot.
        r.chainNext = i - 1;
        r.chainPrev = i + 1;
        shotClear(&r);
        r.type = -1;
    }
    // Each chain runs from its last slot down to its first.
    for (i32 c = 0; c < SHOT_CLASSES; ++c) {
        shotChainFront[c] = CLASS_LAST[c];
        shotChainBack[c] = CLASS_FIRST[c];
        // Cuts the run between classes: without this slot 20 would lead on to slot 19 of class 0.
        // Class 0 then hands out 19, 18 and so on down to 0.
        shotPool[CLASS_FIRST[c]].chainNext = -1;
        shotPool[CLASS_LAST[c]].chainPrev = -1;
    }
    shotListChanged = 1;
    shotEffectsRestart();
    shotImpactRestart();
    shotEmittersBuild();
}

void shotTick() {
    shotLightsTick();
    if (!shotPool) return;
    // Handlers may allocate during the walk. A new record in a higher slot is run in this same
    // pass, one in a lower slot waits for the next.
    for (i32 i = 0; i < SHOT_POOL_SIZE; ++i) {
        ProjectileRecord* r = &shotPool[i];
        if (r->type == -1) continue;
        // The firer must set keepAlive again between ticks or the shot is freed here. A frame with
        // no game ticks neither checks nor uses it up, so a continuous shot survives a pause.
        if (gameTicks > 0 && (r->flags & SHOT_FLAG_CONTINUOUS)) {
            if (!r->keepAlive) {
                shotFree(r);
                continue;
            }
            r->keepAlive = 0;
        }
        OwnerMask mask;
        maskOwner(*r, &mask);
        // shotClear resets this to 0, so a record created after its slot was passed is not drawn
        // until its first tick.
        r->updated = 1;
        // Ticks to seconds at 60 per second: a frame of two ticks adds about 0.033.
        r->age += gameTicksF / 60.0f;
        const ProjectileType* t = typeRow(r->type);
        ShotHandlerFn fn = t ? t->update.get() : nullptr;
        // The test on t also guards the index, as it is null for a type outside the array.
        if (t && s_testUpdate[r->type]) fn = s_testUpdate[r->type];
        if (fn) {
            s_running = r;
            fn(r);
            s_running = nullptr;
        }
        // Works from the mask's own pointers and not from the record, because the handler may have
        // freed or recycled it by now.
        unmaskOwner(mask);
    }
}

void shotLateTick() {
    if (!shotPool) return;
    for (i32 i = 0; i < SHOT_POOL_SIZE; ++i) {
        ProjectileRecord& r = shotPool[i];
        if (r.type == -1) continue;
        // The record and its props take the room of the object they are stuck to, so they follow
        // it when it changes room.
        if (PropRecord* stuck = r.stuckTo.get()) {
            r.room = stuck->room;
            for (PropRecord* p : {r.attachedProp.get(), r.subProp[0].get(), r.subProp[1].get()})
                if (p) p->room = stuck->room;
        }
        // Slots 2 and 3 of this type follow different points of the record. Each is tested because
        // a slot is nulled when its effect object is taken back.
        if (r.type == 25) {
            if (r.fx[2]) fxObjMoveTo(r.fx[2].get(), &r.prevPos);
            if (r.fx[3]) fxObjMoveTo(r.fx[3].get(), &r.origin);
        }
    }
}

void shotDrawAll() {
    if (currentCamera && currentCamera->view) dlSetModelView(currentCamera->view);
    if (shotPool)
        for (i32 i = 0; i < SHOT_POOL_SIZE; ++i) {
            ProjectileRecord* r = &shotPool[i];
            // Leaves out free records and those the early tick has not yet run.
            if (r->type == -1 || r->updated != 1) continue;
            const ProjectileType* t = typeRow(r->type);
            if (ShotHandlerFn fn = t ? t->draw.get() : nullptr) fn(r);
        }
    // Outside the pool test, so the muzzle quads are drawn even when there is no pool.
    shotMuzzleQuadsDraw();
}

void shotLevelEnd() {}

void shotSetUpdateForTests(i32 type, ShotHandlerFn fn) {
    // An override also works for a type whose table entry is null. Types outside the table are
    // ignored.
    if (type >= 0 && type < SHOT_TYPES) s_testUpdate[type] = fn;
}
