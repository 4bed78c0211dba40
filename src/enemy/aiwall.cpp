// Crossing the special walls of the level (behaviour 31): finding the wall between two pads,
// entering the behaviour from the route walk, lining up in front of the wall, the traversal
// animations with their corrected root motion, the ladder's rungs one by one with the waits for
// the ones taken and the slide down, and leaving again for the route.
#include "enemy/aiwall.h"

#include "anim/anim.h"
#include "anim/animgroup.h"
#include "character/chr.h"
#include "character/chranim.h"
#include "character/chrpassage.h"
#include "character/chrshotlink.h"
#include "character/damage.h"
#include "character/chrrecord.h"
#include "character/chrwalk.h"
#include "core/maths.h"
#include "core/mathutil.h"
#include "core/time.h"
#include "enemy/aihelpers.h"
#include "enemy/aiint.h"
#include "enemy/aimovehelp.h"
#include "enemy/aisense.h"
#include "model/obinstance.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "world/edges.h"
#include "world/floor.h"
#include "world/move.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Takes a character across a ladder, a climbable wall or a drop, and back to the route it was
// walking. The route check finds the wall and requests the behaviour, the handler stores the wall,
// and the update then runs one step function per frame according to the record's step. Wall,
// animation, stand point and remaining correction are shared through the use block. The animation
// and its correction must be set up before the traverse step runs, as that step reads both every
// frame. A ladder comes back to the rung chooser after each animation, until a dismount, a wait or
// a slide ends the climb.
constexpr u32 FLAGS1_STUCK = 0x1, FLAGS1_BOTTLENECK = 0x2000;
constexpr u32 FLAGS2_RENEWED = 0x2, FLAGS2_ALIGNED = 0x100, FLAGS2_BUSY = 0x200;
constexpr u32 KIND_NO_SLIDE = 0x800;
constexpr u64 ANIM_VERTICAL_TRAVEL = ANIMFLAG(17);
constexpr f32 ALIGNED_SQ = 0.01f;
constexpr f32 LADDER_MOUNT_OFFSET = 0.575f;
constexpr f32 SLIDE_SPEED = 1.5f;
constexpr i32 SOUND_SLIDE = 129, SOUND_SLIDE_LAND = 2786;
constexpr i32 RUNG_SOUND_DELAY = 18;

// The behaviour's words in the use block.
constexpr i32 UB_WALL = 0, UB_SETTLED = 1, UB_ANIM = 2, UB_STAND = 3, UB_LEFT = 6, UB_TOTAL = 9, UB_FACING = 12,
              UB_SPEED = 13, UB_NOTICED = 14, UB_NOTICED_HANDLE = 15, UB_SLIDE_SOUND = 16;

// Reads use-block words in place as floats. The stand point, the remaining correction and the
// total take three words each, from 3, 6 and 9.
f32* ubF(ChrRecord* chr, i32 w) { return reinterpret_cast<f32*>(&chr->useBlock[w]); }
const f32* ubF(const ChrRecord* chr, i32 w) { return reinterpret_cast<const f32*>(&chr->useBlock[w]); }

// Brings an angle into 0 to 360: -90 gives 270, 450 gives 90.
f32 wrap360(f32 a) { return a - std::floor(a / 360.0f) * 360.0f; }
// Yaw 0 looks along +z and 90 along +x, which is why x comes first in the atan2.
f32 yawOf(f32 dx, f32 dz) { return wrap360(std::atan2(dx, dz) * MATHS_RAD_TO_DEG); }

// A wall's kind is its flag in its list: 0x20 is a ladder in the ladders list (a soft landing
// in the climbing list).
bool isLadder(const WallEdge* w) { return w && edgeListOf(w) == EDGE_LIST_LADDERS && (w->flags & SPECIAL_WALL_LADDER); }
bool isClimb(const WallEdge* w) { return w && edgeListOf(w) == EDGE_LIST_CLIMB && (w->flags & SPECIAL_WALL_CLIMB); }
// The climb flag wins: a wall with both flags is climbed, not jumped from.
bool isJumpDown(const WallEdge* w) {
    return w && edgeListOf(w) == EDGE_LIST_CLIMB && !(w->flags & SPECIAL_WALL_CLIMB) && (w->flags & SPECIAL_WALL_JUMP_DOWN);
}

bool isDismount(i32 anim) {
    return anim == AI_ANIM_OFF_TOP || anim == AI_ANIM_R_OFF_TOP || anim == AI_ANIM_OFF_BOT || anim == AI_ANIM_R_OFF_BOT ||
           anim == AI_ANIM_OFF_TOPFLUSH || anim == AI_ANIM_R_OFF_TOPFLUSH;
}

// The animations whose vertical end is placed by the stand point alone.
bool noVerticalCorrection(i32 anim) {
    return anim == AI_ANIM_ON_BOT || anim == AI_ANIM_OFF_TOP || anim == AI_ANIM_R_OFF_TOP ||
           anim == AI_ANIM_R_OFF_TOPFLUSH || anim == AI_ANIM_ON_TOP_J || anim == AI_ANIM_OFF_BOT ||
           anim == AI_ANIM_R_OFF_BOT || anim == AI_ANIM_ON_TOPFLUSH;
}

