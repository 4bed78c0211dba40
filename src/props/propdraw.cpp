// Drawing the objects: each view lists them by room on the shared room-list pool, the
// background's room walk culls each room's objects against the view and their rooms' screen
// rectangles and draws them through the model drawing, with their reflections in reflective
// floors and mirror walls drawn first in slots 1-3; each object's draw matrices are built once
// per view.
#include "props/propint.h"
#include "props/propmirror.h"
#include "props/propmodel.h"

#include "bg/bg.h"
#include "bg/bgcliprect.h"
#include "bg/bgviewplanes.h"
#include "camera/camera.h"
#include "core/maths.h"
#include "core/mem.h"
#include "core/view.h"
#include "fx/fxchrview.h"
#include "model/ob.h"
#include "model/obdraw.h"
#include "model/obinstance.h"
#include "model/oblight.h"
#include "platform/win32_dl.h"
#include "player/player.h"
#include "weapon/gunpropdraw.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr u32 PROP_FLAG_ATTACHED = 0x40000000u;
constexpr u32 PROP_FLAG_CROSSES_EDGE = 0x400000u;
constexpr u32 PROP_FLAGS_NOT_LISTED = PROP_FLAG_FREE | PROP_FLAG_HIDDEN;
constexpr i32 PROP_DEPTH_NONE = 999;

u32 propViewBit() {
    const i32 view = currentCamera ? currentCamera->index : 0;
    return 1u << (static_cast<u32>(view) & 15u);
}

bool propRoomValid(i32 room) { return room >= 0 && room < PROP_ROOM_LISTS; }
bool levelRoom(i32 room) { return room >= 1 && room <= BG_MAX_ROOMS; }

// Bone and part counts come from model files: past this a model gets no matrices (and
// draws with the view's own) rather than a block its count overflows.
constexpr i32 PROP_FRAME_MATRICES_MAX = 4096;

// A view's slot matrices: the larger frame arena, as every listed object of every view
// takes a block.
Matrix4* propSlotMatrices(i32 count) {
    if (count <= 0 || count > PROP_FRAME_MATRICES_MAX) return nullptr;
    return static_cast<Matrix4*>(memdbAlloc(static_cast<u32>(count) * sizeof(Matrix4)));
}

u32 propAddress(const void* p) { return static_cast<u32>(reinterpret_cast<uptr>(p)); }

PropRecord* parentOf(const PropRecord* p) {
    PropRecord* parent = p->parentModel ? p->parentModel->owner.get() : nullptr;
    return parent != p ? parent : nullptr;
}

// The level-of-detail class the player's view left for this view (two bits a view).
u32 lodClassOf(const PropRecord* p) {
    const u32 view = currentCamera ? static_cast<u32>(currentCamera->index) & 7u : 0u;
    return (p->lodClass >> (4u * view)) & 3u;
}

void drawSlot(PropRecord* p, i32 pass, i32 slot) {
    obDrawInstance(p->model, pass, (p->flags & PROP_FLAG_CROSSES_EDGE) ? 1 : 0, slot);
}

// The scissor of an object: its clip rectangle widened by two pixels each side.
void scissorOf(const PropRecord* p) {
    dlSetScissor(static_cast<i32>(p->clipRect[0] - 2.0f), static_cast<i32>(p->clipRect[1] - 2.0f),
                 static_cast<i32>(p->clipRect[2] + 2.0f), static_cast<i32>(p->clipRect[3] + 2.0f));
}

// Objects outside the level rooms are drawn without culling, over the whole viewport.
bool drawnUnculled(PropRecord* p) {
    if (levelRoom(p->room)) return !(p->flags & PROP_FLAG_CULLED);
    const Viewport& vp = *g_viewCurrent;
    p->clipRect[0] = static_cast<f32>(vp.x0);
    p->clipRect[1] = static_cast<f32>(vp.y0);
    p->clipRect[2] = static_cast<f32>(vp.x1);
    p->clipRect[3] = static_cast<f32>(vp.y1);
    p->flags = (p->flags | PROP_FLAG_CROSSES_EDGE) & ~PROP_FLAG_CULLED;
    return true;
}

// The own character of the player a first-person view belongs to, and what it holds.
bool hiddenInFirstPerson(const PropRecord* p) {
    if (!currentCamera || !(currentCamera->flags & CAM_FLAG_SNAP) || !currentPlayer) return false;
    const PropRecord* own = currentPlayer->chrProp;
    if (!own) return false;
    for (const PropRecord* q = p; q; q = parentOf(q))
        if (q == own) return true;
    return false;
}

}  // namespace

// ---- Rooms for drawing -------------------------------------------------------------------------

i32 propBestRoom(const PropRecord* p) {
    const CameraRecord* cam = currentCamera;
    const i32 n = p->roomCount < 10 ? p->roomCount : 10;
    if (n <= 0) return p->room;
    if (n == 1) return p->rooms[0];  // the best room or, unseen, the first all the same
    i32 best = p->rooms[0], bestDepth = PROP_DEPTH_NONE;
    for (i32 k = 0; cam && k < n; ++k) {
        const i32 r = p->rooms[k];
        if (r < 1 || r >= CAM_ROOM_SLOTS || !cam->roomVisible[r]) continue;
        const i32 d = cam->roomRects[r].depth;
        if (d >= 0 && d < bestDepth) {
            bestDepth = d;
            best = r;
        }
    }
    return best;
}

