// Which actions the player can take where it stands: the move mode and posture decide the
// family, then the ladders, climbing edges, doors, switches and cupboards around the player
// offer theirs; the blockers clear what may not start now.
#include "player/playercontext.h"
#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"
#include "player/readable.h"

#include "anim/anim.h"
#include "character/chrplayerstandin.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/gamesetup.h"
#include "core/rand.h"
#include "core/time.h"
#include "hud/terminals/term.h"
#include "levels/levels.h"
#include "model/obinstance.h"
#include "props/cupboard.h"
#include "props/door.h"
#include "props/prop.h"
#include "props/propuse.h"
#include "props/switch.h"
#include "world/edges.h"
#include "world/floor.h"
#include "world/move.h"

#include <cmath>
#include <cstring>

namespace {

// With both ladder flags clear the player is between the ends, where playerFindActions offers
// letting go or jumping off.
constexpr u32 FLAG_LEAN_OUT = 0x4000000, FLAG_LADDER_TOP = 0x2000, FLAG_LADDER_BOTTOM = 0x4000;
// Out of body covers two bits, and outOfBody accepts either of them.
constexpr u32 FLAG2_OUT_OF_BODY = 0xc0, FLAG2_NO_BARGE = 0x1, FLAG2_CORNER = 0x10;
constexpr i32 WEAPON_NONE = 0, WEAPON_KNIFE = 13;
constexpr i32 POWER_TELEKINESIS = 0, POWER_CHARM = 2, POWER_ATTACK = 7;
constexpr u32 DOOR_FLAG_NO_PEEK = 0x2, DOOR_FLAG_NO_CLOSE = 0x1000;
constexpr u32 SWITCH_USE_AS_PROP = 0x100000;
constexpr u32 PROMPT_CUPBOARD = 640;
// Indices into the record's autoTimers, which count how long the stick has been pushed towards an
// automatic action.
constexpr i32 TIMER_LADDER = 0, TIMER_CLIMB = 1, TIMER_HANG = 2;
constexpr u64 ANIMFLAG_BLOCKS = 0x80000;
constexpr i32 ANIM_L_STILL = 309, ANIM_R_STILL = 310, ANIM_HANG_STILL = 289;
// Fidgets take ids 57 to 60 when hurt and 61 to 70 otherwise. playerIsFidgeting tests the same
// ranges, so both must change together.
constexpr i32 FIDGET_HURT_FIRST = 57, FIDGET_FIRST = 61;
constexpr u32 FIDGET_FLAGS = 0x10300;

// The decision's candidates, reset at the start of every decision.
const WallEdge* s_edge;
// The candidates stay readable through the accessors below until the next decision. The object
// also goes to the record's useCandidate at the end of finalRules.
PropRecord* s_prop;
u32 s_prompt;

PropRecord* P(const PlayerRecord* r) { return r ? r->chrProp.get() : nullptr; }
ChrRecord* C(const PlayerRecord* r) { return chrRecordOf(P(r)); }
// A player without a character record counts as unarmed, so the unarmed offers still apply.
i32 weaponOf(const PlayerRecord* r) {
    const ChrRecord* c = C(r);
    return c ? c->weapon : WEAPON_NONE;
}
bool playing(const PlayerRecord* r, i32 anim) { return P(r) && P(r)->model && animIsPlaying(P(r), anim); }
bool outOfBody(const PlayerRecord* r) { return (r->flags2 & FLAG2_OUT_OF_BODY) != 0; }
bool crouched(const PlayerRecord* r) { return (r->flags & PLAYER_FLAG_CROUCH) != 0; }
bool crawling(const PlayerRecord* r) { return (r->flags & PLAYER_FLAG_CRAWL) != 0; }
// The flag byte of the floor under the character.
u32 floorFlagsOf(const PlayerRecord* r) {
    const ChrRecord* c = C(r);
    const FloorFace* f = c ? static_cast<const FloorFace*>(c->floor.get()) : nullptr;
    // Without a floor no flags are set, so the tests of the 0x60 bits do not hold a crouched
    // player down.
    return f ? f->flags : 0;
}
// No level installs an action hook yet.
bool levelActionHookInstalled() { return false; }
// The targeting of the aim code is not built: the player never targets.
bool targeting(const PlayerRecord*) { return false; }

// c = n . lookDir on the ground plane, and the player's offset from A along n.
struct EdgeView {
    // The vectors u (along the edge) and n (across it) hold x and z. For an edge along z = 0 with
    // n = (0, 1), a player at z = 0.4 has side 0.4, and looking towards the edge along (0, -1)
    // gives c = -1. So a negative c with a positive side means facing the edge from the side n
    // points to.
    f32 len, u[2], n[2], c, side;
};
// On false, c and side are not filled in, so callers must test the result before reading them.
bool view(const PlayerRecord* r, const WallEdge* e, EdgeView* v) {
    if (!edgeFrame(e, &v->len, v->u, v->n)) return false;
    v->c = v->n[0] * r->lookDir.x + v->n[1] * r->lookDir.z;
    v->side = (r->pos.x - e->a[0]) * v->n[0] + (r->pos.z - e->a[2]) * v->n[1];
    return true;
}

// The height counts only when found is true, which needs both a face and a finite value. The
// optional flags are written either way and are 0 unless the floor query sets them.
f32 floorAt(f32 x, f32 y, f32 z, f32 up, f32 radius, bool* found, u32* flags = nullptr) {
    const Vector3 p = {x, y, z};
    void* face = nullptr;
    u32 fl = 0;
    const f32 h = floorGetHeight(&p, up, radius, &face, &fl, 0, radius > 0.0f ? 1 : 0);
    *found = face != nullptr && std::isfinite(h);
    if (flags) *flags = fl;
    return h;
}

// The standing-room test of the ladder ends: the floor beyond the ladder at the top, or under
// the feet at the bottom.
bool standingRoom(const PlayerRecord* r, const WallEdge* e, bool top, f32* h) {
    EdgeView v{};
    bool found = false;
    if (top && e && edgeFrame(e, &v.len, v.u, v.n)) {
        // The player's distance along the edge from A. The probe keeps that distance and goes 0.5
        // past the edge, against n: with A at the origin, u = (1, 0), n = (0, 1) and the player at
        // x = 1.2, it tests (1.2, -0.5). A top test whose edge has no frame falls through to the
        // floor under the feet.
        const f32 t = (r->pos.x - e->a[0]) * v.u[0] + (r->pos.z - e->a[2]) * v.u[1];
        *h = floorAt(e->a[0] + t * v.u[0] - 0.5f * v.n[0], r->pos.y + r->standHeight,
                     e->a[2] + t * v.u[1] - 0.5f * v.n[1], 0.0f, 0.0f, &found);
        return found;
    }
    *h = floorAt(r->pos.x, r->pos.y, r->pos.z, 0.5f, 0.0f, &found);
    return found;
}

// Rule P: the power offer. Variants at a cupboard, a channel or a door use the flag part only.
enum PowerOffer { POWER_FULL, POWER_FLAGS_ONLY, POWER_AT_DOOR };
// The power definitions are not built: no power has definition flags yet.
u32 powerDefFlags(i32 power) {
    const PsiPowerDef* d = psiPowerDef(power);
    return d ? d->flags : 0;
}
// Answers one action or 0. Nothing is offered with a weapon in hand, with a shield, or when the
// power is negative, which means none is selected. Aiming asks for flag 0x10 and offers the use;
// otherwise flag 0x8 offers the selection. At a door an aiming player needs flag 0x1 as well.
u32 powerOffer(const PlayerRecord* r, PowerOffer kind) {
    if (weaponOf(r) != WEAPON_NONE || (r->flags & PLAYER_FLAG_SHIELD) || r->psi.power < 0) return 0;
    const u32 f = powerDefFlags(r->psi.power);
    if (kind == POWER_AT_DOOR && r->aiming && !(f & 0x1)) return 0;
    if (r->aiming) return (f & 0x10) ? static_cast<u32>(PLAYER_ACT_POWER_USE) : 0u;
    return (f & 0x8) ? static_cast<u32>(PLAYER_ACT_POWER_SELECT) : 0u;
}

// The ladder end nearer in height decides which mount is tested. At the top the player must be
// behind the ladder looking along n, and at the bottom in front looking against it, both within
// about 45 degrees, since 0.707 is the cosine of 45.
void ladderTest(PlayerRecord* r, u32* s) {
    const f32 at[3] = {r->pos.x, r->pos.y, r->pos.z};
    f32 sq = 0.0f;
    const WallEdge* e = edgeNearest(EDGE_LIST_LADDERS, at, 1.3f, 0.65f, 0.65f, 1.44f, &sq);
    EdgeView v{};
    bool offered = false;
    if (e && view(r, e, &v)) {
        const f32 y = r->pos.y, toB = std::fabs(y - e->b[1]), toA = std::fabs(y - e->a[1]);
        if (toB < toA) {
            if (v.c >= 0.707f && v.side < 0.0f) {
                s_edge = e;
                // Feet 0.03 or more below the ladder's top count as flush: with the top at 3.0,
                // feet at 2.9 take the flush action and feet at 2.99 the other.
                s[PLAYER_SLOT_AUTO] = y <= e->b[1] - 0.03f ? PLAYER_ACT_LADDER_ON_TOP_FLUSH : PLAYER_ACT_LADDER_ON_TOP;
                offered = true;
            }
        } else if (v.c < -0.707f && v.side > 0.0f) {
            s_edge = e;
            s[PLAYER_SLOT_AUTO] = PLAYER_ACT_LADDER_ON_BOTTOM;
            offered = true;
        }
    }
    // Without an offer the push time is dropped, so a later approach starts counting from zero.
    if (!offered) r->autoTimers[TIMER_LADDER] = 0;
}

void climbTest(PlayerRecord* r, u32* s) {
    const f32 at[3] = {r->pos.x, r->pos.y, r->pos.z};
    f32 sq = 0.0f;
    const WallEdge* e = edgeNearest(EDGE_LIST_CLIMB, at, 0.62f, 1.1f, 1.1f, 0.2704f, &sq);
    EdgeView v{};
    // The player must stand on the side n points to and face the edge within 30 degrees, as 0.866
    // is the cosine of 30. Failing that, the push time is dropped.
    if (!e || !view(r, e, &v) || !(v.c <= -0.866f) || !(v.side > 0.0f)) {
        r->autoTimers[TIMER_CLIMB] = 0;
        return;
    }
    s_edge = e;
    if (playerEdgeClimbable(e)) {
        s[PLAYER_SLOT_AUTO] = PLAYER_ACT_CLIMB_UP;
        return;
    }
    i32 floorFlag = -1;
    // A vault is considered only while the use slot is free, because the drop variant needs that
    // slot. This is why usablePropOffers has to run earlier.
    if (s[PLAYER_SLOT_USE] == 0 && playerEdgeVaultable(e, std::sqrt(sq), &floorFlag)) {
        // No floor beyond the fence is a drop like a lower one.
        if (floorFlag == 1) {
            // Level floor beyond the fence lets the vault start just by pushing against it; a drop
            // waits for the button instead.
            s[PLAYER_SLOT_AUTO] = PLAYER_ACT_VAULT;
        } else {
            s[PLAYER_SLOT_USE] = PLAYER_ACT_VAULT_DROP;
            r->autoTimers[TIMER_CLIMB] = 0;
        }
    }
}

// The hang offer; answers the action offered (1 on slot 10 or 3, 2 on slot 1), 0 none.
u32 hangTest(PlayerRecord* r, u32* s, f32 limit) {
    const f32 at[3] = {r->pos.x, r->pos.y, r->pos.z};
    f32 sq = 0.0f;
    const WallEdge* e = edgeNearest(EDGE_LIST_HANG, at, 1.5f, 3.15f, 3.15f, 2.25f, &sq);
    EdgeView v{};
    u32 offered = 0;
    bool onAuto = false;
    if (e && view(r, e, &v)) {
        const f32 feet = r->pos.y;
        // An edge above the feet is grabbed from the ground. One at or below them is a drop to
        // hang from, and there the player looks outwards.
        if (e->b[1] > feet) {
            if (v.c < -0.5f && v.side > 0.0f) {
                s_edge = e;
                offered = PLAYER_ACT_HANG_GROUND;
                // Close, nearly straight on, and with the edge's base within 1.0 of the feet, the
                // grab goes to the automatic slot. From farther off or at a wider angle it needs
                // the second use button. The limit of 0.52 is a squared distance, so about 0.72.
                if (sq < 0.52f && std::fabs(e->a[1] - feet) <= 1.0f && v.c < -0.866f) {
                    s[PLAYER_SLOT_AUTO] = PLAYER_ACT_HANG_GROUND;
                    onAuto = true;
                } else {
                    s[PLAYER_SLOT_USE2] = PLAYER_ACT_HANG_GROUND;
                }
            }
        } else if (sq < 1.0f && v.c >= 0.5f && v.side < limit) {
            // Here the player looks along n within 60 degrees and stands behind the limit. A limit
            // of 0 means strictly behind the edge; a larger one also admits positions in front of
            // it.
            s_edge = e;
            s[PLAYER_SLOT_USE] = PLAYER_ACT_HANG;
            offered = PLAYER_ACT_HANG;
        }
    }
    // The push time survives only while the automatic slot holds the grab.
    if (!onAuto) r->autoTimers[TIMER_HANG] = 0;
    return offered;
}

void usablePropOffers(PlayerRecord* r, u32* s) {
    // The other usable objects are wanted only when no door, switch or cupboard is, and then
    // neither while crouching nor at a door or crawling: one walk over the usable list answers both.
    PropRecord* other = nullptr;
    const bool others = !crouched(r) && !(r->flags & (PLAYER_FLAG_DOOR | PLAYER_FLAG_CRAWL));
    PropRecord* prop = propFindUsableOrObject(P(r), others ? &other : nullptr);
    const DoorRecord* door = prop && prop->type == PROP_TYPE_DOOR_OBJECT ? static_cast<DoorRecord*>(prop->ext.get()) : nullptr;
    const bool vent = door && door->kind == DOOR_KIND_VENT;
    // At a door nothing is offered here, and a crawling player gets only vents, provided the
    // crouch flag is clear. Returning before s_prop is set leaves no candidate behind.
    if ((r->flags & (PLAYER_FLAG_DOOR | PLAYER_FLAG_CRAWL)) && !(vent && !(r->flags & (PLAYER_FLAG_DOOR | PLAYER_FLAG_CROUCH))))
        return;
    s_prop = prop;
    if (!prop) {
        // Any other usable object in reach: refused while crouching.
        if (!other) return;
        s_prop = other;
        s_prompt = static_cast<u32>(other->usePrompt);
        s[PLAYER_SLOT_USE] = PLAYER_ACT_USE_PROP;
        return;
    }
    if (door) {
        // The point half the door's depth in front of its centre along its facing axis.
        const f32* m = prop->rotation;
        const f32 ax = -m[8], az = -m[10];
        const f32 half = prop->halfExtents[2];
        const f32 pt[3] = {prop->position[0] + prop->centreOffset[0] + ax * half, r->pos.y,
                           prop->position[2] + prop->centreOffset[2] + az * half};
        // The door counts only if the player's body could move to within its own radius of that
        // point, so a wall in between rejects it.
        if (!playerReachTest(pt, 1.0f)) return;
        // Doors in a state other than closed or open offer nothing, though they stay the
        // candidate. Peeking is refused at vents, at doors flagged against it and out of the body.
        if (door->state == DOOR_CLOSED) {
            s[PLAYER_SLOT_USE] = PLAYER_ACT_DOOR_OPEN;
            if (!vent && !(door->flags & DOOR_FLAG_NO_PEEK) && !outOfBody(r)) s[PLAYER_SLOT_USE2] = PLAYER_ACT_DOOR_PEEK;
        } else if (door->state == DOOR_OPEN && !(door->flags & DOOR_FLAG_NO_CLOSE)) {
            s[PLAYER_SLOT_USE] = PLAYER_ACT_DOOR_CLOSE;
        }
        return;
    }
    const bool sw = prop->type == PROP_TYPE_SWITCH;
    // A switch without a record still offers the plain use, with prompt text 0.
    if (sw && !crouched(r)) {
        const SwitchRecord* rec = switchOf(prop);
        s_prompt = rec ? static_cast<u32>(rec->textId) : 0;
        s[PLAYER_SLOT_USE] = rec && (rec->flags & SWITCH_USE_AS_PROP) ? PLAYER_ACT_USE_PROP : PLAYER_ACT_USE;
        return;
    }
    // A crouching player at a switch arrives here too and gets no offer, because the inner test
    // asks for a standing player and a cupboard.
    if (prop->type == PROP_TYPE_CUPBOARD || sw) {
        if (!crouched(r) && !outOfBody(r) && prop->type == PROP_TYPE_CUPBOARD && cupboardCanUse(prop)) {
            s[PLAYER_SLOT_USE] = PLAYER_ACT_USE;
            s_prompt = PROMPT_CUPBOARD;
        }
    }
}

// Ends each path through playerFindActions that has a player: it fills an empty stance slot,
// filters for first person, lets the charm power in and then applies the blockers. The blockers
// come last so that they can clear offers made here as well.
void finalRules(PlayerRecord* r, u32 mode, u32* s) {
    if (outOfBody(r)) {
        s[PLAYER_SLOT_STANCE] = PLAYER_ACT_RETURN_TO_BODY;
    } else if (s[PLAYER_SLOT_STANCE] == 0) {
        // Crouching down does not look at the floor, but standing up is withheld while the floor
        // has either of the 0x60 bits.
        const u32 floorFlags = floorFlagsOf(r);
        if (!crouched(r)) {
            if (!(r->flags & 0x100001c0) && r->moveMode != PLAYER_MOVE_CUPBOARD && !(r->flags & PLAYER_FLAG_COVER))
                s[PLAYER_SLOT_STANCE] = PLAYER_ACT_CROUCH;
        } else if (!(floorFlags & 0x60)) {
            s[PLAYER_SLOT_STANCE] = PLAYER_ACT_STAND;
        }
    }
    // Removes only stand and crouch, so other uses of the stance slot survive. A reader on the
    // first page would otherwise be offered the crouch filled in just above, while a page back
    // stays.
    if (((r->flags & (PLAYER_FLAG_SHIELD | PLAYER_FLAG_HANG)) || r->moveMode == PLAYER_MOVE_TERMINAL ||
         r->moveMode == PLAYER_MOVE_READING) &&
        (s[PLAYER_SLOT_STANCE] == PLAYER_ACT_STAND || s[PLAYER_SLOT_STANCE] == PLAYER_ACT_CROUCH))
        s[PLAYER_SLOT_STANCE] = 0;
    // First person keeps a short list: leaving a cupboard, reloading or opening a vent while
    // crawling on the use slot, stand or crouch on the stance slot, and the peek actions on the
    // second use slot.
    if (playerIsFirstPerson()) {
        const u32 a = s[PLAYER_SLOT_USE];
        const bool ventOpen = a == PLAYER_ACT_DOOR_OPEN && crawling(r) && s_prop && s_prop->type == PROP_TYPE_DOOR_OBJECT &&
                              static_cast<DoorRecord*>(s_prop->ext.get())->kind == DOOR_KIND_VENT;
        if (a != PLAYER_ACT_CUPBOARD_LEAVE && a != PLAYER_ACT_RELOAD && !ventOpen) s[PLAYER_SLOT_USE] = 0;
        if (s[PLAYER_SLOT_STANCE] != PLAYER_ACT_STAND && s[PLAYER_SLOT_STANCE] != PLAYER_ACT_CROUCH) s[PLAYER_SLOT_STANCE] = 0;
        const u32 b = s[PLAYER_SLOT_USE2];
        const bool peek = (r->moveMode == PLAYER_MOVE_CUPBOARD && (b == PLAYER_ACT_PEEK_VIEW || b == PLAYER_ACT_PEEK_VIEW_END)) ||
                          (b == PLAYER_ACT_PEEK_END && r->peekState == 2);
        if (!peek) s[PLAYER_SLOT_USE2] = 0;
    }
    // For the charm power the slot is worked out afresh whatever the move mode wrote there, even
    // when that leaves it empty.
    if (r->psi.power == POWER_CHARM) s[PLAYER_SLOT_POWER] = powerOffer(r, POWER_FULL);
    playerActionsApplyBlockers(mode, s);
    r->useCandidate = s_prop;
}

// Decides who is offered a reload. Bare hands, the knife and weapons 7 and 18 are not.
bool gunInHand(i32 w) { return w != 0 && w != WEAPON_KNIFE && w != 18 && w != 7; }

}  // namespace

