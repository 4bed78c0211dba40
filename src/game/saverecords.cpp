/*
 * Writes the checkpoint's sections and makes the level's objects again from them. Most functions
 * use one body for both directions, with saving(ctx) choosing between them, so the order of the
 * sync calls is the layout of the stream. On restore, props and characters are built anew from the
 * level's rows and spawn definitions under their saved handles, which lets later records find them
 * by handle. Counted lists reserve a word first and fill it in when the number is known. Readers
 * go on through a record whose object could not be made, so that the next one starts at the right
 * byte.
 */
#include "game/saverecords.h"

#include "anim/anim.h"
#include "anim/streamanim.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "enemy/squad.h"
#include "enemy/ai.h"
#include "enemy/aicore.h"
#include "enemy/aipopulation.h"
#include "enemy/aiscript.h"
#include "enemy/aisense.h"
#include "enemy/q7alarm.h"
#include "enemy/spawngen.h"
#include "game/game.h"
#include "game/save.h"
#include "game/stats.h"
#include "hud/terminals/term.h"
#include "lv/lvaction.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "lv/lvservices.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/body.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/motion.h"
#include "props/pickup.h"
#include "props/prop.h"
#include "props/propaction.h"
#include "props/switch.h"
#include "props/watcher.h"
#include "sound/music.h"
#include "vm/vm.h"
#include "vm/vmconvstandin.h"
#include "weapon/gun.h"
#include "world/pad.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr u32 TYPE_MOVING = 1, TYPE_MOVING2 = 0x4000000, TYPE_DEBRIS = 128;
constexpr u32 TYPE_PICKUP = 64, TYPE_DOOR = 4, TYPE_512 = 512, TYPE_SWITCH = 0x20000;
constexpr u32 TYPE_1000000 = 0x1000000, TYPE_CUPBOARD = 0x200000, TYPE_BODY = 4096;
constexpr u32 PROP_FLAG_CHANGED = 0x80;
constexpr u32 PROP_FLAGS_RESTORED = 0x2400C27F;  // the flag bits a placed prop takes from the stream
// Sizes in bytes of the level descriptor's row kinds. rowIndex divides by them, so they must match
// the row structures or saved indices point at the wrong rows.
constexpr i32 ROW_PLACEMENT = 88, ROW_DOOR = 124, ROW_SWITCH = 96, ROW_512 = 100, ROW_1000000 = 72, ROW_CUPBOARD = 60;
// LINK_SAVED is the two default bits together (0x10000 + 0x200000), the part of a link's word that
// the checkpoint carries.
constexpr u32 LINK_DEFAULT_ON = 0x10000, LINK_DEFAULT_OFF = 0x200000, LINK_SAVED = 0x210000, LINK_NOT_SAVED = 0x100000;
// The DROPPED masks are bits taken out of the saved word, while the KEPT mask is the bits left in.
constexpr u32 CHR_FLAGS1_DROPPED = 0x2080, CHR_FLAGS2_KEPT = 0xF7FFD325u, CHR_FLAGS3_DROPPED = 0x10;
constexpr u32 CHR_FLAGS3_DEAD = 0x8000, CHR_FLAGS2_SEATED = 0x8000, CHR_FLAGS2_CONVERSATION = 0x1000;
constexpr u32 PLAYER_HOLDING = 0x10000;
constexpr u32 POWER_FLAGS_KEPT = 0x382;
constexpr i32 POWER_LEVELS = 10;
constexpr u32 BEH_KEEP_SAVED_LO = 0x80020060u, BEH_KEEP_SAVED_HI = 1;
constexpr u32 BEH_RESTORABLE_LO = 0x11102187u, BEH_RESTORABLE_HI = 0x5602;


LevelDescriptor* desc() { return lvGetDescriptor(g_gameRunningLevel); }

// The value goes as raw bytes, padding included, so a change to a synced structure changes the
// stream for both directions at once.
template <class T> void sync(SaveContext* ctx, T* v) { saveField(ctx, v); }
void syncBytes(SaveContext* ctx, void* p, u32 n) { ctx->cursor = saveSync(ctx, p, n, p, n); }
bool saving(const SaveContext* ctx) { return ctx->mode != 0; }

// A row's index among the descriptor's rows of its kind; -1 when the prop was not made from one.
i32 rowIndex(const PropRecord* p, const void* rows, i32 count, i32 rowBytes) {
    const u8* at = static_cast<const u8*>(p->placement.get());
    const u8* first = static_cast<const u8*>(rows);
    if (!at || !first || at < first) return -1;
    // The division gives the index and the remainder test rejects a pointer into the middle of a
    // row. With 88-byte rows an offset of 176 is row 2, while 180 leaves 4 over and gives -1.
    const i32 i = static_cast<i32>((at - first) / rowBytes);
    return i < count && (at - first) % rowBytes == 0 ? i : -1;
}

bool liveProp(const PropRecord* p) { return p && !(p->flags & PROP_FLAG_FREE); }

// Every live prop after the room props, in array order.
template <class F> void eachProp(F f) {
    // The count is read once, so props added beyond it by the callback are not visited.
    const i32 n = propCount();
    for (i32 i = 0; i < n; ++i) {
        PropRecord* p = propGetByIndex(i);
        if (liveProp(p) && p->type != PROP_TYPE_ROOM) f(p);
    }
}

// ---- The generic prop record (moving objects and debris) -----------------------------------

struct MotionKeep {
    // The record's links into the motion lists. They belong to the lists as they are now, so a
    // restore puts them back after the saved record has been copied over them.
    Ptr32<MotionRecord> prevAll, nextAll, prevAwake, nextAwake;
};

// A frame time of which 0 means none (a body's expiry, the tick a target was set): without one
// a record must not come back with one in the past,
// so none is written as its own value rather than as a frame time.
constexpr i32 NO_EXPIRY = INT32_MIN;
void syncExpiry(SaveContext* ctx, i32* frame) {
    if (saving(ctx) && *frame == 0) {
        i32 none = NO_EXPIRY;
        sync(ctx, &none);
        return;
    }
    // Stored as a distance from the level clock: an expiry at 500 with the clock at 300 is written
    // as 200, and read back with the clock at 10 it becomes 210.
    i32 v = *frame - static_cast<i32>(gameLevelTicks);
    sync(ctx, &v);
    if (!saving(ctx)) *frame = v == NO_EXPIRY ? 0 : v + static_cast<i32>(gameLevelTicks);
}

void syncMotion(PropRecord* p, SaveContext* ctx) {
    // The saved handle serves as a sign that a motion record follows. Its number is not applied,
    // because the re-created prop keeps the handle it has or gets a new one.
    u32 handle = p ? p->motion : 0;
    sync(ctx, &handle);
    if (!handle) {
        // The prop was at rest when saved, but making it again gave it a motion, which is taken
        // away.
        if (!saving(ctx) && p && p->motion) propStopMotion(p);
        return;
    }
    MotionRecord scratch{};
    MotionRecord* m = nullptr;
    if (saving(ctx)) {
        m = motionGetRecord(p->motion);
    } else if (p) {
        if (!p->motion) p->motion = motionAlloc(p);
        if (p->motion) motionSleep(p->motion);  // off the awake list while its words are replaced
        m = motionGetRecord(p->motion);
    }
    // Without a live record the bytes land in the scratch one and are dropped, which keeps the
    // stream in step.
    MotionRecord* r = m ? m : &scratch;
    MotionKeep keep = {r->prevAll, r->nextAll, r->prevAwake, r->nextAwake};
    const u32 ownHandle = r->handle;
    syncBytes(ctx, r, sizeof(MotionRecord));
    // These three times have already gone by once inside the raw record. They follow again as
    // distances from the level clock, and on restore those values replace the stale ones.
    syncExpiry(ctx, &r->expiryFrame);
    saveSyncFrameTime(ctx, &r->lastImpactSoundFrame);
    saveSyncFrameTime(ctx, &r->nextSplashFrame);
    u32 awake = saving(ctx) ? (motionIsAsleep(p->motion) ? 0u : 1u) : 0u;
    sync(ctx, &awake);
    if (saving(ctx) || !m) return;
    // The raw copy has overwritten the links and the handle with those from the time of the
    // checkpoint, so the present ones must go back before the record is used again.
    m->prevAll = keep.prevAll, m->nextAll = keep.nextAll;
    m->prevAwake = keep.prevAwake, m->nextAwake = keep.nextAwake;
    m->handle = ownHandle;
    m->sleepCounter = -1;
    // motionSleep took the record off the awake list above. Waking it through this call puts it
    // back there properly, which copying a saved flag or link could not do.
    if (awake) motionWake(p->motion);
}

