// Small operations of the player that other code calls: the power-use and occupancy tests, the
// HUD's weapon icon and button prompts, the ground-warning request for the AI, the fall start
// after a root-motion step, the weapon overlays, the view buttons, the melee grunt, two
// collision-face probes and the noise event.
#include "player/player.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "anim/overlay.h"
#include "bg/bg.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/event.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "vm/vm.h"
#include "world/floor.h"
#include "world/move.h"

#include <cmath>

namespace {

// Answers questions about a player and takes small steps on one, some on a record passed in and
// others on the global currentPlayer. File state links the calls: the HUD update fills an icon
// slot that the getter reads later, a noise handle goes back into the next post, and the grunt
// remembers its last animation. The overlay routines share one starter that makes the common
// checks. The search for flagged faces near a point keeps a list per room, so repeated queries can
// skip the room's other faces.
constexpr u32 SETUP_NO_PLAYER = 1u << 29;
constexpr u32 BUSY_MODES = 0x1e29a7c;
constexpr u32 BUSY_FLAGS = 0x9a7fe1;
constexpr i32 ANIM_WSTND = 236, ANIM_CRCH_STND = 251, ANIM_THIN_WSTND = 285;
constexpr i32 ANIM_SHOULDERIFLE = 491, ANIM_DRAWRIFLE = 492;
constexpr i32 ANIM_PISTOLWHIP = 543, ANIM_PISTOLWHIPRIFLE = 544;
constexpr i32 SOUND_GRUNT_A = 132, SOUND_GRUNT_B = 133;
constexpr i32 CONTROL_FIRST_PERSON = 46, CONTROL_STYLE = 47;
constexpr u32 NOISE_KIND = 0x8000000;
constexpr f32 NOISE_RADIUS = 5.0f;
constexpr i32 NEAR_ROOMS = 10;

struct HudIcon {
    i32 icon;
    f32 fill;
};
HudIcon s_hudIcon[PLAYER_MAX];
i32 s_gruntAnim = -1;
// Handle of the noise last posted for a slot; it is passed into the next post and replaced by what
// that returns.
u32 s_noiseEvent[PLAYER_MAX] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};

// A null record or a controller out of range falls back to slot 0, so the result can index the
// per-player arrays without another check.
i32 index(const PlayerRecord* r) { return r && r->controller < PLAYER_MAX ? static_cast<i32>(r->controller) : 0; }
bool trainingLevel() { return g_gameRunningLevel == 60 || g_gameRunningLevel == 67; }

bool controlPressed(const PlayerRecord* r, u32 controller, i32 action) {
    // An action outside 0 to 59, or one without a button, has an empty map and counts as not
    // pressed.
    const u32 map = action >= 0 && action < 60 ? r->controlMap.action[action] : 0;
    return map && (ctrlButtonsPressed(static_cast<i32>(controller)) & map);
}

// A face whose edges pass within the radius of the point (squared distance on each edge).
bool edgesNear(const FloorFace* f, const Vector3& at, f32 radius) {
    // An edge needs two vertices. The count is checked first because the vertices are read
    // straight from the memory behind the face header.
    if (!f || f->vertexCount < 2 || f->vertexCount > 64) return false;
    const FloorVertex* v = reinterpret_cast<const FloorVertex*>(f + 1);
    const f32 r2 = radius * radius;
    for (u32 i = 0; i < f->vertexCount; ++i) {
        const FloorVertex& a = v[i];
        const FloorVertex& b = v[(i + 1) % f->vertexCount];
        const f32 ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
        const f32 l2 = ex * ex + ey * ey + ez * ez;
        // Where the point projects onto the edge, 0 at a and 1 at b; an edge of zero length takes
        // a itself. For an edge from (0,0,0) to (4,0,0) and a point (5,0,1), t is 20 / 16 = 1.25,
        // clamped to 1. The distance then runs to (4,0,0): squared it is 2, inside a radius of 1.5
        // (2.25).
        f32 t = l2 > 0.0f ? ((at.x - a.x) * ex + (at.y - a.y) * ey + (at.z - a.z) * ez) / l2 : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const f32 dx = a.x + ex * t - at.x, dy = a.y + ey * t - at.y, dz = a.z + ez * t - at.z;
        // Measured to the edges alone: a point over the middle of a large face does not count when
        // its edges are farther off than the radius.
        if (dx * dx + dy * dy + dz * dz < r2) return true;
    }
    return false;
}

}  // namespace