const ChrBodyRow* bodyOf(const ChrRecord* chr) { return chrBodyRow(chr->body); }

// Both positions are set together. With the character's own position there is nowhere left to
// walk.
void setMoveTarget(ChrRecord* chr, const f32* p) {
    std::memcpy(chr->aiPos, p, sizeof chr->aiPos);
    std::memcpy(chr->lastPos, p, sizeof chr->lastPos);
}

void turnAround(PropRecord* o) {
    o->yaw = o->yaw2 = wrap360(o->yaw + 180.0f);
}

// The point of the wall line at `along` from A, `offset` out along its normal, at height y.
void wallPoint(const WallEdge* w, f32 along, f32 offset, f32 y, f32* out) {
    f32 len = 0.0f, u[2] = {0, 0}, n[2] = {0, 0};
    // A wall without a usable frame gets zero directions, so the point falls on its end A.
    if (!edgeFrame(w, &len, u, n)) u[0] = u[1] = n[0] = n[1] = 0.0f;
    out[0] = w->a[0] + u[0] * along + n[0] * offset;
    out[1] = y;
    out[2] = w->a[2] + u[1] * along + n[1] * offset;
}

// The signed distance of a point from the wall line along its normal.
f32 sideOf(const WallEdge* w, const f32* p) {
    // Positive on the side the normal points to; a wall without a frame answers 0, as if the point
    // lay on the line.
    f32 len = 0.0f, u[2], n[2];
    if (!edgeFrame(w, &len, u, n)) return 0.0f;
    return (p[0] - w->a[0]) * n[0] + (p[2] - w->a[2]) * n[1];
}

// Where a segment from p to q (three floats each) meets the wall's vertical face: the fraction
// along the segment, or -1 when it passes by.
f32 segmentMeetsWall(const WallEdge* w, const f32* p, const f32* q) {
    // Solves the crossing on the ground plane first and checks the height after. From (0,1,0) to
    // (0,1,4) against a wall from (-1,0,2) to (1,3,2), den is -8, t and s are both 0.5, and height
    // 1 lies within 0 to 3, so the answer is 0.5.
    const f32 ux = w->b[0] - w->a[0], uz = w->b[2] - w->a[2];
    const f32 dx = q[0] - p[0], dz = q[2] - p[2];
    const f32 den = dx * uz - dz * ux;
    // Parallel lines and segments with no length on the ground have no single crossing; without
    // this the divisions below would fail.
    if (std::fabs(den) < 1e-9f) return -1.0f;
    const f32 ox = w->a[0] - p[0], oz = w->a[2] - p[2];
    const f32 t = (ox * uz - oz * ux) / den;   // along the segment
    const f32 s = (ox * dz - oz * dx) / den;   // along the wall
    if (t < 0.0f || t > 1.0f || s < 0.0f || s > 1.0f) return -1.0f;
    const f32 y = p[1] + (q[1] - p[1]) * t;
    // The heights of the two ends are taken as the bottom and the top of the face, in either
    // order.
    const f32 lo = std::fmin(w->a[1], w->b[1]), hi = std::fmax(w->a[1], w->b[1]);
    return y >= lo && y <= hi ? t : -1.0f;
}

// The nearest wall of a list that the segment meets and that passes the test; null for none.
template <typename Test>
const WallEdge* firstWallOn(i32 list, const f32* p, const f32* q, Test take) {
    const WallEdge* best = nullptr;
    f32 bestT = FLT_MAX;
    for (i32 i = 0; i < edgeCount(list); ++i) {
        const WallEdge* w = edgeAt(list, i);
        const f32 t = segmentMeetsWall(w, p, q);
        // The caller's test comes last, so it is asked only of walls nearer than the best so far.
        // On a tie the earlier wall in the list stays.
        if (t < 0.0f || !(t < bestT) || !take(w)) continue;
        best = w;
        bestT = t;
    }
    return best;
}

void padPos(const PadRecord* p, f32* out) { out[0] = p->x, out[1] = p->y, out[2] = p->z; }

f32 padHeight(i32 number) {
    const PadRecord* p = padGetByNumber(number);
    return p ? p->y : 0.0f;
}

// The vertical root travel of a traversal animation that its bones carry until the next one
// starts (animations with the vertical-travel flag only).
f32 heldTravel(const PropRecord* o, i32 anim) {
    if (!(animGetFlags(anim) & ANIM_VERTICAL_TRAVEL)) return 0.0f;
    Vector3 t;
    animRootTravel(o, anim, &t);
    return t.y;
}

// The feet's height on the ladder: the position plus the travel of the finished animation that
// has not been handed to the position yet.
f32 feetHeight(const PropRecord* o, const ChrRecord* chr) {
    // Once settled, the position already holds the travel, and adding it again would count it
    // twice.
    const f32 held = chr->useBlock[UB_SETTLED] ? 0.0f : heldTravel(o, static_cast<i32>(chr->useBlock[UB_ANIM]));
    return o->position[1] + held;
}