// Saves the prop's fields after its handle, position and angles; on restore applies them to p
// (null: read and dropped).
constexpr u32 ACTION_KEPT_BITS = PROP_ACTION_DONE | PROP_ACTION_FINISHED;

void syncPropBody(PropRecord* p, SaveContext* ctx) {
    // The motion comes first and is also read when p is null, so a prop that could not be made
    // still has its whole record consumed.
    syncMotion(p, ctx);
    PropRecord scratch{};
    PropRecord* q = p ? p : &scratch;
    syncBytes(ctx, q->spawnPosition, sizeof q->spawnPosition);
    ModelInstance* in = q->model.get();
    u32 anim = in ? in->trackA.animId : 0;
    f32 speed = in ? in->trackA.speed : 0.0f, time = in ? in->trackA.time : 0.0f;
    u32 mask = in ? in->partMask : 0;
    sync(ctx, &anim);
    sync(ctx, &speed);
    sync(ctx, &time);
    sync(ctx, &mask);
    Fn32<PropCallbackFn> callbacks[PROP_CALLBACK_SLOTS];
    // The callbacks are read into a local copy and put on the prop at the very end, after the
    // model and animation calls have run.
    std::memcpy(callbacks, q->callbacks, sizeof callbacks);
    syncBytes(ctx, callbacks, sizeof callbacks);
    u32 flags = q->flags;
    sync(ctx, &flags);
    // The done and finished bits of its action list, one byte an action in list order (the
    // count is written also for a prop without a list). A restore applies as many as both the
    // saved and the re-created list hold, and reads the saved count's bytes all the same.
    const PropActionBlock* block = propActionBlockOf(q);
    PropAction* first = block ? block->firstAction.get() : nullptr;
    u32 actions = 0;
    for (const PropAction* a = first; saving(ctx) && a; a = a->next.get()) ++actions;
    sync(ctx, &actions);
    // An action takes one byte, so the bytes left in the section bound the loop even if the count
    // read is far too large.
    const u32 most = saving(ctx) ? actions : std::min(actions, ctx->bytes);
    PropAction* a = p ? first : nullptr;
    for (u32 i = 0; i < most; ++i) {
        u8 bits = saving(ctx) && a ? static_cast<u8>(a->actionFlags & ACTION_KEPT_BITS) : 0;
        sync(ctx, &bits);
        // The two kept bits come from the stream, and the action's other flags stay as the
        // re-created list set them.
        if (!saving(ctx) && a) a->actionFlags = (a->actionFlags & ~ACTION_KEPT_BITS) | (bits & ACTION_KEPT_BITS);
        if (a) a = a->next.get();
    }
    if (saving(ctx) || !p) return;
    if (in) {
        propSetObjFlags(p, mask);
        p->frameFlags |= PROP_FLAG_CHANGED;
        // Animations 0 and 1 are set up through obInitAnim and the saved speed and time are not
        // used for them. For the others the time is written after animStart, which is called with
        // a start of 0 and would otherwise decide it.
        if (anim == 0 || anim == 1) {
            obInitAnim(in, static_cast<i32>(anim), 0.0f);
        } else {
            animStart(p, static_cast<i32>(anim), 0.0f, speed, 1.0f);
            in->trackA.time = time;
        }
    }
    std::memcpy(p->callbacks, callbacks, sizeof callbacks);
    // A merge by mask: the bits in PROP_FLAGS_RESTORED come from the stream, and the others stay
    // as placing the prop set them.
    p->flags = (p->flags & ~PROP_FLAGS_RESTORED) | (flags & PROP_FLAGS_RESTORED);
}

struct PoseWords {
    u32 handle;
    f32 position[3];
    f32 angles[3];
};

PoseWords poseOf(const PropRecord* p) {
    return {p->handle, {p->position[0], p->position[1], p->position[2]}, {p->pitch, p->yaw, p->roll}};
}

u32 genericHandler(PropRecord* prop, uptr arg) {
    PropSaveArgs* a = reinterpret_cast<PropSaveArgs*>(arg);
    SaveContext* ctx = a->ctx;
    PoseWords w = saving(ctx) && prop ? poseOf(prop) : PoseWords{};
    sync(ctx, &w);
    PropRecord* p = prop;
    if (!saving(ctx)) {
        p = nullptr;
        // A row is given when saveSyncPlacedProps calls this handler. Through saveSyncProp the row
        // is null, so nothing is placed and the rest of the record is read and dropped.
        if (a->row && !saveExhausted(ctx))
            p = lvPlaceObject(static_cast<const LvPlacementRow*>(a->row), w.position, w.angles, w.handle);
        // The caller takes the new prop from here and passes it to the prop's own save callback.
        a->prop = p;
    }
    syncPropBody(p, ctx);
    return 1;
}

// ---- Doors, switches and the other typed rows ------------------------------------------------

u32 doorHandler(PropRecord* prop, uptr arg) {
    PropSaveArgs* a = reinterpret_cast<PropSaveArgs*>(arg);
    SaveContext* ctx = a->ctx;
    const LevelDescriptor* d = desc();
    u32 w[3] = {};
    if (saving(ctx)) {
        const DoorRecord* r = doorOf(prop);
        if (r) {
            w[0] = r->prop;
            w[1] = r->flags;
            // A door that is not shut is saved with its start-open flag, so placing it again from
            // its row brings it back open. Push doors are left out of this.
            if (r->state != DOOR_CLOSED && r->kind != DOOR_KIND_PUSH) w[1] |= DOOR_STARTOPEN;
        }
        // An index of -1 survives the trip through u32: it is stored as 0xFFFFFFFF and cast back
        // to -1 on restore.
        w[2] = static_cast<u32>(d ? rowIndex(prop, d->doorRows.get(), d->doorCount, ROW_DOOR) : -1);
    }
    syncBytes(ctx, w, sizeof w);
    if (!saving(ctx)) a->prop = saveExhausted(ctx) ? nullptr : lvPlaceDoor(static_cast<i32>(w[2]), w[0], w[1] ? w[1] : 0);
    return 1;
}

u32 type512Handler(PropRecord* prop, uptr arg) {
    PropSaveArgs* a = reinterpret_cast<PropSaveArgs*>(arg);
    SaveContext* ctx = a->ctx;
    const LevelDescriptor* d = desc();
    u32 w[4] = {};
    if (saving(ctx)) {
        // memcpy carries the bits of the float health in an integer word; a cast would cut off its
        // fraction.
        std::memcpy(&w[0], &prop->health, 4);
        w[1] = prop->handle;
        if (WatcherRecord* watcher = propWatcherOf(prop)) w[2] = static_cast<u32>(propWatcherGetState(watcher));
        w[3] = static_cast<u32>(d ? rowIndex(prop, d->type512Rows.get(), d->type512Count, ROW_512) : -1);
    }
    syncBytes(ctx, w, sizeof w);
    if (saving(ctx)) return 1;
    a->prop = saveExhausted(ctx) ? nullptr : lvPlaceType512(static_cast<i32>(w[3]), w[1]);
    if (!a->prop) return 1;
    std::memcpy(&a->prop->health, &w[0], 4);
    // The row makes the watcher as the level starts it; a switched-off or broken one is put
    // back so.
    propWatcherRestore(a->prop, static_cast<i32>(w[2]));
    return 1;
}

