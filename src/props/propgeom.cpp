// The object core's geometry: the pool that holds props' private collision arrays, the box
// helpers of the bounds code and the copies one prop makes of another's pose.
#include "props/propint.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "core/geom.h"
#include "core/maths.h"
#include "core/mem.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {
// Head of the block chain. It is static, so the pool can serve requests before any level memory is
// taken; later blocks hang on its next link.
PropGeomBlock s_firstBlock;
// Keeps the refusal below to one log line until the pool is dropped.
bool s_geomRefusedReported;

// Twice this value still fits a float, so max minus min stays finite even when no part has
// narrowed the bounds.
constexpr f32 PROP_BOUNDS_START = 8.5070587e37f;  // the largest float below 2^126
}  // namespace

// ---- Geometry pool ------------------------------------------------------------------------------

void* propGeomAlloc(u32 bytes) {
    // A request never spans blocks, so one larger than a block can't be met however many are
    // added.
    if (bytes > PROP_GEOM_BLOCK_BYTES) return nullptr;
    PropGeomBlock* b = &s_firstBlock;
    for (;;) {
        // The search starts at the first block each time, so a small request can still fill the
        // space that a larger one left behind.
        if (PROP_GEOM_BLOCK_BYTES - b->used >= bytes) break;
        if (b->next) {
            b = b->next.get();
            continue;
        }
        // Level memory ends the program when it cannot give a block: ask first.
        if (memGetSharedFree() < sizeof(PropGeomBlock) + 64) {
            if (!s_geomRefusedReported) logPrintf("prop: no level memory for another geometry block\n");
            s_geomRefusedReported = true;
            return nullptr;
        }
        auto* fresh = static_cast<PropGeomBlock*>(memAlloc(sizeof(PropGeomBlock), MEM_LEVEL));
        fresh->next = nullptr;
        fresh->used = 0;
        b->next = fresh;
        b = fresh;
    }
    u8* at = b->data + b->used;
    // Sizes are rounded up to 4 to keep the next piece aligned: 5 bytes use up 8. The fit was
    // tested before rounding, so the clamp below keeps used within the block and the unsigned
    // subtraction above from wrapping.
    b->used += (bytes + 3u) & ~3u;
    if (b->used > PROP_GEOM_BLOCK_BYTES) b->used = PROP_GEOM_BLOCK_BYTES;
    // Blocks are used again after a reset, so old contents must be cleared here. The collision
    // copy relies on the zeros for the bytes it doesn't fill.
    std::memset(at, 0, bytes);
    return at;
}

// Empties the blocks but keeps the chain for reuse. Pointers handed out earlier then refer to
// memory that the next requests overwrite, so props must not go on using them.
void propGeomPoolReset() {
    for (PropGeomBlock* b = &s_firstBlock; b; b = b->next.get()) b->used = 0;
}

// Forgets the extra blocks without freeing them, as they belong to level memory. Unlike the reset,
// it leaves no link to follow into that memory.
void propGeomPoolDrop() {
    s_firstBlock.next = nullptr;
    s_firstBlock.used = 0;
    s_geomRefusedReported = false;
}

// Counts the static block too, so the result is at least 1.
i32 propGeomBlockCount() {
    i32 n = 0;
    for (const PropGeomBlock* b = &s_firstBlock; b; b = b->next.get()) ++n;
    return n;
}

namespace {
// The byte size of one model list entry and of its private copy.
u32 propListEntryBytes(i32 kind, const u8* e) {
    switch (kind) {
    case 0: {
        u32 n;
        std::memcpy(&n, e, 4);
        // The copy has 24 bytes more than the model's entry: with n = 2 it takes 108 bytes, of
        // which propListEntrySource gives 84.
        return 60u + n * 24u;
    }
    case 1: return 60u;
    case 2: {
        u16 n;
        std::memcpy(&n, e + 42, 2);
        // The count is a 16-bit value at byte 42; 3 of them make 64 + 84 = 148 bytes.
        return 64u + n * 28u;
    }
    default: return 32u;
    }
}
// What the model file holds of an entry (the copy never reads past it).
u32 propListEntrySource(i32 kind, const u8* e) {
    if (kind == 0) {
        u32 n;
        std::memcpy(&n, e, 4);
        return 36u + n * 24u;
    }
    return propListEntryBytes(kind, e);
}
}  // namespace