i32 propPickDrawRoom(PropRecord* p) {
    if (!p) return 0;
    if (parentOf(p) && levelRoom(p->room)) return propBestRoom(p);
    return p->room;
}

namespace {
// Most objects stand in one room and have it as their room already: nothing to choose.
inline bool roomSettled(const PropRecord* p) { return p->roomCount == 1 && p->room == p->rooms[0]; }

inline void pickDrawRoom(PropRecord* p) {
    if (roomSettled(p) || !propRecordLive(p) || parentOf(p) || !levelRoom(p->room)) return;
    p->room = propBestRoom(p);
}
}  // namespace

void propPickDrawRooms() {
    PropRecord* props = propGetArray();
    i32 i = propGetCount();
    // From the end, four at a time past runs of settled objects. A choice writes only its own
    // object's room, so the order is free: the list build that follows walks from the start
    // and finds the first objects' room words still at hand.
    for (; i >= 4; i -= 4) {
        PropRecord* p = &props[i - 4];
        if (roomSettled(p) && roomSettled(p + 1) && roomSettled(p + 2) && roomSettled(p + 3)) continue;
        for (i32 k = 0; k < 4; ++k) pickDrawRoom(p + k);
    }
    for (; i > 0; --i) pickDrawRoom(&props[i - 1]);
}

// The draw pass's hook: the objects take their best rooms for this frame's views.
void propPrepareDraw() { propPickDrawRooms(); }

namespace {
// What the last draw build listed: each object's room (-1 not listed) and the layout it left.
// A view whose objects would go to the same rooms (the later views of a frame, mostly) keeps
// those lists: they come out the same, as each list holds its objects in array order.
i16 s_drawnRoom[PROP_MAX];
i16 s_wantRoom[PROP_MAX];
i32 s_drawnCount = -1;
u32 s_drawnLayout;

// The room an attached object is listed in, -1 none: it shows only while its holder is
// visible and posed.
[[gnu::noinline]] i32 attachedDrawListRoom(PropRecord* p) {
    const PropRecord* parent = parentOf(p);
    if (!parent || (parent->flags & (PROP_FLAG_VISIBLE | PROP_FLAG_POSED)) != (PROP_FLAG_VISIBLE | PROP_FLAG_POSED)) return -1;
    return (p->type == PROP_TYPE_CHR || p->type == PROP_TYPE_WEAPON) ? propPickDrawRoom(p) : p->room;
}

// The room this view lists the object in (-1 none), its slot words cleared when it is listed.
// An object that holds to nothing goes to its room whatever its type: the best room of a
// character or weapon is its room then.
[[gnu::always_inline]] inline i32 drawListRoom(PropRecord* p) {
    // The flag word first: it rules out most of what is not listed without the instance.
    if ((p->flags & (PROP_FLAG_VISIBLE | PROP_FLAGS_NOT_LISTED)) != PROP_FLAG_VISIBLE || p->handle == 0) return -1;
    ModelInstance* in = p->model.get();
    if (!in || !in->model) return -1;
    const i32 room = p->parentModel ? attachedDrawListRoom(p) : p->room;
    if (!propRoomValid(room)) return -1;
    std::memset(in->frameWords, 0, sizeof in->frameWords);
    return room;
}
}  // namespace

void propBuildRoomLists() {
    bgRoomVisibilityBegin();
    PropRecord* props = propGetArray();
    const i32 n = propGetCount() < PROP_MAX ? propGetCount() : PROP_MAX;
    if (s_drawnCount == n && s_drawnLayout == propRoomListsLayout()) {
        for (i32 i = 0; i < n; ++i) s_wantRoom[i] = static_cast<i16>(drawListRoom(&props[i]));
        if (std::memcmp(s_wantRoom, s_drawnRoom, static_cast<size_t>(n) * sizeof s_wantRoom[0]) == 0) {
            bgRoomVisibilityEnd();
            return;
        }
        propRoomListsBegin(PROP_ROOM_LISTS_DRAW);
        const bool all = propRoomListAddEach(s_wantRoom, props, n);
        propRoomListsEnd(PROP_ROOM_LISTS_DRAW);
        std::memcpy(s_drawnRoom, s_wantRoom, static_cast<size_t>(n) * sizeof s_drawnRoom[0]);
        s_drawnCount = all ? n : -1;
    } else {
        // The pool was laid out since (each frame's first view, after the early tick's
        // collision lists): the lists are built as the rooms are found.
        propRoomListsBegin(PROP_ROOM_LISTS_DRAW);
        bool all = true;
        for (i32 i = 0; i < n; ++i) {
            const i32 room = drawListRoom(&props[i]);
            s_drawnRoom[i] = static_cast<i16>(room);
            if (room >= 0) all = propRoomListAppend(room, &props[i]) && all;
        }
        propRoomListsEnd(PROP_ROOM_LISTS_DRAW);
        // Lists the full pool left short are built again next time, from the grown capacities.
        s_drawnCount = all ? n : -1;
    }
    s_drawnLayout = propRoomListsLayout();
    bgRoomVisibilityEnd();
}