u32 switchHandler(PropRecord* prop, uptr arg) {
    PropSaveArgs* a = reinterpret_cast<PropSaveArgs*>(arg);
    SaveContext* ctx = a->ctx;
    const LevelDescriptor* d = desc();
    u32 w[3] = {};
    if (saving(ctx)) {
        const SwitchRecord* s = switchOf(prop);
        w[0] = prop->handle;
        w[1] = s ? static_cast<u32>(s->on) : 0;
        w[2] = static_cast<u32>(d ? rowIndex(prop, d->switchRows.get(), d->switchCount, ROW_SWITCH) : -1);
    }
    syncBytes(ctx, w, sizeof w);
    if (saving(ctx)) return 1;
    a->prop = saveExhausted(ctx) ? nullptr : lvPlaceSwitch(static_cast<i32>(w[2]), w[0]);
    // The switch is placed in its row's state, so the saved state has to be written onto the new
    // record afterwards.
    if (SwitchRecord* s = switchOf(a->prop)) s->on = static_cast<i32>(w[1]);
    return 1;
}

// A prop that is its row: the handle and the row index.
template <PropRecord* (*Create)(i32, u32)>
u32 rowHandler(PropRecord* prop, PropSaveArgs* a, const void* rows, i32 count, i32 rowBytes) {
    SaveContext* ctx = a->ctx;
    u32 w[2] = {};
    if (saving(ctx)) w[0] = prop->handle, w[1] = static_cast<u32>(rowIndex(prop, rows, count, rowBytes));
    syncBytes(ctx, w, sizeof w);
    // The prop type's placing function is the template argument, so both users of this handler
    // share one eight-byte record layout.
    if (!saving(ctx)) a->prop = saveExhausted(ctx) ? nullptr : Create(static_cast<i32>(w[1]), w[0]);
    return 1;
}

u32 type1000000Handler(PropRecord* prop, uptr arg) {
    const LevelDescriptor* d = desc();
    return rowHandler<lvPlaceType1000000>(prop, reinterpret_cast<PropSaveArgs*>(arg), d ? d->type1000000Rows.get() : nullptr,
                                          d ? d->type1000000Count : 0, ROW_1000000);
}

u32 cupboardHandler(PropRecord* prop, uptr arg) {
    const LevelDescriptor* d = desc();
    return rowHandler<lvPlaceCupboard>(prop, reinterpret_cast<PropSaveArgs*>(arg), d ? d->cupboardRows.get() : nullptr,
                                       d ? d->cupboardCount : 0, ROW_CUPBOARD);
}

// ---- Pickups ------------------------------------------------------------------------------------

struct PickupWords {
    // This is the stream layout of a pickup, written in one piece. saveSyncInventory uses its size
    // as the least size of an entry when it bounds the count.
    u32 handle, kind, flags;
    i32 id;
    f32 position[3];
    i32 preset;
    i32 ammoTypeA, roundsA, ammoTypeB, roundsB;
    u32 pad;
};

u32 pickupHandler(PropRecord* prop, uptr arg) {
    PropSaveArgs* a = reinterpret_cast<PropSaveArgs*>(arg);
    SaveContext* ctx = a->ctx;
    PickupWords w{};
    if (saving(ctx)) {
        // A prop without a pickup record leaves the words zero. The restore takes handle 0 as
        // nothing to make, so the entry still has its full length.
        if (const PickupRecord* r = pickupOf(prop)) {
            w = {prop->handle, r->kind, r->flags, r->id, {prop->position[0], prop->position[1], prop->position[2]},
                 r->preset, r->ammoTypeA, r->roundsA, r->ammoTypeB, r->roundsB, static_cast<u32>(r->pad)};
            // A pickup in the air is saved at its resting place, since its flight is not part of
            // the record.
            if (r->state == PICKUP_TOSSED) std::memcpy(w.position, r->rest, sizeof w.position);
        }
    }
    sync(ctx, &w);
    if (saving(ctx)) return 1;
    a->prop = nullptr;
    if (saveExhausted(ctx) || !w.handle) return 1;
    const Vector3 at = {w.position[0], w.position[1], w.position[2]};
    PropRecord* p = pickupCreate(w.flags, w.kind, w.id, &at, w.preset, w.ammoTypeA, w.roundsA, w.ammoTypeB, w.roundsB,
                                 w.handle);
    if (PickupRecord* r = pickupOf(p)) {
        // The saved position is written to both the prop and its resting place after creation, so
        // it holds whatever pickupCreate did with the point it was given.
        std::memcpy(p->position, w.position, sizeof w.position);
        std::memcpy(r->rest, w.position, sizeof w.position);
        r->pad = static_cast<i32>(w.pad);
    }
    a->prop = p;
    return 1;
}

u32 bodyHandler(PropRecord* prop, uptr arg) {
    PropSaveArgs* a = reinterpret_cast<PropSaveArgs*>(arg);
    bodySaveOne(a->ctx, saving(a->ctx) ? prop : nullptr);
    return 1;
}

// Decides which props go into the placed section. They need a row to be placed from again and a
// save handler for their type; some definitions (116 to 124, and those with bit 28 set) and props
// whose attachFlags is 1 are left out.
bool placedPropSaved(const PropRecord* p, const LevelDescriptor* d) {
    if (!p->placement || !propHasHandler(p->type, PROP_SLOT_SAVE)) return false;
    if (rowIndex(p, d->placementRows.get(), d->placementCount, ROW_PLACEMENT) < 0) return false;
    if (p->def >= 116 && p->def <= 124) return false;
    if (propDefGetFlags(p->def) & (1u << 28)) return false;
    return p->attachFlags != 1;
}

// ---- Characters -------------------------------------------------------------------------------

bool restorable(u32 lo, u32 hi) { return (lo & BEH_RESTORABLE_LO) || (hi & BEH_RESTORABLE_HI); }
bool keepsSaved(u32 lo, u32 hi) { return (lo & BEH_KEEP_SAVED_LO) || (hi & BEH_KEEP_SAVED_HI); }

// Goes through the stream as one block, so the order of the members and their padding are the
// layout. chrWordsOf fills it and chrRecreate applies it, and a new member needs a line in both.
struct ChrWords {
    u32 handle;
    i32 pad;
    u8 variant;
    f32 position[3];
    f32 facing;
    i32 defIndex;
    i32 weapon;
    f32 health;
    u32 flags[3];
    // The AI's own words beside the kind bits, the home (respawn and return) place, the seat,
    // the drug and shake block and the slow clock, as they stand.
    u32 defWord168;
    u32 kind;
    u8 homeValid;
    i32 homePad;
    f32 homePos[3];
    f32 homeWalkSpeed;
    f32 homeYaw;
    u32 aiWord;
    u32 seat;
    f32 drugLevel;
    u32 drugKind;
    u32 drugSource;
    f32 shake[5];
    i32 room;
    f32 slowClock;
};

// The remembered target: its pad, its position and the tick it was set at (kept as a distance
// from the level's tick counter, which restarts with the retry).
struct ChrTargetWords {
    i32 pad;
    f32 pos[3];
    i32 time;
};
// Its pad, position and time are synced one by one, the time as a distance, so these 20 bytes are
// also what it takes in the stream.
static_assert(sizeof(ChrTargetWords) == 20);

