// The spatial questions of one character: the floor under its feet and a step ahead, the
// rungs of a ladder and who holds them, movement probes along a short segment and whether an
// object that strikes it knocks it over.
#include "character/chr.h"
#include "character/chrrecord.h"

#include "anim/anim.h"
#include "bg/bg.h"
#include "character/chrmove.h"
#include "core/maths.h"
#include "core/time.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "player/player.h"
#include "props/motion.h"
#include "props/prop.h"
#include "props/propmodel.h"
#include "props/propmove.h"
#include "world/edges.h"
#include "world/floor.h"
#include "world/move.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr f32 RAD = 0.017453292f;
constexpr f32 FLOOR_PROBE_UP = CHR_FLOOR_PROBE_UP;
constexpr u16 FLOOR_FACE_MARKED = 0x400;
constexpr u32 PROP_FLAG_NO_ROOT = 0x100;
constexpr u32 PLAYER_MODE_NOT_ON_RUNGS = 0x1000000;
constexpr u32 BEHAVIOUR_TRAVERSE_HIGH = 1u << 31;      // behaviour bit 31 (low word)
constexpr u32 FLAGS2_TARGET_UNBLOCKED = 0x10000;
constexpr u32 PROP_FLAG_TARGET_BLOCKS = 0x40;
constexpr i32 SKELETON_KNOCK_A = 21 - 3, SKELETON_KNOCK_B = 19 - 3;  // record words 21 and 19

// Animations of the ladder.
constexpr i32 ANIM_L_R_UP = 305, ANIM_R_L_UP = 306, ANIM_L_R_DOWN = 307, ANIM_R_L_DOWN = 308, ANIM_L_STILL = 309,
              ANIM_OFF_BOT = 311, ANIM_OFF_TOP = 313, ANIM_ON_BOT = 317, ANIM_ON_TOP_J = 318,
              ANIM_ON_TOPFLUSH = 319, ANIM_SLIDESTOPL = 321;
constexpr i32 SOUND_RUNG_A = 127, SOUND_RUNG_B = 128;

f32 wordF(const void* rec, i32 word) {
    f32 v;
    std::memcpy(&v, static_cast<const u8*>(rec) + word * 4, 4);
    return v;
}
u32 wordU(const void* rec, i32 word) {
    u32 v;
    std::memcpy(&v, static_cast<const u8*>(rec) + word * 4, 4);
    return v;
}

f32 ladderBottom(const void* l) { return wordF(l, SPECIAL_WALL_BOTTOM_WORD); }
f32 ladderTop(const void* l) { return wordF(l, SPECIAL_WALL_TOP_WORD); }

// The y of bone slot 0 as the model stands now; 0 without bones.
f32 rootBoneHeight(const PropRecord* o) {
    const ModelInstance* in = o->model.get();
    if (!in || !in->boneMatrices) return 0.0f;
    return in->boneMatrices.get()[13];
}

f32 skeletonRootHeight(const PropRecord* o) {
    const ModelInstance* in = o->model.get();
    const SkeletonRecord* sk = in ? in->skeleton.get() : nullptr;
    return sk ? sk->rootHeight : 0.0f;
}

const ChrBodyRow* bodyOf(const ChrRecord* chr) { return chrBodyRow(chr->body); }

// The y travel of an animation's root from its first key to its last.
f32 rootTravel(const ChrRecord* chr, i32 anim) {
    const AnimData* d = animGetData(anim);
    if (!d) return 0.0f;
    AnimKey first{}, last{};
    animSampleKey(d, 0, 0, &first, chr->modelScale);
    animSampleKey(d, 0, d->frameCount - 1, &last, chr->modelScale);
    return last.pos[1] - first.pos[1];
}

bool playingAny(PropRecord* o, std::initializer_list<i32> ids) {
    for (i32 id : ids)
        if (animIsPlaying(o, id)) return true;
    return false;
}

// The rung window of a character on a ladder, shifted (not shrunk) into the ladder.
void rungWindow(const PropRecord* o, const void* ladder, i32* low, i32* high) {
    const f32 c = o->position[1] + o->centreOffset[1];
    const i32 n = chrLadderRungCount(ladder);
    i32 lo = static_cast<i32>(2.0f * (c - ladderBottom(ladder) - 0.25f)) - 2;
    i32 hi = lo + 5;
    if (lo < 0) {
        hi -= lo;
        lo = 0;
    } else if (hi > n) {
        lo -= hi - n;
        hi = n;
    }
    *low = lo;
    *high = hi;
}

}  // namespace

// ---- Floors -----------------------------------------------------------------------------------

void* chrGetFloorInfo(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return nullptr;
    if (chrIsPlayer(chr) || (chr->flags2 & CHR_FLAG2_FLOOR_PROBED)) return chr->floor.get();
    return chrProbeFloor(o);
}

void* chrProbeFloor(PropRecord* o) { return chrProbeFloorOver(o, nullptr); }