PropRecord* const* propRoomDrawList(i32 room, i32* count) { return propCollisionList(room, count); }

// ---- Culling -----------------------------------------------------------------------------------

namespace {

// A box in clip space: its projected centre and its three projected half edges; corner i
// takes +/- each edge by its bits, as the box's corners are numbered.
struct ClipBox {
    f32 hc[4], ax[4], ay[4], az[4];
};

// What the clip rectangle and the guard band make of a box wholly ahead of the eye, as bits:
// its x wholly left of the rectangle (0x1) or wholly right (0x2), its y wholly above (0x10)
// or below (0x20); some corner past the guard band (0x100).
constexpr u32 CLIP_OUT_X = 0x3u, CLIP_OUT_Y = 0x30u, CLIP_PAST_GUARD_BAND = 0x100u;

// Both come from the highest values over the box's corners of eight forms s (a x + b w), four
// of clip x and four of clip y: each form at the centre, signed, plus how far the corners reach
// from it (a sign of -1 gives minus the lowest value of a x + b w). Per axis: the corners wholly
// left (x hw < l w) and wholly right (x hw > r w) of the clip rectangle, where screen
// x = cx + x / w hw, then the guard band's x <= -2w and x >= 2w; the same for y, whose screen
// axis points down. Each highest value below 0 says no corner reaches its side.
#if defined(__SSE2__)
// The forms' factors: the clip rectangle's a by lane (x, x, y, y) and the signs of its four
// forms; the guard band's b and signs (its a is 1).
struct ClipForms {
    __m128 rectA, rectSigns, guardB, guardSigns;
    __m128 centres;  // the viewport's centre (cx, cx, cy, cy)
};

void clipFormsOf(ClipForms* f, const Viewport& v) {
    const f32 hw = static_cast<f32>(v.halfWidth), hh = static_cast<f32>(v.halfHeight);
    const f32 cx = static_cast<f32>(v.centreX), cy = static_cast<f32>(v.centreY);
    f->centres = _mm_setr_ps(cx, cx, cy, cy);
    f->rectA = _mm_setr_ps(hw, hw, hh, hh);
    f->rectSigns = _mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f);
    f->guardB = _mm_setr_ps(2.0f, -2.0f, 2.0f, -2.0f);
    f->guardSigns = _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f);
}
#else
ClipBox clipBoxOf(const f32* m, const f32 c[3], const f32 half[3]) {
    ClipBox b;
    for (i32 j = 0; j < 4; ++j) {
        b.hc[j] = c[0] * m[j] + c[1] * m[4 + j] + c[2] * m[8 + j] + m[12 + j];
        b.ax[j] = half[0] * m[j];
        b.ay[j] = half[1] * m[4 + j];
        b.az[j] = half[2] * m[8 + j];
    }
    return b;
}

struct ClipForms {
    f32 cx, cy, hw, hh;
};

void clipFormsOf(ClipForms* f, const Viewport& v) {
    f->cx = static_cast<f32>(v.centreX), f->cy = static_cast<f32>(v.centreY);
    f->hw = static_cast<f32>(v.halfWidth), f->hh = static_cast<f32>(v.halfHeight);
}

u32 clipRectBits(const ClipBox& box, const ClipForms& f, const f32 rect[4]) {
    const f32 cx = f.cx, cy = f.cy, hw = f.hw, hh = f.hh;
    const f32 a[8] = {hw, hw, 1.0f, 1.0f, hh, hh, 1.0f, 1.0f};
    const f32 b[8] = {cx - rect[0], cx - rect[2], 2.0f, -2.0f, rect[1] - cy, rect[3] - cy, 2.0f, -2.0f};
    static constexpr f32 SIGNS[8] = {1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
    u32 bits = 0;
    for (i32 k = 0; k < 8; ++k) {
        const i32 j = k < 4 ? 0 : 1;
        const f32 h = SIGNS[k] * (a[k] * box.hc[j] + b[k] * box.hc[3]) + std::fabs(a[k] * box.ax[j] + b[k] * box.ax[3]) +
                      std::fabs(a[k] * box.ay[j] + b[k] * box.ay[3]) + std::fabs(a[k] * box.az[j] + b[k] * box.az[3]);
        if (h < 0.0f && (k & 3) < 2) bits |= 1u << k;  // forms 0, 1 and 4, 5: CLIP_OUT_X, CLIP_OUT_Y
        if (h >= 0.0f && (k & 3) >= 2) bits |= CLIP_PAST_GUARD_BAND;
    }
    return bits;
}
#endif

// Some corner of a box that reaches to or behind the eye lies past the guard band: z < -|w|,
// or |x| or |y| at least 2|w|.
bool clipBoxCornerPastGuardBand(const ClipBox& b) {
    for (i32 i = 0; i < 8; ++i) {
        const f32 sx = i & 1 ? 1.0f : -1.0f, sy = i & 2 ? 1.0f : -1.0f, sz = i & 4 ? 1.0f : -1.0f;
        f32 v[4];
        for (i32 j = 0; j < 4; ++j) v[j] = b.hc[j] + sx * b.ax[j] + sy * b.ay[j] + sz * b.az[j];
        const f32 aw = std::fabs(v[3]);
        if (v[2] < -aw || std::fabs(v[0]) >= 2.0f * aw || std::fabs(v[1]) >= 2.0f * aw) return true;
    }
    return false;
}

}  // namespace