// The prop's own copies of its model's collision lists (floor faces, wall edges, glass,
// emitter links and generators), so that they can be moved to the world.
void propMakeCollisionCopy(PropRecord* prop) {
    const ModelHeader* h = prop && prop->model ? prop->model->model.get() : nullptr;
    if (!h) return;
    // Slots per list, in the order floor faces, wall edges, glass, emitter links, generators. The
    // same numbers serve as the kind in place() below. Null entries may be counted here, which
    // only leaves slots spare.
    i32 counts[5] = {};
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        if (p->listA) counts[0] += p->countA;
        if (p->listB) counts[1] += p->countB;
        if (p->listC) counts[2] += p->countC;
        if (p->listD)
            for (i32 k = 0; k < p->countD; ++k) {
                // An emitter link that does not resolve is dropped.
                const u8* rec = p->listD.get()[k];
                if (rec && *reinterpret_cast<const u32*>(rec + 0x4c)) ++counts[3];
            }
        if (p->listE) counts[4] += p->countE;
    }
    // For a room's object outside LEVEL_SPECIAL only the pointer arrays are the prop's own. The
    // entries stay the model's, so a write through them changes the model's data.
    const bool shared = prop->type == PROP_TYPE_ROOM && g_gameSetupCurrent.level != LEVEL_SPECIAL;
    u32 bytes = 0;
    // Four bytes for each Ptr32 slot.
    for (i32 c : counts) bytes += static_cast<u32>(c) * 4u;
    // One byte per glass pane, rounded up to 4 so that the entries after it stay aligned: 5 panes
    // take 8 bytes.
    const u32 indexBytes = (static_cast<u32>(counts[2]) + 3u) & ~3u;
    bytes += indexBytes;
    // This sizing must cover whatever place() copies below. A size changed in one pass and not in
    // the other would make the copies run past the allocation.
    if (!shared)
        for (i32 i = 0; i < h->partCount; ++i) {
            const ModelPart* p = obPart(h, i);
            for (i32 k = 0; p->listA && k < p->countA; ++k)
                if (const u8* e = p->listA.get()[k]) bytes += propListEntryBytes(0, e);
            bytes += p->listB ? static_cast<u32>(p->countB) * 60u : 0u;
            for (i32 k = 0; p->listC && k < p->countC; ++k)
                if (const u8* e = p->listC.get()[k]) bytes += propListEntryBytes(2, e);
            bytes += p->listE ? static_cast<u32>(p->countE) * 32u : 0u;
        }
    u8* area = static_cast<u8*>(propGeomAlloc(bytes));
    // Nothing on the prop has been changed yet, so a refused allocation leaves its lists and flags
    // as they were.
    if (!area) return;
    // The area is laid out as the five pointer arrays, the glass index bytes and then the copied
    // entries.
    Ptr32<u8>* arrays[5];
    for (i32 k = 0; k < 5; ++k) {
        arrays[k] = reinterpret_cast<Ptr32<u8>*>(area);
        area += static_cast<u32>(counts[k]) * 4u;
    }
    prop->partIndexBytes = area;
    u8* indexOut = area;
    area += indexBytes;
    i32 at[5] = {};
    auto place = [&](i32 kind, u8* entry) {
        if (!entry) return;
        // Emitter links are never copied, only pointed to, which is why the sizing pass adds no
        // entry bytes for them.
        if (shared || kind == 3) {
            arrays[kind][at[kind]++] = entry;
            return;
        }
        const u32 size = propListEntryBytes(kind, entry);
        const u32 src = propListEntrySource(kind, entry);
        // Only the bytes the model holds are read. For a floor face the last 24 bytes of the copy
        // keep the pool's zeros.
        std::memcpy(area, entry, src < size ? src : size);
        arrays[kind][at[kind]++] = area;
        area += size;
    };
    for (i32 i = 0; i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        for (i32 k = 0; p->listA && k < p->countA; ++k) place(0, p->listA.get()[k]);
        for (i32 k = 0; p->listB && k < p->countB; ++k) place(1, p->listB.get()[k]);
        for (i32 k = 0; p->listC && k < p->countC; ++k) {
            if (!p->listC.get()[k]) continue;
            // Records which part the pane came from. It must be written before place() moves at[2]
            // on, and null panes are skipped first so that index and pane stay in step.
            indexOut[at[2]] = static_cast<u8>(i);
            place(2, p->listC.get()[k]);
        }
        for (i32 k = 0; p->listD && k < p->countD; ++k) {
            u8* rec = p->listD.get()[k];
            // The same test as in the counting pass; a looser one here would write past the slots
            // set aside for emitters.
            if (rec && *reinterpret_cast<const u32*>(rec + 0x4c)) place(3, rec);
        }
        // Generators lie 48 bytes apart in the model, but a private copy keeps just the first 32.
        for (i32 k = 0; p->listE && k < p->countE; ++k) place(4, p->listE.get() + k * 48);
    }
    prop->floorPolys = arrays[0];
    // The counts come from what was placed, not from counts[], so null entries leave no gaps in
    // the lists.
    prop->floorPolyCount = at[0];
    propFloorObjectsChanged();
    prop->faces = arrays[1];
    prop->faceCount = at[1];
    prop->glassPanes = arrays[2];
    prop->glassCount = at[2];
    prop->emitters = arrays[3];
    prop->emitterCount = at[3];
    prop->generators = arrays[4];
    prop->generatorCount = at[4];
    prop->flags |= PROP_FLAG_OWN_COLLISION;
}