const WallEdge* playerCandidateEdge() { return s_edge; }
PropRecord* playerCandidateProp() { return s_prop; }
u32 playerGetPromptText() { return s_prompt; }

// Clears the slots and candidates, then goes from the most restrictive situation to the freest:
// special move modes, a held body, ladder, hanging, cover, falling, door, and last the open floor.
// The first that applies ends the search through finalRules. On the open floor later writes
// replace earlier ones, so the order there sets the priority. The mode is used by the blockers
// alone.
void playerFindActions(u32 mode, u32 s[PLAYER_ACTION_SLOTS]) {
    PlayerRecord* r = currentPlayer;
    std::memset(s, 0, sizeof(u32) * PLAYER_ACTION_SLOTS);
    s_edge = nullptr;
    s_prop = nullptr;
    s_prompt = 0;
    if (!r) return;
    const i32 w = weaponOf(r);
    const i32 g = r->gunHand[1].state;
    const u32 f = r->flags;
    // 2: the move modes with their own actions.
    switch (r->moveMode) {
    case PLAYER_MOVE_CUPBOARD:
        if (playerIsFirstPerson()) {
            s[PLAYER_SLOT_USE] = PLAYER_ACT_CUPBOARD_LEAVE;
            if (w == WEAPON_NONE) s[PLAYER_SLOT_POWER] = powerOffer(r, POWER_FLAGS_ONLY);
            if (w == WEAPON_KNIFE && g == 1) s[PLAYER_SLOT_KNIFE] = PLAYER_ACT_KNIFE;
            s[PLAYER_SLOT_USE2] = (f & PLAYER_FLAG_PEEK_VIEW) ? PLAYER_ACT_PEEK_VIEW_END : PLAYER_ACT_PEEK_VIEW;
        }
        return finalRules(r, mode, s);
    case PLAYER_MOVE_DEAD: case PLAYER_MOVE_CONSOLE: case PLAYER_MOVE_CUTSCENE: return finalRules(r, mode, s);
    case PLAYER_MOVE_ON_GROUND: {
        const AnimTrack* t = P(r) && P(r)->model ? animCurrentTrack(P(r)) : nullptr;
        // Getting up is offered only while the low four bits of the animation's class are 2. It
        // fills the first six slots, so whichever of them is triggered gets the player up.
        if (t && (animGetClass(static_cast<i32>(t->animId)) & 0xf) == 2)
            for (i32 k = 0; k < 6; ++k) s[k] = PLAYER_ACT_GET_UP;
        return finalRules(r, mode, s);
    }
    case PLAYER_MOVE_TERMINAL:
    {
        // The action button leaves the terminal, or closes the mode running on its screen.
        s[PLAYER_SLOT_USE] = 0;  // the terminal's own prompt action comes with the terminal
        i32 sprite = 0, kind = PLAYER_ACT_TERMINAL_EXIT;
        termGetHint(&sprite, &kind);
        // Whatever the terminal hints, this slot carries either the step or the exit; other kinds
        // count as the exit.
        s[PLAYER_SLOT_8] = kind == PLAYER_ACT_TERMINAL_STEP ? PLAYER_ACT_TERMINAL_STEP : PLAYER_ACT_TERMINAL_EXIT;
    }
        return finalRules(r, mode, s);
    case PLAYER_MOVE_READING:
        s[PLAYER_SLOT_USE] = PLAYER_ACT_READ_EXIT;
        if (readableCanPageBack()) s[PLAYER_SLOT_STANCE] = PLAYER_ACT_PAGE_BACK;
        if (readableCanPageForward()) s[PLAYER_SLOT_4] = PLAYER_ACT_PAGE_FORWARD;
        return finalRules(r, mode, s);
    case PLAYER_MOVE_CHANNEL:
        if (w == WEAPON_NONE) s[PLAYER_SLOT_POWER] = powerOffer(r, POWER_FLAGS_ONLY);
        return finalRules(r, mode, s);
    case PLAYER_MOVE_MELEE:
        // With FLAG2_NO_BARGE clear the melee mode offers nothing but its blow, and none with a
        // gun. With it set the code leaves the switch and the ordinary choice below applies.
        if (!(r->flags2 & FLAG2_NO_BARGE)) {
            if (w == WEAPON_NONE) s[PLAYER_SLOT_4] = PLAYER_ACT_PUNCH;
            else if (w == WEAPON_KNIFE) s[PLAYER_SLOT_4] = PLAYER_ACT_KNIFE_COMBO;
            return finalRules(r, mode, s);
        }
        break;
    default: break;
    }
    // 3-4: a shield or a body in the arms.
    if (f & PLAYER_FLAG_SHIELD) {
        // In struggle state 2 the shield's actions are withheld until the state changes.
        if (r->struggleState != 2) {
            s[PLAYER_SLOT_USE] = PLAYER_ACT_SHIELD_SHOVE;
            s[PLAYER_SLOT_USE2] = PLAYER_ACT_SHIELD_RELEASE;
            s[PLAYER_SLOT_4] = PLAYER_ACT_SHIELD_KILL;
        }
        return finalRules(r, mode, s);
    }
    if (f & PLAYER_FLAG_CARRY) {
        // Filling the stance slot also keeps finalRules from putting a crouch there while a body
        // is carried.
        s[PLAYER_SLOT_STANCE] = PLAYER_ACT_DROP_BODY;
        return finalRules(r, mode, s);
    }
    // 5: on a ladder.
    if (f & PLAYER_FLAG_LADDER) {
        const WallEdge* e = static_cast<const WallEdge*>(r->edge.get());
        f32 h = 0.0f;
        if (!(f & (FLAG_LADDER_TOP | FLAG_LADDER_BOTTOM))) {
            // Between the ends the fall height follows the climb, so a fall from the ladder is
            // measured from where the player let go.
            if (ChrRecord* c = C(r)) c->fallStartHeight = r->pos.y;
            f32 len = 0.0f;
            const bool framed = edgeFrame(e, &len, nullptr, nullptr);
            // The edge's length chooses the way off: from about 0.45 to 0.55 it is letting go, and
            // any other length, or an edge without a frame, is the jump.
            s[PLAYER_SLOT_USE] = framed && std::fabs(len - 0.5f) <= 0.05f ? PLAYER_ACT_LADDER_LET_GO : PLAYER_ACT_LADDER_JUMP_OFF;
        } else if (f & FLAG_LADDER_BOTTOM) {
            if (standingRoom(r, e, false, &h)) {
                s[PLAYER_SLOT_AUTO] = PLAYER_ACT_LADDER_OFF_BOTTOM;
                // The automatic slot steps off with the stick. The button does the same, but only
                // from one of the two still poses.
                if (playing(r, ANIM_L_STILL) || playing(r, ANIM_R_STILL)) s[PLAYER_SLOT_USE] = PLAYER_ACT_LADDER_OFF_BOTTOM;
            }
        } else if (e && standingRoom(r, e, true, &h)) {
            // Compares the ladder's top with the floor beyond it. With the top at 3.0, a floor at
            // 2.98 gives the plain step off, one at 2.7 the flush one, and one at 2.4 nothing,
            // because the gap of 0.6 is past 0.55.
            const f32 diff = std::fabs(e->b[1] - h);
            const u32 a = diff < 0.05f   ? static_cast<u32>(PLAYER_ACT_LADDER_OFF_TOP)
                          : diff < 0.55f ? static_cast<u32>(PLAYER_ACT_LADDER_OFF_TOP_FLUSH)
                                         : 0u;
            if (a) {
                s[PLAYER_SLOT_AUTO] = a;
                if (playing(r, ANIM_L_STILL) || playing(r, ANIM_R_STILL)) s[PLAYER_SLOT_USE] = a;
            }
        }
        return finalRules(r, mode, s);
    }
    // 6: hanging.
    if (f & PLAYER_FLAG_HANG) {
        f32 h = 0.0f;
        bool found = false;
        // Pulling up needs floor beyond the edge, and is refused while fallVel is large in both y
        // and x; one small value is enough.
        if (standingRoom(r, static_cast<const WallEdge*>(r->edge.get()), true, &h) &&
            (std::fabs(r->fallVel.y) < 5.0f || std::fabs(r->fallVel.x) < 0.15f)) {
            s[PLAYER_SLOT_USE2] = PLAYER_ACT_PULL_UP;
            s[PLAYER_SLOT_AUTO] = PLAYER_ACT_PULL_UP;
        }
        u32 flags = 0;
        const f32 below = floorAt(r->pos.x, r->pos.y, r->pos.z, 0.0f, 0.0f, &found, &flags);
        if (found && r->pos.y - below <= 0.05f && !(flags & 0x10)) s[PLAYER_SLOT_USE] = PLAYER_ACT_HANG_LET_GO;
        return finalRules(r, mode, s);
    }
    // 7 and 10: in cover.
    if (f & PLAYER_FLAG_COVER) {
        const WallEdge* wall = static_cast<const WallEdge*>(r->edge.get());
        const u32 wallFlags = wall ? wall->flags : 0;
        const u32 floorFlags = floorFlagsOf(r);
        if (gunInHand(w)) s[PLAYER_SLOT_USE] = PLAYER_ACT_RELOAD;
        if (!(f & FLAG_LEAN_OUT)) {
            if (!(f & (PLAYER_FLAG_COVER_LEAN | PLAYER_FLAG_COVER_PEEK))) {
                // Walls with either 0x600 bit refuse the crouch here, and below also refuse
                // leaving the cover.
                if (!crouched(r) && !(wallFlags & 0x600)) s[PLAYER_SLOT_STANCE] = PLAYER_ACT_CROUCH;
                else if (crouched(r) && !(floorFlags & 0x60)) s[PLAYER_SLOT_STANCE] = PLAYER_ACT_STAND;
            }
            if (!(wallFlags & 0x600)) s[PLAYER_SLOT_USE2] = PLAYER_ACT_COVER_LEAVE;
            if (w == WEAPON_NONE) {
                s[PLAYER_SLOT_POWER] = powerOffer(r, POWER_FULL);
                // Some powers are withdrawn in cover: those with flag 0x20 at any wall, and those
                // with 0x40 at walls that have a 0x600 bit.
                const u32 pf = r->psi.power >= 0 ? powerDefFlags(r->psi.power) : 0;
                if (((wallFlags & 0x600) && (pf & 0x40)) || (pf & 0x20)) s[PLAYER_SLOT_POWER] = 0;
            }
        } else {
            s[PLAYER_SLOT_USE2] = PLAYER_ACT_CORNER_STEP_OUT;
            if (w == WEAPON_NONE) s[PLAYER_SLOT_POWER] = powerOffer(r, POWER_FULL);
            // Leaning out puts the knife on the power slot, unlike the cupboard and the door peek,
            // which use the knife slot.
            if (w == WEAPON_KNIFE && g == 1) s[PLAYER_SLOT_POWER] = PLAYER_ACT_KNIFE;
            if (!crouched(r)) s[PLAYER_SLOT_STANCE] = PLAYER_ACT_CROUCH;
            else if (!(floorFlags & 0x60)) s[PLAYER_SLOT_STANCE] = PLAYER_ACT_STAND;
        }
        return finalRules(r, mode, s);
    }
    // 8: on foot.
    if (f & PLAYER_FLAG_FALLING) return finalRules(r, mode, s);
    if (f & PLAYER_FLAG_DOOR) {
        // At a door there are offers only once the peek view has reached state 2; before that only
        // the final rules act.
        if ((f & PLAYER_FLAG_PEEK_VIEW) && r->peekState == 2) {
            s[PLAYER_SLOT_USE2] = PLAYER_ACT_PEEK_END;
            if (w == WEAPON_NONE) s[PLAYER_SLOT_POWER] = powerOffer(r, POWER_AT_DOOR);
            else if (w == WEAPON_KNIFE && g == 1) s[PLAYER_SLOT_KNIFE] = PLAYER_ACT_KNIFE;
        }
        return finalRules(r, mode, s);
    }
    // Goes before the edge tests because climbTest reads the use slot to see whether a vault may
    // have it.
    usablePropOffers(r, s);
    if (!playerIsFirstPerson()) {
        if (!crawling(r)) {
            std::memset(r->lastSlotActions, 0, sizeof r->lastSlotActions);
            if (!targeting(r)) ladderTest(r, s);
        }
        // Ladders come first, then climbing, then hanging, each of the last two only while the
        // automatic slot is still empty. Crouching or being out of the body rules out both
        // climbing and hanging.
        if (!crouched(r) && !outOfBody(r) && !targeting(r) && s[PLAYER_SLOT_AUTO] == 0) {
            climbTest(r, s);
            if (s[PLAYER_SLOT_AUTO] == 0) hangTest(r, s, 0.0f);
        }
        // The grab of a character from behind waits for the human shield.
    } else if (gunInHand(w) && r->aiming) {
        s[PLAYER_SLOT_USE] = PLAYER_ACT_RELOAD;
    }
    if (w == WEAPON_NONE) {
        s[PLAYER_SLOT_POWER] = powerOffer(r, POWER_FULL);
        // The punch is for a player without usable powers who stands upright, is not aiming in
        // first person and is not a spirit.
        if (!(r->flags2 & FLAG2_NO_BARGE) && !(f & (PLAYER_FLAG_FIRST_PERSON_AIM | PLAYER_FLAG_CROUCH | PLAYER_FLAG_CRAWL)) &&
            !playerCanUsePowers(r) && !(r->flags2 & PLAYER_FLAG2_SPIRIT))
            s[PLAYER_SLOT_4] = PLAYER_ACT_PUNCH;
    } else if (w == WEAPON_KNIFE) {
        if (g != 0) s[PLAYER_SLOT_4] = PLAYER_ACT_KNIFE_COMBO;
        if (g == 1) s[PLAYER_SLOT_POWER] = PLAYER_ACT_KNIFE;
    } else if (!(f & PLAYER_FLAG_FIRST_PERSON_AIM)) {
        // Holding the aim button turns the slot into aiming; otherwise an upright player gets the
        // blow with the gun.
        if (playerControlIsIn(0, ctrlButtonsHeld(static_cast<i32>(r->controller)))) s[PLAYER_SLOT_4] = PLAYER_ACT_AIM;
        else if (!crouched(r) && !crawling(r)) s[PLAYER_SLOT_4] = PLAYER_ACT_GUN_MELEE;
    }
    // With a gun raised the reload takes the use slot, even from a door or switch found above.
    if (gunInHand(w) && r->aiming) s[PLAYER_SLOT_USE] = PLAYER_ACT_RELOAD;
    if (r->edgeTimer > 5 && (r->flags2 & FLAG2_CORNER) && !outOfBody(r)) s[PLAYER_SLOT_USE2] = PLAYER_ACT_CORNER_LEAN_STOP;
    if (outOfBody(r)) s[PLAYER_SLOT_POWER] = PLAYER_ACT_POWER_USE;
    // Written late, so once the fidget timer passes 0.5 it replaces a ladder or climbing offer in
    // the automatic slot.
    if (!(f & 0x80061) && r->fidgetTimer > 0.5f) s[PLAYER_SLOT_AUTO] = PLAYER_ACT_IDLE_FIDGET;
    if (levelActionHookInstalled()) s[PLAYER_SLOT_8] = PLAYER_ACT_LEVEL;
    finalRules(r, mode, s);
}