namespace {

void widenToReflections(PropRecord* p, f32 mn[3], f32 mx[3]) {
    for (i32 slot = 1; slot <= 3; ++slot) {
        if (!(p->mirrorModes & (3u << (2 * slot))) || !propVisibleInSlot(p, slot)) continue;
        Vector3 m;
        propMirrorPoint(&m, p, slot, 2);
        const f32* v = &m.x;
        for (i32 k = 0; k < 3; ++k) {
            if (v[k] - p->halfExtents[k] < mn[k]) mn[k] = v[k] - p->halfExtents[k];
            if (v[k] + p->halfExtents[k] > mx[k]) mx[k] = v[k] + p->halfExtents[k];
        }
    }
}

// Taken in line by the cull, once per object and view: most objects have no reflection.
inline void reflectedBounds(PropRecord* p, f32 mn[3], f32 mx[3]) {
    Vector3 c = {p->position[0] + p->centreOffset[0], p->position[1] + p->centreOffset[1],
                 p->position[2] + p->centreOffset[2]};
    if (p->cameraSpace) propGetCentre(&c, p);
    mn[0] = c.x - p->halfExtents[0], mn[1] = c.y - p->halfExtents[1], mn[2] = c.z - p->halfExtents[2];
    mx[0] = c.x + p->halfExtents[0], mx[1] = c.y + p->halfExtents[1], mx[2] = c.z + p->halfExtents[2];
    if (p->mirrorModes & 0xFCu) widenToReflections(p, mn, mx);  // some reflection slot has a mode
}

}  // namespace

void propReflectedBounds(PropRecord* p, f32 mn[3], f32 mx[3]) { reflectedBounds(p, mn, mx); }

namespace {

// What the cull of a view asks of every object alike, taken once for a room's objects: the
// view's camera and bit, its view-projection, its planes and the viewport's forms. Posing an
// object on the way changes none of them.
struct CullView {
    const CameraRecord* camera;
    u32 bit;
    const Matrix4* viewProjection;
    BgViewPlanes planes;
    ClipForms forms;
#if defined(__SSE2__)
    __m128 rows[4];          // the view-projection's rows
    __m128 plane[2][4];      // a, b, c, d of the planes, as planes.lanes holds them
    __m128 planeAbs[2][3];   // |a|, |b|, |c|
    // The viewport's (x0, y0, x1, y1) and (x1, y1, x0, y0), lanes 2 and 3 negated: a
    // rectangle's clamp into the viewport in one min and one max.
    __m128 viewportLow, viewportHigh;
    // The clip rectangle of the last one-room object (its room, -1 none): every object of that
    // room alone is given the same one by the background.
    i32 rectRoom;
    f32 rect[4];
#endif
};

#if defined(__SSE2__)
inline __m128 upperHalfSign() {
    return _mm_castsi128_ps(_mm_setr_epi32(0, 0, static_cast<i32>(0x80000000u), static_cast<i32>(0x80000000u)));
}

inline void viewRows(CullView* v) {
    if (const Matrix4* vp = v->viewProjection)
        for (i32 k = 0; k < 4; ++k) v->rows[k] = _mm_loadu_ps(vp->m + 4 * k);
}
#endif

void cullViewOf(CullView* v) {
    v->camera = currentCamera;
    v->bit = propViewBit();
    v->viewProjection = currentCamera ? currentCamera->viewProjection.get() : nullptr;
    bgViewPlanesOf(&v->planes);
    const Viewport& port = *g_viewCurrent;
    clipFormsOf(&v->forms, port);
#if defined(__SSE2__)
    viewRows(v);
    const __m128 mag = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    for (i32 g = 0; g < 2; ++g)
        for (i32 k = 0; k < 4; ++k) {
            v->plane[g][k] = _mm_loadu_ps(v->planes.lanes[4 * g + k]);
            if (k < 3) v->planeAbs[g][k] = _mm_and_ps(v->plane[g][k], mag);
        }
    const __m128 low = _mm_cvtepi32_ps(_mm_setr_epi32(port.x0, port.y0, port.x1, port.y1));
    v->viewportLow = _mm_xor_ps(low, upperHalfSign());
    v->viewportHigh = _mm_xor_ps(_mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)), upperHalfSign());
    v->rectRoom = -1;
#endif
}

#if defined(__SSE2__)
// bgOneRoomClipRect in four lanes: the room's rectangle (or, unseen, the viewport's corners
// swapped) pulled inside the viewport, x0 and y0 by max, x1 and y1 by min. Clamping before the
// conversion to f32 or after gives the same values, as the conversion keeps the order.
[[gnu::always_inline]] inline void oneRoomClipRect(const CullView& view, i32 r, f32 rect[4]) {
    __m128 from = view.viewportHigh;
    if (const CamRoomViewRect* rr = bgSeenRoomRect(view.camera, r)) {
        const __m128i edges = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rr->x0));  // four i16
        from = _mm_xor_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(edges, edges), 16)), upperHalfSign());
    }
    const __m128 inside = _mm_max_ps(_mm_min_ps(from, view.viewportHigh), view.viewportLow);
    _mm_storeu_ps(rect, _mm_xor_ps(inside, upperHalfSign()));
}