// The setup's no-player flag, a weapon in hand or a busy player gives 0; past these gates the
// answer is that of playerIsPowerInUse. A player without a character record skips the weapon test.
u32 playerCanUsePowers(const PlayerRecord* player) {
    if (!player || (g_gameSetupCurrent.flags & SETUP_NO_PLAYER)) return 0;
    const ChrRecord* c = chrRecordOf(player->chrProp);
    if (c && c->weapon != 0) return 0;
    if (!playerIsUnoccupied(player)) return 0;
    return playerIsPowerInUse(player);
}

u32 playerIsUnoccupied(const PlayerRecord* player) {
    return player && !(player->moveMode & BUSY_MODES) && !(player->flags & BUSY_FLAGS) ? 1u : 0u;
}

u32 playerIsInCoverIdle() {
    PropRecord* p = currentPlayer ? currentPlayer->chrProp.get() : nullptr;
    return p && (animIsCurrent(p, ANIM_WSTND) || animIsCurrent(p, ANIM_CRCH_STND) || animIsCurrent(p, ANIM_THIN_WSTND))
               ? 1u
               : 0u;
}

void playerUpdateHudIcon(PlayerRecord* player) {
    if (!player || vmIsCutsceneRunning()) return;  // the script sets them then
    HudIcon& h = s_hudIcon[index(player)];
    // Starting from the default keeps an earlier call's icon from lingering. The tests below run
    // in order of priority: an open inventory wins over a power, and a power over the console.
    h = {1, 1.0f};
    if (playerInventoryOpen()) h.icon = 0;
    else if (playerCanUsePowers(player)) h.icon = 26;
    else if (player->moveMode == PLAYER_MOVE_CONSOLE) h.icon = 9;
    // A gun in hand shows its definition's icon once the gun definitions carry one.
}

void playerGetHudIcon(const PlayerRecord* player, i32* icon, f32* fill) {
    const HudIcon& h = s_hudIcon[index(player)];
    if (icon) *icon = h.icon;
    if (fill) *fill = h.fill;
}

u32 playerPromptText(u32 action) {
    switch (action) {
    case 1: return 613;
    case 2: case 3: return 614;
    case 4: case 5: case 6: return 617;
    case 7: return 630;
    case 8: return 629;
    case 9: return 631;
    case 10: case 11: return 622;
    case 12: return 623;
    case 13: return 624;
    case 14: return trainingLevel() ? 679 : 0;
    case 15: return trainingLevel() ? 678 : 0;
    case 17: case 18: case 19: return 618;
    case 20: return 619;
    case 21: return 620;
    case 22: return 615;
    case 23: return 616;
    case 24: return 621;
    case 25: return 625;
    case 26: return 626;
    case 27: return 627;
    case 28: return 646;
    case 30: return 647;
    case 31: return 640;
    case 32: return 641;
    case 33: return 632;
    case 34: return 633;
    case 35: return 642;
    case 36: return 643;
    case 50: return 653;
    case 51: return 4506;
    case 54: return trainingLevel() ? 656 : 0;
    case 55: return trainingLevel() ? 657 : 0;
    case 57: return 659;
    case 58: return 660;
    case 59: return 661;
    case 60: case 61: case 62: case 63: return 662;
    case 64: return 664;
    case 69: return 388;
    default: return 0;
    }
}

