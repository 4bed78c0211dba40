// Fire sprites: the ring of 400 marks with one list per style row (and three per character
// for the marks on bones), their creators, the once-a-frame tick that ages and moves them,
// the per-view draw of screen-aligned turned quads, and the player's burning overlay.
#include "weapon/mark.h"

#include <cmath>

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/gui.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/time.h"
#include "core/view.h"
#include "fx/chrfx.h"
#include "fx/screendistort.h"
#include "hud/hudburn.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "props/prop.h"
#include "weapon/gunfp.h"
#include "weapon/shotint.h"

// Expands to a bare brace list, so a KEYS_n macro can be spliced after other rows: style 2 has two
// K entries plus the seven of KEYS_1, which makes its keyCount 9. Changing a KEYS_n macro means
// changing keyCount in each row that uses it.
#define K(r, g, b, a) {r, g, b, a}
#define KEYS_1 K(127, 112, 64, 68), K(127, 80, 48, 68), K(127, 64, 32, 68), K(127, 64, 32, 68), K(127, 48, 16, 68), \
               K(127, 32, 0, 42), K(64, 32, 32, 16)
#define KEYS_9 K(64, 112, 127, 48), K(48, 60, 127, 48), K(32, 42, 127, 48), K(16, 32, 127, 48), K(0, 32, 127, 48), \
               K(0, 16, 127, 32), K(0, 16, 64, 16)
#define KEYS_0 K(20, 10, 5, 0), K(20, 10, 5, 16), K(15, 7, 3, 48), K(10, 5, 0, 64), K(10, 5, 0, 16), K(10, 5, 0, 8)
#define KEYS_10 K(16, 16, 127, 70), K(16, 16, 127, 70), K(127, 102, 127, 58), K(90, 70, 127, 54), \
                K(74, 54, 127, 48), K(74, 54, 127, 48), K(58, 38, 127, 48), K(42, 22, 127, 22), K(34, 22, 64, 12)
// Size presets in the order base, growth, max, spare. PN gives a mark no size at all, so a row
// holding it suits only marks that use another preset or set their own sizes.
#define P0 {300, 25, 120, 0}
#define P1 {50, 300, 150, 0}
#define P2 {150, 120, 120, 0}
#define PN {0, 0, 0, 0}
// First sprite of each eight-frame run; 199 to 206 is followed directly by 207 to 214.
constexpr i32 FIRE = 199, BWFIRE = 207;

// Indexed by a mark's type, so rows cannot be reordered without changing every type number. Row 8
// has blend -1, no frames and no keys: it yields only screen distortion. Rows 9 and 11 set flag
// bit 0 and are drawn in the near depth layer.
const FireSpriteStyle markStyles[MARK_TYPES] = {
    /* 0 */ {1, 0, 1.8f, 0.12f, {P0, P1, P2}, 8, BWFIRE, 6, {KEYS_0}},
    /* 1 */ {2, 0, 1.2f, 0.12f, {P0, P1, P2}, 8, FIRE, 7, {KEYS_1}},
    /* 2 */ {2, 0, 1.2f, 0.12f, {P0, {50, 200, 120, 0}, P2}, 8, FIRE, 9, {K(16, 16, 127, 84), K(16, 16, 112, 84), KEYS_1}},
    /* 3 */ {1, 0, 1.2f, 0.12f, {P0, P1, P2}, 8, BWFIRE, 6, {KEYS_0}},
    /* 4 */ {1, 0, 0, 0, {P0, P1, P2}, 8, BWFIRE, 9,
             {K(120, 120, 127, 70), K(115, 115, 127, 60), K(110, 110, 127, 50), K(105, 105, 127, 45),
              K(100, 100, 127, 40), K(100, 97, 127, 35), K(100, 100, 127, 30), K(103, 100, 127, 20),
              K(100, 100, 127, 10)}},
    /* 5 */ {8, 0, 0, 0, {P0, PN, PN}, 8, FIRE, 3, {K(0, 0, 30, 100), K(0, 0, 40, 100), K(20, 20, 40, 100)}},
    /* 6 */ {1, 0, 1.38f, 0, {{140, 32, 160, 0}, PN, PN}, 8, BWFIRE, 6,
             {K(90, 80, 80, 60), K(80, 80, 70, 50), K(80, 80, 70, 40), K(80, 80, 70, 30), K(80, 80, 70, 20),
              K(80, 80, 70, 10)}},
    /* 7 */ {2, 0, 1.38f, 0, {{250, 32, 300, 0}, PN, PN}, 8, BWFIRE, 7,
             {K(127, 60, 20, 40), K(127, 90, 80, 50), K(127, 110, 110, 55), K(127, 120, 120, 60),
              K(127, 127, 127, 30), K(127, 127, 127, 20), K(127, 127, 127, 10)}},
    /* 8 */ {-1, 0, 0, 0.12f, {PN, PN, PN}, 0, 0, 0, {}},
    /* 9 */ {2, 1, 1.2f, 0.12f, {{175, 40, 200, 0}, {105, 20, 200, 0}, {105, 20, 200, 0}}, 8, FIRE, 7, {KEYS_9}},
    /* 10 */ {2, 0, 1.38f, 0.08f, {{175, 40, 200, 0}, PN, PN}, 8, FIRE, 9, {KEYS_10}},
    /* 11 */ {2, 1, 1.2f, 0.12f, {{175, 5, 5, 0}, {175, 5, 5, 0}, {175, 5, 5, 0}}, 8, FIRE, 7, {KEYS_1}},
    /* 12 */ {2, 0, 1.38f, 0.12f, {{300, 50, 150, 0}, PN, PN}, 8, FIRE, 9,
              {K(16, 16, 127, 70), K(60, 60, 127, 70), K(50, 50, 127, 58), K(45, 45, 100, 54), K(35, 34, 60, 48),
               K(15, 30, 42, 32), K(5, 20, 40, 25), K(0, 10, 40, 20), K(0, 5, 40, 12)}},
    /* 13 */ {2, 0, 1.2f, 0.12f, {P0, PN, PN}, 8, FIRE, 9, {K(64, 127, 32, 64), K(64, 127, 32, 64), KEYS_9}},
    /* 14 */ {2, 0, 1.38f, 0.032f, {{300, 50, 150, 0}, PN, PN}, 8, FIRE, 9,
              {K(0, 0, 127, 100), K(0, 0, 127, 100), K(40, 30, 207, 78), K(40, 30, 207, 74), K(44, 34, 207, 68),
               K(24, 24, 207, 68), K(0, 0, 207, 68), K(0, 0, 207, 22), K(0, 10, 64, 12)}},
    /* 15 */ {2, 0, 1.38f, 0.006f, {{300, 25, 320, 0}, {50, 200, 320, 0}, {150, 120, 320, 0}}, 8, FIRE, 9, {KEYS_10}},
    /* 16 */ {2, 0, 1.2f, 0.12f, {P0, P1, P2}, 8, FIRE, 7,
              {K(112, 127, 64, 68), K(80, 127, 48, 68), K(64, 127, 32, 68), K(64, 127, 32, 68), K(48, 127, 16, 68),
               K(32, 127, 0, 42), K(32, 64, 32, 16)}},
    /* 17 */ {2, 0, 1.2f, 0.12f, {P0, P1, P2}, 8, FIRE, 7,
              {K(64, 127, 32, 64), K(64, 127, 32, 64), K(64, 112, 127, 48), K(48, 60, 127, 48), K(32, 42, 127, 48),
               K(16, 32, 127, 48), K(0, 32, 127, 48)}},
};