// The object's clip rectangle from the background; for an object in one level room alone it
// is that room's, taken once for the room's objects.
[[gnu::always_inline]] inline void clipRectOf(PropRecord* p, CullView* view) {
    if (p->roomCount == 1 && levelRoom(p->room) && view->camera) {
        if (p->rooms[0] == view->rectRoom) {
            std::memcpy(p->clipRect, view->rect, sizeof view->rect);
            return;
        }
        oneRoomClipRect(*view, p->rooms[0], view->rect);  // as bgPropClipRect
        view->rectRoom = p->rooms[0];
        std::memcpy(p->clipRect, view->rect, sizeof view->rect);
        return;
    }
    bgPropClipRect(p);
}

template <i32 A, i32 B, i32 C, i32 D>
inline __m128 shuffled(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(D, C, B, A));
}

// The cull of one object wholly in SSE. Every value is the one the one-lane forms give, each
// lane summed in their order (see clipRectBits and bgViewPlaneBits).
[[gnu::always_inline]] inline i32 cullOne(PropRecord* p, CullView& view) {
    if (p->roomCount == 0) propAssignRooms(p);
    if (p->roomCount == 0) {
        p->flags |= PROP_FLAG_CULLED;
        return 0;
    }
    clipRectOf(p, &view);
    __m128 lo, hi;
    if (!p->cameraSpace && !(p->mirrorModes & 0xFCu)) {
        // The box alone, as reflectedBounds gives it (lane 3 is never read).
        const __m128 c = _mm_add_ps(_mm_loadu_ps(p->position), _mm_loadu_ps(p->centreOffset)), e = _mm_loadu_ps(p->halfExtents);
        lo = _mm_sub_ps(c, e), hi = _mm_add_ps(c, e);
    } else {
        f32 mn[4], mx[4];
        reflectedBounds(p, mn, mx);
        mn[3] = mx[3] = 0.0f;
        lo = _mm_loadu_ps(mn), hi = _mm_loadu_ps(mx);
    }
    const __m128 half4 = _mm_set1_ps(0.5f);
    const __m128 c4 = _mm_mul_ps(_mm_add_ps(lo, hi), half4), h4 = _mm_mul_ps(_mm_sub_ps(hi, lo), half4);
    const __m128 c0 = shuffled<0, 0, 0, 0>(c4), c1 = shuffled<1, 1, 1, 1>(c4), c2 = shuffled<2, 2, 2, 2>(c4);
    const __m128 e0 = shuffled<0, 0, 0, 0>(h4), e1 = shuffled<1, 1, 1, 1>(h4), e2 = shuffled<2, 2, 2, 2>(h4);
    const bool roomObject = p->type == PROP_TYPE_ROOM;
    if (!roomObject && !view.planes.none) {
        auto outside = [&](i32 g) {
            const __m128* l = view.plane[g];
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(l[0], c0), _mm_mul_ps(l[1], c1)), _mm_mul_ps(l[2], c2)), l[3]);
            const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(view.planeAbs[g][0], e0), _mm_mul_ps(view.planeAbs[g][1], e1)),
                                        _mm_mul_ps(view.planeAbs[g][2], e2));
            return _mm_movemask_ps(_mm_cmpgt_ps(d, r));
        };
        if (outside(0) | (outside(1) & 3)) {
            p->flags |= PROP_FLAG_CULLED;
            return 0;
        }
    }
    bool crosses = false;
    if (view.viewProjection) {
        const __m128* r = view.rows;
        const __m128 hc = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, r[0]), _mm_mul_ps(c1, r[1])), _mm_mul_ps(c2, r[2])), r[3]);
        const __m128 ax = _mm_mul_ps(e0, r[0]), ay = _mm_mul_ps(e1, r[1]), az = _mm_mul_ps(e2, r[2]);
        const __m128 mag = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 aax = _mm_and_ps(ax, mag), aay = _mm_and_ps(ay, mag), aaz = _mm_and_ps(az, mag);
        // Lane 3: the farthest corner in w, and the nearest.
        const __m128 wFar = _mm_add_ps(_mm_add_ps(_mm_add_ps(hc, aax), aay), aaz);
        const __m128 wNear = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(hc, aax), aay), aaz);
        const i32 eye = _mm_movemask_ps(_mm_cmplt_ps(wFar, _mm_setzero_ps())) & 8;
        if (eye) {  // every corner behind the eye
            p->flags |= PROP_FLAG_CULLED;
            return 0;
        }
        if (!(_mm_movemask_ps(_mm_cmpgt_ps(wNear, _mm_setzero_ps())) & 8)) {
            // A corner at or behind the eye: only the guard band is asked, corner by corner.
            ClipBox b;
            _mm_storeu_ps(b.hc, hc), _mm_storeu_ps(b.ax, ax), _mm_storeu_ps(b.ay, ay), _mm_storeu_ps(b.az, az);
            crosses = clipBoxCornerPastGuardBand(b);
        } else {
            // Lanes (x, x, y, y) of each vector against the clip rectangle's four forms and the
            // guard band's four, and lane 2 of z + w for the near plane.
            const ClipForms& f = view.forms;
            // (cx - r0, cx - r2, r1 - cy, r3 - cy) from the rectangle (r0, r1, r2, r3).
            const __m128 rr = shuffled<0, 2, 1, 3>(_mm_loadu_ps(p->clipRect));
            const __m128 rb = _mm_sub_ps(_mm_shuffle_ps(f.centres, rr, _MM_SHUFFLE(3, 2, 1, 0)),
                                         _mm_shuffle_ps(rr, f.centres, _MM_SHUFFLE(3, 2, 1, 0)));
            const __m128 ra = f.rectA, gb = f.guardB;
            // The centre's forms, signed, then each half edge's reach added in turn (the sums'
            // order of the one-lane forms).
            const __m128 hxy = shuffled<0, 0, 1, 1>(hc), hww = shuffled<3, 3, 3, 3>(hc);
            __m128 rect = _mm_mul_ps(f.rectSigns, _mm_add_ps(_mm_mul_ps(ra, hxy), _mm_mul_ps(rb, hww)));
            __m128 guard = _mm_mul_ps(f.guardSigns, _mm_add_ps(hxy, _mm_mul_ps(gb, hww)));
            __m128 zw = _mm_add_ps(hc, hww);
            auto reach = [&](__m128 v) {
                const __m128 xy = shuffled<0, 0, 1, 1>(v), ww = shuffled<3, 3, 3, 3>(v);
                rect = _mm_add_ps(rect, _mm_and_ps(_mm_add_ps(_mm_mul_ps(ra, xy), _mm_mul_ps(rb, ww)), mag));
                guard = _mm_add_ps(guard, _mm_and_ps(_mm_add_ps(xy, _mm_mul_ps(gb, ww)), mag));
                zw = _mm_sub_ps(zw, _mm_and_ps(_mm_add_ps(v, ww), mag));
            };
            reach(ax);
            reach(ay);
            reach(az);
            crosses = (_mm_movemask_ps(_mm_cmplt_ps(zw, _mm_setzero_ps())) & 4) ||
                      _mm_movemask_ps(_mm_cmpge_ps(guard, _mm_setzero_ps()));
            // Seen when not every x lies left of the rectangle nor every x right of it, and the
            // same for y.
            if (!roomObject && _mm_movemask_ps(_mm_cmplt_ps(rect, _mm_setzero_ps()))) {
                p->flags |= PROP_FLAG_CULLED;
                return 0;
            }
        }
    }
    p->flags &= ~PROP_FLAG_CROSSES_EDGE;
    p->viewMask |= view.bit;
    if (crosses) p->flags |= PROP_FLAG_CROSSES_EDGE;
    if (!(p->flags & PROP_FLAG_POSED)) propEnsurePose(p);
    p->flags &= ~PROP_FLAG_CULLED;
    return 1;
}
#else
i32 cullOne(PropRecord* p, CullView& view) {
    if (p->roomCount == 0) propAssignRooms(p);
    if (p->roomCount == 0) {
        p->flags |= PROP_FLAG_CULLED;
        return 0;
    }
    bgPropClipRect(p);
    f32 mn[3], mx[3];
    reflectedBounds(p, mn, mx);
    const f32 c[3] = {(mn[0] + mx[0]) * 0.5f, (mn[1] + mx[1]) * 0.5f, (mn[2] + mx[2]) * 0.5f};
    const f32 half[3] = {(mx[0] - mn[0]) * 0.5f, (mx[1] - mn[1]) * 0.5f, (mx[2] - mn[2]) * 0.5f};
    const bool roomObject = p->type == PROP_TYPE_ROOM;
    if (!roomObject && bgViewPlanesCullBox(&view.planes, c, half)) {
        p->flags |= PROP_FLAG_CULLED;
        return 0;
    }
    bool crosses = false;
    if (const Matrix4* vp = view.viewProjection) {
        const ClipBox b = clipBoxOf(vp->m, c, half);
        // The farthest and nearest corners in w, summed as the corners themselves are.
        const f32 wx = std::fabs(b.ax[3]), wy = std::fabs(b.ay[3]), wz = std::fabs(b.az[3]);
        if (((b.hc[3] + wx) + wy) + wz < 0.0f) {  // every corner behind the eye
            p->flags |= PROP_FLAG_CULLED;
            return 0;
        }
        if (!(((b.hc[3] - wx) - wy) - wz > 0.0f)) {
            // A corner at or behind the eye has no screen position: the box reaches past the
            // screen on every side from it, and only the guard band is asked, corner by corner.
            crosses = clipBoxCornerPastGuardBand(b);
        } else {
            // Every corner ahead (|w| = w): each test over the corners is a sign of a linear
            // form over the box, settled by its value at the centre and its reach either side.
            const u32 bits = clipRectBits(b, view.forms, p->clipRect);
            const f32 zw = ((b.hc[2] + b.hc[3]) - std::fabs(b.ax[2] + b.ax[3])) - std::fabs(b.ay[2] + b.ay[3]) -
                           std::fabs(b.az[2] + b.az[3]);
            crosses = zw < 0.0f || (bits & CLIP_PAST_GUARD_BAND);
            // Seen when not every x lies left of the rectangle nor every x right of it (some
            // x inside, or x on both sides), and the same for y.
            if (!roomObject && (bits & (CLIP_OUT_X | CLIP_OUT_Y))) {
                p->flags |= PROP_FLAG_CULLED;
                return 0;
            }
        }
    }
    p->flags &= ~PROP_FLAG_CROSSES_EDGE;
    p->viewMask |= view.bit;
    if (crosses) p->flags |= PROP_FLAG_CROSSES_EDGE;
    if (!(p->flags & PROP_FLAG_POSED)) propEnsurePose(p);
    p->flags &= ~PROP_FLAG_CULLED;
    return 1;
}
#endif

}  // namespace