ChrWords chrWordsOf(const ChrRecord* c, const LevelDescriptor* d) {
    const PropRecord* o = c->obj.get();
    ChrWords w{};
    w.handle = o->handle;
    w.pad = c->curPad;
    w.variant = c->variant;
    std::memcpy(w.position, o->position, sizeof w.position);
    w.facing = o->yaw;
    bool padPlaced = false;
    // In these six behaviours the character's own position is not used. If its pad can be found,
    // it is saved as standing on that pad.
    for (i32 b : {AIB_UNSTICK, AIB_RETURN, AIB_SPECIAL_WALL, AIB_HAND_DOOR, AIB_HELD, AIB_KNOCKED_DOWN})
        padPlaced |= aiBehaviourIs(c, b);
    if (padPlaced) {
        if (const PadRecord* pad = padGetByNumber(c->curPad)) w.position[0] = pad->x, w.position[1] = pad->y, w.position[2] = pad->z;
    }
    const u8* def = static_cast<const u8*>(c->def.get());
    const u8* first = d ? reinterpret_cast<const u8*>(d->spawnDefs.get()) : nullptr;
    // A definition is 224 bytes, so an offset of 448 is index 2. A character whose definition lies
    // outside the level's table gets -1, and chrRecreate then returns null for it.
    w.defIndex = def && first && def >= first && (def - first) / 224 < d->spawnDefCount ? static_cast<i32>((def - first) / 224) : -1;
    w.weapon = c->weapon;
    w.health = o->health;
    w.flags[0] = c->flags1 & ~CHR_FLAGS1_DROPPED;
    w.flags[1] = c->flags2 & CHR_FLAGS2_KEPT;
    w.flags[2] = c->flags3 & ~CHR_FLAGS3_DROPPED;
    w.defWord168 = c->defWord168;
    w.kind = c->kind;
    w.homeValid = c->homeValid;
    w.homePad = c->homePadIdx;
    std::memcpy(w.homePos, c->homePos, sizeof w.homePos);
    w.homeWalkSpeed = c->homeWalkSpeed;
    w.homeYaw = c->homeYaw;
    w.aiWord = c->aiWords[0];
    w.seat = c->seat;
    w.drugLevel = c->drugLevel;
    w.drugKind = c->drugKind;
    w.drugSource = c->drugSource;
    std::memcpy(w.shake, c->shake, sizeof w.shake);
    w.room = o->room;
    w.slowClock = c->slowClock;
    return w;
}

// The character the record describes, made again from its spawn definition under its handle.
ChrRecord* chrRecreate(const ChrWords& w, const LevelDescriptor* d) {
    if (!d || w.defIndex < 0 || w.defIndex >= d->spawnDefCount) return nullptr;
    const ChrSpawnDef* def = &d->spawnDefs[w.defIndex];
    ChrRecord* c = spawnGeneratorSpawnAt(w.pad, def, spawnGeneratorRowOfDef(def), w.variant, w.handle);
    if (!c) return nullptr;
    PropRecord* o = c->obj.get();
    if (!o) return nullptr;
    // The first AI frame runs before the saved words are applied, because it may change the
    // character or even remove it.
    aiSpawnFirstFrame(o);
    if (!c->obj) return nullptr;  // the definition removed it again
    chrTeleportToPad(o, w.pad, w.position, w.facing, 0);
    if (w.weapon) chrEquipWeapon(c, w.weapon);
    // From here the saved values replace whatever the spawn, its first frame, the teleport and the
    // weapon call have put in these fields. Moving these lines up would let those calls overwrite
    // them.
    o->health = w.health;
    c->flags1 = w.flags[0];
    c->flags2 = w.flags[1];
    c->flags3 = w.flags[2];
    c->defWord168 = w.defWord168;
    c->kind = w.kind;
    c->homeValid = w.homeValid;
    c->homePadIdx = w.homePad;
    std::memcpy(c->homePos, w.homePos, sizeof c->homePos);
    c->homeWalkSpeed = w.homeWalkSpeed;
    c->homeYaw = w.homeYaw;
    c->aiWords[0] = w.aiWord;
    c->seat = w.seat;
    c->drugLevel = w.drugLevel;
    c->drugKind = w.drugKind;
    c->drugSource = w.drugSource;
    std::memcpy(c->shake, w.shake, sizeof c->shake);
    c->slowClock = w.slowClock;
    return c;
}

// A character's running and then its waiting scripts, each list a count byte and one vm record
// per script. The made-again character's lists are emptied first (its spawn may have started a
// script of its own); five are read together at most, and the scripts of a character that could
// not be made again are read and dropped.
void syncChrScripts(ChrRecord* c, SaveContext* ctx) {
    VmChrScripts* s = aiScriptLists(c);
    if (saving(ctx)) {
        for (i32 list = 0; list < 2; ++list) {
            u8 n = list ? s->waitingCount : s->runningCount;
            syncBytes(ctx, &n, 1);
            for (u8 i = 0; i < n; ++i) {
                u32 id = list ? s->waiting[i] : s->running[i];
                saveSyncVm(&id, ctx);
            }
        }
        return;
    }
    if (s) {
        // The scripts are freed before the lists are cleared, as their ids would be lost otherwise
        // and the vm slots would stay taken.
        for (i32 i = 0; i < s->runningCount; ++i) vmFree(s->running[i]);
        for (i32 i = 0; i < s->waitingCount; ++i) vmFree(s->waiting[i]);
        std::memset(s, 0, sizeof *s);
    }
    i32 read = 0;
    for (i32 list = 0; list < 2; ++list) {
        u8 n = 0;
        syncBytes(ctx, &n, 1);
        // The limit counts both lists together: after 3 running scripts at most 2 waiting ones are
        // read. It also keeps the writes to s->waiting inside the list.
        for (i32 i = 0; i < n && read < VM_CHR_SCRIPTS && !saveExhausted(ctx); ++i, ++read) {
            u32 id = 0;
            saveSyncVm(&id, ctx);
            // An id of 0 means the script could not be made again. It is not added, but it still
            // uses up one of the places counted by read.
            if (!id) continue;
            // Without a character no list holds the new vm, so it is freed here.
            if (!s) vmFree(id);
            else if (list == 0) vmChrScriptAdd(s, id);
            else s->waiting[s->waitingCount++] = id;
        }
    }
}

// Writes or reads one whole character: its words, scripts, squad link, inventory, behaviour,
// remembered target and the handle of its target. On restore saved is null and the character is
// made from the words, so they must come first; the rest is then applied to it.
void syncChr(ChrRecord* saved, SaveContext* ctx) {
    const LevelDescriptor* d = desc();
    ChrWords w = saving(ctx) ? chrWordsOf(saved, d) : ChrWords{};
    sync(ctx, &w);
    ChrRecord* c = saving(ctx) ? saved : (saveExhausted(ctx) ? nullptr : chrRecreate(w, d));
    syncChrScripts(c, ctx);
    ChrRecord scratch{};
    ChrRecord* r = c ? c : &scratch;  // a character that cannot be made again is read to its end
    // The squad link: the squads' own section joins their members again on the levels that
    // have squads, so the word is kept for the layout and not applied here.
    u32 squadLink = saving(ctx) ? static_cast<u32>(reinterpret_cast<uptr>(r->squad.get())) : 0;
    sync(ctx, &squadLink);
    saveSyncInventory(c, ctx);
    saveSyncBehaviour(r, ctx);
    ChrTargetWords t = {r->targetPad, {r->targetPos[0], r->targetPos[1], r->targetPos[2]}, r->targetTime};
    sync(ctx, &t.pad);
    sync(ctx, &t.pos);
    syncExpiry(ctx, &t.time);  // 0: never set
    if (!saving(ctx) && c) {
        c->targetPad = t.pad;
        std::memcpy(c->targetPos, t.pos, sizeof c->targetPos);
        c->targetTime = t.time;
    }
    // The target is saved as a handle, and only when it is a character. 0 stands for none.
    u32 target = saving(ctx) && chrRecordOf(r->target.get()) ? r->target->handle : 0;
    sync(ctx, &target);
    if (!saving(ctx) && c && target) {
        u32 h = target;
        // The handle is looked up at once, so it finds characters that exist by now: the player
        // and those restored earlier. If it finds nothing, the target stays as the spawn left it.
        if (PropRecord* t = propResolveHandle(&h)) c->target = t;
    }
}