void* chrProbeFloorOver(PropRecord* o, FloorSpot* spot) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return nullptr;
    const Vector3 p = {o->position[0], o->position[1] + FLOOR_PROBE_UP, o->position[2]};
    void* face = nullptr;
    PropRecord* under = nullptr;
    const f32 h = spot && floorSpotIsAt(spot, p.x, p.z) ? floorSpotRoomHeightOwner(spot, o->room, p.y, &face, &under)
                                                        : floorRoomHeightOwner(o->room, &p, 0.0f, &face, &under, 0);
    if (h != -FLT_MAX) chrKeepProbedFloor(o, chr, h, face, under);
    return chr->floor.get();
}

void chrKeepProbedFloor(PropRecord* o, ChrRecord* chr, f32 h, void* face, PropRecord* under) {
    chr->floorHeight = h;
    chr->floor = face;
    o->floorFace = face;
    chr->floorExtra = under;
    if (!chrIsPlayer(chr)) chr->flags2 |= CHR_FLAG2_FLOOR_PROBED;
}

f32 chrFloorHeightAt(ChrRecord* chr, f32* pos, f32 up, f32 dist, i32 maskWord) {
    PropRecord* o = chr ? chr->obj.get() : nullptr;
    if (!o) return 0.0f;
    const f32 base = (o->flags & PROP_FLAG_NO_ROOT) ? pos[1] : pos[1] + rootBoneHeight(o);
    Vector3 p = {pos[0], base + up, pos[2]};
    if (dist != 0.0f) {
        const i32 k = static_cast<i32>(std::lround(o->yaw * 2048.0f / 360.0f)) & (SINE_TABLE_SIZE - 1);
        p.x += dist * sineTable[k];
        p.z += dist * sineTable[(k + 512) & (SINE_TABLE_SIZE - 1)];
    }
    const ChrBodyRow* body = bodyOf(chr);
    void* face = nullptr;
    PropRecord* under = nullptr;
    const f32 h = floorGetHeightOwner(&p, body->height, body->radius, &face, &under, 0, maskWord);
    if (!face) return o->position[1];
    if (o->ownerPlayer) pos[1] = h;
    chr->floor = face;
    chr->floorHeight = h;
    chr->floorExtra = under;
    return h;
}

i32 chrFloorAhead(PropRecord* o, f32 up, f32 dist, i32 needNotLower, void** outFace, f32* outHeight, i32 checkWay) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) {
        if (outFace) *outFace = nullptr;
        return 0;
    }
    const f32 feet = o->position[1] + rootBoneHeight(o) - skeletonRootHeight(o);
    const f32 yaw = o->yaw * RAD;
    const Vector3 p = {o->position[0] + dist * std::sin(yaw), feet + up, o->position[2] + dist * std::cos(yaw)};
    const f32 radius = bodyOf(chr)->radius;
    void* face = nullptr;
    const f32 h = floorGetHeight(&p, up, radius, &face, nullptr, 0, 0);
    if (face && checkWay) {
        const Vector3 from = {o->position[0], h + 0.1f, o->position[2]};
        Vector3 to = {p.x, h + 0.1f, p.z};
        MoveContext ctx;
        moveContextLoad(&ctx, -1);
        ctx.room = o->room;
        if (floorMoveCore(&ctx, &from, &to, up, radius, nullptr, nullptr, 0, MOVE_GATHER_SKIP_800, 0, 0) & MOVE_CHANGED)
            face = nullptr;
    }
    if (outFace) *outFace = face;
    if (outHeight) *outHeight = h;
    if (!face) return 0;
    return !needNotLower || h >= feet ? 1 : 0;
}

i32 chrOnMarkedFloor(ChrRecord* chr) {
    const FloorFace* f = chr ? static_cast<const FloorFace*>(chrGetFloorInfo(chr->obj.get())) : nullptr;
    return f && (f->flags & FLOOR_FACE_MARKED) ? 1 : 0;
}

// ---- Ladders ----------------------------------------------------------------------------------

const void* chrGetLadder(PropRecord* o) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return nullptr;
    if (PlayerRecord* pl = o->ownerPlayer.get()) {
        if (!(pl->flags & PLAYER_FLAG_LADDER)) return nullptr;
        return pl->edge.get();
    }
    const void* wall = reinterpret_cast<const void*>(static_cast<uptr>(chr->useBlock[0]));
    // The ladder's bit means a soft landing in the climbing list: only the ladders' list holds ladders.
    if (!(chr->behaviour[0] & BEHAVIOUR_TRAVERSE_HIGH) || !wall || !(wordU(wall, SPECIAL_WALL_FLAGS_WORD) & SPECIAL_WALL_LADDER) ||
        chr->step <= 1 || edgeListOf(wall) != EDGE_LIST_LADDERS)
        return nullptr;
    return wall;
}

i32 chrLadderRungCount(const void* l) {
    return l ? static_cast<i32>(2.0f * (ladderTop(l) - ladderBottom(l) - 0.25f)) : 0;
}

