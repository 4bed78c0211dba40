// The effect-object pool: 100 records, a free list and 38 type lists (newest first), the
// type table, creation with recycling, the setters, the late-tick update and the draw pass.
#include "fx/fxobj.h"

#include <cstring>

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/mem.h"
#include "core/time.h"
#include "fx/dynlight.h"
#include "fx/fxemitter.h"
#include "fx/fxobjint.h"
#include "fx/lightbeam.h"
#include "game/game.h"
#include "lv/lv.h"
#include "platform/win32_dl.h"

// Rows are indexed by type number: name, destroyAtEnd, maxLive, extraBytes. Type 9, for example,
// is {1, 4, 2256}: the update destroys it at the end of its life, four may live at once, and its
// extra record takes 2256 bytes. Extra sizes must cover the record structs in fxobjint.h, such as
// 840 bytes for type 27.
const FxObjectType fxObjTypes[FX_TYPE_COUNT] = {
    {"", 1, 15, 564},   {"", 1, -1, 376},   {"", 1, 35, 40},    {"", 1, -1, 12},    {"", 1, -1, 2024},
    {"", 1, -1, 2024},  {"", 1, -1, 4804},  {"", 1, -1, 4804},  {"", 1, -1, 4804},  {"", 1, 4, 2256},
    {"", 1, 4, 2256},   {"", 1, 4, 2256},   {"", 1, -1, 32},    {"", 0, 60, 52},    {"", 0, 20, 316},
    {"", 0, 20, 316},   {"", 1, 20, 3200},  {"", 1, 20, 3200},  {"", 0, -1, 4008},  {"", 0, -1, 4008},
    {"", 0, 30, 3204},  {"", 0, 30, 3204},  {"", 1, 12, 24988}, {"", 1, -1, 2068},  {"", 1, -1, 2068},
    {"", 1, -1, 44},    {"", 1, 15, 80},    {"", 1, 7, 840},    {"", 1, -1, 108},   {"", 0, -1, 692},
    {"", 0, -1, 692},   {"", 0, -1, 2652},  {"", 0, -1, 2652},  {"", 1, 15, 2452},  {"", 0, -1, 52},
    {"", 0, 8, 620},    {"", 0, -1, 3656},  {"", 1, -1, 304},
};

f32 fxDetailFactor = 1.0f;
// Starts at 1 so that the first reader builds the light list. Creation and destruction of any type
// set it again, as does moving a fireball.
i32 fxObjLightListDirty = 1;
i32 fxObjShowBounds = 0;