// ---- Pad links -----------------------------------------------------------------------------------

// The first link joining the two pads, enabled or not.
PadLink* linkBetween(i32 a, i32 b) {
    // The two pads may be given in either order. Where several links join the same pair the first
    // in the array is found, and saveSyncPadLinks relies on that to save a pair once.
    for (i32 i = 0; i < g_pads.linkCount; ++i) {
        PadLink& l = g_pads.links[i];
        if ((l.padA == a && l.padB == b) || (l.padA == b && l.padB == a)) return &l;
    }
    return nullptr;
}

void handlerSlot2(SaveContext* ctx) { saveSyncPropsOfType(ctx, TYPE_SWITCH); }
void handlerSlot3(SaveContext* ctx) { saveSyncPropsOfType(ctx, TYPE_512); }
void handlerSlot5(SaveContext* ctx) { saveSyncPropsOfType(ctx, TYPE_DOOR); }
void handlerSlot6(SaveContext* ctx) { saveSyncPropsOfType(ctx, TYPE_1000000); }
void handlerSlot7(SaveContext* ctx) { saveSyncPropsOfType(ctx, TYPE_CUPBOARD); }
// Sections whose owners keep nothing between frames yet: the AI word and the information
// device write no bytes, so the layout of the others stays fixed.
void handlerEmpty(SaveContext*) {}

}  // namespace

void saveSyncFrameTime(SaveContext* ctx, i32* frame) {
    // A frame time is kept as a distance because the level clock starts again with the retry: 950
    // at clock 900 is stored as 50 and comes back at clock 20 as 70. A time already past gives a
    // negative distance.
    i32 v = *frame - static_cast<i32>(gameLevelTicks);
    sync(ctx, &v);
    if (!saving(ctx)) *frame = v + static_cast<i32>(gameLevelTicks);
}

SaveHandlerFn saveDefaultHandler(u32 slot) {
    // The position in this table is the section's number, and other code names sections by it:
    // saveSyncLevelState asks for 14, the pad links. It is also the order of writing, so moving an
    // entry moves its section.
    static const SaveHandlerFn TABLE[SAVE_HANDLER_SLOTS] = {
        saveSyncPlayer,  saveSyncPlacedProps, handlerSlot2,        handlerSlot3,    saveSyncLoosePickups,
        handlerSlot5,    handlerSlot6,        handlerSlot7,        saveSyncSpawnGenerators, saveSyncCharacters,
        saveSyncLevelState, squadSyncCheckpoint, termSave,            alarmSave,       saveSyncPadLinks,
        aiSaveProvoked,  bodySaveAll,         handlerEmpty,        objSave,         statsSyncCheckpoint,
    };
    return slot < static_cast<u32>(SAVE_HANDLER_SLOTS) ? TABLE[slot] : nullptr;
}

void saveRegisterPropHandlers() {
    // Moving objects and debris share one handler, because their record is the same: the pose, the
    // motion and the prop's fields.
    propRegisterHandler(TYPE_MOVING, PROP_SLOT_SAVE, genericHandler);
    propRegisterHandler(TYPE_MOVING2, PROP_SLOT_SAVE, genericHandler);
    propRegisterHandler(TYPE_DEBRIS, PROP_SLOT_SAVE, genericHandler);
    propRegisterHandler(TYPE_PICKUP, PROP_SLOT_SAVE, pickupHandler);
    propRegisterHandler(TYPE_DOOR, PROP_SLOT_SAVE, doorHandler);
    propRegisterHandler(TYPE_512, PROP_SLOT_SAVE, type512Handler);
    propRegisterHandler(TYPE_SWITCH, PROP_SLOT_SAVE, switchHandler);
    propRegisterHandler(TYPE_1000000, PROP_SLOT_SAVE, type1000000Handler);
    propRegisterHandler(TYPE_CUPBOARD, PROP_SLOT_SAVE, cupboardHandler);
    propRegisterHandler(TYPE_BODY, PROP_SLOT_SAVE, bodyHandler);
}

void saveCheckpointPrepare() {
    streamAnimFlush();
    ChrRecord* records = chrRecords();
    const AiBehaviourMask spawned = aiMask(AIB_SPAWNED);
    for (i32 i = 0; records && i < chrRecordCount(); ++i) {
        ChrRecord& c = records[i];
        if (!c.obj || chrIsPlayer(&c)) continue;
        // A character whose current and pending behaviour are both exactly the spawned one has not
        // had its first AI frame. It is run now, so that the character is saved with the behaviour
        // this gives it.
        if (c.behaviour[0] == spawned.lo && c.behaviour[1] == spawned.hi && c.pendingBehaviour[0] == spawned.lo &&
            c.pendingBehaviour[1] == spawned.hi)
            aiSpawnFirstFrame(c.obj.get());
    }
}

namespace {
// Set while a prop's save callback runs, so that the callback, which gets no context as an
// argument, can reach the stream through saveCallbackContext.
SaveContext* s_callbackContext;

// An object's own checkpoint callback (slot 12) reads and writes the stream in progress.
void callPropSaveCallback(PropRecord* prop, SaveContext* ctx) {
    PropCallbackFn fn = prop ? propGetCallback(prop, PROP_CALLBACK_SAVE) : nullptr;
    if (!fn) return;
    // The outer value is put back afterwards, so a callback that saves another prop with a
    // callback of its own still has its stream when that call returns.
    SaveContext* outer = s_callbackContext;
    s_callbackContext = ctx;
    fn(prop, 0);
    s_callbackContext = outer;
}
}  // namespace

SaveContext* saveCallbackContext() { return s_callbackContext; }

// On save the prop in *slot picks the handler. On restore there is no prop yet, so the type picks
// it, and *slot receives what was made, or null if nothing was.
void saveSyncProp(PropRecord** slot, u32 type, SaveContext* ctx) {
    PropSaveArgs args = {saving(ctx) ? *slot : nullptr, nullptr, ctx};
    if (saving(ctx)) {
        propCallHandler(*slot, PROP_SLOT_SAVE, reinterpret_cast<uptr>(&args));
    } else {
        if (PropTypeHandlerFn fn = propGetHandler(type, PROP_SLOT_SAVE)) fn(nullptr, reinterpret_cast<uptr>(&args));
        *slot = args.prop;
    }
    // The prop's own bytes follow its record in both directions, so the callback has to run after
    // the handler. Without a prop it is not called.
    callPropSaveCallback(args.prop, ctx);
}

void saveSyncPropsOfType(SaveContext* ctx, u32 type) {
    if (saving(ctx)) {
        u8* reserved = saveReserveCount(ctx);
        u32 n = 0;
        eachProp([&](PropRecord* p) {
            if (p->type != type) return;
            if (type == TYPE_PICKUP) {
                const PickupRecord* r = pickupOf(p);
                // Taken and freed pickups are passed over. Those carried by a character are
                // written with that character by saveSyncInventory and would otherwise come back
                // twice.
                if (!r || r->state == PICKUP_TAKEN || r->state == PICKUP_FREED) return;
            }
            saveSyncProp(&p, type, ctx);
            ++n;
        });
        saveWriteCount(reserved, n);
        return;
    }
    // The shortest record of these types is the two words of rowHandler, 8 bytes, which bounds the
    // number of entries that the section can hold.
    const u32 n = saveReadCount(ctx, 8);
    for (u32 i = 0; i < n && !saveExhausted(ctx); ++i) {
        PropRecord* p = nullptr;
        saveSyncProp(&p, type, ctx);
    }
}

void saveSyncLoosePickups(SaveContext* ctx) { saveSyncPropsOfType(ctx, TYPE_PICKUP); }