// Same nine colours as the keys of style 2. markOverlayDraw blends row i with row i + 1, so i may
// not pass 7.
const f32 markOverlayGradient[9][4] = {K(16, 16, 127, 84), K(16, 16, 112, 84), KEYS_1};
#undef K
#undef KEYS_0
#undef KEYS_1
#undef KEYS_9
#undef KEYS_10
#undef P0
#undef P1
#undef P2
#undef PN

namespace {

// One tick is a sixtieth of a second; it turns gameTicksF into the seconds used by age, lifetime
// and velocity.
constexpr f32 TICK_SECONDS = 0.016666668f;
constexpr u32 MOVE_MODE_A = 0x200, MOVE_MODE_B = 0x400;
constexpr u32 CAMERA_OWN_VIEW = 0x4;
// Table steps per radian: 2048 steps for a full turn, 2048 / 6.28319 = 325.949.
constexpr f32 SINE_SCALE = 325.9493f;

FireSprite* s_ring = nullptr;
// Stays 0 when the ring could not be allocated, which turns every loop over the ring into a no-op.
i32 s_ringSize = 0;
// The next record to hand out, whether or not it is still in use.
i32 s_cursor = 0;
// Every kind except MARK_ON_BONES is linked here by type; bone marks are linked in s_chrHeads by
// character slot and part instead.
FireSprite* s_heads[MARK_TYPES];
FireSprite* s_chrHeads[CHR_RECORDS][MARK_CHR_PARTS];
// Degrees, kept below 360 by markOverlaySpin.
f32 s_overlayAngle = 0.0f;
i32 s_drawn = 0;
MarkDrawnQuad s_lastDrawn;

// The list is worked out from the mark's own fields: owner and part for a bone mark, type for the
// rest. Those fields must not change while the mark is linked, or markUnlink would look at the
// wrong head. A non-bone mark may switch to another non-bone kind, because its list stays the
// same. Null means the mark belongs to no list, so it is neither ticked nor drawn.
FireSprite** headOf(const FireSprite* m) {
    if (m->kind == MARK_ON_BONES) {
        if (m->owner < 0 || m->owner >= CHR_RECORDS || m->part < 0 || m->part >= MARK_CHR_PARTS) return nullptr;
        return &s_chrHeads[m->owner][m->part];
    }
    return m->type >= 0 && m->type < MARK_TYPES ? &s_heads[m->type] : nullptr;
}

// Maps a random number to between minus and plus half a turn, in radians.
f32 rollAngle() { return (static_cast<f32>(randNext()) / 4294967296.0f - 0.5f) * 360.0f * 0.017453292f; }

ChrRecord* ownerChr(i32 slot) {
    ChrRecord* all = chrRecords();
    return all && slot >= 0 && slot < chrRecordCount() ? &all[slot] : nullptr;
}

// Inverse of ownerChr: the index of a record inside the character table, or -1 for null or a
// pointer outside it.
i32 slotOf(const ChrRecord* c) {
    ChrRecord* all = chrRecords();
    if (!all || !c || c < all || c >= all + chrRecordCount()) return -1;
    return static_cast<i32>(c - all);
}

// The view bit of the camera of the player who controls the character; 0 for none.
u32 ownerViewBit(const ChrRecord* c) {
    PlayerRecord* p = c ? shotPlayerOfObject(c->obj.get()) : nullptr;
    // View indices occupy bits 16 to 31 of the flags, so index 1 gives 0x20000. markDrawAll builds
    // its bit the same way and the two must agree. A result of 0 matches no view, so a mark with
    // MARK_HIDE_OWN then shows in all of them.
    return p && p->view ? 1u << (16 + (p->view->index & 15)) : 0u;
}

i32 objectRoom(const PropRecord* o) { return o ? o->room : 0; }

// Picks one of the rooms the object spans, so several marks on an object across a doorway are
// spread over its rooms. Without a room list it falls back to the single room, and to 0 for no
// object.
i32 randomRoom(const PropRecord* o) {
    if (!o) return 0;
    if (o->roomCount >= 1) return o->rooms[randNext() % static_cast<u32>(o->roomCount)];
    return o->room;
}

// True when the current camera has its own-view flag and the player is in neither of the two move
// modes. Having no current player does not block it.
bool ownViewCondition() {
    if (!currentCamera || !(currentCamera->flags & CAMERA_OWN_VIEW)) return false;
    return !currentPlayer || (currentPlayer->moveMode != MOVE_MODE_A && currentPlayer->moveMode != MOVE_MODE_B);
}

bool roomVisible(i32 room) {
    if (room == MARK_ROOM_ALL) return true;
    // An out-of-range room or a missing camera counts as hidden, which also keeps the index inside
    // the visibility table.
    return currentCamera && room >= 0 && room < CAM_ROOM_SLOTS && currentCamera->roomVisible[room];
}

// Age a mark; false when it has gone (age / lifetime outside [0, 1)).
bool age(FireSprite* m, f32 dt, f32* t) {
    m->age += dt;
    *t = m->age / m->lifetime;
    // Written as negated tests so that a NaN fraction also ends the mark. A lifetime of 0 gives
    // infinity or NaN and removes it on its first tick, as does an age still below zero.
    if (!(*t >= 0.0f) || !(*t < 1.0f)) {
        markUnlink(m);
        return false;
    }
    return true;
}

void drift(FireSprite* m, f32 dt, f32 t) {
    // The extra vertical speed grows with the square of the age fraction and is not stored in the
    // velocity. With drift 1.2 it is 0 at birth, 0.3 units per second at half life and nearly 1.2
    // at the end.
    const f32 d = markStyles[m->type].drift;
    m->position.x += m->velocity.x * dt;
    m->position.y += (m->velocity.y + d * t * t) * dt;
    m->position.z += m->velocity.z * dt;
}

// The owner's object, or null when it is gone: the mark is then released where it is.
PropRecord* followedObject(FireSprite* m) {
    ChrRecord* c = ownerChr(m->owner);
    PropRecord* o = c ? c->obj.get() : nullptr;
    if (o && !(o->flags & PROP_FLAG_FREE)) return o;
    // The mark can stay linked, since headOf goes by type for both the old and the new kind.
    m->kind = MARK_RELEASED;
    m->owner = -1;
    // Drops the owner's view bit and view rules, so the released mark shows in all views, but
    // keeps MARK_LIVE.
    m->flags = MARK_ALL_VIEWS | (m->flags & MARK_LIVE);
    return nullptr;
}

Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Row-vector matrices: a point's translation part and a direction's rotation.
Vector3 xform(const Matrix4& M, const Vector3& v, f32 w) {
    // Pass w = 1 for a point, which adds the translation, and w = 0 for a direction, which leaves
    // it out.
    const f32* m = M.m;
    return {v.x * m[0] + v.y * m[4] + v.z * m[8] + w * m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + w * m[13],
            v.x * m[2] + v.y * m[6] + v.z * m[10] + w * m[14]};
}

// Turns about the vertical axis: at 90 degrees (0, 0, 1) becomes (1, 0, 0).
Vector3 yawed(const Vector3& v, f32 yawDegrees) {
    const f32 a = yawDegrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

}  // namespace

FireSprite* markRing() { return s_ring; }
i32 markCursor() { return s_cursor; }
FireSprite* markTypeHead(i32 type) { return type >= 0 && type < MARK_TYPES ? s_heads[type] : nullptr; }
FireSprite* markChrHead(i32 slot, i32 part) {
    return slot >= 0 && slot < CHR_RECORDS && part >= 0 && part < MARK_CHR_PARTS ? s_chrHeads[slot][part] : nullptr;
}
f32 markOverlayAngle() { return s_overlayAngle; }

// ---- Lifecycle -----------------------------------------------------------------------------------
void markInit() {
    // The ring lives in level memory, so it has to be allocated again for each level before marks
    // are created.
    s_ring = static_cast<FireSprite*>(memAlloc(MARK_RING_SIZE * sizeof(FireSprite), MEM_LEVEL));
    s_ringSize = s_ring ? MARK_RING_SIZE : 0;
    markReset();
}

void markReset() { markClear(-1); }

// An owner of -1 wipes everything, including the cursor and overlay angle. A slot number removes
// that character's marks and also those with no owner, such as world, released and glow marks. Any
// other negative value unlinks all marks but leaves the cursor and angle alone.
void markClear(i32 owner) {
    if (owner == -1) {
        for (i32 i = 0; i < s_ringSize; ++i) {
            s_ring[i].kind = MARK_FREE;
            s_ring[i].previous = s_ring[i].next = nullptr;
        }
        // The links were just cleared without unlinking, so every head has to be emptied as well.
        for (FireSprite*& h : s_heads) h = nullptr;
        for (auto& row : s_chrHeads)
            for (FireSprite*& h : row) h = nullptr;
        s_cursor = 0;
        s_overlayAngle = 0.0f;
        return;
    }
    for (i32 i = 0; i < s_ringSize; ++i) {
        FireSprite& m = s_ring[i];
        if (m.kind != MARK_FREE && (owner < 0 || m.owner == owner || m.owner < 0)) markUnlink(&m);
    }
}

void markRemoveGlows() {
    for (i32 i = 0; i < s_ringSize; ++i)
        if (s_ring[i].kind == MARK_GLOW) markUnlink(&s_ring[i]);
}

// ---- Records ---------------------------------------------------------------------------------------
void markUnlink(FireSprite* m) {
    // Unlinking a free record does nothing, so calling this twice is harmless.
    if (!m || m->kind == MARK_FREE) return;
    // Must come before kind becomes MARK_FREE, because headOf needs the old kind to find a bone
    // mark's list.
    FireSprite** head = headOf(m);
    FireSprite* prev = m->previous.get();
    FireSprite* next = m->next.get();
    // With no previous mark, the head moves on only if it really points here; a mark that was in
    // no list leaves the head alone.
    if (prev) prev->next = next;
    else if (head && *head == m) *head = next;
    if (next) next->previous = prev;
    m->previous = m->next = nullptr;
    m->kind = MARK_FREE;
}

FireSprite* markAlloc(i32 type, i32 kind, i32 owner, i32 part) {
    // Takes the cursor's record even if it is still showing, so a returned pointer is good only
    // until the ring comes round: the 401st creation reuses the first record. Position, flags,
    // age, sizes and room keep their old contents until the creator fills them in.
    if (!s_ring || s_ringSize <= 0) return nullptr;
    FireSprite* m = &s_ring[s_cursor];
    markUnlink(m);  // the cursor's record is taken whatever it holds
    // An out-of-range type becomes 0, so later lookups in markStyles by type need no check.
    m->type = type < 0 || type >= MARK_TYPES ? 0 : type;
    m->kind = kind;
    m->owner = owner;
    m->part = part;
    // The four fields above must be set first, as headOf reads them. The mark goes in at the
    // front, so each list runs from newest to oldest.
    FireSprite** head = headOf(m);
    m->previous = nullptr;
    m->next = head ? *head : nullptr;
    if (m->next) m->next->previous = m;
    if (head) *head = m;
    if (++s_cursor >= s_ringSize) s_cursor = 0;
    return m;
}

void markSetSize(FireSprite* m, i32 preset, f32 scale) {
    if (!m || preset < 0 || preset > 2) return;
    // Preset 0 serves the general creators, 1 the owner's-view copy and 2 the others'-view copy.
    // The scale affects sizes only, not speed or lifetime.
    const FireSpriteSize& p = markStyles[m->type].presets[preset];
    m->baseSize = scale * p.base;
    m->growth = scale * p.growth;
    m->maxSize = scale * p.max;
    m->spareSize = scale * p.spare;
}

void markReleaseOwner(i32 slot) {
    for (i32 i = 0; i < s_ringSize; ++i) {
        FireSprite& m = s_ring[i];
        // Only MARK_FOLLOWS marks are let go here; the view copies and bone marks of the same slot
        // are left as they are.
        if (m.kind != MARK_FOLLOWS || m.owner != slot) continue;
        m.kind = MARK_RELEASED;
        m.owner = -1;
        // Clears MARK_LIVE too, so the mark is not drawn again until the next tick has set it.
        m.flags = MARK_ALL_VIEWS;
    }
}

i32 markPickFlameType() {
    const u32 r = randNext() % 15;
    // Out of 15 equal draws, 0 to 2 give type 0, 3 gives type 3 and the other eleven give type 2.
    return r <= 2 ? 0 : r == 3 ? 3 : 2;
}

// ---- Creators --------------------------------------------------------------------------------------
namespace {
FireSprite* filled(FireSprite* m, u32 flags, i32 room, const Vector3* position, const Vector3* velocity, f32 startAge,
                   f32 lifetime) {
    if (!m) return nullptr;
    // Replaces the flags left by the record's former use; MARK_LIVE is thereby off until the first
    // tick.
    m->flags = flags;
    m->room = room;
    m->position = position ? *position : Vector3{0, 0, 0};
    m->velocity = velocity ? *velocity : Vector3{0, 0, 0};
    m->age = startAge;
    m->lifetime = lifetime;
    m->roll = rollAngle();
    return m;
}
}  // namespace

FireSprite* markAdd(i32 type, i32 room) {
    // Position, velocity, lifetime and the sizes other than spareSize are not set here and still
    // hold the reused record's values. The caller has to fill them in before the next tick.
    FireSprite* m = markAlloc(type, MARK_WORLD, -1, -1);
    if (!m) return nullptr;
    m->flags = MARK_ALL_VIEWS;
    m->room = room;
    m->age = 0.0f;
    m->spareSize = 0.0f;
    m->roll = rollAngle();
    return m;
}

FireSprite* markAddWorld(i32 type, i32 room, const Vector3* position, const Vector3* velocity, f32 scale, f32 startAge,
                         f32 lifetime) {
    FireSprite* m = filled(markAlloc(type, MARK_WORLD, -1, -1), MARK_ALL_VIEWS, room, position, velocity, startAge,
                           lifetime);
    markSetSize(m, 0, scale);
    return m;
}

FireSprite* markAddOnProp(i32 type, PropRecord* prop, const Vector3* position, const Vector3* velocity, f32 scale,
                          f32 startAge, f32 lifetime) {
    // The prop supplies just a room; the mark is a plain world mark and does not move with it.
    return markAddWorld(type, randomRoom(prop), position, velocity, scale, startAge, lifetime);
}

FireSprite* markAddOnChr(i32 type, ChrRecord* chr, const Vector3* position, const Vector3* velocity, f32 scale,
                         f32 startAge, f32 lifetime) {
    if (!chr) return nullptr;
    // The mark is carried along by the character's movement each tick and is hidden in the owner's
    // own view.
    FireSprite* m = filled(markAlloc(type, MARK_FOLLOWS, slotOf(chr), -1), MARK_HIDE_OWN | ownerViewBit(chr),
                           objectRoom(chr->obj.get()), position, velocity, startAge, lifetime);
    markSetSize(m, 0, scale);
    return m;
}

FireSprite* markAddChrView(i32 type, ChrRecord* chr, const Vector3* position, const Vector3* velocity, f32 lifetime) {
    if (!chr) return nullptr;
    // Counterpart of markAddChrOthers: this copy appears in the owner's own view, skips the room
    // test and uses size preset 1.
    FireSprite* m = filled(markAlloc(type, MARK_OWN_VIEW, slotOf(chr), -1), MARK_OWN_COPY | ownerViewBit(chr),
                           randomRoom(chr->obj.get()), position, velocity, 0.0f, lifetime);
    markSetSize(m, 1, 1.0f);
    return m;
}

FireSprite* markAddChrOthers(i32 type, ChrRecord* chr, const Vector3* position, const Vector3* velocity,
                             f32 lifetime) {
    if (!chr) return nullptr;
    // Seen in the views where the owner's copy is not, with size preset 2.
    FireSprite* m = filled(markAlloc(type, MARK_OTHERS_VIEW, slotOf(chr), -1), MARK_HIDE_OWN | ownerViewBit(chr),
                           randomRoom(chr->obj.get()), position, velocity, 0.0f, lifetime);
    markSetSize(m, 2, 1.0f);
    return m;
}

FireSprite* markAddOnBone(i32 type, ChrRecord* chr, i32 part, i32 boneA, i32 boneB, const f32 offset[3],
                          const Vector3* velocity, f32 startAge, f32 lifetime) {
    // Checked before allocating, so a bad part does not cost a live mark its record.
    if (!chr || part < 0 || part >= MARK_CHR_PARTS) return nullptr;
    FireSprite* m = filled(markAlloc(type, MARK_ON_BONES, slotOf(chr), part), MARK_HIDE_OWN | ownerViewBit(chr),
                           randomRoom(chr->obj.get()), nullptr, velocity, startAge, lifetime);
    if (!m) return nullptr;
    markSetSize(m, 0, 1.0f);
    m->boneA = boneA;
    m->boneB = boneB;
    // The array order is Y offset, slide, Z offset. The position stays at the origin until
    // markTickOnChr works it out from the bones, and MARK_LIVE keeps the mark from being drawn
    // before then.
    m->offsetY = offset ? offset[0] : 0.0f;
    m->slide = offset ? offset[1] : 0.0f;
    m->offsetZ = offset ? offset[2] : 0.0f;
    return m;
}

FireSprite* markAddGlow(i32 type, i32 part, i32 boneA, const f32 offset[3], const Vector3* velocity, f32 lifetime) {
    // Kind MARK_GLOW is listed by type, so part is merely stored. The tick ages a glow but does
    // not move it, and MARK_ROOM_ALL lets it pass the room test.
    FireSprite* m = filled(markAlloc(type, MARK_GLOW, -1, part), MARK_ALL_VIEWS, MARK_ROOM_ALL, nullptr, velocity, 0.0f,
                           lifetime);
    if (!m) return nullptr;
    // Fixed sizes replace the style's presets: 15 units growing to 30 over the lifetime, before
    // the division by depth, and at most 200 on screen.
    m->baseSize = 15.0f;
    m->growth = 15.0f;
    m->maxSize = 200.0f;
    m->spareSize = 5.0f;
    m->boneA = boneA;
    m->offsetY = offset ? offset[0] : 0.0f;
    m->slide = offset ? offset[1] : 0.0f;
    m->offsetZ = offset ? offset[2] : 0.0f;
    return m;
}

// ---- Tick ------------------------------------------------------------------------------------------
void markTick() {
    // With no ticks elapsed nothing ages or moves, and new marks stay undrawn.
    if (gameTicks == 0 || !s_ring) return;
    const f32 dt = gameTicksF * TICK_SECONDS;
    for (i32 type = 0; type < MARK_TYPES; ++type) {
        FireSprite* next = nullptr;
        for (FireSprite* m = s_heads[type]; m; m = next) {
            // Read first, because age may unlink the mark and clear its links.
            next = m->next.get();
            f32 t;
            if (!age(m, dt, &t)) continue;
            switch (m->kind) {
            case MARK_WORLD:
            case MARK_RELEASED:
                drift(m, dt, t);
                break;
            case MARK_OWN_VIEW:
            case MARK_OTHERS_VIEW:
            case MARK_FOLLOWS:
                if (PropRecord* o = followedObject(m)) {
                    // The object's moveVelocity is per tick, unlike the mark's own velocity per
                    // second. The share passed on falls from 1 at birth to 0.75 at half life and
                    // towards 0.5 at the end, so older marks trail behind.
                    const f32 k = gameTicksF * (1.0f - 0.5f * t);
                    m->position.x += o->moveVelocity[0] * k;
                    m->position.y += o->moveVelocity[1] * k;
                    m->position.z += o->moveVelocity[2] * k;
                }
                drift(m, dt, t);
                break;
            default:
                break;
            }
            // Set after the move, so a mark is first drawn at an up-to-date position.
            m->flags |= MARK_LIVE;
        }
    }
    // Bone lists are ticked just for active characters; those of an inactive one neither age nor
    // move.
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const i32 slot = slotOf(aiActiveAt(i));
        if (slot < 0 || slot >= CHR_RECORDS) continue;
        for (i32 part = 0; part < MARK_CHR_PARTS; ++part)
            if (s_chrHeads[slot][part]) markTickOnChr(slot, part);
    }
}

