/*
 * Works out which rooms a camera sees and through which part of the screen, and draws them in
 * depth order. bgVisibilityUpdate chooses occluders, applies the portal requests and walks from
 * the camera's room through open portals, narrowing the screen rectangle at each step. The depth
 * and rectangle it leaves in the camera's roomRects feed the room lists, the visible flags, the
 * prop clip rectangles and bgDrawRooms, so it has to run before them. The box tests stand beside
 * this and check objects against the current camera's frustum. Much of the code reads
 * currentCamera and g_viewCurrent, which must belong together.
 */
#include "bg/bg_internal.h"
#include "bg/bgcliprect.h"
#include "bg/bgviewplanes.h"

#include "camera/camera.h"
#include "core/view.h"
#include "game/game.h"
#include "platform/win32_dl.h"
#include "props/prop.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr i32 BG_OCCLUDER_SLOTS = 10;
// Also has to leave room past the deepest walk depth for the buckets bgDrawRooms adds for late
// rooms.
constexpr i32 BG_DEPTHS = 80;
constexpr i32 BG_LATE_PER_DEPTH = 10;

// Plane 0 is the occluder's own, plane i + 1 runs through the eye and the edge that ends at vertex
// i. The eight rows therefore hold an occluder of at most seven vertices.
struct OccluderSlot {
    Occluder* occluder;
    f32 score;
    f32 planes[8][4];      // hidden points lie on the non-negative side of every plane
};

struct OccluderSet {
    OccluderSlot slots[BG_OCCLUDER_SLOTS];
    i32 count;
};

// One set per camera, so the choice made in a camera's visibility pass still holds when that
// camera is current again.
OccluderSet s_occluders[CAM_POOL_SIZE];

struct DepthBucket {
    u8 count;
    i16 rooms[BG_MAX_ROOMS];
};
// Scratch space shared by bgBuildRoomLists and bgDrawRooms. Both clear the counts before filling,
// and nothing in it is kept from one to the other.
DepthBucket s_buckets[BG_DEPTHS];
struct LateBucket {
    u8 count;
    i16 rooms[BG_LATE_PER_DEPTH];
};
LateBucket s_late[BG_DEPTHS];

bool bgNoPlayerMode() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) != 0; }
i32 bgScreenW() { return g_viewScreen.width; }
i32 bgScreenH() { return g_viewScreen.height; }

// The mask acts as a modulo, which holds only while CAM_POOL_SIZE is a power of two.
OccluderSet& bgOccluderSet(const CameraRecord* cam) {
    return s_occluders[static_cast<u32>(cam->index) & (CAM_POOL_SIZE - 1)];
}