i32 propCullOne(PropRecord* p) {
    CullView view;
    cullViewOf(&view);
    return cullOne(p, view);
}

namespace {

// The words a view's cull set-up is made from, bit for bit: the camera's index and its six
// planes, and the viewport's first twelve words (its edges, centres and half sizes among
// them). The rooms of one view's walk are culled one after another under the same words:
// each keeps the set-up the last one made while they hold, with the camera and its
// view-projection taken afresh.
struct CullViewKey {
    alignas(16) u32 planes[24];
    alignas(16) u32 viewport[12];
    i32 index;
    bool valid;
};
static_assert(offsetof(Viewport, x0) == 0 && offsetof(Viewport, halfHeight) == 36);

CullView s_keptView;
CullViewKey s_keptKey;

#if defined(__SSE2__)
inline __m128i wordsSame(const void* a, const u32* kept) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(static_cast<const __m128i*>(a)), _mm_load_si128(reinterpret_cast<const __m128i*>(kept)));
}
#endif

[[gnu::always_inline]] inline bool keptViewHolds(const CameraRecord* cam, const Viewport& v) {
    const CullViewKey& k = s_keptKey;
    if (!k.valid || k.index != cam->index) return false;
#if defined(__SSE2__)
    const u32* pl = k.planes;
    const u32* vw = reinterpret_cast<const u32*>(&v);
    __m128i same = _mm_and_si128(_mm_and_si128(wordsSame(cam->frustum[0], pl), wordsSame(cam->frustum[1], pl + 4)),
                                 _mm_and_si128(wordsSame(cam->frustum[2], pl + 8), wordsSame(cam->frustum[3], pl + 12)));
    same = _mm_and_si128(same, _mm_and_si128(wordsSame(cam->frustum[4], pl + 16), wordsSame(cam->frustum[5], pl + 20)));
    same = _mm_and_si128(same, _mm_and_si128(_mm_and_si128(wordsSame(vw, k.viewport), wordsSame(vw + 4, k.viewport + 4)),
                                             wordsSame(vw + 8, k.viewport + 8)));
    return _mm_movemask_epi8(same) == 0xFFFF;
#else
    return std::memcmp(k.planes, cam->frustum, sizeof k.planes) == 0 && std::memcmp(k.viewport, &v, sizeof k.viewport) == 0;
#endif
}