// ---- Blockers ---------------------------------------------------------------------------------

namespace {

// The reasons that leave a power offer on slot 9, by power.
u32 powerKeepsSlot(i32 power, u32 reason) {
    // Answers the part of the reasons the power tolerates. The caller keeps the slot only if that
    // equals the whole set, so a single reason outside it clears the slot.
    switch (power) {
    case POWER_TELEKINESIS: return reason & (PLAYER_BLOCK_STANCE_CHANGE | PLAYER_BLOCK_ANIM_GROUP);
    case POWER_CHARM:
        return reason & ~(PLAYER_BLOCK_BODY_LEFT | PLAYER_BLOCK_SETUP | PLAYER_BLOCK_PAUSED | PLAYER_BLOCK_INVENTORY |
                          PLAYER_BLOCK_PROJECTING);
    case POWER_ATTACK: return reason & PLAYER_BLOCK_STANCE_CHANGE;
    default: return 0;
    }
}

// Collects every reason against starting an action as bits. It changes nothing, so
// playerActionsFree can ask the same question without a slot array.
u32 blockerReasons(const PlayerRecord* r, u32 mode) {
    u32 why = 0;
    PropRecord* p = P(r);
    if (r->moveMode == PLAYER_MOVE_BODY_LEFT) why |= PLAYER_BLOCK_BODY_LEFT;
    if (r->actionAnim != 0) why |= PLAYER_BLOCK_ALIGNED;
    if (p && p->model) {
        const AnimTrack* t = animCurrentTrack(p);
        if (t && (animGetFlags(static_cast<i32>(t->animId)) & ANIMFLAG_BLOCKS)) why |= PLAYER_BLOCK_DOMINANT_ANIM;
        const ModelInstance* m = p->model;
        // Looks at both tracks, so a blocking animation counts even while it is blended in or out
        // beside a dominant one that does not block.
        if ((animGetFlags(static_cast<i32>(m->trackA.animId)) | animGetFlags(static_cast<i32>(m->trackB.animId))) &
            ANIMFLAG_BLOCKS)
            why |= PLAYER_BLOCK_TRACK_ANIM;
        if (animIsPlaying(p, PLAYER_ANIM_CROUCH_TO_STAND) || animIsPlaying(p, PLAYER_ANIM_STAND_TO_CROUCH))
            why |= PLAYER_BLOCK_STANCE_CHANGE;
    }
    if (r->moveMode == PLAYER_MOVE_WALK_TO) why |= PLAYER_BLOCK_WALK_TO;
    if (gameTicks == 0) why |= PLAYER_BLOCK_PAUSED;
    if (playerInventoryOpen()) why |= PLAYER_BLOCK_INVENTORY;
    // The gun hand matters only in mode 1 and outside first person, where states 0, 1, 7 and 8 do
    // not block.
    if (mode == 1 && !playerIsFirstPerson()) {
        const i32 g = r->gunHand[1].state;
        if (g != 0 && g != 1 && g != 7 && g != 8) why |= PLAYER_BLOCK_GUN_HAND;
    }
    return why;
}

}  // namespace