// A hold animation carries no root travel: the position takes what the last one left.
void settleTravel(PropRecord* o, ChrRecord* chr) {
    // The flag makes a repeated call harmless: the travel is added once for each animation.
    if (chr->useBlock[UB_SETTLED]) return;
    o->position[1] += heldTravel(o, static_cast<i32>(chr->useBlock[UB_ANIM]));
    chr->useBlock[UB_SETTLED] = 1;
}

// The ladder questions asked at the feet's height.
struct AtFeet {
    PropRecord* o;
    f32 saved;
    // Raises the object to its feet's height for the life of the scope. The destructor puts the
    // old height back, so a change of height made inside the scope is lost.
    AtFeet(PropRecord* object, const ChrRecord* chr) : o(object), saved(object->position[1]) {
        o->position[1] = feetHeight(o, chr);
    }
    ~AtFeet() { o->position[1] = saved; }
};

void playTraversal(PropRecord* o, ChrRecord* chr, i32 anim) {
    animPlay(o, anim, 0.25f, 1.0f);
    // From here on the position lacks this animation's held travel, until settleTravel or
    // standOnStandPoint makes it whole.
    chr->useBlock[UB_SETTLED] = 0;
}

void standOnStandPoint(PropRecord* o, ChrRecord* chr) {
    chrPlayStandAnim(o, 0.25f, 1.0f);
    std::memcpy(o->position, aiWallStandPoint(chr), sizeof o->position);
    // The stand point is a full position, so no travel is owed any more.
    chr->useBlock[UB_SETTLED] = 1;
    chrUpdateRoom(o, 0);
}

void leave(PropRecord* o, ChrRecord* chr) {
    aiSetBehaviourStep(chr, AI_WALL_LEAVE);
    setMoveTarget(chr, o->position);
}

}  // namespace

const WallEdge* aiWallOf(const ChrRecord* chr) {
    // The wall is kept as a 32-bit word, so its address must fit in 32 bits.
    return chr ? reinterpret_cast<const WallEdge*>(static_cast<uptr>(chr->useBlock[UB_WALL])) : nullptr;
}
i32 aiWallAnim(const ChrRecord* chr) { return chr ? static_cast<i32>(chr->useBlock[UB_ANIM]) : 0; }
const f32* aiWallStandPoint(const ChrRecord* chr) { return ubF(chr, UB_STAND); }

// ---- Finding the wall -------------------------------------------------------------------------

const WallEdge* aiFindSpecialWall(PropRecord* o, i32 padA, i32 padB) {
    const PadRecord* a = padGetByNumber(padA);
    const PadRecord* b = padGetByNumber(padB);
    if (!o || !a || !b) return nullptr;
    f32 pa[3], pb[3];
    padPos(a, pa);
    padPos(b, pb);
    // The ladder and climb searches run from the lower pad to the higher one whichever way the
    // character goes, so the nearest hit is counted from the bottom.
    const bool up = pa[1] <= pb[1];
    const f32* from = up ? pa : pb;
    const f32* to = up ? pb : pa;
    // The character stands on the side of the wall that its first pad is on.
    auto nearSide = [&](const WallEdge* w) {
        // Compares the two sides by sign; a point exactly on the line counts with the negative
        // side.
        const f32 c = sideOf(w, o->position), s = sideOf(w, pa);
        return (c > 0.0f) == (s > 0.0f);
    };
    // The first ladder met decides: if the character is on its other side, the answer is null and
    // no climbing wall is tried.
    if (const WallEdge* w = firstWallOn(EDGE_LIST_LADDERS, from, to, [&](const WallEdge* e) { return isLadder(e); }))
        return nearSide(w) ? w : nullptr;
    const WallEdge* climb = firstWallOn(EDGE_LIST_CLIMB, from, to, [&](const WallEdge* e) {
        const f32 top = std::fmax(e->a[1], e->b[1]);
        // Climbing goes upwards only, and a wall counts only if an animation exists for the height
        // left between the character and its top.
        return isClimb(e) && pa[1] < pb[1] && o->position[1] < top &&
               animClimbAnimForHeight(top - o->position[1], 0) > 0 && nearSide(e);
    });
    if (climb) return climb;
    // A fence or ledge to jump down from: a level way at the first pad's height.
    const f32 p[3] = {pa[0], pa[1] + 0.5f, pa[2]}, q[3] = {pb[0], pa[1] + 0.5f, pb[2]};
    return firstWallOn(EDGE_LIST_CLIMB, p, q, [&](const WallEdge* e) { return isJumpDown(e); });
}

namespace {
// The wall on a slow link, out of line: most links walked are not slow, and the route walk asks
// every frame.
[[gnu::noinline]] PadLink* crossSlowLink(PropRecord* o, ChrRecord* chr, PadLink* link, i32 enter) {
    // A one-way link is taken only from its padA end.
    if ((link->word & PAD_LINK_ONE_WAY) && link->padA != chr->curPad) return nullptr;
    const WallEdge* wall = aiFindSpecialWall(o, chr->curPad, chr->nextPad);
    if (!wall) return nullptr;
    // Only while the wall still lies between the character and where it is going.
    const f32 here = sideOf(wall, o->position), there = sideOf(wall, chr->lastPos);
    // Both on one side means there is nothing left to cross, for instance when the wall has just
    // been passed.
    if ((here <= 0.0f) == (there <= 0.0f)) return nullptr;
    // With `enter` 0 the call merely asks and changes nothing on the character.
    if (enter) {
        chrRouteReset(chr);
        // The walk goes on where it was once the wall is crossed.
        if (!aiBehaviourIs(chr, AIB_SPECIAL_WALL)) aiSaveBehaviour(o);
        aiSetBehaviourBit(chr, AIB_SPECIAL_WALL);
        // The handler moves this into the use block when the behaviour is entered.
        chr->pendingParams[0] = static_cast<u32>(reinterpret_cast<uptr>(wall));
    }
    return link;
}
}  // namespace