// The cull set-up for the current view: the kept one while its words hold, else made afresh
// (and kept when there is a camera to key it on).
[[gnu::always_inline]] inline CullView& roomCullView() {
    const CameraRecord* cam = currentCamera;
    const Viewport& v = *g_viewCurrent;
    if (cam && keptViewHolds(cam, v)) {
        CullView& view = s_keptView;
        view.camera = cam;
        view.viewProjection = cam->viewProjection.get();
#if defined(__SSE2__)
        viewRows(&view);
        view.rectRoom = -1;  // a room's rectangle is taken afresh by each room's cull
#endif
        return view;
    }
    cullViewOf(&s_keptView);
    CullViewKey& k = s_keptKey;
    k.valid = cam != nullptr;
    if (cam) {
        k.index = cam->index;
        std::memcpy(k.viewport, &v, sizeof k.viewport);
        std::memcpy(k.planes, cam->frustum, sizeof k.planes);
    }
    return s_keptView;
}

}  // namespace

namespace {
// Where the processor has AVX the same code runs in its three-operand encoding, which spares
// the copies two-operand SSE makes of the values it keeps (the same operations, the same
// answers). Kept to this file: callers elsewhere call propCullRoom, whatever the compiler
// names the versions.
[[gnu::target_clones("avx", "default")]] void cullRoomList(PropRecord* const* list, i32 count) {
    CullView& view = roomCullView();
    for (i32 k = 0; k < count; ++k)
        if (propRecordLive(list[k])) cullOne(list[k], view);
}
}  // namespace

void propCullRoom(i32 room) {
    if (!propRoomValid(room)) return;
    i32 count = 0;
    PropRecord* const* list = propRoomListOf(room, &count);
    if (count > 0) cullRoomList(list, count);
}

// ---- Draw matrices -----------------------------------------------------------------------------