u32 playerActionsApplyBlockers(u32 mode, u32 s[PLAYER_ACTION_SLOTS]) {
    const PlayerRecord* r = currentPlayer;
    if (!r) return 0;
    const u32 why = blockerReasons(r, mode);
    if (!why) return 0;
    for (i32 k = 0; k < PLAYER_ACTION_SLOTS; ++k)
        if (k != PLAYER_SLOT_POWER) s[k] = 0;
    const u32 a = s[PLAYER_SLOT_POWER];
    // Only the two power actions can outlast a blocker; a knife on this slot is cleared.
    // Telekinesis during a change of stance keeps its offer, but if the game is also paused the
    // offer goes.
    const bool power = a == PLAYER_ACT_POWER_USE || a == PLAYER_ACT_POWER_SELECT;
    // Slot 9 stays only when every reason in force is one the power lets through.
    if (!power || powerKeepsSlot(r->psi.power, why) != why) s[PLAYER_SLOT_POWER] = 0;
    return why;
}

bool playerActionsFree(u32 mode) { return currentPlayer && blockerReasons(currentPlayer, mode) == 0; }

// ---- Edge tests -------------------------------------------------------------------------------

bool playerEdgeClimbable(const WallEdge* e) {
    const PlayerRecord* r = currentPlayer;
    EdgeView v{};
    if (!r || !e || !(e->flags & EDGE_FLAG_CLIMBABLE) || !view(r, e, &v) || !(v.c <= -0.866f)) return false;
    static const f32 heights[] = {0.5f, 1.0f, 1.25f, 1.5f, 2.0f, 2.25f};
    // Heights must lie within 0.05 of a listed one: 1.22 passes as 1.25, while 1.75 matches none
    // and is refused.
    const f32 h = e->b[1] - e->a[1];
    bool listed = false;
    for (f32 k : heights) listed = listed || std::fabs(h - k) <= 0.05f;
    if (!listed) return false;
    f32 t = (r->pos.x - e->a[0]) * v.u[0] + (r->pos.z - e->a[2]) * v.u[1];
    // Keeps the probe 0.3 away from both ends of the edge. The lower bound is applied last and
    // wins on short edges: a length of 0.5 makes hi 0.2, yet t ends at 0.3.
    const f32 hi = v.len - 0.3f;
    t = t > hi ? hi : t;
    t = t < 0.3f ? 0.3f : t;
    bool found = false;
    // Looks for floor half a unit behind the edge, starting 0.3 above its top, and accepts it up
    // to 0.5 above or below that top.
    const f32 floor = floorAt(e->a[0] + t * v.u[0] - 0.5f * v.n[0], e->b[1] + 0.3f, e->a[2] + t * v.u[1] - 0.5f * v.n[1],
                              0.0f, r->radius, &found);
    return found && std::fabs(floor - e->b[1]) <= 0.5f;
}