PadLink* aiCheckSpecialWall(PropRecord* o, i32 enter) {
    ChrRecord* chr = chrRecordOf(o);
    // Both pads must be known and differ, or there is no link to look up.
    if (!chr || chr->curPad < 0 || chr->nextPad < 0 || chr->curPad == chr->nextPad) return nullptr;
    PadLink* link = padFindLink(chr->curPad, chr->nextPad);
    if (!link || !(link->word & PAD_LINK_SLOW)) return nullptr;
    return crossSlowLink(o, chr, link, enter);
}

// ---- Traversal animations ------------------------------------------------------------------------

void aiStartTraversalAnim(PropRecord* o, i32 anim, u32 flags) {
    // Works out the move without playing the animation. Flag 1 puts the end point in front of the
    // ladder's middle, 2 half a unit behind the wall, 4 on the floor, and 0x10, 0x20 or 0x40 on a
    // rung. 0x100 lets the animation end where it will. The 0x29 used for mounting from below thus
    // means 1 and 0x20; bit 8 is not read here.
    ChrRecord* chr = chrRecordOf(o);
    const WallEdge* wall = aiWallOf(chr);
    if (!chr || !wall) return;
    chr->useBlock[UB_ANIM] = static_cast<u32>(anim);
    f32 len = 0.0f, u[2] = {0, 0}, n[2] = {0, 0};
    edgeFrame(wall, &len, u, n);
    Vector3 t;
    animRootTravel(o, anim, &t);
    // Turns the animation's own travel into world directions: at yaw 90 its forward z becomes
    // world +x. The yaw must therefore be final before this is called.
    const f32 a = o->yaw * MATHS_DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    const f32 travel[3] = {t.x * c + t.z * s, (animGetFlags(anim) & ANIM_VERTICAL_TRAVEL) ? t.y : 0.0f,
                           -t.x * s + t.z * c};
    f32* stand = ubF(chr, UB_STAND);
    // Without a wall point the animation ends where its own travel takes it.
    for (i32 k = 0; k < 3; ++k) stand[k] = o->position[k] + (k == 1 ? 0.0f : travel[k]);
    if (flags & 1) wallPoint(wall, 0.5f * len, LADDER_MOUNT_OFFSET, o->position[1], stand);
    if (flags & 2) {
        // Keeps the character's own place along the wall, so it goes straight over and does not
        // drift sideways.
        const f32 along = (o->position[0] - wall->a[0]) * u[0] + (o->position[2] - wall->a[2]) * u[1];
        wallPoint(wall, along, -0.5f, o->position[1], stand);
    }
    if (flags & 4) {
        // The floor is looked up at the height where the animation ends; if there is none the
        // stand point keeps the current height.
        const Vector3 p = {stand[0], o->position[1] + travel[1], stand[2]};
        const f32 h = floorGetHeight(&p, bodyOf(chr)->height, 0.0f, nullptr, nullptr, 0, 0);
        if (h != -FLT_MAX) stand[1] = h;
    } else if (flags & 0x70) {
        const i32 kind = (flags & 0x10) ? 1 : (flags & 0x20) ? 2 : 3;
        stand[1] = chrLadderRungHeight(wall, o->position[1], kind);
    }
    f32* left = ubF(chr, UB_LEFT);
    f32* total = ubF(chr, UB_TOTAL);
    for (i32 k = 0; k < 3; ++k) {
        // What the animation alone falls short of or overshoots: a stand point 1.0 away with a
        // travel of 0.8 leaves 0.2 for traverse to spread over the animation.
        left[k] = (flags & 0x100) ? 0.0f : stand[k] - (o->position[k] + travel[k]);
        if (flags & 0x100) stand[k] = o->position[k] + travel[k];
    }
    if (noVerticalCorrection(anim)) left[1] = 0.0f;
    // The total stays fixed as the measure for each frame's part, while the other copy is run down
    // to zero.
    std::memcpy(total, left, 3 * sizeof(f32));
}

i32 aiWaitAtLadderQueue(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !isLadder(aiWallOf(chr))) return 0;
    PadPassage* passage = chrPassageForLink(padFindLink(chr->curPad, chr->nextPad));
    // A link without a passage has no queue, so the character may go at once.
    if (!passage) return 0;
    chr->passage = passage;
    chr->passagePad = chr->nextPad;
    chr->flags2 |= FLAGS2_RENEWED;
    // 0 tells the caller to go on. After a 1 the step has already changed to leaving, so the
    // caller must not set another.
    if (chrPassageTryEnter(passage, chr)) return 0;
    // Somebody crosses the other way: wait in the queue at the passage's waiting spot.
    chrPassageWait(passage, chr);
    leave(o, chr);
    chrSetMoveMode(o, CHR_MOVE_STANDING);
    return 1;
}