f32 chrLadderRungHeight(const void* l, f32 y, i32 kind) {
    if (!l) return y;
    const f32 b = ladderBottom(l);
    i32 k = 0;
    if (kind == 1) k = static_cast<i32>(2.0f * (ladderTop(l) - b - 0.25f) - 3.0f);
    else if (kind != 2) k = static_cast<i32>(2.0f * (y - b - 0.25f) + 0.5f);
    return b + 0.25f + 0.5f * static_cast<f32>(k);
}

i32 chrLadderRungWindow(PropRecord* o, const void* ladder, i32* outHigh, i32* outLow) {
    *outHigh = *outLow = -1;
    if (!ladder || chrGetLadder(o) != ladder) return 0;
    rungWindow(o, ladder, outLow, outHigh);
    return 1;
}

i32 chrLadderRungsFree(PropRecord* o, const void* ladder, i32 lo, i32 hi) {
    const i32 n = chrLadderRungCount(ladder);
    hi = hi < 0 ? 0 : hi > n ? n : hi;
    lo = lo < 0 ? 0 : lo > hi ? hi : lo;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* other = aiActiveAt(i);
        PropRecord* p = other ? other->obj.get() : nullptr;
        if (!p || p == o) continue;
        if (PlayerRecord* pl = p->ownerPlayer.get())
            if (pl->moveMode == PLAYER_MODE_NOT_ON_RUNGS) continue;
        i32 low, high;
        if (!chrLadderRungWindow(p, ladder, &high, &low)) continue;
        if (hi >= low && lo <= high) return 0;
    }
    return 1;
}

i32 chrLadderRungFree(PropRecord* o, const void* ladder, i32 k) { return chrLadderRungsFree(o, ladder, k, k); }

i32 chrLadderBelowFree(PropRecord* o, const void* ladder) {
    i32 low, high;
    rungWindow(o, ladder, &low, &high);
    return chrLadderRungsFree(o, ladder, 0, low - 1);
}

i32 chrLadderNextRungTaken(PropRecord* o, const void* ladder, i32 up) {
    i32 low, high;
    rungWindow(o, ladder, &low, &high);
    return chrLadderRungFree(o, ladder, up ? high + 1 : low - 1) ? 0 : 1;
}

i32 chrLadderEndRungTaken(PropRecord* o, const void* ladder, i32 top) {
    return chrLadderRungFree(o, ladder, top ? 0x7fffffff : 0) ? 0 : 1;
}

i32 chrLadderClimbAnim(PropRecord* o, i32 up, i32* outSound) {
    bool first;
    if (up) first = !playingAny(o, {ANIM_ON_BOT, ANIM_R_L_DOWN, ANIM_R_L_UP, ANIM_L_STILL, ANIM_SLIDESTOPL});
    else first = !playingAny(o, {ANIM_ON_TOP_J, ANIM_ON_TOPFLUSH, ANIM_R_L_DOWN, ANIM_R_L_UP, ANIM_L_STILL,
                                 ANIM_SLIDESTOPL});
    if (outSound) *outSound = first ? SOUND_RUNG_B : SOUND_RUNG_A;
    if (up) return first ? ANIM_R_L_UP : ANIM_L_R_UP;
    return first ? ANIM_R_L_DOWN : ANIM_L_R_DOWN;
}

void chrLadderCanClimb(PropRecord* o, const void* ladder, i32* outUp, i32* outDown) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !ladder) {
        if (outUp) *outUp = 0;
        if (outDown) *outDown = 0;
        return;
    }
    if (outUp) {
        const f32 predicted = o->position[1] + rootTravel(chr, chrLadderClimbAnim(o, 1, nullptr)) +
                              rootTravel(chr, ANIM_OFF_TOP);
        *outUp = ladderTop(ladder) + 0.2f > predicted ? 1 : 0;
    }
    if (outDown) {
        const f32 predicted = o->position[1] + rootTravel(chr, chrLadderClimbAnim(o, 0, nullptr)) +
                              rootTravel(chr, ANIM_OFF_BOT);
        *outDown = predicted > ladderBottom(ladder) - 0.1f ? 1 : 0;
    }
}

// ---- Probes and impacts -------------------------------------------------------------------------

void chrProbePoints(PropRecord* o, f32 forward, f32 side, f32 angle, Vector3* outStart, Vector3* outEnd) {
    f32 a = o->yaw + angle;
    if (a >= 360.0f) a -= 360.0f;
    else if (a < 0.0f) a += 360.0f;
    // The two points (side, 0, 0) and (side, -0.4, forward) turned by the yaw about the object
    // and moved to it: the matrix product of a turn-and-move matrix written out term by term, in
    // its order, so that every sum rounds as the product's does.
    const f32 r = a * RAD, c = std::cos(r), s = std::sin(r);
    const f32 tx = o->position[0], ty = o->position[1], tz = o->position[2];
    const f32 drop = -0.4f;
    outStart->x = side * c + 0.0f * 0.0f + 0.0f * s + tx;
    outStart->y = side * 0.0f + 0.0f * 1.0f + 0.0f * 0.0f + ty;
    outStart->z = side * -s + 0.0f * 0.0f + 0.0f * c + tz;
    outEnd->x = side * c + drop * 0.0f + forward * s + tx;
    outEnd->y = side * 0.0f + drop * 1.0f + forward * 0.0f + ty;
    outEnd->z = side * -s + drop * 0.0f + forward * c + tz;
}