void propBuildDrawMatrices(PropRecord* p) {
    ModelInstance* in = p ? p->model.get() : nullptr;
    if (!in || !in->model) return;
    const u32 bit = propViewBit();
    if (p->viewMatrixMask & bit) return;
    p->viewMatrixMask = static_cast<u16>(p->viewMatrixMask | bit);
    if (in->baseModel) in->model = in->baseModel;
    if (p->type == PROP_TYPE_CHR && (in->lowerDetail1 || in->lowerDetail2)) {
        const ModelInstance* lods[2] = {in->lowerDetail1.get(), in->lowerDetail2.get()};
        for (i32 k = static_cast<i32>(lodClassOf(p)) - 1; k >= 0; --k)
            if (lods[k] && lods[k]->model) {
                in->model = lods[k]->model;
                break;
            }
    }
    const ModelHeader* h = in->model.get();
    const Matrix4* view = currentCamera ? currentCamera->view.get() : nullptr;
    // The device drawer reads one matrix per bone slot or part, whichever is more.
    const i32 slots = h->skin > h->partCount ? h->skin : h->partCount;
    const Matrix4* bones = reinterpret_cast<const Matrix4*>(in->boneMatrices.get());
    for (i32 slot = 0; slot < 4; ++slot) {
        in->frameWords[slot] = 0;
        if (!propVisibleInSlot(p, slot) && slot > 0) continue;
        Matrix4 modelView;
        propBuildMatrix(&modelView, p, 1, slot);
        if (view && !p->cameraSpace) mtxMul(&modelView, &modelView, view);
        Matrix4* block = propSlotMatrices(slots);
        if (!block) continue;
        for (i32 k = 0; k < slots; ++k) {
            if (bones && k < h->skin) mtxMul(&block[k], &bones[k], &modelView);
            else block[k] = modelView;
        }
        in->frameWords[slot] = propAddress(block);
    }
}

void propPrepareDraw(PropRecord* p) {
    if (!p || !p->model || !p->model->model) return;
    const bool fresh = !(p->viewMatrixMask & propViewBit());
    propBuildDrawMatrices(p);
    if (fresh) obSetupLighting(p->model);
}

// ---- Drawing -----------------------------------------------------------------------------------

void propDrawRoom(i32 room, i32 pass) {
    if (pass < 0 || pass > 2) return;
    i32 count = 0;
    PropRecord* const* list = propRoomDrawList(room, &count);
    if (!list || count <= 0) return;
    const RoomInfo* info = bgRoomGet(room);
    const bool reflects = info && (info->flags & (ROOM_FLAG_SPECIAL_FLOOR | ROOM_FLAG_SPECIAL_WALL));
    const u32 bit = propViewBit();
    for (i32 k = 0; k < count; ++k) {
        PropRecord* p = list[k];
        if (!propRecordLive(p) || !p->model) continue;
        if (levelRoom(p->room) && (p->flags & PROP_FLAG_CULLED)) continue;
        if (!reflects && !propVisibleInSlot(p, 0)) continue;
        if (!(p->flags & PROP_FLAG_POSED)) p->viewMask |= bit;
        else propPrepareDraw(p);
    }
    if (reflects) {
        const bool flip = pass == 0 && dlGetCullMode() == 1;
        if (flip) dlSetCullMode(2);
        for (i32 k = 0; k < count; ++k) {
            PropRecord* p = list[k];
            if (!propRecordLive(p) || !p->model || !drawnUnculled(p)) continue;
            scissorOf(p);
            for (i32 slot = 1; slot <= 3; ++slot)
                if (propVisibleInSlot(p, slot)) drawSlot(p, pass, slot);
        }
        if (flip) dlSetCullMode(1);
    }
    const i32 cameraRoom = currentCamera ? currentCamera->room : -1;
    for (i32 k = 0; k < count; ++k) {
        PropRecord* p = list[k];
        if (!propRecordLive(p) || !p->model) continue;
        p->viewMask |= PROP_VIEW_LISTED;
        if (p->room == cameraRoom) p->viewMask |= PROP_VIEW_CAMERA_ROOM;
        if (!propVisibleInSlot(p, 0) || !drawnUnculled(p)) continue;
        scissorOf(p);
        if (p->type == PROP_TYPE_WEAPON) gunPropDrawHook(p, pass);
        if (p->type == PROP_TYPE_CHR)
            if (ChrFx* fx = propChrFx(p)) fxChrApplyViewLevel(fx);
        if (hiddenInFirstPerson(p)) continue;
        drawSlot(p, pass, 0);
    }
}

void propDrawOverlays() {
    for (i32 i = 0; i < propOverlayListCount(); ++i) {
        PropRecord* p = propOverlayListGet(i);
        // Seen last frame, or kept active (and painted) by its own update this frame.
        if (p && propRecordLive(p) && ((p->prevViewMask & PROP_VIEW_BITS) || (p->frameFlags & 0x40)))
            propCallSlot(p, PROP_CALLBACK_OVERLAY, 0);
    }
}

void dbgLine(i32, const Vector3*, const Vector3*, u32) {}
void dbgQuad(i32, const Vector3*, u32) {}