void aiLadderNextStep(PropRecord* o, i32 up) {
    ChrRecord* chr = chrRecordOf(o);
    const WallEdge* ladder = aiWallOf(chr);
    if (!chr || !ladder) return;
    // Read before anything new is started: the finished animation tells which foot is up and
    // whether the ladder is already behind.
    const i32 last = aiWallAnim(chr);
    if (isDismount(last)) {
        standOnStandPoint(o, chr);
        leave(o, chr);
        return;
    }
    i32 canUp = 0, canDown = 0, taken = 0;
    f32 floorAbove = -FLT_MAX;
    void* face = nullptr;
    {
        // The rung questions depend on height and need the feet, as the position may still lack
        // the last animation's travel.
        const AtFeet feet(o, chr);
        chrLadderCanClimb(o, ladder, &canUp, &canDown);
        taken = chrLadderNextRungTaken(o, ladder, up);
        // A floor to step onto is looked for only at the top end.
        if (up && !canUp) chrFloorAhead(o, 1.8f, 1.0f, 0, &face, &floorAbove, 0);
    }
    if (taken) {
        // Nothing is moved or played here; waitOnLadder holds the pose and asks again each frame.
        aiSetBehaviourStep(chr, up ? AI_WALL_WAIT_UP : AI_WALL_WAIT_DOWN);
        return;
    }
    const f32 feet = feetHeight(o, chr);
    if (!up && !canDown) {
        const f32 below = floorGetHeight(reinterpret_cast<const Vector3*>(o->position), 0.1f, 0.0f, nullptr, nullptr, 0, 0);
        const bool roomToSlide = below != -FLT_MAX && feet - below > 0.5f;
        // A slide needs three things: an arrival speed of at least 1.5, a kind that allows it, and
        // more than 0.5 units between feet and floor. Otherwise the character steps off at the
        // bottom.
        if (*ubF(chr, UB_SPEED) >= SLIDE_SPEED && !(chr->kind & KIND_NO_SLIDE) && roomToSlide) {
            aiSetBehaviourStep(chr, AI_WALL_SLIDE_START);
            return;
        }
        // Comes before the dismount is worked out, because the travel is turned by the yaw.
        turnAround(o);
        const i32 off = last == AI_ANIM_L_R_DOWN ? AI_ANIM_R_OFF_BOT : AI_ANIM_OFF_BOT;
        {
            const AtFeet at(o, chr);  // the stand point is found from where the feet are
            aiStartTraversalAnim(o, off, 4);
        }
        playTraversal(o, chr, off);
        return;
    }
    if (up && !canUp) {
        // With nothing found ahead to step onto there is no dismount to play, and the character
        // gives up the wall where it is.
        if (!face) {
            leave(o, chr);
            return;
        }
        const f32 diff = std::fabs(floorAbove - std::fmax(ladder->a[1], ladder->b[1]));
        // Picks the dismount by how far the floor lies from the ladder's top: with a top of 4.0, a
        // floor at 3.5 is 0.5 off and takes the flush one, a floor at 3.98 takes the other.
        const bool flush = diff >= 0.05f && diff < 0.55f;
        const bool right = last == AI_ANIM_L_R_UP;
        const i32 off = flush ? (right ? AI_ANIM_R_OFF_TOPFLUSH : AI_ANIM_OFF_TOPFLUSH)
                              : (right ? AI_ANIM_R_OFF_TOP : AI_ANIM_OFF_TOP);
        {
            const AtFeet at(o, chr);
            aiStartTraversalAnim(o, off, 4);
        }
        playTraversal(o, chr, off);
        return;
    }
    // One more rung, the feet taking turns.
    i32 sound = 0;
    const i32 next = chrLadderClimbAnim(o, up, &sound);
    playTraversal(o, chr, next);
    const Vector3 at = {o->position[0], o->position[1], o->position[2]};
    soundPlayDelayedAt(sound, RUNG_SOUND_DELAY, &at);
    f32* stand = ubF(chr, UB_STAND);
    if (last == AI_ANIM_ON_BOT) {
        // Lined up on the ladder's face once the feet are on it.
        o->position[0] = stand[0];
        o->position[2] = stand[2];
    }
    // Rungs are half a unit apart, so the stand point moves along with the climb without being
    // worked out anew.
    stand[1] += up ? 0.5f : -0.5f;
    chr->useBlock[UB_ANIM] = static_cast<u32>(next);
    // Six floats clear the remaining correction and the total in one go, which relies on the two
    // lying side by side. A rung is climbed by the animation's own travel alone.
    std::memset(ubF(chr, UB_LEFT), 0, 6 * sizeof(f32));
}

// ---- The behaviour ----------------------------------------------------------------------------------