// ---- Boxes -------------------------------------------------------------------------------------

void propBoxFromMinMax(const f32 mn[3], const f32 mx[3], f32 outHalf[3], f32 outCentre[3]) {
    // Min 2 and max 6 give half 2 and centre 4.
    for (i32 k = 0; k < 3; ++k) {
        outHalf[k] = (mx[k] - mn[k]) * 0.5f;
        outCentre[k] = mn[k] + outHalf[k];
    }
}

// Gives the axis-aligned box around the turned box, in place. Each new half extent adds up the old
// ones weighted by the absolute rotation terms of that column: a quarter turn about y makes {1, 2,
// 3} into {3, 2, 1}. Repeated calls can only keep or grow a rotated box, so start from the
// untransformed one.
void propBoxTransform(const Matrix4* m, f32 half[3], f32 centre[3]) {
    Vector3 c = {centre[0], centre[1], centre[2]};
    mtxTransformPoint(m, &c);
    f32 h[3];
    for (i32 col = 0; col < 3; ++col)
        h[col] = std::fabs(m->m[col]) * half[0] + std::fabs(m->m[4 + col]) * half[1] + std::fabs(m->m[8 + col]) * half[2];
    std::memcpy(half, h, sizeof h);
    centre[0] = c.x;
    centre[1] = c.y;
    centre[2] = c.z;
}

// Returns 0 and changes nothing for other types. A character's box is a cube with the model's
// scale as half extent, centred on the first bone matrix's translation.
i32 propBoundsForChr(PropRecord* prop) {
    if (!prop || (prop->type != PROP_TYPE_CHR && prop->type != PROP_TYPE_BODY)) return 0;
    const ModelInstance* in = prop->model.get();
    const f32 s = in && in->model ? obGetScale(in->model) : 1.0f;
    prop->halfExtents[0] = prop->halfExtents[1] = prop->halfExtents[2] = s;
    // Without a usable pose the centre is put at a fixed 0.8 above the prop's position.
    if ((prop->flags & PROP_FLAG_POSE_FROZEN) || !in || !in->boneMatrices) {
        prop->centreOffset[0] = 0.0f;
        prop->centreOffset[1] = 0.8f;
        prop->centreOffset[2] = 0.0f;
    } else {
        const f32* root = in->boneMatrices.get();
        prop->centreOffset[0] = root[12];
        prop->centreOffset[1] = root[13];
        prop->centreOffset[2] = root[14];
    }
    return 1;
}