namespace {

// The character's target is left out of its slide while flags2 asks for that.
struct TargetUnblocked {
    PropRecord* target = nullptr;
    u32 saved = 0;
    explicit TargetUnblocked(ChrRecord* chr) {
        target = (chr->flags2 & FLAGS2_TARGET_UNBLOCKED) ? chr->target.get() : nullptr;
        saved = target ? target->flags : 0;
        if (target) target->flags &= ~PROP_FLAG_TARGET_BLOCKS;
    }
    ~TargetUnblocked() {
        if (target) target->flags = saved;
    }
};

// The room's share of a probe: the body slides from start towards end through the walls
// gathered for the context.
// The slide writes only the context's character-contact words, which no probe reads back, so
// the probes of a fan share one context.
void probeRoom(MoveContext* ctx, const Vector3* start, const Vector3* end, const ChrBodyRow* body, MoveProbeSlide* r) {
    MoveContact c;
    c.slideFraction = 1.0f;
    r->stop = *end;
    r->hit = floorCollideSlide(ctx, start, &r->stop, body->height, body->radius, nullptr, &c, 0, 0) & MOVE_CHANGED;
    r->contact = c.slideContact;
    r->owner = c.slideOwner;
    r->nx = c.slideNx, r->nz = c.slideNz;
    r->fraction = c.slideFraction;
}

// What the props' sweep met.
struct PropProbe {
    bool hit;
    MoveSweepHit h;
    Vector3 stop;
};

// The props' share of a probe: the body's circle swept past them (their boxes, when made
// already for the fan, stand for the list).
[[gnu::always_inline]] inline void probeProps(const Vector3* start, const Vector3* end, const ChrBodyRow* body, PropRecord* const* props,
                i32 propCount, const MoveSweepBoxes* boxes, PropProbe* out) {
    out->h = MoveSweepHit{};
    out->stop = *end;
    out->hit = propCount > 0 &&
               (boxes ? floorSweepBoxes(start, &out->stop, body->height, body->radius, *boxes, &out->h)
                      : floorSweepProps(start, &out->stop, body->height, body->radius, props, propCount, &out->h)) != 0;
}

// The result: the nearer of the room's stop and the props' (a tie goes to the room).
[[gnu::always_inline]] inline void probeFinish(const Vector3* start, const Vector3* end, f32 maxDist, const MoveProbeSlide& room, const PropProbe& prop,
                 ChrProbeResult* out) {
    if (!room.hit && !prop.hit) {
        out->distSq = -1.0f;
        out->clearance = 0.0f;
        out->facing = out->lateral = 1.0f;
        out->handle = 0;
        return;
    }
    f32 dx = end->x - start->x, dz = end->z - start->z;
    const f32 l = std::sqrt(dx * dx + dz * dz);
    if (l > 0.0f) dx /= l, dz /= l;
    else dx = dz = 0.0f;
    const Vector3* stop;
    if (prop.hit && (!room.hit || prop.h.fraction < room.fraction)) {
        out->face = 0;
        out->normalX = prop.h.nx, out->normalZ = prop.h.nz;
        stop = &prop.stop;
        out->handle = prop.h.object ? prop.h.object->handle : 0;
    } else {
        out->face = static_cast<u32>(reinterpret_cast<uptr>(room.contact));
        out->normalX = room.nx, out->normalZ = room.nz;
        stop = &room.stop;
        out->handle = room.owner ? room.owner->handle : 0;
    }
    out->stopX = stop->x, out->stopZ = stop->z;
    const f32 ex = stop->x - start->x, ey = stop->y - start->y, ez = stop->z - start->z;
    out->distSq = ex * ex + ey * ey + ez * ez;
    out->clearance = maxDist > 0.0f ? 1.0f - out->distSq / (maxDist * maxDist) : 0.0f;
    out->facing = out->normalX * dx + out->normalZ * dz;
    out->lateral = out->normalX * dz - out->normalZ * dx;
}

}  // namespace

void chrProbeMove(PropRecord* o, i32 room, const Vector3* start, const Vector3* end, f32 maxDist, i32,
                  PropRecord* const* props, i32 propCount, ChrProbeResult* out) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !out) return;
    const ChrBodyRow* body = bodyOf(chr);
    MoveProbeSlide r;
    {
        const TargetUnblocked unblocked(chr);
        MoveContext ctx;
        moveContextLoad(&ctx, -1);
        ctx.room = room;
        floorGatherForMove(&ctx, start, end, body->height, body->radius, 0, 0, 0);
        probeRoom(&ctx, start, end, body, &r);
    }
    PropProbe p;
    probeProps(start, end, body, props, propCount, nullptr, &p);
    probeFinish(start, end, maxDist, r, p, out);
}