i32 aiSpecialWallHandler(PropRecord* o, i32 code, void* argPtr, i32) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return 0;
    switch (code) {
    case AIMSG_ENTERED:
        chr->useBlock[UB_WALL] = chr->pendingParams[0];
        // Nothing has been played yet, so no travel is owed.
        chr->useBlock[UB_SETTLED] = 1;
        return AIMSG_GO_ON;
    case AIMSG_HURT: {
        *aiTargetSeenTick(chr) = static_cast<i32>(gameLevelTicks);
        // The hit is only noted here, so the character does not break off halfway over the wall;
        // leaveWall reacts to it. Civilians note nothing.
        if (!chrIsCivilian(o)) {
            const DamageRecord* d = static_cast<const DamageRecord*>(argPtr);
            const PropRecord* by = d ? d->attacker.get() : nullptr;
            chr->useBlock[UB_NOTICED] = 1;
            chr->useBlock[UB_NOTICED_HANDLE] = by ? by->handle : 0;
        }
        return -1;
    }
    case AIMSG_SCRIPT_TAKE: return -1;
    case AIMSG_POSSESSED:
        aiSetBehaviourStep(chr, AI_WALL_LEAVE);
        return AIMSG_GO_ON;
    default: return 0;
    }
}

namespace {

void chooseSpot(PropRecord* o, ChrRecord* chr, const WallEdge* wall) {
    *ubF(chr, UB_SPEED) = chr->moveSpeed;
    f32 len = 0.0f, u[2] = {0, 0}, n[2] = {0, 0};
    edgeFrame(wall, &len, u, n);
    // The normal is negated to look at the wall: a normal along +z gives a facing of 180.
    const f32 facing = wrap360(yawOf(-n[0], -n[1]));   // towards the wall from its outer side
    *ubF(chr, UB_FACING) = facing;
    const f32 radius = bodyOf(chr)->radius;
    f32 along = (o->position[0] - wall->a[0]) * u[0] + (o->position[2] - wall->a[2]) * u[1];
    f32 offset;
    f32 faceTo = facing;
    if (isLadder(wall)) {
        const bool down = padHeight(chr->nextPad) < padHeight(chr->curPad);
        // For the way down the spot lies behind the ladder, where the upper floor is, and the
        // facing is turned to match.
        offset = down ? -(radius + 0.1f) : radius + 0.1f;
        along = 0.5f * len;
        if (down) faceTo = wrap360(facing + 180.0f);
    } else if (isClimb(wall) || isJumpDown(wall)) {
        // Keeps half a unit clear of both ends: on a wall 3 long the place is held between 0.5 and
        // 2.5. A wall shorter than 1 has no such room and uses its middle.
        along = len < 1.0f ? 0.5f * len : std::fmin(std::fmax(along, 0.5f), len - 0.5f);
        offset = isJumpDown(wall) ? 0.55f : radius + 0.1f;
        // On the side the character comes from, facing the wall.
        if (sideOf(wall, o->position) < 0.0f) {
            offset = -offset;
            faceTo = wrap360(facing + 180.0f);
        }
    } else {
        aiReturnToSavedBehaviour(o);
        return;
    }
    f32 stand[3];
    wallPoint(wall, along, offset, o->position[1], stand);
    std::memcpy(ubF(chr, UB_STAND), stand, sizeof stand);
    aiSetStandTarget(o, stand, faceTo, 2);
    // Keeps the two move positions equal, as setMoveTarget does.
    std::memcpy(chr->aiPos, chr->lastPos, sizeof chr->aiPos);
    // Forgets an attacker noted before this crossing began.
    chr->useBlock[UB_NOTICED] = chr->useBlock[UB_NOTICED_HANDLE] = 0;
    aiSetBehaviourStep(chr, AI_WALL_GO);
}

void goThere(PropRecord* o, ChrRecord* chr) {
    if (aiBreakOffTest(o)) {
        leave(o, chr);
        return;
    }
    // Asked on every frame of the approach. When the way is taken the step is already the leaving
    // one, so nothing more may run here.
    if (aiWaitAtLadderQueue(o)) return;
    // Set within 0.1 units of the spot and cleared at the end of this function, so it holds for
    // this frame's movement alone.
    if (aiDistSqXZ(o->position, chr->lastPos) < ALIGNED_SQ) chr->flags2 |= FLAGS2_ALIGNED;
    aiMoveByAnimation(o);
    aiTurnService(o);
    chr->flags1 &= ~FLAGS1_STUCK;  // stuck on this step's way, not an earlier one
    if (aiStepToStandTarget(o, 0)) aiSetBehaviourStep(chr, AI_WALL_START);
    else if (chr->flags1 & FLAGS1_STUCK) aiSetBehaviourBit(chr, AIB_UNSTICK);
    chr->flags2 &= ~FLAGS2_ALIGNED;
}

void start(PropRecord* o, ChrRecord* chr, const WallEdge* wall) {
    // Set first, so that the leave further down can replace it when no animation fits.
    aiSetBehaviourStep(chr, AI_WALL_TRAVERSE);
    // Lined up: square to the wall, whatever the walk there left of the turn.
    o->yaw = o->yaw2 = aiTargetFacing(chr);
    if (isLadder(wall)) {
        if (padHeight(chr->curPad) <= padHeight(chr->nextPad)) {
            // Only prepared: traverse finds it not playing, asks the queue once more and then
            // starts it.
            aiStartTraversalAnim(o, AI_ANIM_ON_BOT, 0x29);
            return;
        }
        // The character walked up facing away from the wall's front, and the turn must be in place
        // before the travel is worked out.
        turnAround(o);
        const f32 top = std::fmax(wall->a[1], wall->b[1]);
        // The flush mount is for a ladder top half a unit from the floor, give or take 0.05: a
        // floor at 3.5 under a top at 4.0 qualifies.
        const i32 anim = std::fabs(std::fabs(top - chr->floorHeight) - 0.5f) <= 0.05f ? AI_ANIM_ON_TOPFLUSH : AI_ANIM_ON_TOP_J;
        aiStartTraversalAnim(o, anim, 0x19);
        playTraversal(o, chr, anim);
    } else if (isClimb(wall)) {
        const i32 anim = animClimbAnimForHeight(std::fmax(wall->a[1], wall->b[1]) - o->position[1], 0);
        if (anim <= 0) {
            leave(o, chr);
            return;
        }
        aiStartTraversalAnim(o, anim, 6);
        playTraversal(o, chr, anim);
    } else {
        aiStartTraversalAnim(o, AI_ANIM_JUMPFENCE, 0x100);
    }
}

void traverse(PropRecord* o, ChrRecord* chr, const WallEdge* wall) {
    setMoveTarget(chr, aiWallStandPoint(chr));
    const i32 anim = aiWallAnim(chr);
    // Also the start of animations that were prepared but not played. If the ladder is taken the
    // queue call has already changed the step.
    if (!animIsPlaying(o, anim)) {
        if (!aiWaitAtLadderQueue(o)) playTraversal(o, chr, anim);
        return;
    }
    ModelInstance* in = o->model.get();
    const AnimTrack* t = animCurrentTrack(o);
    const AnimData* data = animGetData(anim);
    if (!in || !t) return;
    const f32 a = o->yaw * MATHS_DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    const f32 step[3] = {t->rootDelta[0] * c + t->rootDelta[2] * s, t->rootDelta[1],
                         -t->rootDelta[0] * s + t->rootDelta[2] * c};
    const f32 length = data && data->frameCount > 1 ? static_cast<f32>(data->frameCount - 1) * ANIM_FRAME_SECONDS : 0.0f;
    // The part of the animation played this frame: 2 ticks at speed 1 of a one-second animation
    // give about 0.033. An animation without length gets the whole correction at once.
    const f32 share = length > 0.0f ? gameTicksF * std::fabs(t->speed) / 60.0f / length : 1.0f;
    f32* left = ubF(chr, UB_LEFT);
    const f32* total = ubF(chr, UB_TOTAL);
    for (i32 k = 0; k < 3; ++k) {
        f32 part = total[k] * share;
        // The last part is cut to what remains, so the parts add up to the total: with 0.3 and a
        // share of 0.4 they are 0.12, 0.12 and 0.06.
        if (std::fabs(left[k]) < std::fabs(part)) {
            part = left[k];
            left[k] = 0.0f;
        } else {
            left[k] -= part;
        }
        o->position[k] += step[k] + part;
    }
    chrUpdateRoom(o, 0);
    if (!animHasFinished(in)) return;
    if (isLadder(wall)) {
        // The finished animation tells the direction: the two upward rungs and the mount from
        // below go up, the rest go down. A dismount is sorted out inside before the direction
        // matters.
        aiLadderNextStep(o, anim == AI_ANIM_L_R_UP || anim == AI_ANIM_R_L_UP || anim == AI_ANIM_ON_BOT);
        return;
    }
    aiSetBehaviourStep(chr, AI_WALL_LEAVE);
    const f32 floor = floorGetHeight(reinterpret_cast<const Vector3*>(o->position), 0.1f, 0.0f, nullptr, nullptr, 0, 0);
    // Still more than 0.1 above the floor after a jump: the character falls on with the speed of
    // the animation's last step and is not put on the stand point.
    if (isJumpDown(wall) && floor != -FLT_MAX && o->position[1] - floor > 0.1f) {
        f32 dx = 0.0f, dy = 0.0f, dz = 0.0f;
        animLastStepTravel(o, anim, &dx, &dy, &dz);
        o->velocity[0] = dx * c + dz * s;
        o->velocity[1] = 0.0f;
        o->velocity[2] = -dx * s + dz * c;
        chr->moveMode |= CHR_MOVE_FALLING;
        chr->fallSpeed = 0.0f;
        chrPlayFallAnim(o, 0.15f, 1.0f);
    } else {
        standOnStandPoint(o, chr);
    }
    setMoveTarget(chr, o->position);
    // Runs the movement at once, so the fall begins in this frame and not one later.
    if (chr->moveMode & CHR_MOVE_FALLING) {
        aiMoveByAnimation(o);
        aiTurnService(o);
    }
}

void waitOnLadder(PropRecord* o, ChrRecord* chr, const WallEdge* ladder, i32 up) {
    const i32 last = aiWallAnim(chr);
    // The hold pose must match the foot the last rung ended on.
    const bool right = last == AI_ANIM_L_R_DOWN || last == AI_ANIM_L_R_UP;
    const i32 hold = right ? AI_ANIM_R_STILL : AI_ANIM_L_STILL;
    if (!animIsPlaying(o, hold)) {
        // Must come before the hold plays: that animation carries no travel, and the character
        // would drop back by the amount owed.
        settleTravel(o, chr);
        animPlay(o, hold, 0.25f, 1.0f);
    }
    setMoveTarget(chr, o->position);
    animSetSizeFromRoot(o);
    if (chrLadderNextRungTaken(o, ladder, up)) return;
    aiSetBehaviourStep(chr, AI_WALL_TRAVERSE);
    // Goes on in the same frame once the rung is free. The rung is asked for again in there, which
    // can send the character back to waiting.
    aiLadderNextStep(o, up);
}

void leaveWall(PropRecord* o, ChrRecord* chr) {
    setMoveTarget(chr, o->position);
    aiMoveByAnimation(o);
    aiTurnService(o);
    chrUpdateNearestPad(o, nullptr);
    if (chr->useBlock[UB_NOTICED]) {
        chr->useBlock[UB_NOTICED] = 0;
        // The attacker may be gone by now; then the noted hit is simply forgotten.
        if (PropRecord* by = propFindByHandle(chr->useBlock[UB_NOTICED_HANDLE])) aiReactToObject(o, by);
    }
    // Returns to the route only while this behaviour is still the pending one, so a behaviour
    // chosen by the reaction above is not overridden.
    if (chr->pendingBehaviour[0] & aiMask(AIB_SPECIAL_WALL).lo) aiReturnToSavedBehaviour(o);
    if (chr->flags1 & FLAGS1_BOTTLENECK) chr->flags2 |= FLAGS2_RENEWED;
    // Gives back the speed the character arrived with, unless its walk speed is already higher.
    if (!(chr->walkSpeed > *ubF(chr, UB_SPEED))) chrSetMoveSpeed(o, *ubF(chr, UB_SPEED));
}

void startSlide(PropRecord* o, ChrRecord* chr) {
    chr->fallSpeed = 0.0f;
    const Vector3 at = {o->position[0], o->position[1], o->position[2]};
    // The handle is kept so that the sound can be stopped on landing.
    chr->useBlock[UB_SLIDE_SOUND] = static_cast<u32>(soundPlayAt(SOUND_SLIDE, &at));
    // The slide starts from the position, which must hold the last rung's travel by then.
    settleTravel(o, chr);
    if (!animIsPlaying(o, AI_ANIM_SLIDE)) {
        chr->moveMode &= ~CHR_MOVE_FALLING;
        animPlay(o, AI_ANIM_SLIDE, 0.25f, 1.0f);
    }
    chr->moveMode |= CHR_MOVE_FALLING;
    // Starts the slide from rest, without any sideways speed left over from the walk.
    o->velocity[0] = o->velocity[1] = o->velocity[2] = 0.0f;
    aiSetBehaviourStep(chr, AI_WALL_SLIDING);
}

void sliding(PropRecord* o, ChrRecord* chr) {
    aiMoveByAnimation(o);
    aiTurnService(o);
    // The falling bit gone means the floor is reached. The landing animation is started once, at
    // double speed.
    if (!animIsPlaying(o, AI_ANIM_SLIDELAND) && !(chr->moveMode & CHR_MOVE_FALLING))
        animPlay(o, AI_ANIM_SLIDELAND, 0.25f, 2.0f);
    if (animIsPlaying(o, AI_ANIM_SLIDELAND)) {
        // The handle doubles as the mark that the landing sound is still due; zeroing it keeps the
        // sound from repeating while the animation runs.
        if (chr->useBlock[UB_SLIDE_SOUND]) {
            soundStop(static_cast<SoundHandle>(chr->useBlock[UB_SLIDE_SOUND]));
            const Vector3 at = {o->position[0], o->position[1], o->position[2]};
            soundPlayAt(SOUND_SLIDE_LAND, &at);
            chr->useBlock[UB_SLIDE_SOUND] = 0;
        }
        if (ModelInstance* in = o->model.get(); in && animHasFinished(in)) aiSetBehaviourStep(chr, AI_WALL_LEAVE);
    }
    animSetSizeFromRoot(o);
}

}  // namespace

void aiSpecialWallUpdate(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    chr->flags2 |= FLAGS2_BUSY;
    const WallEdge* wall = aiWallOf(chr);
    // Leaving needs no wall, so it may finish without one; the other steps would have nothing to
    // work on.
    if (!wall && chr->step != AI_WALL_LEAVE) {
        aiReturnToSavedBehaviour(o);
        return;
    }
    switch (chr->step) {
    case AI_WALL_CHOOSE: chooseSpot(o, chr, wall); break;
    case AI_WALL_GO: goThere(o, chr); break;
    case AI_WALL_START: start(o, chr, wall); break;
    case AI_WALL_TRAVERSE: traverse(o, chr, wall); break;
    case AI_WALL_WAIT_UP: waitOnLadder(o, chr, wall, 1); break;
    case AI_WALL_WAIT_DOWN: waitOnLadder(o, chr, wall, 0); break;
    case AI_WALL_LEAVE: leaveWall(o, chr); break;
    case AI_WALL_SLIDE_START: startSlide(o, chr); break;
    case AI_WALL_SLIDING: sliding(o, chr); break;
    // An unknown step gives the wall up where the character stands.
    default: leave(o, chr); break;
    }
}