void propBoundsFromParts(PropRecord* prop, f32 outHalf[3], f32 outCentre[3], i32 restPose) {
    // Starting inverted lets the first part set both ends. If no part counts, the result is centre
    // 0 with a large negative half extent, which callers must be ready for.
    f32 mn[3] = {PROP_BOUNDS_START, PROP_BOUNDS_START, PROP_BOUNDS_START};
    f32 mx[3] = {-PROP_BOUNDS_START, -PROP_BOUNDS_START, -PROP_BOUNDS_START};
    const ModelInstance* in = prop ? prop->model.get() : nullptr;
    const ModelHeader* h = in ? in->model.get() : nullptr;
    if (h) {
        // Part boxes are moved by their bones only when all of these hold; otherwise the model's
        // rest boxes are used as they are.
        const bool posed = (prop->marks & 1) && h->skin > 0 && !(prop->flags & PROP_FLAG_POSE_FROZEN) &&
                           restPose == 0 && in->boneMatrices;
        const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
        for (i32 i = 0; i < h->partCount; ++i) {
            const ModelPart* p = obPart(h, i);
            // FLT_MAX in the centre marks a part without a box; taking it in would ruin the
            // bounds.
            if (p->centre[0] == FLT_MAX) continue;
            f32 half[3] = {p->halfExtents[0], p->halfExtents[1], p->halfExtents[2]};
            f32 centre[3] = {p->centre[0], p->centre[1], p->centre[2]};
            if (posed && p->bone >= 0 && p->bone < h->skin) propBoxTransform(&bones[p->bone], half, centre);
            for (i32 k = 0; k < 3; ++k) {
                if (centre[k] - half[k] < mn[k]) mn[k] = centre[k] - half[k];
                if (centre[k] + half[k] > mx[k]) mx[k] = centre[k] + half[k];
            }
        }
    }
    propBoxFromMinMax(mn, mx, outHalf, outCentre);
}

// Uses the prop's stored box, so the bounds and position must be up to date.
bool propSpansRooms(const PropRecord* prop) {
    if (!prop) return false;
    f32 box[6];
    for (i32 k = 0; k < 3; ++k) {
        const f32 c = prop->position[k] + prop->centreOffset[k];
        box[k] = c - prop->halfExtents[k];
        box[3 + k] = c + prop->halfExtents[k];
    }
    return bgCountRoomsInBox(0, box) > 1;
}

// ---- Pose copies --------------------------------------------------------------------------------

namespace {
// The two tracks and the blend between them.
void propCopyTracksAndBlend(ModelInstance* d, const ModelInstance* s) {
    d->trackA = s->trackA;
    d->trackB = s->trackB;
    d->blendValue = s->blendValue;
    d->blendFraction = s->blendFraction;
    d->blendElapsed = s->blendElapsed;
}
}  // namespace

// Tracks, blend and body offset are copied in either case; withTracks adds the flags, gun pose and
// overlay, and animState only between two characters.
void propCopyAnimState(PropRecord* dst, const PropRecord* src, i32 withTracks) {
    ModelInstance* d = dst ? dst->model.get() : nullptr;
    const ModelInstance* s = src ? src->model.get() : nullptr;
    if (!d || !s) return;
    propCopyTracksAndBlend(d, s);
    d->bodyOffset = s->bodyOffset;
    if (withTracks) {
        d->animFlags = s->animFlags;
        d->gunPose = s->gunPose;
        d->overlay = s->overlay;
        if (dst->type == PROP_TYPE_CHR && src->type == PROP_TYPE_CHR) dst->animState = src->animState;
    }
}

// Copies orientation and animation but not position or rooms, which stay the destination's own.
void propCopyPlacement(PropRecord* dst, const PropRecord* src) {
    if (!dst || !src) return;
    dst->pitch = src->pitch;
    dst->yaw = src->yaw;
    dst->yaw2 = src->yaw2;
    dst->roll = src->roll;
    dst->rotationMode = src->rotationMode;
    dst->cameraSpace = src->cameraSpace;
    std::memcpy(dst->rotation, src->rotation, sizeof dst->rotation);
    if (dst->model && src->model) dst->model->trackA.animId = src->model->trackA.animId;
    dst->frameFlags |= 0x80;
    propCopyAnimState(dst, src, 0);
}