void saveSyncPlacedProps(SaveContext* ctx) {
    const LevelDescriptor* d = desc();
    if (saving(ctx)) {
        u8* reserved = saveReserveCount(ctx);
        u32 n = 0;
        if (d) {
            eachProp([&](PropRecord* p) {
                if (!placedPropSaved(p, d)) return;
                u32 row = static_cast<u32>(rowIndex(p, d->placementRows.get(), d->placementCount, ROW_PLACEMENT));
                // The row index goes ahead of the record because the restore needs it to find the
                // prop's type, and the type chooses the handler that reads the rest.
                sync(ctx, &row);
                saveSyncProp(&p, p->type, ctx);
                ++n;
            });
        }
        saveWriteCount(reserved, n);
        return;
    }
    const u32 n = saveReadCount(ctx, 8);
    for (u32 i = 0; i < n && !saveExhausted(ctx); ++i) {
        u32 row = 0;
        sync(ctx, &row);
        // Compared as unsigned, so a row of -1 is seen as a huge number and rejected together with
        // indices past the end. The record is then read by the generic handler, which places
        // nothing without a row.
        const LvPlacementRow* r = d && row < static_cast<u32>(d->placementCount) ? &d->placementRows[row] : nullptr;
        u32 type = r ? propDefGetType(r->i(2)) : TYPE_MOVING;
        if (!propHasHandler(type, PROP_SLOT_SAVE)) type = TYPE_MOVING;  // read to its end all the same
        // The handler is called directly here instead of through saveSyncProp, which would pass a
        // null row and leave the prop unplaced.
        PropSaveArgs args = {nullptr, r, ctx};
        if (PropTypeHandlerFn fn = propGetHandler(type, PROP_SLOT_SAVE)) fn(nullptr, reinterpret_cast<uptr>(&args));
        callPropSaveCallback(args.prop, ctx);
    }
    motionRefresh();
}

void saveSyncSpawnGenerators(SaveContext* ctx) { spawnGeneratorsSync(ctx); }

void saveSyncInventory(ChrRecord* chr, SaveContext* ctx) {
    if (saving(ctx)) {
        u8* reserved = saveReserveCount(ctx);
        u32 n = 0;
        for (ChrInventoryEntry* e = chr ? chr->inventory.usedHead.get() : nullptr; e; e = e->next) {
            PropRecord* o = e->object.get();
            // Entries that are no pickups are not written and not counted, so the stored count
            // matches the records that follow.
            if (!o || o->type != TYPE_PICKUP) continue;
            saveSyncProp(&o, TYPE_PICKUP, ctx);
            ++n;
        }
        saveWriteCount(reserved, n);
        return;
    }
    const u32 n = saveReadCount(ctx, sizeof(PickupWords));
    for (u32 i = 0; i < n && !saveExhausted(ctx); ++i) {
        PropRecord* p = nullptr;
        saveSyncProp(&p, TYPE_PICKUP, ctx);
        if (!p) continue;
        // The pickup exists in the world by now. If no character can hold it, or the inventory
        // refuses it, it is freed so that it is not left lying in the level.
        if (!chr || !chrInventoryAddProp(&chr->inventory, p)) {
            propFree(p);
            continue;
        }
        pickupMarkTaken(p);
        p->flags &= ~1u;
        // The holder is the prop of the re-created character, since any pointer from before the
        // restart would be out of date.
        if (PickupRecord* r = pickupOf(p)) r->holder = chr->obj.get();
    }
}

// Stores the behaviour that the character should resume, with up to four data words. On save, kind
// tells where those come from: 1 is the parameters of a pending change, 2 is an answer from the
// running behaviour, and 0 means there are none.
void saveSyncBehaviour(ChrRecord* chr, SaveContext* ctx) {
    u32 mask[2] = {0, 0};
    u32 hasData = 0;
    u32 data[4] = {0, 0, 0, 0};
    if (saving(ctx)) {
        u32 kind;
        const u32* cur = chr->behaviour;
        const u32* pend = chr->pendingBehaviour;
        const AiBehaviourMask dormant = aiMask(AIB_DORMANT);
        // No change is pending, so the current behaviour is saved. For behaviours that come back
        // to an earlier one, and for a dormant character with flag 0x80, the remembered behaviour
        // is saved instead if there is one.
        if (cur[0] == pend[0] && cur[1] == pend[1]) {
            mask[0] = cur[0], mask[1] = cur[1], kind = 2;
            const bool dormantKept = cur[0] == dormant.lo && cur[1] == dormant.hi && (chr->flags1 & 0x80);
            if ((keepsSaved(cur[0], cur[1]) || dormantKept) && (chr->savedBehaviour[0] || chr->savedBehaviour[1]))
                mask[0] = chr->savedBehaviour[0], mask[1] = chr->savedBehaviour[1];
        } else if (chr->flags3 & 0x10) {
            mask[0] = pend[0], mask[1] = pend[1], kind = 2;
        } else if ((pend[0] == dormant.lo && pend[1] == dormant.hi) || keepsSaved(pend[0], pend[1])) {
            // The pending behaviour is dormant or one that returns to an earlier one, so the
            // current behaviour is the one worth resuming.
            mask[0] = cur[0], mask[1] = cur[1], kind = 2;
        } else {
            mask[0] = pend[0], mask[1] = pend[1], kind = 1;
        }
        // The mask is still written when it is not restorable. The restore tests it again and
        // takes the path that ends in the default behaviour.
        if (!restorable(mask[0], mask[1])) kind = 0;
        if (kind == 1) {
            std::memcpy(data, chr->pendingParams, sizeof data);
            hasData = 1;
        } else if (kind == 2 && chr->obj) {
            // The behaviour itself fills data when asked, and an answer of -1 means that it did.
            hasData = aiSendMessage(chr->obj.get(), AIMSG_SAVE_STATE, data, 0) == -1 ? 1u : 0u;
        }
    }
    syncBytes(ctx, mask, sizeof mask);
    sync(ctx, &hasData);
    // The four words are in the stream only when hasData says so, and the reader has just read the
    // same flag, so both sides agree on the length.
    if (hasData) syncBytes(ctx, data, sizeof data);
    if (saving(ctx) || !chr->obj) return;
    PropRecord* o = chr->obj.get();
    if (restorable(mask[0], mask[1])) {
        aiSetBehaviour(chr, mask[0], mask[1]);
        // Set after aiSetBehaviour, so that the saved words replace any parameters which the call
        // put there.
        if (hasData) std::memcpy(chr->pendingParams, data, sizeof data);
        if (mask[0] == aiMask(AIB_DEAD).lo && mask[1] == aiMask(AIB_DEAD).hi) {
            chr->flags3 |= CHR_FLAGS3_DEAD;
            chrSetMoveMode(o, CHR_MOVE_DYING);
        }
        if (mask[0] == aiMask(AIB_KNOCKED_OUT).lo && mask[1] == aiMask(AIB_KNOCKED_OUT).hi) chr->pendingParams[1] |= 0x20;
        return;
    }
    // A character saved seated (behaviour 37 is not restorable) gets up: the seat he was on is a
    // loose object again and he lets go of it.
    const AiBehaviourMask seated = aiMask(AIB_SEATED);
    const bool savedSeated = mask[0] == seated.lo && mask[1] == seated.hi;
    if ((savedSeated || aiBehaviourIs(chr, AIB_SEATED)) && chr->seat) {
        u32 h = chr->seat;
        if (PropRecord* seat = propResolveHandle(&h)) {
            // Giving the seat a motion record is what turns it back into a loose object that can
            // move.
            if (!seat->motion) seat->motion = motionAlloc(seat);
        }
        chr->flags2 &= ~CHR_FLAGS2_SEATED;
        chr->seat = 0;
    }
    aiReturnToDefaultBehaviour(chr);
}