f32 dot3(const f32* a, const f32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Scores each occluder by how squarely it faces the view and how near it is, keeps the ten best,
// then builds their shadow volumes. With unit normals, one seen head-on at distance 10 scores 1 /
// 100 = 0.01; one at half the cosine but distance 5 scores 0.5 / 25 = 0.02 and is preferred.
void bgChooseOccluders(const CameraRecord* cam) {
    OccluderSet& set = bgOccluderSet(cam);
    set.count = 0;
    f32 d[3] = {cam->lookDirection.x, cam->lookDirection.y, cam->lookDirection.z};
    const f32 dl = dot3(d, d);
    // A look direction of almost no length is left as it is, which avoids a division by zero.
    if (dl > 1e-07f) {
        const f32 inv = 1.0f / std::sqrt(dl);
        for (f32& c : d) c *= inv;
    }
    const f32 eye[3] = {cam->position.x, cam->position.y, cam->position.z};
    for (i32 id = 1; id <= g_bg.occluderCount; ++id) {
        Occluder* o = g_bg.occluders[id];
        if (!o) continue;
        // Bit 0 marks an occluder as chosen in the latest pass, so it is cleared even for those
        // skipped below.
        o->flags &= ~1u;
        const f32 f = dot3(d, o->normal);
        // An occluder seen nearly edge-on covers next to nothing on screen and would waste a slot.
        if (std::fabs(f) < 0.01f || o->vertexCount <= 0) continue;
        bool anyInFront = false;
        f32 centroid[3] = {0, 0, 0};
        for (i32 v = 0; v < o->vertexCount; ++v) {
            const f32* p = o->verts() + v * 3;
            const f32 rel[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
            // One vertex in front of the eye is enough; an occluder wholly behind the camera
            // cannot hide what it sees.
            if (dot3(rel, d) >= 0.0f) anyInFront = true;
            for (i32 k = 0; k < 3; ++k) centroid[k] += p[k];
        }
        if (!anyInFront) continue;
        f32 dist2 = 0.0f;
        for (i32 k = 0; k < 3; ++k) {
            const f32 c = centroid[k] / static_cast<f32>(o->vertexCount) - eye[k];
            dist2 += c * c;
        }
        // The floor under the squared distance keeps the score finite when the centroid falls on
        // the eye.
        const f32 score = std::fabs(f) / (dist2 > 1e-12f ? dist2 : 1e-12f);
        if (set.count < BG_OCCLUDER_SLOTS) {
            set.slots[set.count].occluder = o;
            set.slots[set.count].score = score;
            ++set.count;
            o->flags |= 1u;
            continue;
        }
        // With the slots full, the newcomer replaces the weakest entry, and only on a strictly
        // higher score, so ties keep the earlier occluder. The chosen bit moves along with the
        // slot.
        i32 lowest = 0;
        for (i32 s = 1; s < set.count; ++s)
            if (set.slots[s].score < set.slots[lowest].score) lowest = s;
        if (set.slots[lowest].score < score) {
            set.slots[lowest].occluder->flags &= ~1u;
            set.slots[lowest].occluder = o;
            set.slots[lowest].score = score;
            o->flags |= 1u;
        }
    }
    // Planes: the occluder's own, turned to face away from the eye, then one per edge.
    for (i32 s = 0; s < set.count; ++s) {
        OccluderSlot& slot = set.slots[s];
        const Occluder* o = slot.occluder;
        // Turns the plane so that the side away from the eye is positive. With normal (0, 0, 1), d
        // = -10 and the eye at the origin the value is -10, so the sign stays 1 and a point at z =
        // 15 lies at +5, behind the occluder.
        const f32 sign = dot3(o->normal, eye) + o->d <= 0.0f ? 1.0f : -1.0f;
        for (i32 k = 0; k < 3; ++k) slot.planes[0][k] = sign * o->normal[k];
        slot.planes[0][3] = sign * o->d;
        for (i32 i = 0; i < o->vertexCount; ++i) {
            const f32* v = o->verts() + i * 3;
            // The edge of vertex 0 starts at the last vertex, which closes the polygon.
            const f32* prev = o->verts() + ((i == 0 ? o->vertexCount : i) - 1) * 3;
            const f32 a[3] = {prev[0] - eye[0], prev[1] - eye[1], prev[2] - eye[2]};
            const f32 b[3] = {v[0] - prev[0], v[1] - prev[1], v[2] - prev[2]};
            // Cross product of the ray from the eye to the edge's start with the edge itself: the
            // normal of the plane that holds both.
            f32 n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            const f32 nl = dot3(n, n);
            if (nl > 1e-07f) {
                const f32 inv = 1.0f / std::sqrt(nl);
                for (f32& c : n) c *= inv;
            }
            f32* pl = slot.planes[i + 1];
            // Seen from its other side the polygon winds the other way round, so the edge planes
            // need the same sign as the main plane to keep their hidden side positive.
            for (i32 k = 0; k < 3; ++k) pl[k] = sign * n[k];
            // The plane passes through the eye, which fixes its last term.
            pl[3] = sign * -dot3(n, eye);
        }
    }
}

// Clip space: x, y, z, w.
struct Clip4 {
    f32 v[4];
};

// One clip plane: the signed inside distance of a vertex.
enum BgClipPlane { CLIP_W, CLIP_LEFT, CLIP_RIGHT, CLIP_TOP, CLIP_BOTTOM };

// Zero or more means inside. f is the rectangle's edge in x / w or y / w; multiplying it by w
// avoids the division. With f = 0.5, x = 3 and w = 4 the left test gives 3 - 2 = 1, inside, which
// agrees with x / w = 0.75.
f32 bgClipDistance(const Clip4& c, BgClipPlane plane, f32 f) {
    switch (plane) {
    case CLIP_W: return c.v[3];
    case CLIP_LEFT: return c.v[0] - f * c.v[3];
    case CLIP_RIGHT: return f * c.v[3] - c.v[0];
    case CLIP_TOP: return f * c.v[3] - c.v[1];
    case CLIP_BOTTOM: return c.v[1] - f * c.v[3];
    }
    return 0.0f;
}

// Sutherland-Hodgman against one plane; 0 when every vertex is outside.
i32 bgClipAgainst(const Clip4* in, i32 n, Clip4* out, BgClipPlane plane, f32 f) {
    i32 outside = 0;
    f32 d[BG_CLIP_VERTS];
    for (i32 i = 0; i < n; ++i) {
        d[i] = bgClipDistance(in[i], plane, f);
        if (d[i] < 0.0f) ++outside;
    }
    if (outside == n) return 0;
    // A polygon wholly inside is copied, because the caller goes on with the output buffer in
    // either case.
    if (outside == 0) {
        std::memcpy(out, in, sizeof(Clip4) * static_cast<u32>(n));
        return n;
    }
    i32 m = 0;
    // a trails i by one vertex and starts at the last, so each turn handles the edge from a to i,
    // including the closing one.
    for (i32 i = 0, a = n - 1; i < n; a = i++) {
        const bool aIn = d[a] >= 0.0f, bIn = d[i] >= 0.0f;
        if (aIn != bIn && m < BG_CLIP_VERTS) {
            // The crossing point divides the edge in the ratio of the two distances: 2 and -6 give
            // t = 2 / 8 = 0.25. The signs differ here, so the divisor cannot be zero.
            const f32 t = d[a] / (d[a] - d[i]);
            Clip4& c = out[m++];
            for (i32 k = 0; k < 4; ++k) c.v[k] = in[a].v[k] + t * (in[i].v[k] - in[a].v[k]);
        }
        if (bIn && m < BG_CLIP_VERTS) out[m++] = in[i];
    }
    return m;
}

// The first test is written negated so that a NaN fails it and takes the low limit. The limits
// keep the conversion to i32 defined and leave room for the + 1 that bgVisitRoom adds.
i32 bgTruncate(f32 v) {
    if (!(v > -1.0e6f)) return -1000000;
    if (v > 1.0e6f) return 1000000;
    return static_cast<i32>(v);
}

// The screen box of a portal polygon clipped to the rectangle; false when nothing is left.
bool bgProjectPortal(const CameraRecord* cam, const Portal* p, i32 x0, i32 x1, i32 y0, i32 y1, i32 box[4]) {
    const Viewport& vp = *g_viewCurrent;
    Clip4 a[BG_CLIP_VERTS], b[BG_CLIP_VERTS];
    const i32 n0 = p->vertexCount;
    if (n0 <= 0) return false;
    for (i32 i = 0; i < n0; ++i) {
        const Vector3 v = {p->verts()[i * 3], p->verts()[i * 3 + 1], p->verts()[i * 3 + 2]};
        mtxTransformPoint4(cam->viewProjection, &v, a[i].v);
    }
    // An empty viewport counts as half size 1, so the divisions below stay valid.
    const f32 hw = static_cast<f32>(vp.halfWidth > 0 ? vp.halfWidth : 1);
    const f32 hh = static_cast<f32>(vp.halfHeight > 0 ? vp.halfHeight : 1);
    const f32 cx = static_cast<f32>(vp.centreX), cy = static_cast<f32>(vp.centreY);
    // Turns pixel edges into the clip space scale: with centre 320 and half width 320, pixel 480
    // becomes 0.5.
    const f32 fx0 = (static_cast<f32>(x0) - cx) / hw, fx1 = (static_cast<f32>(x1) - cx) / hw;
    // Screen y grows downwards and clip y upwards, hence the minus; y0, the top edge, gives the
    // larger value.
    const f32 fy0 = -(static_cast<f32>(y0) - cy) / hh, fy1 = -(static_cast<f32>(y1) - cy) / hh;
    // The w plane comes first because the side tests compare against f * w and mean inside only
    // for w of zero or more. The two buffers swap roles at each step, and after five planes the
    // result is in b.
    i32 n = bgClipAgainst(a, n0, b, CLIP_W, 0.0f);
    if (n) n = bgClipAgainst(b, n, a, CLIP_LEFT, fx0);
    if (n) n = bgClipAgainst(a, n, b, CLIP_RIGHT, fx1);
    if (n) n = bgClipAgainst(b, n, a, CLIP_TOP, fy0);
    if (n) n = bgClipAgainst(a, n, b, CLIP_BOTTOM, fy1);
    if (!n) return false;
    f32 mnx = 1e30f, mny = 1e30f, mxx = -1e30f, mxy = -1e30f;
    for (i32 i = 0; i < n; ++i) {
        // Clipping lets a w of exactly 0 through, so the divisor gets a small floor.
        const f32 w = b[i].v[3] > 1e-7f ? b[i].v[3] : 1e-7f;
        const f32 sx = hw * b[i].v[0] / w + cx;
        const f32 sy = cy - hh * b[i].v[1] / w;
        if (sx < mnx) mnx = sx;
        if (sx > mxx) mxx = sx;
        if (sy < mny) mny = sy;
        if (sy > mxy) mxy = sy;
    }
    box[0] = bgTruncate(mnx);
    box[1] = bgTruncate(mny);
    box[2] = bgTruncate(mxx);
    box[3] = bgTruncate(mxy);
    return true;
}

// The rectangles start out inverted, with x0 at the screen width and x1 at -1, so the first call
// sets them and later calls form the union.
void bgGrowRect(i16& rx0, i16& ry0, i16& rx1, i16& ry1, i32 x0, i32 y0, i32 x1, i32 y1) {
    if (x0 < rx0) rx0 = static_cast<i16>(x0);
    if (y0 < ry0) ry0 = static_cast<i16>(y0);
    if (x1 > rx1) rx1 = static_cast<i16>(x1);
    if (y1 > ry1) ry1 = static_cast<i16>(y1);
}

// Recursive walk, depth first. A room is marked only while it is on the current path: this stops
// cycles, yet lets the room be entered again by another way, where its rectangle grows. The bounds
// are half open, with x1 and y1 just outside.
void bgVisitRoom(CameraRecord* cam, i32 room, i32 depth, i32 x0, i32 x1, i32 y0, i32 y1) {
    g_bg.walkWords[room] = 1;
    CamRoomViewRect& rr = cam->roomRects[room];
    // The largest depth at which the room was reached is kept, so a room seen by a short and a
    // long way is sorted by the long one.
    if (rr.depth < depth) {
        rr.depth = depth;
        if (cam->maxDepth < depth) cam->maxDepth = depth;
    }
    bgGrowRect(rr.x0, rr.y0, rr.x1, rr.y1, x0, y0, x1, y1);
    const u16 camBit = static_cast<u16>(1u << (static_cast<u32>(cam->index) & 15));
    i32 count = 0;
    const i32* ids = bgRoomPortals(g_bg.rooms[room], &count);
    for (i32 k = 0; k < count; ++k) {
        const i32 id = ids[k];
        const Portal* p = g_bg.portals[id];
        const i32 other = p->roomA == room ? p->roomB : p->roomA;
        // Already on the path from the start room, so going there would turn the walk back on
        // itself.
        if (g_bg.walkWords[other]) continue;
        PortalState& ps = g_bg.portalStates[id];
        f32 dist = 0.0f;
        if (p->vertexCount > 0) {
            const f32* v = p->verts();
            const f32 rel[3] = {cam->position.x - v[0], cam->position.y - v[1], cam->position.z - v[2]};
            // Signed distance of the camera from the portal's plane; the first vertex serves as
            // the point on that plane.
            dist = dot3(rel, p->normal);
        }
        // With the camera in the portal's plane the polygon projects to a line and would cut off
        // the room behind it. From the start room the walk therefore passes with the full
        // rectangle and skips the tests below.
        if (depth == 0 && std::fabs(dist) < 0.001f) {
            ps.x0 = static_cast<i16>(x0);
            ps.y0 = static_cast<i16>(y0);
            ps.x1 = static_cast<i16>(x1);
            ps.y1 = static_cast<i16>(y1);
            bgVisitRoom(cam, other, 1, x0, x1, y0, y1);
            continue;
        }
        // A portal is passed from roomA when the camera is on the negative side of its normal and
        // from roomB when on the positive side, so the walk leads away from the camera.
        const bool facing = (room == p->roomA && dist <= 0.0f) || (room == p->roomB && dist >= 0.0f);
        if (!facing || (p->closedMask & camBit)) continue;
        // Both sides must have their geometry, otherwise the walk stops at this portal.
        if ((g_bg.rooms[p->roomA].flags | g_bg.rooms[p->roomB].flags) & ROOM_FLAG_NOT_RESIDENT) continue;
        // Tests against currentCamera, which bgVisibilityUpdate passes in as cam.
        if (bgPortalOccluded(id)) continue;
        i32 box[4];
        if (!bgProjectPortal(cam, p, x0, x1, y0, y1, box)) continue;
        // Intersects the box with the incoming rectangle. The + 1 turns the last covered pixel
        // into an exclusive bound: a box from 100 to 199 within 0 to 150 leaves 100 to 150.
        const i32 nx0 = box[0] > x0 ? box[0] : x0;
        const i32 ny0 = box[1] > y0 ? box[1] : y0;
        const i32 nx1 = box[2] + 1 < x1 ? box[2] + 1 : x1;
        const i32 ny1 = box[3] + 1 < y1 ? box[3] + 1 : y1;
        bgGrowRect(ps.x0, ps.y0, ps.x1, ps.y1, nx0, ny0, nx1, ny1);
        if (nx0 < nx1 && ny0 < ny1) bgVisitRoom(cam, other, depth + 1, nx0, nx1, ny0, ny1);
    }
    // Taking the mark off again allows a later visit through another portal.
    g_bg.walkWords[room] = 0;
}

// A room the walk did not reach still has its inverted rectangle and fails the test of x0 against
// x1.
bool bgRectOverlapsViewport(const CamRoomViewRect& r, const Viewport& vp) {
    return r.x1 >= vp.x0 && r.x0 < vp.x1 && r.x0 < r.x1 && r.y1 >= vp.y0 && r.y0 < vp.y1 && r.y0 < r.y1;
}

}  // namespace

// Hidden means that one occluder alone covers every vertex; two occluders that each cover a part
// do not add up. The answer depends on the set chosen for the current camera, so bgChooseOccluders
// must have run for it.
bool bgPortalOccluded(i32 portal) {
    const CameraRecord* cam = currentCamera;
    const Portal* p = bgPortalGet(portal);
    if (!cam || !p) return false;
    const OccluderSet& set = bgOccluderSet(cam);
    for (i32 s = 0; s < set.count; ++s) {
        const OccluderSlot& slot = set.slots[s];
        const i32 planes = slot.occluder->vertexCount + 1;
        bool hidden = true;
        for (i32 v = 0; v < p->vertexCount && hidden; ++v)
            for (i32 k = 0; k < planes && hidden; ++k)
                hidden = dot3(slot.planes[k], p->verts() + v * 3) + slot.planes[k][3] >= 0.0f;
        if (hidden) return true;
    }
    return false;
}

i32 bgOccludedBox(const f32 min[3], const f32 max[3]) {
    const CameraRecord* cam = currentCamera;
    if (!cam) return 1;
    const OccluderSet& set = bgOccluderSet(cam);
    for (i32 s = 0; s < set.count; ++s) {
        const OccluderSlot& slot = set.slots[s];
        const i32 planes = slot.occluder->vertexCount + 1;
        bool hidden = true;
        for (i32 k = 0; k < planes && hidden; ++k) {
            const f32* pl = slot.planes[k];
            const f32 c[3] = {pl[0] >= 0.0f ? max[0] : min[0], pl[1] >= 0.0f ? max[1] : min[1],
                              pl[2] >= 0.0f ? max[2] : min[2]};
            hidden = dot3(pl, c) + pl[3] >= 0.0f;
        }
        if (hidden) return -1;
    }
    return 1;
}

// The order matters: the walk asks for the occluders and for the portals' closed masks, so both
// are settled before it starts. Without a valid room it returns early and the rectangles of the
// last pass stay in force.
void bgVisibilityUpdate() {
    CameraRecord* cam = currentCamera;
    if (!cam || !g_bg.walkWords) return;
    const i32 room = cam->room ? cam->room : cam->previousRoom;
    if (!bgRoomValid(room)) return;
    bgChooseOccluders(cam);
    const i32 cameras = camGetCount();
    // Requests are collected between passes and applied here together, so a portal does not change
    // while a walk is under way. The first pass to run applies the bits of every camera in use,
    // not just its own.
    for (i32 id = 1; id <= g_bg.portalCount; ++id) {
        PortalState& ps = g_bg.portalStates[id];
        Portal* p = g_bg.portals[id];
        if (ps.pendingChange && p) {
            for (i32 i = 0; i < cameras && i < 16; ++i) {
                const u16 bit = static_cast<u16>(1u << i);
                if (!(ps.pendingChange & bit)) continue;
                if (ps.pendingClosed & bit) p->closedMask |= bit;
                else p->closedMask &= static_cast<u16>(~bit);
            }
        }
        // Clearing the change bits also lets close requests through again.
        ps.pendingChange = ps.pendingClosed = 0;
    }
    const i16 w = static_cast<i16>(bgScreenW()), h = static_cast<i16>(bgScreenH());
    for (i32 id = 1; id <= g_bg.portalCount; ++id) {
        // Inverted on purpose: a portal the walk does not reach keeps an empty rectangle.
        PortalState& ps = g_bg.portalStates[id];
        ps.x0 = w;
        ps.y0 = h;
        ps.x1 = ps.y1 = -1;
    }
    for (i32 r = 1; r <= g_bg.roomCount; ++r) {
        // A depth of -1 marks a room as not reached, which the list and draw code test for.
        cam->roomRects[r] = {-1, w, h, -1, -1};
        g_bg.walkWords[r] = 0;
    }
    cam->maxDepth = -1;
    const Viewport& vp = *g_viewCurrent;
    bgVisitRoom(cam, room, 0, vp.x0, vp.x1, vp.y0, vp.y1);
}

// A close request is ignored while a change for that camera is pending, so between two
// passes an open always wins.
void bgPortalRequestClose(i32 portal, i32 cameraIndex) {
    PortalState* ps = bgPortalState(portal);
    // The masks have 16 bits, one per camera.
    if (!ps || cameraIndex < 0 || cameraIndex >= 16) return;
    const u16 bit = static_cast<u16>(1u << cameraIndex);
    if (ps->pendingChange & bit) return;
    ps->pendingChange |= bit;
    ps->pendingClosed |= bit;
}

// Overrides a waiting close. For camera 2, a close sets both masks to 4; the open leaves the
// change bit at 4 and clears the closed bit, and a later close is turned away because the change
// bit is set.
void bgPortalRequestOpen(i32 portal, i32 cameraIndex) {
    PortalState* ps = bgPortalState(portal);
    if (!ps || cameraIndex < 0 || cameraIndex >= 16) return;
    const u16 bit = static_cast<u16>(1u << cameraIndex);
    ps->pendingChange |= bit;
    ps->pendingClosed &= static_cast<u16>(~bit);
}

// Fills each updated camera's roomList: the rooms with a rectangle on screen first, deepest first,
// then the neighbours of its own room that are not yet in. roomListVisible tells where the first
// group ends. The very first call does nothing but note that it happened.
void bgBuildRoomLists() {
    if (!g_bg.roomListsStarted) {
        g_bg.roomListsStarted = true;
        return;
    }
    CameraRecord* cams = camGetArray();
    const i32 screenW = bgScreenW();
    for (i32 c = 0; cams && c < camGetCount(); ++c) {
        CameraRecord* cam = &cams[c];
        if (!(cam->flags & CAM_FLAG_UPDATED)) continue;
        // Depths are limited in the same way for the camera and for the rooms below, so the loop
        // over the buckets reaches the deepest ones.
        if (cam->maxDepth > BG_MAX_DEPTH) cam->maxDepth = BG_MAX_DEPTH;
        for (DepthBucket& b : s_buckets) b.count = 0;
        for (i32 r = 1; r <= g_bg.roomCount; ++r) {
            i32 d = cam->roomRects[r].depth;
            if (d < 0) continue;
            if (d > BG_MAX_DEPTH) d = BG_MAX_DEPTH;
            s_buckets[d].rooms[s_buckets[d].count++] = static_cast<i16>(r);
        }
        i32 n = 0;
        for (i32 d = cam->maxDepth; d >= 0; --d)
            for (i32 k = 0; k < s_buckets[d].count; ++k) {
                const CamRoomViewRect& rr = cam->roomRects[s_buckets[d].rooms[k]];
                if (rr.x1 >= 0 && rr.x0 < screenW && rr.x0 < rr.x1 && n < CAM_ROOM_LIST_MAX)
                    cam->roomList[n++] = s_buckets[d].rooms[k];
            }
        cam->roomListVisible = static_cast<i16>(n);
        i32 near[30];
        const i32 home = cam->room ? cam->room : cam->previousRoom;
        const i32 nn = bgRoomNeighbours(home, near, 30);
        for (i32 k = 0; k < nn && n < CAM_ROOM_LIST_MAX; ++k) {
            bool present = false;
            // Looks through the visible rooms as well as the neighbours already added, so no
            // neighbour is appended twice.
            for (i32 j = 0; j < n && !present; ++j) present = cam->roomList[j] == near[k];
            if (!present) cam->roomList[n++] = static_cast<i16>(near[k]);
        }
        cam->roomListCount = static_cast<i16>(n);
    }
}

// Stores a flag per camera and room, plus the union over the updated cameras in g_bg.visible. A
// camera that was not updated keeps its old flags and adds nothing to the union.
void bgUpdateRoomVisibleFlags() {
    CameraRecord* cams = camGetArray();
    if (!g_bg.visible) return;
    const i32 w = bgScreenW(), h = bgScreenH();
    for (i32 r = 1; r <= g_bg.roomCount && r < CAM_ROOM_SLOTS; ++r) {
        u8 any = 0;
        for (i32 c = 0; cams && c < camGetCount(); ++c) {
            CameraRecord* cam = &cams[c];
            if (!(cam->flags & CAM_FLAG_UPDATED)) continue;
            const CamRoomViewRect& rr = cam->roomRects[r];
            const u8 v = rr.x1 >= 0 && rr.x0 < w && rr.x0 < rr.x1 && rr.y1 >= 0 && rr.y0 < h && rr.y0 < rr.y1;
            cam->roomVisible[r] = v;
            any |= v;
        }
        g_bg.visible[r] = any;
    }
}

namespace {

// An object in several rooms: the union of the rectangles of those seen. Kept out of line, so
// the usual one-room object does not pay for its registers.
[[gnu::noinline]] void clipRectOfRooms(const PropRecord* p, const CameraRecord* cam, const Viewport& vp, f32 rect[4]) {
    // Starts inverted, so the first seen room sets the bounds; if none is seen, the inverted
    // rectangle is what goes on to bgClipRectWithin.
    i32 x0 = vp.x1, y0 = vp.y1, x1 = vp.x0, y1 = vp.y0;
    const i32 n = p->roomCount < 10 ? p->roomCount : 10;
    for (i32 k = 0; k < n; ++k) {
        const CamRoomViewRect* rr = bgSeenRoomRect(cam, p->rooms[k]);
        if (!rr) continue;
        if (rr->x0 < x0) x0 = rr->x0;
        if (rr->y0 < y0) y0 = rr->y0;
        if (rr->x1 > x1) x1 = rr->x1;
        if (rr->y1 > y1) y1 = rr->y1;
    }
    bgClipRectWithin(rect, vp, x0, y0, x1, y1);
}

}  // namespace

// Without a camera or a valid room there is no room rectangle to go by, and the prop gets the
// whole viewport. Otherwise its clip rectangle comes from the rooms it stands in.
void bgPropClipRect(PropRecord* p) {
    if (!p) return;
    const Viewport& vp = *g_viewCurrent;
    f32* rect = p->clipRect;
    const CameraRecord* cam = currentCamera;
    if (!cam || p->room < 1 || p->room > BG_MAX_ROOMS) {
        rect[0] = static_cast<f32>(vp.x0);
        rect[1] = static_cast<f32>(vp.y0);
        rect[2] = static_cast<f32>(vp.x1);
        rect[3] = static_cast<f32>(vp.y1);
        return;
    }
    if (p->roomCount != 1) {
        clipRectOfRooms(p, cam, vp, rect);
        return;
    }
    // Most objects stand in one room: its rectangle, when seen, is the union.
    bgOneRoomClipRect(cam, vp, p->rooms[0], rect);
}

// The room walk decides what each camera sees before the draw pass: nothing to do around
// the object lists.
void bgRoomVisibilityBegin() {}
void bgRoomVisibilityEnd() {}

// Answers -1 when all corners lie outside one plane, 1 when some plane is crossed and 0 when the
// box is wholly inside. The frustum planes face outwards, so a positive distance is outside. On
// -1, outCrossed holds just the planes tested before the deciding one. No camera gives 0.
i32 bgViewTest(const Vector3 corners[8], u32* outCrossed) {
    if (outCrossed) *outCrossed = 0;
    const CameraRecord* cam = currentCamera;
    if (!cam || !corners) return 0;
    i32 result = 0;
    for (i32 i = 0; i < 6; ++i) {
        const f32* pl = cam->frustum[i];
        i32 outside = 0;
        for (i32 c = 0; c < 8; ++c)
            if (pl[0] * corners[c].x + pl[1] * corners[c].y + pl[2] * corners[c].z + pl[3] > 0.0f) ++outside;
        if (outside == 8) return -1;
        if (outside) {
            result = 1;
            if (outCrossed) *outCrossed |= 1u << i;
        }
    }
    return result;
}

namespace {

// The planes a lane each, as BgViewPlanes holds them.
void planeLanesOf(const CameraRecord* cam, f32 lanes[8][4]) {
#if defined(__SSE2__)
    __m128 a = _mm_loadu_ps(cam->frustum[0]), b = _mm_loadu_ps(cam->frustum[1]);
    __m128 c = _mm_loadu_ps(cam->frustum[2]), d = _mm_loadu_ps(cam->frustum[3]);
    // Turns four planes of a, b, c, d into four rows of one component each, the form in which one
    // instruction handles four planes.
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(lanes[0], a), _mm_storeu_ps(lanes[1], b), _mm_storeu_ps(lanes[2], c), _mm_storeu_ps(lanes[3], d);
    const __m128 p4 = _mm_loadu_ps(cam->frustum[4]), p5 = _mm_loadu_ps(cam->frustum[5]), zero = _mm_setzero_ps();
    // Planes 4 and 5 fill the first two lanes of rows 4 to 7; the zeros in the other two are
    // masked out by bgViewPlaneBits.
    const __m128 lo = _mm_unpacklo_ps(p4, p5), hi = _mm_unpackhi_ps(p4, p5);  // a4 a5 b4 b5, c4 c5 d4 d5
    _mm_storeu_ps(lanes[4], _mm_movelh_ps(lo, zero)), _mm_storeu_ps(lanes[5], _mm_movehl_ps(zero, lo));
    _mm_storeu_ps(lanes[6], _mm_movelh_ps(hi, zero)), _mm_storeu_ps(lanes[7], _mm_movehl_ps(zero, hi));
#else
    // The same layout without SSE2: plane 5 goes to rows 4 to 7, lane 5 & 3 = 1.
    for (i32 i = 0; i < 6; ++i)
        for (i32 k = 0; k < 4; ++k) lanes[(i < 4 ? 0 : 4) + k][i & 3] = cam->frustum[i][k];
    for (i32 k = 0; k < 4; ++k) lanes[4 + k][2] = lanes[4 + k][3] = 0.0f;
#endif
}

}  // namespace

// Gives the answers of bgViewTest for an axis-aligned box, but from its centre and half size
// instead of eight corners.
i32 bgViewTestBox(const f32 min[3], const f32 max[3], u32* outCrossed) {
    if (outCrossed) *outCrossed = 0;
    if (!currentCamera || !min || !max) return 0;
    const f32 c[3] = {(min[0] + max[0]) * 0.5f, (min[1] + max[1]) * 0.5f, (min[2] + max[2]) * 0.5f};
    const f32 e[3] = {(max[0] - min[0]) * 0.5f, (max[1] - min[1]) * 0.5f, (max[2] - min[2]) * 0.5f};
    BgViewPlanes planes;
    bgViewPlanesOf(&planes);
    const BgPlaneBits b = bgViewPlaneBits<true>(&planes, c, e);
    // b.out & (0u - b.out) isolates the lowest set bit, and subtracting 1 gives the bits below it.
    // With planes 2 and 4 outside, out is 20, the lowest bit 4 and the mask 3, so only crossings
    // of planes 0 and 1 are reported.
    if (b.out) {
        // As the corner test answers: the planes before the first one wholly outside.
        if (outCrossed) *outCrossed = b.crossed & ((b.out & (0u - b.out)) - 1u);
        return -1;
    }
    if (outCrossed) *outCrossed = b.crossed;
    return b.crossed ? 1 : 0;
}

// Takes the planes afresh for a single box. For many boxes under one camera, calling
// bgViewPlanesOf once and bgViewPlanesCullBox per box saves that work.
bool bgViewCullsBox(const f32 centre[3], const f32 half[3]) {
    if (!centre || !half) return false;
    BgViewPlanes planes;
    bgViewPlanesOf(&planes);
    return bgViewPlanesCullBox(&planes, centre, half);
}

// Without a camera the lanes are left unset, so none must be checked before they are read. The
// planes are a copy and go stale when the camera moves or changes.
void bgViewPlanesOf(BgViewPlanes* out) {
    const CameraRecord* cam = currentCamera;
    out->none = !cam;
    if (cam) planeLanesOf(cam, out->lanes);
}

i32 bgRoomsDrawnByCamera0() { return g_bg.drawnByCamera0; }

// Sorts the reached rooms into buckets by depth, draws the global props, then runs pass 0 over the
// rooms from near to far and passes 2 and 1 from far to near. Relies on the depths and rectangles
// that bgVisibilityUpdate left in the current camera.
void bgDrawRooms() {
    CameraRecord* cam = currentCamera;
    if (!cam || !g_bg.rooms) return;
    for (i32 d = 0; d < BG_DEPTHS; ++d) s_buckets[d].count = s_late[d].count = 0;
    for (i32 r = 1; r <= g_bg.roomCount; ++r) {
        const i32 d0 = cam->roomRects[r].depth;
        if (d0 < 0) continue;
        const i32 d = d0 > BG_MAX_DEPTH ? BG_MAX_DEPTH : d0;
        if (g_bg.rooms[r].flags & ROOM_FLAG_LATE) {
            // Late rooms beyond BG_LATE_PER_DEPTH at one depth are not queued and so not drawn.
            if (s_late[d].count < BG_LATE_PER_DEPTH) s_late[d].rooms[s_late[d].count++] = static_cast<i16>(r);
        } else {
            s_buckets[d].rooms[s_buckets[d].count++] = static_cast<i16>(r);
        }
    }
    const i32 savedMax = cam->maxDepth;
    const i32 opaqueMax = cam->maxDepth > BG_MAX_DEPTH ? BG_MAX_DEPTH : cam->maxDepth;
    i32 maxDepth = opaqueMax;
    // Moves the late rooms behind the deepest walk depth, one new bucket per depth that has some.
    // With opaqueMax 5 and late rooms at depths 2 and 4 they land in buckets 6 and 7, and so come
    // last in the first pass.
    for (i32 d = 0; d < BG_DEPTHS; ++d) {
        if (!s_late[d].count || maxDepth + 1 >= BG_DEPTHS) continue;
        DepthBucket& b = s_buckets[++maxDepth];
        for (i32 k = 0; k < s_late[d].count; ++k) b.rooms[b.count++] = s_late[d].rooms[k];
    }
    // The count covers a single draw by camera 0; other cameras leave it as it is.
    if (cam->index == 0) g_bg.drawnByCamera0 = 0;
    const Viewport& vp = *g_viewCurrent;
    dlSetScissor(vp.x0, vp.y0, vp.x1, vp.y1);
    const i32 oldDepth = dlSetDepthMode(0);
    dlSetBlendMode(0);
    if (!(cam->flags & 0x8000)) {
        dlSetBlendMode(1);
        dlSetDepthMode(2);
    }
    dlSetDepthMode(4);
    // The global list belongs to no room, so it is culled and drawn whatever the walk found.
    propCullRoom(BG_ROOM_LIST_GLOBAL);
    dlSetBlendMode(0);
    dlSetDepthMode(4);
    propDrawRoom(BG_ROOM_LIST_GLOBAL, 0);
    dlSetBlendMode(1);
    dlSetDepthMode(5);
    propDrawRoom(BG_ROOM_LIST_GLOBAL, 2);
    dlSetBlendMode(1);
    dlSetDepthMode(2);
    propDrawRoom(BG_ROOM_LIST_GLOBAL, 1);
    const bool noPlayer = bgNoPlayerMode();
    // Set for the room pass alone and taken back to 0 after it. In a cutscene it is not set at
    // all.
    if (!noPlayer) dlSetCullMode(1);
    for (i32 d = 0; d <= maxDepth; ++d) {
        if (d == opaqueMax) dlSetScissor(vp.x0, vp.y0, vp.x1, vp.y1);
        for (i32 k = 0; k < s_buckets[d].count; ++k) {
            const i32 r = s_buckets[d].rooms[k];
            if ((g_bg.rooms[r].flags & ROOM_FLAG_NOT_RESIDENT) || !bgRectOverlapsViewport(cam->roomRects[r], vp))
                continue;
            if (cam->index == 0) ++g_bg.drawnByCamera0;
            dlSetBlendMode(0);
            dlSetDepthMode(4);
            propCullRoom(r);
            // The modes are set again after the cull, so the draw does not depend on what the cull
            // left behind.
            dlSetBlendMode(0);
            dlSetDepthMode(4);
            propDrawRoom(r, 0);
            // Puts the full viewport back, so a scissor set while drawing one room cannot cut the
            // next.
            dlSetScissor(vp.x0, vp.y0, vp.x1, vp.y1);
        }
    }
    dlSetCullMode(0);
    if (!noPlayer) {
        // Runs the buckets in reverse, so nearer rooms are drawn over farther ones, and the late
        // rooms, which have the highest buckets, come first here. A room that is not resident is
        // not skipped in these passes.
        for (i32 d = maxDepth; d >= 0; --d)
            for (i32 k = 0; k < s_buckets[d].count; ++k) {
                const i32 r = s_buckets[d].rooms[k];
                if (!bgRectOverlapsViewport(cam->roomRects[r], vp)) continue;
                dlSetBlendMode(1);
                dlSetDepthMode(5);
                propDrawRoom(r, 2);
                dlSetScissor(vp.x0, vp.y0, vp.x1, vp.y1);
                dlSetScissor(vp.x0, vp.y0, vp.x1, vp.y1);
                dlSetDepthMode(2);
                dlSetBlendMode(1);
                propDrawRoom(r, 1);
                dlSetScissor(vp.x0, vp.y0, vp.x1, vp.y1);
            }
    } else {
        dlSetBlendMode(14);
        dlSetDepthMode(4);
        dlSetScissor(vp.x0, vp.y0, vp.x1, vp.y1);
    }
    propEndPasses();
    dlSetScissor(vp.x0, vp.y0, vp.x1, vp.y1);
    dlSetBlendMode(1);
    // The depth mode goes back to what the caller had; the blend mode is left at 1.
    dlSetDepthMode(oldDepth);
    cam->maxDepth = savedMax;
}