void markTickOnChr(i32 slot, i32 part) {
    FireSprite* first = markChrHead(slot, part);
    if (!first) return;
    const f32 dt = gameTicksF * TICK_SECONDS;
    ChrRecord* c = ownerChr(slot);
    PropRecord* o = c ? c->obj.get() : nullptr;
    ModelInstance* in = o ? o->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    const Matrix4* bones = in && in->boneMatrices ? reinterpret_cast<const Matrix4*>(in->boneMatrices.get()) : nullptr;
    // Used as the number of bone matrices; a missing model or a value of 0 or less makes every
    // bone index invalid, which removes the marks.
    const i32 boneCount = h && h->skin > 0 ? h->skin : 0;
    FireSprite* next = nullptr;
    for (FireSprite* m = first; m; m = next) {
        next = m->next.get();
        f32 t;
        if (!age(m, dt, &t)) continue;
        // Bones outside the owner's model (or an owner without one) take the mark away.
        if (!bones || m->boneA < 0 || m->boneA >= boneCount || m->boneB >= boneCount) {
            markUnlink(m);
            continue;
        }
        const Matrix4& A = bones[m->boneA];
        // The object is not null here: bones could only have been found through it.
        const Vector3 place = {o->position[0], o->position[1], o->position[2]};
        // The offset is turned by bone A and then by the object's yaw, with no translation. Bone
        // matrices are thus treated as relative to an object at the origin with no yaw, and place
        // is added separately.
        const Vector3 r = yawed(xform(A, {0, m->offsetY, m->offsetZ}, 0.0f), o->yaw);
        const Vector3 WA = add(yawed(xform(A, {0, 0, 0}, 1.0f), o->yaw), place);
        const Vector3 a = add(WA, r);
        if (m->boneB >= 0) {
            const Vector3 WB = add(yawed(xform(bones[m->boneB], {0, 0, 0}, 1.0f), o->yaw), place);
            const Vector3 b = add(WB, r);
            // The same offset applies at both ends, so the mark runs parallel to the line from
            // bone A to bone B. Slide 0 is at A and 1 at B; starting from 0.25 it reaches B after
            // 0.75 seconds. Velocity plays no part in this branch.
            m->position = {a.x + (b.x - a.x) * m->slide, a.y + (b.y - a.y) * m->slide, a.z + (b.z - a.z) * m->slide};
        } else {
            const Vector3 v = yawed(xform(A, m->velocity, 0.0f), o->yaw);
            // With a single bone, slide acts as seconds of travel: the target moves away from the
            // bone along the turned velocity plus the offset.
            const Vector3 target = {a.x + (v.x + r.x) * m->slide, a.y + (v.y + r.y) * m->slide,
                                    a.z + (v.z + r.z) * m->slide};
            // The first tick snaps to the target, since the stored position is still the origin
            // and blending from it would streak across the level.
            if (!(m->flags & MARK_LIVE)) {
                m->position = target;
            } else {
                // The weights add up to 1 and shift towards the target as slide grows: 0.75 and
                // 0.25 at slide 0, 0.5 each at 0.5, and the target alone at 1.5. The lag lets the
                // mark trail a moving bone.
                const f32 d = markStyles[m->type].drift, keep = 0.75f - m->slide / 2, take = 0.25f + m->slide / 2;
                m->position = {(m->position.x + dt * d) * keep + target.x * take,
                               (m->position.y + dt * d) * keep + target.y * take,
                               (m->position.z + dt * d) * keep + target.z * take};
            }
        }
        // Advanced after use, so the first position uses the creator's slide unchanged.
        m->slide += dt;
        m->flags |= MARK_LIVE;
    }
}