void saveSyncCharacters(SaveContext* ctx) {
    ChrRecord* records = chrRecords();
    if (saving(ctx)) {
        u8* reserved = saveReserveCount(ctx);
        u32 n = 0;
        for (i32 i = 0; records && i < chrRecordCount(); ++i) {
            ChrRecord& c = records[i];
            if (!c.obj || chrIsPlayer(&c)) continue;
            // The conversation is ended before the character is written, so that its scripts and
            // flags are saved as they are without one.
            if (c.flags2 & CHR_FLAGS2_CONVERSATION) vmEndConversation(vmConversationGetVm(c.obj.get()), 0);
            syncChr(&c, ctx);
            ++n;
        }
        saveWriteCount(reserved, n);
        return;
    }
    const u32 n = saveReadCount(ctx, sizeof(ChrWords));
    // On restore syncChr gets null and makes the character itself from the words it reads.
    for (u32 i = 0; i < n && !saveExhausted(ctx); ++i) syncChr(nullptr, ctx);
}

void saveSyncPadLinks(SaveContext* ctx) {
    if (saving(ctx)) {
        u8* reserved = saveReserveCount(ctx);
        u32 n = 0;
        for (i32 i = 0; i < g_pads.linkCount; ++i) {
            PadLink& l = g_pads.links[i];
            // A link stands at its default when the ON bit is set and the OFF bit is clear. Only
            // links that differ are written, so a level with untouched links stores just the
            // count.
            const bool changed = !(l.word & LINK_DEFAULT_ON) || (l.word & LINK_DEFAULT_OFF);
            // When several links join the same two pads only the first is written, because the
            // restore finds links by their pads and could not reach the others.
            if (!changed || (l.word & LINK_NOT_SAVED) || linkBetween(l.padA, l.padB) != &l) continue;
            u32 w[3] = {static_cast<u32>(l.padA), static_cast<u32>(l.padB), l.word & LINK_SAVED};
            syncBytes(ctx, w, sizeof w);
            ++n;
        }
        saveWriteCount(reserved, n);
        return;
    }
    // All links go back to the default first. One that was switched after the checkpoint has no
    // entry in the stream and would keep its later state otherwise.
    for (i32 i = 0; i < g_pads.linkCount; ++i) g_pads.links[i].word = (g_pads.links[i].word | LINK_DEFAULT_ON) & ~LINK_DEFAULT_OFF;
    const u32 n = saveReadCount(ctx, 12);
    for (u32 i = 0; i < n && !saveExhausted(ctx); ++i) {
        u32 w[3] = {};
        syncBytes(ctx, w, sizeof w);
        if (PadLink* l = linkBetween(static_cast<i32>(w[0]), static_cast<i32>(w[1])))
            l->word = (l->word & ~LINK_SAVED) | (w[2] & LINK_SAVED);
    }
}

void saveSyncLevelState(SaveContext* ctx) {
    u64 flags = aiGlobalFlagsGet();
    sync(ctx, &flags);
    if (!saving(ctx)) aiGlobalFlagsSet(flags);
    lvVarsSave(ctx);
    lvTickSave(ctx);
    // Measured before musicSyncCheckpoint takes its bytes: with fewer than 4 left the section
    // holds no music state, and the restart must not be told that the music is back.
    const bool hadMusic = ctx->bytes >= 4 || saving(ctx);
    musicSyncCheckpoint(ctx);
    if (!saving(ctx) && hadMusic) saveSetMusicRestored();
    // This replays the pad links during a restore and does nothing when none is under way. It runs
    // on a context of its own, so the cursor of this section does not move.
    saveRestoreSection(14);
    const LevelDescriptor* d = desc();
    if (d && d->checkpointHook) d->checkpointHook(ctx);
}

void saveSyncPlayer(SaveContext* ctx) {
    PlayerRecord* pl = playerGet(0);
    PropRecord* o = pl ? pl->chrProp.get() : nullptr;
    ChrRecord* c = chrRecordOf(o);
    // Scratch records stand in for a missing player or character, so that the section is read or
    // written at its full length either way.
    ChrRecord scratch{};
    PlayerRecord plScratch{};
    ChrRecord* r = c ? c : &scratch;
    PlayerRecord* p = pl ? pl : &plScratch;
    struct {
        f32 position[3];
        f32 facing;
        i32 pad;
        f32 health;
    } w{};
    if (saving(ctx) && o) {
        std::memcpy(w.position, o->position, sizeof w.position);
        w.facing = o->yaw;
        w.pad = r->curPad;
        w.health = o->health;
    }
    sync(ctx, &w);
    if (!saving(ctx) && o) {
        const Vector3 at = {w.position[0], w.position[1], w.position[2]};
        playerSetPosition(pl, &at, 1);
        o->yaw = o->yaw2 = w.facing;
        pl->facing = w.facing;
        // A negative pad means none was known, and the pad that the player has now is kept.
        if (w.pad >= 0) r->curPad = w.pad;
        o->health = w.health;
    }
    syncBytes(ctx, r->gunOwned, sizeof r->gunOwned);
    // Rounds in the guns go back to the reserve: the player reloads after a restart.
    u32 ammo[13];
    for (i32 i = 0; i < 13; ++i) ammo[i] = r->ammo[i];
    // A gun's loaded rounds are added to the count of their type: 30 in reserve with 12 loaded is
    // saved as 42. The player's own ammo array is not changed by saving.
    if (saving(ctx) && c)
        for (i32 i = 0; i < 13; ++i) ammo[i] += gunLoadedAmmo(c, i);
    syncBytes(ctx, ammo, sizeof ammo);
    if (!saving(ctx)) std::memcpy(r->ammo, ammo, sizeof ammo);
    i32 held = r->weapon;
    sync(ctx, &held);
    if (!saving(ctx) && c) c->weapon = held;
    // The power levels are in the stream twice, here and again after the maximum. The second read
    // overwrites the first with the same values, and removing one of them would shift what
    // follows.
    syncBytes(ctx, p->psi.level, POWER_LEVELS * 4);
    if (!saving(ctx) && pl && held) pl->flags2 |= PLAYER_HOLDING;
    saveSyncInventory(c, ctx);
    syncBytes(ctx, &p->psi.energy, 4);
    syncBytes(ctx, &p->psi.maximum, 4);
    syncBytes(ctx, p->psi.level, POWER_LEVELS * 4);
    // Only the bits of POWER_FLAGS_KEPT are carried over. The other flags keep their present
    // values on restore.
    u32 powerFlags = p->psi.flags & POWER_FLAGS_KEPT;
    sync(ctx, &powerFlags);
    if (!saving(ctx)) p->psi.flags = (p->psi.flags & ~POWER_FLAGS_KEPT) | (powerFlags & POWER_FLAGS_KEPT);
    i32 selected = p->psi.power;
    sync(ctx, &selected);
    // Selected last, when the levels, the energy and the flags that the selection may depend on
    // are in place.
    if (!saving(ctx)) psiSelectPower(&p->psi, selected);
}

// ---- Scripts and level actions --------------------------------------------------------------