void playerPromptTexts(u32* out1, u32* out2, u32* out3, u32* out4, u32* out5, u32* out8, u32* out11) {
    const PlayerRecord* r = currentPlayer;
    if (!r) return;
    u32* outs[7] = {out1, out2, out3, out4, out5, out8, out11};
    const i32 slots[7] = {0, 1, 2, 3, 4, 7, 10};
    for (i32 k = 0; k < 7; ++k) {
        const u32 action = r->actionSlots[slots[k]];
        // Actions without a row leave their output; so do the interaction targets' own texts.
        bool hasRow = playerPromptText(action) != 0 || ((action == 14 || action == 15 || action == 54 || action == 55));
        // Actions 14, 15, 54 and 55 count as having a row even where their text is 0, so outside
        // the training levels they write 0 over an old prompt. Action 0 has no row and leaves the
        // output as the caller set it.
        if (outs[k] && hasRow) *outs[k] = playerPromptText(action);
    }
}

void playerRaiseActionRequest(PlayerRecord* player, PropRecord* object) {
    if (!player || player->actionRequest != 0) return;
    // Up to and including 60 ticks counts as recent: at tick 1000 a stored time of 940 does, 939
    // does not. A recent request becomes 13 (5 | 8) with an object and 2 without; a late one
    // becomes 9 (1 | 8) with an object and 1 without.
    const bool recent = static_cast<i32>(gameLevelTicks) - player->actionRequestTime <= 60;
    u32 v = recent ? (object ? 5u : 2u) : 1u;
    if (object) v |= 8u;
    player->actionRequest = v;
}

void playerClearActionRequest(PlayerRecord* player) {
    if (player) player->actionRequest = 0;
}

void playerStartFallIfNoFloor(u32 moveResult, const Vector3* velocity) {
    PlayerRecord* r = currentPlayer;
    if (!r || (moveResult & MOVE_ON_FLOOR)) return;
    playerSetMovemode(r, PLAYER_MOVE_FALL);
    r->flags = (r->flags | PLAYER_FLAG_FALLING) & ~0x620u;
    r->edge = nullptr;
    // The step's horizontal velocity carries over into the fall, while its vertical part is
    // dropped: the fall speed starts at 0 below. Without a velocity the old fallVel stays.
    if (velocity) {
        r->fallVel.x = velocity->x;
        r->fallVel.z = velocity->z;
    }
    if (ChrRecord* c = chrRecordOf(r->chrProp)) c->fallSpeed = 0.0f;
}

namespace {
u32 startOverlay(i32 anim, f32 blend, f32 lead) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = r ? r->chrProp.get() : nullptr;
    if (!p || (r->flags2 & 0x10000u) || !playerGunOverlayAllowed() || !anim) return 0;
    ModelInstance* m = p->model;
    // An overlay that already plays is not started again, so a caller may repeat the call; it then
    // just renews the speed, which depends on the aim flag.
    if (m && !animOverlayIsPlaying(p, anim)) animPlayOverlay(m, anim, animOverlayBoneMask(anim), blend, lead, 1.0f, 0);
    if (m) animOverlaySetSpeed(m, (r->flags & PLAYER_FLAG_FIRST_PERSON_AIM) ? 3.0f : 2.0f);
    return static_cast<u32>(anim);
}
}  // namespace

u32 playerGunReloadOverlay(PropRecord*) {
    const PlayerRecord* r = currentPlayer;
    // Animation 0 makes startOverlay return 0 without starting anything, so a crouching player
    // gets no overlay.
    if (!r || (r->flags & PLAYER_FLAG_CROUCH)) return startOverlay(0, 0.0f, 0.0f);
    const ChrRecord* c = chrRecordOf(r->chrProp);
    return startOverlay(c && c->weapon != 0 ? ANIM_DRAWRIFLE : ANIM_SHOULDERIFLE, 0.25f, 0.25f);
}

u32 playerGunDrawOverlay(PropRecord*) {
    const PlayerRecord* r = currentPlayer;
    if (!r || (r->flags & PLAYER_FLAG_CROUCH)) return 0;
    return startOverlay(ANIM_DRAWRIFLE, 0.1f, 0.1f);
}