bool playerEdgeVaultable(const WallEdge* e, f32 d, i32* floorFlag) {
    const PlayerRecord* r = currentPlayer;
    EdgeView v{};
    // The answer beside the result: 1 for floor within 0.2 of the feet's height, 0 for floor at
    // another height, -1 for none found. It is set first, so it also reads -1 when the test fails.
    if (floorFlag) *floorFlag = -1;
    if (!r || !e || !(e->flags & EDGE_FLAG_FENCE) || !view(r, e, &v) || !(v.c <= -0.866f)) return false;
    const f32 h = e->b[1] - e->a[1];
    if (!(h >= 0.95f && h < 1.05f)) return false;
    const f32 yaw = P(r) ? P(r)->yaw * 0.017453292f : r->facing * 0.017453292f;
    bool found = false;
    // Probes along the body's yaw, 0.4 past the fence: with the fence 0.4 away the point is 0.8
    // ahead of the player.
    const f32 floor = floorAt(r->pos.x + (d + 0.4f) * std::sin(yaw), e->a[1] + 0.3f, r->pos.z + (d + 0.4f) * std::cos(yaw),
                              r->standHeight, r->radius, &found);
    if (found && floorFlag) *floorFlag = std::fabs(floor - r->pos.y) <= 0.2f ? 1 : 0;
    // A missing floor does not fail the test; climbTest offers the vault as a drop then.
    return true;
}