namespace {

// The latest slide normal a fan leaves: that of the last probe whose slide met something, or
// none (the normal stays as it was).
struct LeftNormal {
    bool set = false;
    f32 nx = 0.0f, nz = 0.0f;
    void take(const MoveProbeSlide& r) {
        if (r.hit) set = true, nx = r.nx, nz = r.nz;
    }
};

i32 probeFan(PropRecord* o, i32 room, const Vector3* starts, const Vector3* ends, i32 count, f32 maxDist,
             PropRecord* const* props, i32 propCount, const MoveSweepBoxes* boxList, const f32* span, ChrProbeResult* out,
             LeftNormal* left = nullptr) {
    LeftNormal unused;
    if (!left) left = &unused;
    ChrRecord* chr = chrRecordOf(o);
    if (!chr || !out || count < 1) return 0;
    const ChrBodyRow* body = bodyOf(chr);
    // One gather covers every probe: the box round all their starts and ends (all start at the
    // same height), unless the caller has it already.
    Vector3 lo, hi;
    if (span) {
        lo = {span[0], starts[0].y, span[1]};
        hi = {span[2], starts[0].y, span[3]};
    } else {
        f32 box[4];
        chrProbeFanSpan(starts, ends, count, box);
        lo = {box[0], starts[0].y, box[1]};
        hi = {box[2], starts[0].y, box[3]};
    }
    MoveContext ctx;
    moveContextLoad(&ctx, -1);
    ctx.room = room;
    // One gather for the probes whose share of it is what their own would take, the others
    // gathering alone after them; the character's room walls kept from one fan to the next
    // under its slot.
    MoveProbeFan fan;
    const u32 shared = floorGatherForProbes(chr->slot, &ctx, &lo, &hi, starts, ends, count, body->height, body->radius, &fan);
    // The target stays out of the slides of every probe (the props' sweeps do not read its
    // flags).
    const TargetUnblocked unblocked(chr);
    // Nothing near and the first probe clear: the others would find nothing either.
    const bool firstClearEnds = propCount == 0;
    auto finish = [&](i32 i, const MoveProbeSlide& r) __attribute__((always_inline)) {
        PropProbe p;
        probeProps(&starts[i], &ends[i], body, props, propCount, boxList, &p);
        probeFinish(&starts[i], &ends[i], maxDist, r, p, &out[i]);
    };
    i32 made = 0;
    if (!shared || shared == (1u << count) - 1u) {
        for (i32 i = 0; i < count; ++i) {
            MoveProbeSlide r;
            if (shared) {
                floorProbeFanSlide(fan, i, &starts[i], &ends[i], body->radius, &r);
            } else {
                floorGatherForProbe(chr->slot, &ctx, &starts[i], &ends[i], body->height, body->radius);
                probeRoom(&ctx, &starts[i], &ends[i], body, &r);
            }
            finish(i, r);
            left->take(r);
            ++made;
            if (i == 0 && firstClearEnds && !r.hit) break;
        }
        return made;
    }
    // The sharing probes slide first, while the fan's gather stands; then the others, each
    // after its own gather. The latest slide normal is left as the probes in their order leave
    // it.
    MoveProbeSlide rooms[MOVE_FAN_PROBES];
    f32 latest[2];
    floorLatestSlideNormal(&latest[0], &latest[1]);
    made = count;
    for (i32 i = 0; i < count; ++i) {
        if (!(shared >> i & 1u)) continue;
        floorProbeFanSlide(fan, i, &starts[i], &ends[i], body->radius, &rooms[i]);
        if (i == 0 && firstClearEnds && !rooms[0].hit) {
            made = 1;
            break;
        }
    }
    for (i32 i = 0; i < made; ++i) {
        if (shared >> i & 1u) continue;
        floorGatherForProbe(chr->slot, &ctx, &starts[i], &ends[i], body->height, body->radius);
        probeRoom(&ctx, &starts[i], &ends[i], body, &rooms[i]);
        if (i == 0 && firstClearEnds && !rooms[0].hit) made = 1;
    }
    for (i32 i = 0; i < made; ++i) {
        if (rooms[i].hit) latest[0] = rooms[i].nx, latest[1] = rooms[i].nz;
        left->take(rooms[i]);
        finish(i, rooms[i]);
    }
    floorSetLatestSlideNormal(latest[0], latest[1]);
    return made;
}

}  // namespace

i32 chrProbeMoveFan(PropRecord* o, i32 room, const Vector3* starts, const Vector3* ends, i32 count, f32 maxDist,
                    PropRecord* const* props, i32 propCount, ChrProbeResult* out) {
    // Each prop's box once for the whole fan.
    MoveSweepBoxes boxes;
    const bool made = propCount > 0 && floorSweepBoxesMake(&boxes, props, propCount);
    return probeFan(o, room, starts, ends, count, maxDist, props, propCount, made ? &boxes : nullptr, nullptr, out);
}

i32 chrProbeMoveFanBoxes(PropRecord* o, i32 room, const Vector3* starts, const Vector3* ends, i32 count, f32 maxDist,
                         const MoveSweepBoxes& boxes, ChrProbeResult* out, const f32* span) {
    return probeFan(o, room, starts, ends, count, maxDist, boxes.object, boxes.n, &boxes, span, out);
}