// ---- Drawing ---------------------------------------------------------------------------------------
void markDraw() {
    if (!currentCamera || !currentCamera->viewProjection) return;
    dlSetDepthMode(2);
    markDrawAll(currentCamera->viewProjection.get(), currentCamera->index);
}

void markDrawAll(const Matrix4* matrix, i32 camera) {
    if (!matrix || !s_ring) return;
    // Same layout as ownerViewBit: camera 2 gives 0x40000.
    const u32 bit = 1u << (16 + (camera & 15));
    for (i32 type = 0; type < MARK_TYPES; ++type)
        if (s_heads[type]) markDrawList(matrix, type, s_heads[type], bit);
    // A bone list is drawn with one style, that of its head, which is the newest mark. Marks of
    // mixed types on one part therefore all take the newest one's look.
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const i32 slot = slotOf(aiActiveAt(i));
        if (slot < 0 || slot >= CHR_RECORDS) continue;
        for (i32 part = 0; part < MARK_CHR_PARTS; ++part)
            if (FireSprite* head = s_chrHeads[slot][part]) markDrawList(matrix, head->type, head, bit);
    }
}

void markDrawList(const Matrix4* matrix, i32 type, FireSprite* head, u32 b) {
    if (!matrix || !head || type < 0 || type >= MARK_TYPES) return;
    const FireSpriteStyle& row = markStyles[type];
    // A blend of -1 draws no quads, so the current mode is left untouched.
    if (row.blend != -1) dlSetBlendMode(row.blend);
    const bool nearLayer = (row.flags & 1) != 0;
    if (nearLayer) {
        // Saved here and put back after the loop. The loop skips marks with continue; a return
        // inside it would leave the near depth range in force for later drawing.
        viewSave();
        viewSetDepthCurrent(NEAR_LAYER_DEPTH_BASE, NEAR_LAYER_DEPTH_RANGE, 0.0f);
        viewApplyCurrent();
    }
    const bool own = ownViewCondition();
    const Viewport& vp = *g_viewCurrent;
    const f32* M = matrix->m;
    const f32 spriteScale = currentCamera ? currentCamera->effectScale : 1.0f;
    for (FireSprite* m = head; m; m = m->next.get()) {
        const u32 f = m->flags;
        if (!(f & MARK_LIVE)) continue;
        // For a mark with a view bit, the rules for MARK_OWN_COPY and MARK_HIDE_OWN are exact
        // opposites, so a pair made for one character shows one copy per view, never both.
        const bool shown = (f & MARK_ALL_VIEWS) || ((f & MARK_OWN_COPY) && (f & b) && own) ||
                           ((f & MARK_HIDE_OWN) && (!(f & b) || !own)) || ((f & MARK_ONLY_OWN) && (f & b));
        if (!shown || m->age < 0.0f) continue;
        if (!(f & MARK_OWN_COPY) && !roomVisible(m->room)) continue;
        const f32 t = m->age / m->lifetime;
        u32 colour = 0;
        if (row.keyCount > 0) {
            // Spreads the keys evenly over the lifetime. With the seven keys of KEYS_1 at t =
            // 0.25, x is 1.5, halfway between (127, 80, 48, 68) and (127, 64, 32, 68), giving
            // (127, 72, 40, 68).
            const f32 x = static_cast<f32>(row.keyCount - 1) * t;
            i32 i = static_cast<i32>(x);
            if (i < 0) i = 0;
            if (i > row.keyCount - 1) i = row.keyCount - 1;
            // The last key blends with itself, so no key past keyCount is read.
            const i32 j = i + 1 < row.keyCount ? i + 1 : i;
            const f32 fr = x - static_cast<f32>(i);
            u32 ch[4];
            for (i32 k = 0; k < 4; ++k)
                ch[k] = static_cast<u32>(static_cast<i32>(fr * row.keys[j][k] + (1.0f - fr) * row.keys[i][k])) & 0xff;
            // Red goes in the lowest byte and alpha in the highest: (127, 72, 40, 68) packs to
            // 0x4428487F.
            colour = ch[3] << 24 | ch[2] << 16 | ch[1] << 8 | ch[0];
        }
        i32 S = 0, sprite = -1;
        if (row.frames > 0) {
            // The frame follows the age fraction: with 8 frames from 199, t = 0.5 gives 3.5, cut
            // to 3, so sprite 202.
            sprite = row.firstSprite + static_cast<i32>(static_cast<f32>(row.frames - 1) * t);
            const i32 tex = guiGetSpriteTexture(sprite);
            S = tex >= 0 ? dlGetTextureWidth(tex) * 16 : 0;
            dlSetTexture(tex);
        }
        const Vector3& p = m->position;
        const f32 x = p.x * M[0] + p.y * M[4] + p.z * M[8] + M[12];
        const f32 y = p.x * M[1] + p.y * M[5] + p.z * M[9] + M[13];
        const f32 z = p.x * M[2] + p.y * M[6] + p.z * M[10] + M[14];
        const f32 w = p.x * M[3] + p.y * M[7] + p.z * M[11] + M[15];
        // Rejects marks behind or very near the camera before anything is divided by w. Just the
        // centre is tested, so a quad disappears whole when its centre leaves the view, even if a
        // corner would still show.
        if (!(w > 0.2f) || x < -w || x > w || y < -w || y > w || z < -w || z > w) continue;
        // Shrinks with distance and is capped on screen, so a close flame cannot fill the view.
        // Preset {300, 25, 120} with both scales 1 at t = 0.4 gives 31 at w = 10, and 155 cut to
        // 120 at w = 2.
        f32 size = (m->baseSize + m->growth * t) * spriteScale / w;
        if (size > m->maxSize) size = m->maxSize;
        // The sprite turns as it ages, from roll to nearly twice roll, in the direction of the
        // roll's sign.
        const f32 angle = m->roll * (1.0f + t);
        // The mask wraps negative angles and angles past a full turn back into the table.
        const i32 index = static_cast<i32>(angle * SINE_SCALE + 0.5f) & SINE_TABLE_MASK;
        const f32 c = size * sineTable[(index + SINE_TABLE_COS_OFFSET) & SINE_TABLE_MASK];
        const f32 s = size * sineTable[index];
        const f32 sx = static_cast<f32>(vp.halfWidth) * (x / w) + static_cast<f32>(vp.centreX);
        // Negated because clip-space y points up while screen y grows downwards.
        const f32 sy = -static_cast<f32>(vp.halfHeight) * (y / w) + static_cast<f32>(vp.centreY);
        const f32 depth = z / w;
        // Comes before the blend test so that style 8, which has no quad, still distorts the
        // screen.
        if (row.distortion > 0.0f)
            fxScreenAddDistortion(currentCamera ? currentCamera->index : 0, sx, sy, depth, z / w, row.distortion);
        if (row.blend == -1) continue;
        const i16 s16 = static_cast<i16>(S);
        ++s_drawn;
        // The corners lie at distance size from the centre, a quarter turn apart, so size is half
        // the diagonal rather than half the side. The struct copy must keep the order passed to
        // the draw call below.
        s_lastDrawn = {sprite, colour, {sx - c, sy - s, sx + s, sy - c, sx - s, sy + c, sx + c, sy + s}, depth};
        // The texture width serves as the extent on both axes, which fits square sprites.
        dlDrawVavQuadF(depth, sx - c, sy - s, sx + s, sy - c, sx - s, sy + c, sx + c, sy + s, 0, 0, 0, s16, s16, 0,
                       s16, s16, colour, colour, colour, colour);
    }
    if (nearLayer) {
        viewSwapSaved();
        viewApplyCurrent();
    }
}