// Tries a move of the player's body to the point and measures how near it gets. The point's own
// height is ignored in favour of the feet's.
bool playerReachTest(const f32 point[3], f32 factor) {
    PlayerRecord* r = currentPlayer;
    if (!r) return false;
    const Vector3 from = r->pos;
    Vector3 to = {point[0], r->pos.y, point[2]};
    MoveContext ctx;
    const ChrRecord* c = C(r);
    moveContextLoad(&ctx, c ? c->slot : -1);
    MoveContact contact{};
    floorMoveCore(&ctx, &from, &to, r->standHeight, r->radius, nullptr, &contact, 0, 0, 0, 0);
    const f32 dx = to.x - point[0], dz = to.z - point[2], lim = factor * r->radius;
    // By now the move has altered the target to the place reached. With radius 0.3 and factor 1
    // the squared gap may be up to 0.091, so about 0.302.
    return dx * dx + dz * dz <= lim * lim + 0.001f;
}

// Runs the hang offer on a throwaway slot array. It still replaces the candidate edge and can zero
// the hang timer, so calling it between a decision and its use changes both.
i32 playerHangTest(f32 limit) {
    PlayerRecord* r = currentPlayer;
    if (!r) return 0;
    u32 s[PLAYER_ACTION_SLOTS] = {};
    s_edge = nullptr;
    return static_cast<i32>(hangTest(r, s, limit));
}