// ---- Probe sets kept from one frame to the next -------------------------------------------
// A character standing still probes the same ways past the same things frame after frame. A
// set's answers are kept under the character's slot beside everything the set read: the
// character's place, facing, room, body and target, the level image, and for every object
// listed in the rooms whose lists the pick and the gathers walked, what they and the sweeps
// read of it (its handle, type, the flag bits they test, its definition's flags, its box, its
// walls and their layers, a character's radius). A later set that finds all of it as it was
// writes the kept answers as the probes would have, without probing.

namespace {

constexpr i32 KEPT_SET_OBJECTS = 32, KEPT_SET_WALLS = 16;

struct SeenRoom {
    i32 room;
    i32 count;              // the objects listed, seen in order after those of the rooms before
    PropRecord* owner;
    u32 layers;             // the room walls' layers
};

struct KeptProbeSet {
    bool kept;
    // The character and the set's shape.
    PropRecord* o;
    u32 handle, serial;
    i32 room, maxProps;
    f32 at[4];              // position and yaw
    f32 shape[4];           // turn, length, side, angle
    f32 height, radius;
    PropRecord* target;     // left out of the slides, or null
    // The rooms walked and their objects.
    i32 nRooms, nObjects, nWalls;
    SeenRoom rooms[PROP_NEAR_LOG_ROOMS];
    PropSeen objects[KEPT_SET_OBJECTS];
    const WallEdge* wallAt[KEPT_SET_WALLS];
    WallEdge walls[KEPT_SET_WALLS];
    // The answers: the records (those not written whole keep their face, normal and stop), and
    // the latest slide normal the set leaves.
    ChrProbeResult out[3];
    u32 whole;
    LeftNormal left;
};
KeptProbeSet s_keptSets[CHR_SLOTS];
bool s_keptSetsPlain;
u32 s_keptSetsTaken;

u32 layersOf(const PropRecord* p) {
    const ModelInstance* in = p ? p->model.get() : nullptr;
    return in ? in->partMask : 0;
}

bool roomOwnsWalls(const PropRecord* p) {
    const i32 room = p->def - BG_ROOM_PROP_BASE;
    return p->type == PROP_TYPE_ROOM && room >= 1 && room <= bgRoomCount() && bgRoomGetProp(room) == p;
}

// The walls of an object that carries its own (a room's lie in the level image).
template <typename Each>
bool eachOwnWall(PropRecord* p, Each each) {
    if (!p || p->faceCount <= 0 || !p->faces || roomOwnsWalls(p)) return true;
    const Ptr32<u8>* list = static_cast<const Ptr32<u8>*>(p->faces.get());
    for (i32 i = 0; i < p->faceCount; ++i)
        if (!each(reinterpret_cast<const WallEdge*>(list[i].get()))) return false;
    return true;
}

void keyOf(KeptProbeSet* k, PropRecord* o, const ChrRecord* chr, const f32 shape[4], i32 maxProps) {
    k->o = o;
    k->handle = o->handle;
    k->serial = bgLoadSerial();
    k->room = o->room;
    k->maxProps = maxProps;
    std::memcpy(k->at, o->position, sizeof(f32) * 3);
    k->at[3] = o->yaw;
    std::memcpy(k->shape, shape, sizeof k->shape);
    const ChrBodyRow* body = bodyOf(chr);
    k->height = body->height, k->radius = body->radius;
    k->target = (chr->flags2 & FLAGS2_TARGET_UNBLOCKED) ? chr->target.get() : nullptr;
}

bool sameBits(const f32 a[4], const f32 b[4]) {
    u32 x[4], y[4];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

// The rest of the key, for a character where and as its kept set found it.
bool sameKey(const KeptProbeSet& k, PropRecord* o, const ChrRecord* chr, const f32 shape[4], i32 maxProps) {
    if (k.handle != o->handle || k.room != o->room || k.maxProps != maxProps ||
        !sameBits(k.shape, shape) || k.serial != bgLoadSerial())
        return false;
    const ChrBodyRow* body = bodyOf(chr);
    const PropRecord* target = (chr->flags2 & FLAGS2_TARGET_UNBLOCKED) ? chr->target.get() : nullptr;
    return std::memcmp(&k.height, &body->height, sizeof k.height) == 0 &&
           std::memcmp(&k.radius, &body->radius, sizeof k.radius) == 0 && k.target == target;
}

// Everything the kept set read, as it is now.
bool keptSetHolds(const KeptProbeSet& k) {
    i32 at = 0, wall = 0;
    for (i32 r = 0; r < k.nRooms; ++r) {
        const SeenRoom& room = k.rooms[r];
        PropRecord* owner = bgRoomGetProp(room.room);
        if (owner != room.owner || layersOf(owner) != room.layers) return false;
        i32 count = 0;
        PropRecord* const* list = propCollisionList(room.room, &count);
        if (count != room.count || !propListAsSeen(list, count, &k.objects[at])) return false;
        // Objects that carry walls of their own are listed as they were, so none does now.
        if (k.nWalls == 0) {
            at += count;
            continue;
        }
        for (i32 i = 0; i < count; ++i, ++at) {
            if (!eachOwnWall(list[i], [&](const WallEdge* w) {
                    const bool same = k.wallAt[wall] == w && (!w || std::memcmp(&k.walls[wall], w, sizeof *w) == 0);
                    ++wall;
                    return same;
                }))
                return false;
        }
    }
    return true;
}

// Notes what the set read; nothing is kept when it read more than the set holds.
void keepSet(KeptProbeSet* k, const PropNearRoomLog& log, PropRecord* o) {
    k->kept = false;
    if (log.full) return;
    // The pick walks the character's room; the gathers start from it.
    i32 rooms[PROP_NEAR_LOG_ROOMS + 1];
    i32 n = 0;
    rooms[n++] = o->room;
    for (i32 i = 0; i < log.n; ++i)
        if (log.rooms[i] != o->room) rooms[n++] = log.rooms[i];
    if (n > PROP_NEAR_LOG_ROOMS) return;
    i32 at = 0, wall = 0;
    for (i32 r = 0; r < n; ++r) {
        SeenRoom& room = k->rooms[r];
        room.room = rooms[r];
        room.owner = bgRoomGetProp(rooms[r]);
        room.layers = layersOf(room.owner);
        i32 count = 0;
        PropRecord* const* list = propCollisionList(rooms[r], &count);
        if (at + count > KEPT_SET_OBJECTS) return;
        room.count = count;
        propSeeList(list, count, &k->objects[at]);
        for (i32 i = 0; i < count; ++i) {
            ++at;
            if (!eachOwnWall(list[i], [&](const WallEdge* w) {
                    if (wall == KEPT_SET_WALLS) return false;
                    k->wallAt[wall] = w;
                    if (w) k->walls[wall] = *w;
                    ++wall;
                    return true;
                }))
                return;
        }
    }
    k->nRooms = n, k->nObjects = at, k->nWalls = wall;
    k->kept = true;
}

void writeKept(const KeptProbeSet& k, ChrProbeResult* out) {
    for (i32 i = 0; i < 3; ++i) {
        if (k.whole >> i & 1u) {
            out[i] = k.out[i];
            continue;
        }
        out[i].distSq = -1.0f;
        out[i].clearance = 0.0f;
        out[i].facing = out[i].lateral = 1.0f;
        out[i].handle = 0;
    }
    if (k.left.set) floorSetLatestSlideNormal(k.left.nx, k.left.nz);
}

void clearUnmade(ChrProbeResult* p) {
    p->distSq = -1.0f;
    p->clearance = 0.0f;
    p->facing = p->lateral = 1.0f;
    p->handle = 0;
}

}  // namespace

void chrProbeAhead(PropRecord* o, f32 turn, f32 length, f32 side, f32 angle, i32 maxProps) {
    ChrRecord* chr = chrRecordOf(o);
    if (!chr) return;
    const f32 shape[4] = {turn, length, side, angle};
    KeptProbeSet* kept = !s_keptSetsPlain && chr->slot >= 0 && chr->slot < CHR_SLOTS ? &s_keptSets[chr->slot] : nullptr;
    // A set is kept only once the character stands where and as its last set did: one on the
    // move would never be taken, and keeps only its place.
    if (kept) {
        const f32 at[4] = {o->position[0], o->position[1], o->position[2], o->yaw};
        const bool still = kept->o == o && sameBits(kept->at, at);
        if (still && kept->kept && sameKey(*kept, o, chr, shape, maxProps) && keptSetHolds(*kept)) {
            ++s_keptSetsTaken;
            writeKept(*kept, chr->probes);
            return;
        }
        kept->kept = false;
        if (!still) {
            kept->o = o;
            std::memcpy(kept->at, o->position, sizeof(f32) * 3);
            kept->at[3] = o->yaw;
            kept = nullptr;
        }
    }
    const ChrBodyRow* body = chrBodyRow(chr->body);
    const f32 widen = body ? 2.0f * body->radius : 0.0f;
    Vector3 s[3], e[3];
    chrProbePoints(o, length, 0.0f, turn, &s[0], &e[0]);
    chrProbePoints(o, length, -side, turn - angle, &s[1], &e[1]);
    chrProbePoints(o, length, side, turn + angle, &s[2], &e[2]);
    // The fan's box serves the props' pick (widened by the body) and the walls' gather.
    f32 span[4];
    chrProbeFanSpan(s, e, 3, span);
    const f32 lo[2] = {span[0] - widen, span[1] - widen}, hi[2] = {span[2] + widen, span[3] + widen};
    // The near props' boxes, made as they are picked, are the ones the probes sweep past.
    MoveSweepBoxes near;
    near.n = 0;
    i32 count = 0;
    PropRecord* const* list = propCollisionList(o->room, &count);
    const i32 pick = maxProps < MOVE_SWEEP_BOXES ? maxProps : MOVE_SWEEP_BOXES;
    for (i32 i = 0; list && i < count && near.n < pick; ++i) {
        PropRecord* p = list[i];
        if (!p || p == o || !propIsLive(p)) continue;
        const i32 k = near.n;
        floorSweepBoxSet(&near, k, p);
        if (near.x1[k] >= lo[0] && near.x0[k] <= hi[0] && near.z1[k] >= lo[1] && near.z0[k] <= hi[1]) ++near.n;
    }
    PropNearRoomLog log{};
    if (kept) propNearLogRooms(&log);
    LeftNormal left;
    ChrProbeResult* out = chr->probes;
    const i32 made = probeFan(o, o->room, s, e, 3, length, near.object, near.n, &near, span, out, &left);
    if (kept) propNearLogRooms(nullptr);
    // When no prop is near and the way ahead is clear, the side probes are cleared unmade.
    for (i32 i = made; i < 3; ++i) clearUnmade(&out[i]);
    if (!kept) return;
    keyOf(kept, o, chr, shape, maxProps);
    keepSet(kept, log, o);
    if (!kept->kept) return;
    kept->whole = 0;
    for (i32 i = 0; i < 3; ++i) {
        kept->out[i] = out[i];
        if (out[i].distSq != -1.0f) kept->whole |= 1u << i;  // a stop is never -1 away
    }
    kept->left = left;
}

void chrProbeAheadSetPlain(bool plain) { s_keptSetsPlain = plain; }
u32 chrProbeAheadKeptForTests() { return s_keptSetsTaken; }

void chrProbeFanSpan(const Vector3* starts, const Vector3* ends, i32 count, f32 out[4]) {
#if defined(__SSE2__)
    // x and z side by side: minps and maxps keep their second operand unless the first is
    // less (greater), as the compares written out do, NaNs and signed zeros alike.
    auto xz = [](const Vector3& p) { return _mm_setr_ps(p.x, p.z, 0.0f, 0.0f); };
    __m128 lo = xz(starts[0]), hi = lo;
    for (i32 i = 0; i < count; ++i) {
        const __m128 s = xz(starts[i]), e = xz(ends[i]);
        lo = _mm_min_ps(e, _mm_min_ps(s, lo));
        hi = _mm_max_ps(e, _mm_max_ps(s, hi));
    }
    alignas(16) f32 l[4], h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    out[0] = l[0], out[1] = l[1], out[2] = h[0], out[3] = h[1];
#else
    f32 x0 = starts[0].x, z0 = starts[0].z, x1 = x0, z1 = z0;
    auto take = [&](const Vector3& p) {
        x0 = p.x < x0 ? p.x : x0, z0 = p.z < z0 ? p.z : z0;
        x1 = p.x > x1 ? p.x : x1, z1 = p.z > z1 ? p.z : z1;
    };
    for (i32 i = 0; i < count; ++i) take(starts[i]), take(ends[i]);
    out[0] = x0, out[1] = z0, out[2] = x1, out[3] = z1;
#endif
}

i32 chrProbeHitMovable(ChrProbeResult* probe) {
    if (!probe || probe->clearance <= 0.0f || probe->handle == 0) return 0;
    const u32 index = probe->handle >> PROP_HANDLE_SHIFT;
    PropRecord* p = index < static_cast<u32>(PROP_MAX) ? propGetByIndex(static_cast<i32>(index)) : nullptr;
    if (!p || p->handle != probe->handle) {
        probe->handle = 0;
        return 0;
    }
    return p->motion && (wordU(p, 134) == 0 || !(p->flags & PROP_FLAG_TARGET_BLOCKS)) ? 1 : 0;
}

i32 chrImpactKnock(PropRecord* o, PropRecord* hitter, f32 speed, const Vector3* point, i32* outZone) {
    // A hitter without motion has no mass to strike with.
    const f32 v = hitter && hitter->motion ? std::fabs(speed * motionGetInvMass(hitter->motion)) : 0.0f;
    i32 zone = 1;
    const ModelInstance* in = o ? o->model.get() : nullptr;
    const SkeletonRecord* sk = in ? in->skeleton.get() : nullptr;
    if (o && point && (o->viewMask & PROP_VIEW_BITS) && sk && in->boneMatrices) {
        Matrix4 world;
        propBuildMatrix(&world, o, 1, 0);
        const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
        auto nearBone = [&](i32 named, f32 r2) {
            Matrix4 m;
            mtxMul(&m, &bones[sk->namedBones[named]], &world);
            const f32 dx = point->x - m.m[12], dy = point->y - m.m[13], dz = point->z - m.m[14];
            return dx * dx + dy * dy + dz * dz < r2;
        };
        if (nearBone(SKELETON_KNOCK_A, 0.25f)) zone = 0;
        else if (nearBone(SKELETON_KNOCK_B, 0.09f)) zone = 2;
    }
    if (outZone) *outZone = zone;
    const f32 threshold = zone == 0 ? 30.0f : zone == 2 ? 80.0f : 60.0f;
    return v > threshold ? 1 : 0;
}