// ---- The burning overlay -------------------------------------------------------------------------------
void markOverlaySpin() {
    // Scaled by the elapsed ticks, so the spin does not depend on the frame rate.
    s_overlayAngle += (randFxFloat() + 0.3f) * gameTicksF;
    while (s_overlayAngle >= 360.0f) s_overlayAngle -= 360.0f;
}

void markOverlayDraw() {
    // The setters' results are kept and put back at the end, whether or not the overlay is drawn.
    const i32 blend = dlSetBlendMode(2);
    const i32 depth = dlSetDepthMode(2);
    const PropRecord* o = currentPlayer ? currentPlayer->chrProp.get() : nullptr;
    ChrRecord* c = o ? chrRecordOf(o) : nullptr;
    if (c && fxChrIsBurning(c->fxBlock)) {
        f32 acc[4] = {0, 0, 0, 0};
        const f32 weight[2] = {0.8f, 0.7f}, speed1[2] = {0.8f, 0.55f}, speed2[2] = {2.1f, 0.7f};
        const f32 T = static_cast<f32>(gameLevelTicks);
        for (i32 L = 0; L < 2; ++L) {
            const f32 a = sineTableSin(T * speed1[L] * 0.052359883f);
            // For layer 0 the first term vanishes and this is a plain sine. For layer 1 the slower
            // sine shifts the phase, so its flicker is uneven. The absolute value keeps the result
            // between 0 and 1.
            const f32 bb = std::fabs(sineTableSin(static_cast<f32>(L) * a * 0.9424779f + T * speed2[L] * 0.052359883f));
            const f32 u = static_cast<f32>(randNext()) / 4294967296.0f;
            // Mixes random noise with the sine, mostly the sine at weights 0.8 and 0.7, into 2 to
            // 8. The first two gradient rows are therefore not used.
            const f32 x = (u * (1.0f - weight[L]) + bb * weight[L]) * 6.0f + 2.0f;
            i32 i = static_cast<i32>(x);
            // At x = 8 the index stays at 7 and fr becomes 1, which yields exactly the last row
            // without reading past it.
            if (i > 7) i = 7;
            const f32 fr = x - static_cast<f32>(i);
            f32 col[4];
            for (i32 k = 0; k < 4; ++k) col[k] = fr * markOverlayGradient[i + 1][k] + (1.0f - fr) * markOverlayGradient[i][k];
            const f32 gain[4] = {1.5f, 0.5f, 0.5f, 1.5f};
            // Both layers add up, with red and alpha boosted and green and blue halved, and the
            // fraction dropped each time. Two layers at (127, 112, 64, 68) reach red 380, green
            // 112, blue 64 and alpha 204.
            for (i32 k = 0; k < 4; ++k) acc[k] = std::trunc(acc[k] + gain[k] * col[k]);
        }
        u32 packed = 0;
        for (i32 k = 0; k < 4; ++k) {
            // Sums can pass a byte, such as red 380, and must be clamped or they would spill into
            // the neighbouring channel.
            const u32 v = acc[k] > 255.0f ? 255u : static_cast<u32>(acc[k]);
            // Red ends up in the highest byte and alpha in the lowest, the reverse of the quad
            // colours in markDrawList.
            packed |= v << (24 - 8 * k);
        }
        hudDrawBurnOverlay(packed, s_overlayAngle);
    }
    dlSetBlendMode(blend);
    dlSetDepthMode(depth);
}

i32 markDrawnForTests(MarkDrawnQuad* last, i32 reset) {
    const i32 n = s_drawn;
    if (last) *last = s_lastDrawn;
    // Clears just the count; the last quad's data stays until another is drawn.
    if (reset) s_drawn = 0;
    return n;
}