// ---- The automatic slot -----------------------------------------------------------------------

namespace {
// The wall the last move pushed against is the candidate edge: the edge itself, or the
// collision face that runs along it (the edge lists keep their own records of the faces).
bool pushesAgainst(const void* face, const WallEdge* edge) {
    if (!face || !edge) return false;
    if (face == edge) return true;
    const WallEdge* w = static_cast<const WallEdge*>(face);
    constexpr f32 NEAR = 1e-3f;
    auto at = [](const f32* p, const f32* q) { return std::fabs(p[0] - q[0]) < NEAR && std::fabs(p[2] - q[2]) < NEAR; };
    // The ends are compared on the ground plane in either order, so a face that runs the opposite
    // way still matches and heights play no part.
    return (at(w->a, edge->a) && at(w->b, edge->b)) || (at(w->a, edge->b) && at(w->b, edge->a));
}
}  // namespace

// Tells whether the action in the automatic slot should start now. The timers advance inside this
// call and only for the action asked about, so it is meant to be called once per tick with the
// slot's present action.
bool playerAutoActionDue(u32 a) {
    PlayerRecord* r = currentPlayer;
    PropRecord* p = P(r);
    if (!r || playerActionRequestPending() || (p && playerInActionAnim(p)) || r->aiming || a < 1 || a > 66) return false;
    const f32 m0 = r->moveStick[0], m1 = r->moveStick[1];
    const f32 mag = std::sqrt(m0 * m0 + m1 * m1);
    const i32 ticks = gameTicks;
    i32* t = r->autoTimers;
    auto stillOrDone = [&] { return (p && p->model && animHasFinished(p->model)) || playing(r, ANIM_L_STILL) || playing(r, ANIM_R_STILL); };
    // The count has to pass the limit, not just reach it. Zeroing it on success makes the next
    // start need the full time again.
    auto fire = [](i32& counter, i32 limit) {
        if (counter <= limit) return false;
        counter = 0;
        return true;
    };
    switch (a) {
    case PLAYER_ACT_HANG_GROUND:
        t[TIMER_HANG] = mag > 0.5f ? t[TIMER_HANG] + ticks : 0;
        // At one tick per call the grab fires on the 21st call with the stick past half.
        return fire(t[TIMER_HANG], 20);
    case PLAYER_ACT_LADDER_ON_BOTTOM: case PLAYER_ACT_LADDER_ON_TOP: case PLAYER_ACT_LADDER_ON_TOP_FLUSH: {
        EdgeView v{};
        bool against = false;
        if (mag > 0.5f && s_edge && view(r, s_edge, &v)) {
            const f32 push = v.n[0] * r->worldStick.x + v.n[1] * r->worldStick.z;
            // The sign of side makes the test work from both ends: behind the ladder at side -0.4
            // a push of 0.8 along n gives -0.8, which counts as towards it, just as a negative
            // push does from the front.
            against = (v.side < 0.0f ? -1.0f : 1.0f) * push < 0.0f;
        }
        t[TIMER_LADDER] = against ? t[TIMER_LADDER] + ticks : 0;
        return fire(t[TIMER_LADDER], 2);
    }
    case PLAYER_ACT_VAULT: case PLAYER_ACT_CLIMB_UP: {
        // Edges flagged as bars need five times the push, so brushing against one does not start
        // the action.
        const i32 limit = s_edge && (s_edge->flags & EDGE_FLAG_BAR) ? 50 : 10;
        EdgeView v{};
        if (mag > 0.5f && s_edge && pushesAgainst(r->wallContactFace.get(), s_edge) && view(r, s_edge, &v)) {
            f32 raw[2] = {playerControlAxis(r, 48), -playerControlAxis(r, 49)};
            Vector3 w{};
            playerStickToWorld(raw, &w);
            const f32 proj = w.x * v.n[0] + w.z * v.n[1];
            // A harder push counts faster. Full stick adds 2 * 1.5 = 3 a tick and passes 10 on the
            // fourth tick; 0.6 adds 2.2, cut to 2 by the whole-number timer, and passes on the
            // sixth. Pushing away from the edge starts over.
            t[TIMER_CLIMB] = proj < 0.0f ? static_cast<i32>(static_cast<f32>(t[TIMER_CLIMB]) +
                                                            2.0f * (mag + 0.5f) * static_cast<f32>(ticks))
                                         : 0;
        } else {
            t[TIMER_CLIMB] = 0;
        }
        return fire(t[TIMER_CLIMB], limit);
    }
    // Stepping off waits until the climbing animation has finished or a still pose is playing, so
    // a rung is not cut short.
    case PLAYER_ACT_LADDER_OFF_TOP: case PLAYER_ACT_LADDER_OFF_TOP_FLUSH: return m1 > 0.5f && stillOrDone();
    case PLAYER_ACT_LADDER_OFF_BOTTOM: return m1 < -0.5f && stillOrDone();
    case PLAYER_ACT_PULL_UP: return playing(r, ANIM_HANG_STILL) && m0 < -0.5f && std::fabs(m1) < 0.1f;
    // Asking about the fidget also starts it, since playerMaybeFidget makes the animation request
    // itself.
    case PLAYER_ACT_IDLE_FIDGET: return playerMaybeFidget() != 0;
    default: return false;
    }
}