void propCopyInstanceTracks(PropRecord* dst, const PropRecord* src) {
    ModelInstance* d = dst ? dst->model.get() : nullptr;
    const ModelInstance* s = src ? src->model.get() : nullptr;
    if (!d || !s) return;
    // Only these four fields of each track are carried over; the blend and the tracks' other
    // fields stay as they were.
    for (auto [to, from] : {std::pair<AnimTrack*, const AnimTrack*>{&d->trackA, &s->trackA}, {&d->trackB, &s->trackB}}) {
        to->animId = from->animId;
        to->time = from->time;
        to->previousTime = from->previousTime;
        to->speed = from->speed;
    }
}

void propSwapInstance(PropRecord* prop) {
    if (!prop) return;
    ModelInstance* want = (prop->flags & 0x1000000u) ? prop->extraModel.get() : prop->baseModel.get();
    ModelInstance* had = prop->model.get();
    // A missing instance leaves the current one in place, so the prop doesn't lose its model.
    if (!want || want == had) return;
    prop->model = want;
    // The incoming instance takes over tracks and blend, so the animation goes on from the same
    // point.
    if (had) propCopyTracksAndBlend(want, had);
}

bool propInMarkedRoom(const PropRecord* prop) {
    const u8* marks = bgVisibleBytes();
    if (!prop || !marks) return false;
    // Room numbers are checked before they index the marks, and one marked room is enough.
    for (i32 k = 0; k < prop->roomCount && k < 10; ++k)
        if (prop->rooms[k] >= 0 && prop->rooms[k] < PROP_ROOM_LISTS && marks[prop->rooms[k]]) return true;
    return false;
}

// Boxes overlap when the centres are no further apart than the summed half extents on all three
// axes. Touching counts: halves 1 and 2 at distance 3 overlap.
bool propBoxesOverlap(const PropRecord* a, const PropRecord* b) {
    if (!a || !b) return false;
    for (i32 k = 0; k < 3; ++k) {
        const f32 d = (a->position[k] + a->centreOffset[k]) - (b->position[k] + b->centreOffset[k]);
        if (std::fabs(d) > a->halfExtents[k] + b->halfExtents[k]) return false;
    }
    return true;
}

// The view segment: 100 units along the current camera's view direction.
PropRecord* propPickNearPlayer() {
    if (!currentCamera) return nullptr;
    const Vector3 from = currentCamera->position;
    const Vector3 dir = currentCamera->lookDirection;
    RayQuery ray;
    geomRayQueryInit(&ray, &from, &dir, 100.0f);
    PropRecord* found = nullptr;
    // Records at and above the mark are unused, so the walk can stop there.
    for (i32 i = 0; i < g_propCore.mark; ++i) {
        PropRecord* p = &g_propCore.records[i];
        if (!propRecordLive(p)) continue;
        const f32 box[6] = {p->position[0] - 0.5f, p->position[1] - 0.5f, p->position[2] - 0.5f,
                            p->position[0] + 0.5f, p->position[1] + 0.5f, p->position[2] + 0.5f};
        // Tests a unit cube around the position, not the prop's own bounds. A later hit replaces
        // an earlier one, so the result is the last in table order, not the nearest.
        if (geomRayQueryOverlapsBox(&ray, box)) found = p;
    }
    return found;
}

// The box is in the model's rest pose, without bones or the prop's position. On false the outputs
// are left unwritten.
bool propPartBounds(const PropRecord* prop, i32 part, f32 outMin[3], f32 outMax[3]) {
    const ModelHeader* h = prop && prop->model ? prop->model->model.get() : nullptr;
    if (!h || part < 0 || part >= h->partCount) return false;
    const ModelPart* p = obPart(h, part);
    for (i32 k = 0; k < 3; ++k) {
        outMin[k] = p->centre[k] - p->halfExtents[k];
        outMax[k] = p->centre[k] + p->halfExtents[k];
    }
    return true;
}