namespace {
// One vm's fields in stream order; the code pointer as its 32-bit value.
struct VmWords {
    // The layout of a vm in the stream. vmWordsFrom and vmWordsTo copy it field by field, so a new
    // field needs a line in both.
    u32 state[2];
    u32 flags;
    u32 code;
    i32 length;
    i32 pc;
    i32 yieldCount;
    VmVar vars[VM_VARS];
    u32 stack[VM_STACK_WORDS];
    i32 sp, base, depth;
    u32 owner;
    u32 subScript;
    u32 further;
    u32 waitArg, waitArg2;
    i32 timeMark;
};

constexpr u64 VM_WAITS_ON_FRAME = 0x60004ull;  // the waits whose argument is a frame time
constexpr i32 NO_MARK_IN_STREAM = static_cast<i32>(0x80000000u);  // a vm without a time mark

void vmWordsFrom(const lvVm* vm, VmWords* w) {
    std::memcpy(w->state, vm->state, sizeof w->state);
    w->flags = vm->flags;
    // The code is stored as a raw pointer value, which works because a checkpoint stays in memory.
    // saveSyncVm checks on restore that it still belongs to a known script.
    w->code = vm->code.raw();
    w->length = vm->length;
    w->pc = vm->pc;
    w->yieldCount = vm->yieldCount;
    std::memcpy(w->vars, vm->vars, sizeof w->vars);
    std::memcpy(w->stack, vm->stack, sizeof w->stack);
    w->sp = vm->sp, w->base = vm->base, w->depth = vm->depth;
    w->owner = vm->owner;
    w->subScript = vm->subScript;
    w->further = static_cast<u32>(vm->messagePriority);
    w->waitArg = vm->waitArg, w->waitArg2 = vm->waitArg2;
    w->timeMark = vm->timeMark;
}

void vmWordsTo(const VmWords& w, lvVm* vm) {
    std::memcpy(vm->state, w.state, sizeof w.state);
    vm->flags = w.flags;
    vm->code.setRaw(w.code);
    vm->length = w.length;
    vm->pc = w.pc;
    vm->yieldCount = w.yieldCount;
    std::memcpy(vm->vars, w.vars, sizeof w.vars);
    std::memcpy(vm->stack, w.stack, sizeof w.stack);
    vm->sp = w.sp, vm->base = w.base, vm->depth = w.depth;
    vm->owner = w.owner;
    vm->subScript = w.subScript;
    vm->messagePriority = static_cast<i32>(w.further);
    vm->waitArg = w.waitArg, vm->waitArg2 = w.waitArg2;
    vm->timeMark = w.timeMark;
}

// Checks the ranges before a saved state is put into a vm: the program counter within the code,
// the stack pointer within the stack and the base not above it. sp may equal VM_STACK_WORDS, which
// is a full stack.
bool vmWordsSound(const VmWords& w) {
    return w.length >= 0 && w.pc >= 0 && w.pc <= w.length && w.sp >= 0 && w.sp <= VM_STACK_WORDS && w.base >= 0 &&
           w.base <= w.sp && w.depth >= 0;
}
}  // namespace

void saveSyncVm(u32* slot, SaveContext* ctx) {
    u32 id = saving(ctx) && vmLookup(*slot) ? *slot : 0;
    sync(ctx, &id);
    if (!saving(ctx)) *slot = 0;
    // A missing vm is a single zero word, with nothing after it.
    if (!id) return;
    VmWords w{};
    const VmWaitList* saved = nullptr;
    if (saving(ctx)) {
        vmWordsFrom(vmLookup(id), &w);
        // A wait on a wait list keeps its 88-byte block after the vm, the deadline a frame time;
        // a block the vm does not own is written as none.
        if (vmGetState(vmLookup(id)) == VM_WAIT_LIST) {
            saved = reinterpret_cast<const VmWaitList*>(static_cast<uptr>(w.waitArg));
            if (saved && saved->owner != id) saved = nullptr;
            if (!saved) w.waitArg = 0;
        }
    }
    sync(ctx, &w);
    // The 64-bit state is held as two words, the low one first. It is read from w, so it holds the
    // saved state in both directions.
    const u64 state = static_cast<u64>(w.state[1]) << 32 | w.state[0];
    const bool onList = state == VM_WAIT_LIST;
    i32 waitFrame = static_cast<i32>(w.waitArg);
    // For these waits the argument has gone by once as it stood. It follows again as a distance
    // from the level clock, which gives the right frame after the restart.
    if (state & VM_WAITS_ON_FRAME) {
        saveSyncFrameTime(ctx, &waitFrame);
        w.waitArg = static_cast<u32>(waitFrame);
    }
    if (w.timeMark != -1 || !saving(ctx)) saveSyncFrameTime(ctx, &w.timeMark);  // -1: no mark
    else {
        i32 none = NO_MARK_IN_STREAM;
        sync(ctx, &none);
    }
    // saveSyncFrameTime has added the level clock to the value it read, so the marker is compared
    // with the clock added as well. With the clock at 100 the marker arrives as 0x80000064.
    if (!saving(ctx) && w.timeMark == NO_MARK_IN_STREAM + static_cast<i32>(gameLevelTicks)) w.timeMark = -1;
    VmWaitList block{};
    if (onList && w.waitArg) {
        if (saving(ctx)) block = *saved;
        // Written and read after the vm's words whenever the argument is nonzero, even if the vm
        // is then refused, as the bytes are in the stream.
        syncBytes(ctx, &block, sizeof block);
        saveSyncFrameTime(ctx, &block.deadline);
    }
    u32 sub = w.subScript;
    if (!saving(ctx)) {
        PropRecord* owner = nullptr;
        if (w.owner) {
            u32 h = w.owner;
            owner = propResolveHandle(&h);
        }
        // An id whose slot is taken or out of range is refused: the record is read and dropped.
        const u32 at = id >> 24;
        const bool free = at < static_cast<u32>(VM_SLOTS) && (id & 0xFFFFFFu) && !g_vmSlots[at].id;
        const u32 made = saveExhausted(ctx) || !free ? 0 : vmAllocWithId(owner, id);
        lvVm* vm = made ? vmLookup(made) : nullptr;
        if (vm) {
            const u32* code = reinterpret_cast<const u32*>(static_cast<uptr>(w.code));
            const u32 keepId = vm->id;
            // The code pointer must match a script that the vm system knows and the counters must
            // be in range. Otherwise the newly made vm is freed and *slot stays 0.
            if (vmFindScriptByCode(code) < 0 || !vmWordsSound(w)) {
                vmFree(made);
            } else {
                vmWordsTo(w, vm);
                vm->id = keepId;
                // The saved id of the sub-script is not trusted yet. It is set below, when the
                // sub-script has been made again.
                vm->subScript = 0;
                // A fresh block from the pool; with none free (or none saved) the vm fails rather
                // than waiting on nothing.
                VmWaitList* l = onList && w.waitArg ? vmWaitListAlloc(made, nullptr, nullptr, 0) : nullptr;
                if (l) {
                    *l = block;
                    l->owner = made;
                    vm->waitArg = static_cast<u32>(reinterpret_cast<uptr>(l));
                } else if (onList) {
                    vm->waitArg = 0;
                    vmFail(vm);
                }
                *slot = made;
            }
        }
    }
    if (sub) {
        // The sub-script's record follows its parent's, so the function calls itself. It is read
        // whether or not the parent could be made again, and a chain of sub-scripts unwinds in the
        // same way.
        saveSyncVm(&sub, ctx);
        if (!saving(ctx))
            if (lvVm* vm = vmLookup(*slot)) vm->subScript = sub;
    }
}

void saveSyncLevelAction(LevelAction** slot, SaveContext* ctx) {
    LevelAction* a = saving(ctx) ? *slot : nullptr;
    u32 present = a ? 1 : 0;
    sync(ctx, &present);
    // *slot stays null when no action was saved or when no free slot is found.
    if (!saving(ctx)) *slot = nullptr;
    if (!present) return;
    LevelAction w{};
    if (a) w = *a;
    // Seven words in a fixed order. The three zeros are places that the start block is copied into
    // on the next line.
    u32 fields[7] = {w.script, w.type, w.argument, 0, 0, 0, w.onEnd.raw()};
    std::memcpy(&fields[3], w.start, sizeof w.start);
    syncBytes(ctx, fields, sizeof fields);
    u32 machine = w.machine;
    // The action's vm comes after the words and is made before a slot is looked for, because its
    // bytes must be read in any case.
    saveSyncVm(&machine, ctx);
    if (saving(ctx)) return;
    const i32 index = lvActionAllocSlot();
    if (index < 0) {
        // There is no action to own the new vm, so it is freed and does not go on running alone.
        vmFree(machine);
        return;
    }
    LevelAction* r = &g_lvActions[index];
    std::memset(r, 0, sizeof *r);
    r->script = fields[0], r->type = fields[1], r->argument = fields[2];
    std::memcpy(r->start, &fields[3], sizeof r->start);
    r->onEnd.setRaw(fields[6]);
    // The id that saveSyncVm returned, which is 0 if the script could not be made again.
    r->machine = machine;
    *slot = r;
}