// ---- Fidgets ----------------------------------------------------------------------------------

u32 playerMaybeFidget() {
    // A pending request leaves the fidget timer alone, so the fidget can be tried again soon. Past
    // this test the timer is zeroed even when the stand animation was not playing and nothing
    // started.
    PlayerRecord* r = currentPlayer;
    if (!r || playerActionRequestPending()) return 0;
    u32 started = 0;
    if (playing(r, PLAYER_ANIM_STAND)) {
        const u32 roll = randNext();
        u32 anim;
        // One roll serves all three cases. A roll of 29 gives 57 + 1 = 58 when hurt, 61 + 2 = 63
        // on the three listed levels and 61 + 9 = 70 elsewhere; those levels never get number 70.
        if (playerIsHurt(r)) anim = FIDGET_HURT_FIRST + (roll & 3);
        else if (g_gameRunningLevel == 63 || g_gameRunningLevel == 67 || g_gameRunningLevel == 77) anim = FIDGET_FIRST + roll % 9;
        else anim = FIDGET_FIRST + roll % 10;
        // With no target and no facing for either angle, the request aligns the player to nothing.
        playerRequestActionAnimDefault(anim, FIDGET_FLAGS, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
        started = 1;
    }
    r->fidgetTimer = 0.0f;
    return started;
}

bool playerIsFidgeting() {
    const PlayerRecord* r = currentPlayer;
    if (!r) return false;
    for (i32 a = FIDGET_HURT_FIRST; a < FIDGET_HURT_FIRST + 4; ++a)
        if (playing(r, a)) return true;
    for (i32 a = FIDGET_FIRST; a < FIDGET_FIRST + 10; ++a)
        if (playing(r, a)) return true;
    return false;
}