void playerViewButtons(u32 controller) {
    PlayerRecord* r = currentPlayer;
    if (!r || gameTicks == 0 || r->moveMode == PLAYER_MOVE_TERMINAL) return;
    if (controlPressed(r, controller, CONTROL_STYLE) && r->controlsBlock) {
        // The view style cannot change while crawling, in a cupboard or in peek state 2 at a door.
        // The first-person button further down has conditions of its own and is not held back by
        // these.
        const bool peeking = (r->flags & PLAYER_FLAG_DOOR) && r->peekState == 2;
        if (!(r->flags & PLAYER_FLAG_CRAWL) && r->moveMode != PLAYER_MOVE_CUPBOARD && !peeking) {
            u32& style = r->controlsBlock.get()[66];
            style = style ? 0u : 1u;
            r->turnRamp = 0.0f;  // the follow camera's offset starts again
        }
    }
    if (controlPressed(r, controller, CONTROL_FIRST_PERSON) && !(r->flags & PLAYER_FLAG_SHIELD) &&
        !(r->flags2 & (PLAYER_FLAG2_SPIRIT | PLAYER_FLAG2_POSSESSED)) && !playerIsOutOfBody())
        playerToggleFirstPerson();
}

void playerMeleeGrunt() {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = r ? r->chrProp.get() : nullptr;
    ModelInstance* m = p ? p->model.get() : nullptr;
    if (!m) return;
    const AnimTrack* t = animCurrentTrack(p);
    const i32 id = t ? static_cast<i32>(t->animId) : 0;
    // The punches are animations 420 to 425 and need the model's overlay to be off; the two pistol
    // whips count either way.
    const bool punch = id >= 420 && id <= 425 && animOverlayIsOff(m);
    const bool whip = id == ANIM_PISTOLWHIP || id == ANIM_PISTOLWHIPRIFLE;
    if (!punch && !whip) {
        // Forgetting the last animation here lets the same blow grunt again next time.
        s_gruntAnim = -1;
        return;
    }
    // Calls during one blow give one grunt, from frame 2 on. The animation number tells blows
    // apart, so going from 420 to 421 grunts again.
    if (id == s_gruntAnim || animTrackFrame(t) < 2) return;
    s_gruntAnim = id;
    const i32 sound = (randNext() & 0x80000000u) ? SOUND_GRUNT_B : SOUND_GRUNT_A;
    SoundRequest req;
    soundRequestInit(&req);
    req.soundId = sound;
    req.delay = whip ? 9 : 0;
    req.position[0] = r->eye.x;
    req.position[1] = r->eye.y;
    req.position[2] = r->eye.z;
    req.positional = 1;
    soundRequestPlay(&req);
}

namespace {
// The floor faces of a room that carry a bit of a mask (a room's crawl spaces are a few of its
// faces): found once a room's face list and mask, in the list's order, and kept while the level
// image and the list stay the ones they were found from (a streamed room comes back with a list
// of its own). A room with more such faces than kept is walked whole.
constexpr i32 ROOM_FLAGGED_MAX = 32;
// A room's kept list with the key it was built from. The faces' flags are not part of the key, so
// the list relies on them staying as they were when it was built. An entry serves one mask at a
// time; asking for another rebuilds it.
struct RoomFlaggedFaces {
    u32 serial;  // bgLoadSerial() when found; 0: never
    const Ptr32<u8>* faces;
    i32 count;
    u32 mask;
    i32 n;  // -1: more than kept
    u16 at[ROOM_FLAGGED_MAX];
};
RoomFlaggedFaces s_roomFlagged[BG_MAX_ROOMS + 1];
bool s_roomFlaggedKept = true;

// Null when the room's faces are to be walked whole.
const RoomFlaggedFaces* roomFlaggedFaces(i32 room, const Ptr32<u8>* faces, i32 count, u32 mask) {
    if (room < 0 || room > BG_MAX_ROOMS || !s_roomFlaggedKept || count > 0xFFFF) return nullptr;
    RoomFlaggedFaces& k = s_roomFlagged[room];
    const u32 serial = bgLoadSerial();
    if (k.serial != serial || k.serial == 0 || k.faces != faces || k.count != count || k.mask != mask) {
        k.serial = serial, k.faces = faces, k.count = count, k.mask = mask, k.n = 0;
        for (i32 i = 0; faces && i < count; ++i) {
            const FloorFace* f = reinterpret_cast<const FloorFace*>(faces[i].get());
            if (!f || !(f->flags & mask)) continue;
            // The 33rd match marks the room as having too many. The mark is kept under the same
            // key, so later queries go straight to the full walk instead of collecting again.
            if (k.n == ROOM_FLAGGED_MAX) {
                k.n = -1;
                break;
            }
            k.at[k.n++] = static_cast<u16>(i);
        }
    }
    return k.n >= 0 ? &k : nullptr;
}
}  // namespace