namespace {

// Null until fxObjResetAfter and again after a full level end. Creation, update and drawing test
// it before touching the lists.
FxObject* s_pool = nullptr;
FxObject* s_free = nullptr;
FxObject* s_heads[FX_TYPE_COUNT];   // newest first
FxObject* s_tails[FX_TYPE_COUNT];   // the oldest, so recycling takes constant time
i32 s_live[FX_TYPE_COUNT];

// Fireballs, listed for the model lights.
bool givesLight(const FxObject* o) { return o->type == 26 || o->type == 27; }

bool validType(i32 type) { return type >= 0 && type < FX_TYPE_COUNT; }

// Passed to memDynamicAlloc with the object as owner, so a callback on the extra block takes the
// whole object through fxObjDestroy: the lists stay linked and the creator's variable is nulled.
void purgeObject(void* owner) { fxObjDestroy(static_cast<FxObject*>(owner)); }

// Builds one bit per camera that is both in use and enabled and sees at least one of the rooms: a
// camera with index 2 contributes 4. Without a camera array the result is 0.
u32 cameraBitsOf(const i32* rooms, i32 count) {
    u32 bits = 0;
    CameraRecord* cams = camGetArray();
    const i32 n = cams ? camGetCount() : 0;
    for (i32 c = 0; c < n && c < CAM_POOL_SIZE; ++c) {
        const CameraRecord& cam = cams[c];
        if ((cam.flags & (CAM_FLAG_IN_USE | CAM_FLAG_ENABLED)) != (CAM_FLAG_IN_USE | CAM_FLAG_ENABLED)) continue;
        // Room numbers outside the roomVisible array are passed over, so a negative or oversized
        // entry cannot index it.
        for (i32 r = 0; r < count && r < FX_ROOMS_MAX; ++r)
            if (rooms[r] >= 0 && rooms[r] < CAM_ROOM_SLOTS && cam.roomVisible[rooms[r]]) {
                bits |= 1u << (cam.index & 15);
                break;
            }
    }
    return bits;
}

// Replaces the low 16 bits and keeps the other flags. FXF_UPDATED is set here, and the visibility
// tests refuse anything that lacks it.
u32 withCameraBits(u32 flags, u32 bits) { return (flags & ~FXF_CAMERA_BITS) | bits | FXF_UPDATED; }

void updateCameraBits(FxObject* o) {
    // FXF_SKIP_UNSEEN needs real camera bits even without FXF_ROOMS. An object with no rooms gets
    // all 16 bits, so it counts as seen and its step is not skipped.
    const bool byRooms = (o->flags & (FXF_ROOMS | FXF_SKIP_UNSEEN)) && o->roomCount > 0;
    o->flags = withCameraBits(o->flags, byRooms ? cameraBitsOf(o->rooms, o->roomCount) : FXF_CAMERA_BITS);
    // Each instance has its own rooms, so its bits are worked out separately from those of the
    // object.
    for (FxObjInstance* in = o->instances; in; in = in->next) {
        const bool instRooms = (in->flags & FXF_ROOMS) && in->roomCount > 0;
        in->flags = withCameraBits(in->flags, instRooms ? cameraBitsOf(in->rooms, in->roomCount) : FXF_CAMERA_BITS);
    }
}

// ---- Draw pass --------------------------------------------------------------------------------

enum DrawKind : u8 { DRAW_EACH, DRAW_LIST, DRAW_INSTANCES, DRAW_VIEW_MATRIX, DRAW_EMITTERS };
// One stage of the draw pass. The choice between a whole-list call and a call per object is made
// in drawType from the type, not from kind.
struct DrawStep {
    i32 blend;                          // 0: keep
    u8 kind;
    // The longest row of DRAW_STEPS holds 11 types and the closing -1, which fills this array. One
    // more type in that row needs a larger array, or the end mark is lost.
    i8 types[12];                       // -1 ends
};

// Row order is draw order, and within a row the types are drawn from left to right. The emitters
// come after the first two rows.
const DrawStep DRAW_STEPS[] = {
    {2, DRAW_EACH, {37, 10, -1}},
    {1, DRAW_EACH, {22, 9, 11, -1}},
    {0, DRAW_EMITTERS, {-1}},
    {1, DRAW_EACH, {27, 2, 20, 16, 18, 23, 4, 6, -1}},
    {1, DRAW_VIEW_MATRIX, {29, 14, -1}},
    {2, DRAW_EACH, {0, 1, 26, 28, 12, 21, 17, 19, 24, 5, 7, -1}},
    {2, DRAW_VIEW_MATRIX, {25, 3, 30, 15, 32, 33, 34, 13, 35, 36, -1}},
};

// Types handed whole to their drawing step, which tests each object itself.
bool drawsWholeList(i32 type) {
    return type == 0 || type == 1 || type == 2 || type == 12 || type == 13 || type == 28 || type == 32 || type == 33;
}
// Types drawn again under each instance of their object.
bool drawsInstances(i32 type) {
    // For these types the drawer must accept a non-null instance as its second argument; the
    // others are called with null alone.
    return (type >= 16 && type <= 19) || type == 23 || type == 24 || (type >= 4 && type <= 7);
}

void setViewMatrix() {
    if (currentCamera && currentCamera->view) dlSetModelView(currentCamera->view);
}

// Draws every live object of one type, newest first. A type without a handler draws nothing.
void drawType(i32 type, u32 cameraBit) {
    FxObject* head = s_heads[type];
    if (!head) return;
    if (drawsWholeList(type)) {
        if (FxDrawListFn fn = fxObjListDrawer(type)) fn(head);
        return;
    }
    FxDrawObjectFn fn = fxObjDrawer(type);
    if (!fn) return;
    for (FxObject* o = head; o; o = o->next) {
        // The object and its instances are tested separately: an object hidden by FXF_HIDDEN or by
        // its view mask can still appear under its instances.
        if (fxObjIsVisible(o, cameraBit)) fn(o, nullptr);
        if (!drawsInstances(type)) continue;
        for (FxObjInstance* in = o->instances; in; in = in->next)
            if (fxObjInstanceIsVisible(o, in, cameraBit)) fn(o, in);
    }
}

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------------------

void fxObjResetAfter() {
    // The pool comes from level memory when g_gameState is nonzero. The allocation must precede
    // fxObjRestartAfter, which returns at once when there is no pool.
    s_pool = static_cast<FxObject*>(memAlloc(sizeof(FxObject) * FX_POOL_SIZE, g_gameState ? MEM_LEVEL : 0));
    fxEmitterPoolInit();
    fxStrikeAllocate();
    fxObjRestartAfter();
    fxLightBeamAllocate();
}

// Returns all records to the free list and empties the type lists without calling fxObjDestroy.
// Owner variables are not nulled and extra blocks are not freed here, so live objects must already
// have been released, as fxObjLevelEnd does.
void fxObjRestartAfter() {
    if (!s_pool) return;
    std::memset(s_pool, 0, sizeof(FxObject) * FX_POOL_SIZE);
    for (i32 i = 0; i < FX_POOL_SIZE; ++i) {
        s_pool[i].type = -1;
        s_pool[i].next = i + 1 < FX_POOL_SIZE ? &s_pool[i + 1] : nullptr;
        s_pool[i].prev = i > 0 ? &s_pool[i - 1] : nullptr;
    }
    s_free = s_pool;
    std::memset(s_heads, 0, sizeof s_heads);
    std::memset(s_tails, 0, sizeof s_tails);
    std::memset(s_live, 0, sizeof s_live);
    // Fewer effects are drawn as the screen is split. Two players get 0.8 in game mode 2 and 0.5
    // otherwise; three or four get 0 and 0.25. Outside mode 2, a player count other than 1 to 4
    // leaves the factor as it was.
    const u32 players = lvGetNumPlayers();
    if (g_gameSetupCurrent.gameMode == 2)
        fxDetailFactor = players == 1 ? 1.0f : players == 2 ? 0.8f : 0.0f;
    else if (players == 1)
        fxDetailFactor = 1.0f;
    else if (players == 2)
        fxDetailFactor = 0.5f;
    else if (players == 3 || players == 4)
        fxDetailFactor = 0.25f;
    fxObjLightListDirty = 1;
    fxEmitterReset();
    fxStrikeReset();
    fxLightBeamReset();
}

// Destroys the live objects, which nulls their creators' variables and frees their extra records.
// The pool pointer survives a restart, because fxObjRestartAfter reuses the same memory; otherwise
// it is dropped and creation returns null until the next reset.
void fxObjLevelEnd() {
    if (s_pool)
        for (i32 i = 0; i < FX_POOL_SIZE; ++i) fxObjDestroy(&s_pool[i]);
    if (!g_gameRestart) {
        s_pool = s_free = nullptr;
        std::memset(s_heads, 0, sizeof s_heads);
        std::memset(s_tails, 0, sizeof s_tails);
        std::memset(s_live, 0, sizeof s_live);
    }
}

FxObject* fxObjPool() { return s_pool; }

// ---- Records --------------------------------------------------------------------------------------

FxObject* fxObjCreate(i32 type, i32 wantExtra) {
    if (!validType(type) || !s_pool) return nullptr;
    const FxObjectType& t = fxObjTypes[type];
    // At the type's limit its own oldest object makes way: a fifth object of type 9 destroys the
    // first of the four. This also frees a record, so the empty-pool case need not be tested as
    // well.
    if (t.maxLive != -1 && s_live[type] >= t.maxLive) {
        fxObjDestroy(fxObjOldestOfType(type));
    } else if (!s_free) {
        // With all 100 records in use, the lowest-numbered type that has live objects loses its
        // oldest one, whatever type is being created.
        for (i32 k = 0; k < FX_TYPE_COUNT; ++k)
            if (s_heads[k]) {
                fxObjDestroy(fxObjOldestOfType(k));
                break;
            }
    }
    FxObject* o = s_free;
    if (!o) return nullptr;
    s_free = o->next;
    if (s_free) s_free->prev = nullptr;
    o->prev = nullptr;
    o->next = s_heads[type];
    if (s_heads[type]) s_heads[type]->prev = o;
    else s_tails[type] = o;
    s_heads[type] = o;
    ++s_live[type];
    o->type = type;
    o->ownerSlot = nullptr;
    o->viewMask = 0xFFFF;
    o->startDelay = 0.0f;
    o->rate = 0.0f;
    o->floorHeight = 0.0f;
    o->instances = nullptr;
    o->roomCount = 0;
    o->boundProp = 0;
    o->extra = nullptr;
    // The record is already linked and typed at this point, so purgeObject can destroy it
    // properly. If the allocation yields null the object is still returned, and a caller that
    // needs the extra record must check it.
    if (wantExtra) o->extra = static_cast<u8*>(memDynamicAlloc(t.extraBytes, 1, o, purgeObject));
    fxObjLightListDirty = 1;
    return o;
}

// Unlinks the record and puts it at the front of the free list, where the next creation finds it
// first. Instances belong to the creator and are left alone.
void fxObjDestroy(FxObject* o) {
    if (!o || !validType(o->type)) return;
    // The creator's variable is nulled so that it does not go on pointing at a record that may
    // soon be another object.
    if (o->ownerSlot) {
        *o->ownerSlot.get() = nullptr;
        o->ownerSlot = nullptr;
    }
    if (o->extra) {
        // The pointer is cleared before the block is released, so the object does not refer to
        // freed memory during the call.
        u8* extra = o->extra;
        o->extra = nullptr;
        memDynamicFree(extra);
    }
    const i32 type = o->type;
    if (o->prev) o->prev->next = o->next;
    else s_heads[type] = o->next;
    if (o->next) o->next->prev = o->prev;
    else s_tails[type] = o->prev;
    --s_live[type];
    o->prev = nullptr;
    o->next = s_free;
    if (s_free) s_free->prev = o;
    s_free = o;
    // Type -1 marks the record free. It makes a second destroy harmless and lets the update loop
    // notice that its next object has gone.
    o->type = -1;
    fxObjLightListDirty = 1;
}

FxObject* fxObjOldestOfType(i32 type) { return validType(type) ? s_tails[type] : nullptr; }
FxObject* fxObjNewestOfType(i32 type) { return validType(type) ? s_heads[type] : nullptr; }
i32 fxObjTypeHasLive(i32 type) { return validType(type) && s_heads[type] ? 1 : 0; }
i32 fxObjLiveCount(i32 type) { return validType(type) ? s_live[type] : 0; }

// Changes the position alone. Bounds, rooms and stored particles stay where they were; fxObjMoveTo
// shifts those too.
void fxObjSetPosition(FxObject* o, const Vector3* p) {
    if (!o || !p) return;
    o->position = *p;
    if (givesLight(o)) fxObjLightListDirty = 1;  // the light list keeps the fireballs' places
}
void fxObjSetStartDelay(FxObject* o, f32 seconds) {
    if (o) o->startDelay = seconds;
}
void fxObjSetViewMask(FxObject* o, u32 mask) {
    if (o) o->viewMask = mask;
}
void fxObjSetVelocity(FxObject* o, const Vector3* v) {
    if (o && v) o->velocity = *v;
}
void fxObjSetVelocitySpread(FxObject* o, const Vector3* v) {
    if (o && v) o->velocitySpread = *v;
}
void fxObjSetSpreadBias(FxObject* o, const Vector3* v) {
    if (o && v) o->spreadBias = *v;
}
void fxObjSetFloorHeight(FxObject* o, f32 height) {
    if (o) o->floorHeight = height;
}
// The list is not copied: the creator owns the instances and must keep them valid while the object
// uses them.
void fxObjSetInstances(FxObject* o, FxObjInstance* first) {
    if (o) o->instances = first;
}

void fxObjSetRate(FxObject* o, f32 rate) {
    if (!o) return;
    // Held to 0..180, so 200 becomes 180 and a negative rate stops emission. The copy in the extra
    // record is refreshed straight after.
    o->rate = rate <= 0.0f ? 0.0f : rate > FX_RATE_MAX ? FX_RATE_MAX : rate;
    fxObjRateCopy(o);
}

// Moves the object with everything stored in world space, by the difference between the new and
// old positions.
void fxObjMoveTo(FxObject* o, const Vector3* p) {
    if (!o || !p) return;
    const Vector3 d = {p->x - o->position.x, p->y - o->position.y, p->z - o->position.z};
    if (o->extra && o->type >= 16 && o->type <= 19) {
        f32* particle = reinterpret_cast<f32*>(o->extra.get());
        // Types 16 to 19 keep four floats per particle, the first three being the place. Capacity
        // is extraBytes / 16: 3200 gives 200 particles, and 4008 gives 250 with the remainder
        // dropped. The count is held to this so the loop stays inside the record.
        const i32 room = static_cast<i32>(fxObjTypes[o->type].extraBytes / 16);
        const i32 n = o->count < 0 ? 0 : o->count > room ? room : o->count;
        for (i32 i = 0; i < n; ++i, particle += 4) {
            particle[0] += d.x;
            particle[1] += d.y;
            particle[2] += d.z;
        }
    }
    // Shifts both corners, the minimum at 0..2 and the maximum at 3..5. This must come before the
    // room query, which reads the box.
    for (i32 k = 0; k < 6; k += 3) {
        o->bounds[k] += d.x;
        o->bounds[k + 1] += d.y;
        o->bounds[k + 2] += d.z;
    }
    o->position = *p;
    o->roomCount = bgQueryRoomsInBox(0, o->bounds, o->rooms, FX_ROOMS_MAX);
    if (givesLight(o)) fxObjLightListDirty = 1;
}

// Types other than 20 and 21 report 1, as does null. For those two the answer is 0 until count
// reaches the preset's count, and also when the preset row is invalid.
i32 fxObjAllEmitted(const FxObject* o) {
    if (!o || (o->type != 20 && o->type != 21)) return 1;
    const FxPreset* p = fxObjPreset(o);
    return p && o->count >= p->count ? 1 : 0;
}

// An object is drawn only after its first update, once its start delay has run out, and if its
// view mask includes the current camera. Camera bits matter only with FXF_ROOMS. A view mask of 2,
// for example, limits it to the camera with index 1.
u32 fxObjIsVisible(const FxObject* o, u32 cameraBit) {
    if (!o || !(o->flags & FXF_UPDATED) || o->startDelay != 0.0f || (o->flags & FXF_HIDDEN)) return 0;
    const u32 viewBit = currentCamera ? 1u << (currentCamera->index & 15) : 1u;
    if (!(o->viewMask & viewBit)) return 0;
    if ((o->flags & FXF_ROOMS) && !(o->flags & cameraBit & FXF_CAMERA_BITS)) return 0;
    return 1;
}

// The object's start delay holds back its instances too, but its FXF_HIDDEN flag and view mask are
// not consulted.
u32 fxObjInstanceIsVisible(const FxObject* o, const FxObjInstance* in, u32 cameraBit) {
    if (!o || !in || !(in->flags & FXF_UPDATED) || o->startDelay != 0.0f) return 0;
    if ((in->flags & FXF_ROOMS) && !(in->flags & cameraBit & FXF_CAMERA_BITS)) return 0;
    return 1;
}

u32 fxObjVisibleInView(const FxObject* o, u32 viewBits) { return fxObjIsVisible(o, viewBits); }

// ---- Update ---------------------------------------------------------------------------------------

void fxObjUpdateAll() {
    // Game ticks become seconds at 60 per second, so two ticks give about 0.033.
    const f32 dt = gameTicksF / 60.0f;
    fxEmitterTick(dt);
    fxStrikeTick();
    fxLightBeamTick();
    if (!s_pool) return;
    for (i32 type = 0; type < FX_TYPE_COUNT; ++type) {
        const FxObjectType& t = fxObjTypes[type];
        const FxUpdateFn step = fxObjUpdater(type);
        for (FxObject *o = s_heads[type], *next = nullptr; o; o = next) {
            // Read before anything can destroy the object, because destruction reuses the next
            // link for the free list.
            next = o->next;
            o->age += dt;
            // Age counts the waiting time first and returns to 0 when the delay ends, so the
            // lifetime is measured from the real start.
            if (o->startDelay > 0.0f && o->age >= o->startDelay) {
                o->age = 0.0f;
                o->startDelay = 0.0f;
            }
            // Lowers the rate in a straight line to reach 0 at the end of the lifetime. At rate 60
            // with 2 seconds left, a tick of 1/60 takes off 0.5 and leaves 59.5. The 0.01 limit
            // avoids dividing by almost nothing.
            if (o->startDelay == 0.0f && (o->flags & FXF_RAMP) && (t.destroyAtEnd || (o->flags & FXF_RAMP_ALWAYS))) {
                const f32 remaining = o->lifetime - o->age;
                if (remaining <= 0.01f) {
                    o->rate = 0.0f;
                } else {
                    const f32 r = o->rate - o->rate / remaining * dt;
                    o->rate = r < 0.0f ? 0.0f : r > FX_RATE_MAX ? FX_RATE_MAX : r;
                }
            }
            if (o->startDelay == 0.0f && o->lifetime > 0.0f && o->age >= o->lifetime && t.destroyAtEnd) {
                fxObjDestroy(o);
                continue;
            }
            // A waiting object gets neither camera bits nor a step, only its age.
            if (o->startDelay != 0.0f) continue;
            updateCameraBits(o);
            // Skipping saves the type's step alone: age, rate ramp and end of life were handled
            // above, so an unseen object still expires on time.
            if ((o->flags & FXF_SKIP_UNSEEN) && !(o->flags & FXF_CAMERA_BITS)) continue;
            if (step) step(o, dt);
            // A step may destroy objects; the one taken as next stays valid unless it went too.
            if (next && next->type != type) next = nullptr;
        }
    }
}

// ---- Draw -----------------------------------------------------------------------------------------

void fxObjDrawAll() {
    fxStrikeDrawAll();
    fxLightBeamDraw();
    // The old depth mode is kept and put back at the end, so the caller's setting survives the
    // pass.
    const i32 savedDepth = dlSetDepthMode(2);
    const u32 cameraBit = currentCamera ? 1u << (currentCamera->index & 15) : 1u;
    if (s_pool)
        for (const DrawStep& step : DRAW_STEPS) {
            if (step.kind == DRAW_EMITTERS) {
                // The emitters draw through their own code, so the blend mode, depth mode and view
                // matrix are set again before the next row.
                setViewMatrix();
                fxEmitterDrawAll();
                dlSetBlendMode(1);
                dlSetDepthMode(2);
                setViewMatrix();
                continue;
            }
            if (step.kind == DRAW_VIEW_MATRIX) setViewMatrix();
            if (step.blend) dlSetBlendMode(step.blend);
            for (const i8* t = step.types; *t >= 0; ++t) drawType(*t, cameraBit);
        }
    setViewMatrix();
    dlSetBlendMode(1);
    dlSetDepthMode(savedDepth);
    if (fxObjShowBounds) fxObjDrawBounds();
}

u32 fxObjCameraBitsOf(const i32* rooms, i32 count) { return cameraBitsOf(rooms, count); }

// Draws, for each visible object with FXF_ROOMS, a cross of 0.4 units at its position and the 12
// edges of its bounds.
void fxObjDrawBounds() {
    if (!s_pool) return;
    const u32 cameraBit = currentCamera ? 1u << (currentCamera->index & 15) : 1u;
    setViewMatrix();
    for (i32 i = 0; i < FX_POOL_SIZE; ++i) {
        const FxObject& o = s_pool[i];
        if (o.type < 0 || !(o.flags & FXF_ROOMS) || !fxObjIsVisible(&o, cameraBit)) continue;
        const f32* b = o.bounds;
        const Vector3& p = o.position;
        const f32 lines[][6] = {
            {p.x - 0.2f, p.y, p.z, p.x + 0.2f, p.y, p.z}, {p.x, p.y - 0.2f, p.z, p.x, p.y + 0.2f, p.z},
            {p.x, p.y, p.z - 0.2f, p.x, p.y, p.z + 0.2f},
            {b[0], b[1], b[2], b[3], b[1], b[2]}, {b[0], b[4], b[2], b[3], b[4], b[2]},
            {b[0], b[1], b[5], b[3], b[1], b[5]}, {b[0], b[4], b[5], b[3], b[4], b[5]},
            {b[0], b[1], b[2], b[0], b[4], b[2]}, {b[3], b[1], b[2], b[3], b[4], b[2]},
            {b[0], b[1], b[5], b[0], b[4], b[5]}, {b[3], b[1], b[5], b[3], b[4], b[5]},
            {b[0], b[1], b[2], b[0], b[1], b[5]}, {b[3], b[1], b[2], b[3], b[1], b[5]},
            {b[0], b[4], b[2], b[0], b[4], b[5]}, {b[3], b[4], b[2], b[3], b[4], b[5]},
        };
        // Each of the 15 lines, three for the cross and 12 for the box, gives two vertices, so 30
        // are announced. The count follows the array and must match the vertices sent below.
        dlBegin(4, 146, 0, 2 * static_cast<i32>(sizeof lines / sizeof lines[0]), -1);
        for (const auto& l : lines)
            for (i32 e = 0; e < 2; ++e) {
                dlVertexPos3fv(&l[3 * e]);
                dlVertexColour(0xFFFFFF00u);
                dlVertexUv(0.0f, 0.0f);
            }
        dlEnd();
    }
}