void playerRoomFaceFlagsForTests(bool kept) { s_roomFlaggedKept = kept; }

u32 playerFacesNearPoint(u32 mask, const Vector3* point, f32 radius) {
    const PlayerRecord* r = currentPlayer;
    const ChrRecord* c = r ? chrRecordOf(r->chrProp) : nullptr;
    const FloorFace* own = c ? static_cast<const FloorFace*>(c->floor.get()) : nullptr;
    // The face the character stands on answers first, without a distance test and even when point
    // is null.
    if (own && (own->flags & mask)) return 1;
    if (!point || bgRoomCount() <= 0) return 0;
    const f32 box[6] = {point->x - radius, point->y - radius, point->z - radius,
                        point->x + radius, point->y + radius, point->z + radius};
    i32 rooms[NEAR_ROOMS];
    const i32 n = bgQueryRoomsInBox(0, box, rooms, NEAR_ROOMS);
    for (i32 i = 0; i < n && i < NEAR_ROOMS; ++i) {
        const i32 count = bgRoomFaceCount(rooms[i], 1);
        Ptr32<u8>* faces = bgRoomFaceList(rooms[i], 1);
        if (const RoomFlaggedFaces* kept = roomFlaggedFaces(rooms[i], faces, count, mask)) {
            for (i32 k = 0; k < kept->n; ++k)
                if (edgesNear(reinterpret_cast<const FloorFace*>(faces[kept->at[k]].get()), *point, radius)) return 1;
            // A kept list is complete, even when it is empty, so the full walk would add nothing.
            continue;
        }
        for (i32 k = 0; faces && k < count; ++k) {
            const FloorFace* f = reinterpret_cast<const FloorFace*>(faces[k].get());
            if (f && (f->flags & mask) && edgesNear(f, *point, radius)) return 1;
        }
    }
    return 0;
}

u32 playerFloorFlagsAhead(u32 mask, const Vector3* pos, const Vector3* dir, f32 dist) {
    if (!pos || !dir) return 0;
    // dir is not normalised here: the probe lies dist times its length away, so a unit vector is
    // needed for dist to be the real distance.
    const Vector3 at = {pos->x + dir->x * dist, pos->y + dir->y * dist, pos->z + dir->z * dist};
    void* face = nullptr;
    floorGetHeight(&at, 1.0f, 0.2f, &face, nullptr, 0, 1);
    return face && (static_cast<const FloorFace*>(face)->flags & mask) ? 1u : 0u;
}

void playerPostNoise(PlayerRecord* player, f32 seconds) {
    PropRecord* p = player ? player->chrProp.get() : nullptr;
    if (!p) return;
    ChrRecord* c = chrRecordOf(p);
    u32& handle = s_noiseEvent[index(player)];
    handle = eventPostFromObject(handle, p, c ? c->curPad : -1, NOISE_KIND, NOISE_RADIUS, seconds);
}

void playerPowerTick() { playerUpdateAimAndTarget(); }
