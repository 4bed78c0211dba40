/*
 * Keeps the level's camera zones, finds the zones that hold a point, and stores the result in a
 * camera and its player as current and next setup. camZonePublish installs the arrays and has to
 * come before camZoneLinksBuild, which joins neighbouring rail and quadrilateral zones by
 * comparing their corners. A lookup goes from a room to its zone list, then through an outline
 * test in x and z and a floor height test. Small per-zone lists flag props around a view, room
 * parts named by the current setup are masked, and table offsets read from the level file are
 * checked and turned into pointers.
 */
#include "camera/camzone.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "camera/camint.h"
#include "camera/camplayer.h"
#include "core/geom.h"
#include "core/mem.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/move.h"

#include <cstring>

namespace {
CameraSetup* s_zones;
i32 s_count;
const Ptr32<Ptr32<CameraSetup>>* s_roomLists;
i32 s_roomCount;
// Runs parallel to s_zones, one entry per zone. Null until built, and it stays null for a level
// with more than CAMZONE_MAX zones.
ZoneLink* s_links;
ZonePropList s_propLists[CAMZONE_PROP_LISTS];
i32 s_propListCount;

constexpr u32 ZONE_MODE_RAIL = 14, ZONE_MODE_QUAD = 15;

bool isRailOrQuad(const CameraSetup& z) { return z.mode == ZONE_MODE_RAIL || z.mode == ZONE_MODE_QUAD; }
// Either flag keeps a zone out of the links, both as source and as neighbour.
bool unlinked(const CameraSetup& z) { return (z.flags & (CAMSETUP_ALWAYS_CUT | CAMSETUP_NOT_A_ZONE)) != 0; }

bool match(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < 0.9f;
}

// Writes one direction; the way back comes from the call with i and j exchanged. A second
// neighbour on the same slot replaces the first.
void setLink(i32 i, i32 slot, i32 j, i32 edge) {
    s_links[i].link[slot] = &s_links[j];
    s_links[i].linkEdge[slot] = edge;
}

// Looks for a shared camera edge between zones i and j and records it on i's side, together with
// the number of the matching edge or slot on j.
void linkZones(i32 i, i32 j) {
    const CameraSetup& a = s_zones[i];
    const CameraSetup& b = s_zones[j];
    if (unlinked(a) || unlinked(b)) return;
    const bool aRail = a.mode == ZONE_MODE_RAIL, bRail = b.mode == ZONE_MODE_RAIL;
    if (aRail && bRail) {
        if (match(a.point[0], b.point[0])) setLink(i, 3, j, 3);
        else if (match(a.point[0], b.point[1])) setLink(i, 3, j, 1);
        else if (match(a.point[1], b.point[0])) setLink(i, 1, j, 3);
        else if (match(a.point[1], b.point[1])) setLink(i, 1, j, 1);
        return;
    }
    if (aRail) {
        // The rail's side: 0 when one of its first two outline corners coincides with a corner of
        // the quadrilateral, otherwise 2.
        i32 s = 2;
        for (i32 c = 0; c < 2 && s == 2; ++c)
            for (i32 k = 0; k < 4; ++k)
                if (match(a.zone[c], b.zone[k])) s = 0;
        // The rail's camera path, points 2 to 3, has to equal a whole camera edge, in either
        // direction. The & 3 closes the loop from corner 3 to corner 0.
        for (i32 e = 0; e < 4; ++e) {
            const Vector3& p = b.point[e];
            const Vector3& q = b.point[(e + 1) & 3];
            if ((match(a.point[2], p) && match(a.point[3], q)) || (match(a.point[3], p) && match(a.point[2], q))) {
                setLink(i, s, j, e);
                return;
            }
        }
        return;
    }
    if (bRail) {
        // The same side rule as above seen from the quadrilateral, so both directions name the
        // same rail slot.
        i32 v = 2;
        for (i32 k = 0; k < 4 && v == 2; ++k)
            if (match(a.zone[k], b.zone[0]) || match(a.zone[k], b.zone[1])) v = 0;
        for (i32 k = 0; k < 4; ++k) {
            const Vector3& p = a.point[k];
            const Vector3& q = a.point[(k + 1) & 3];
            if ((match(p, b.point[2]) && match(q, b.point[3])) || (match(p, b.point[3]) && match(q, b.point[2]))) {
                setLink(i, k, j, v);
                return;
            }
        }
        return;
    }
    bool m[4][4];
    for (i32 x = 0; x < 4; ++x)
        for (i32 y = 0; y < 4; ++y) m[x][y] = match(a.point[x], b.point[y]);
    for (i32 f = 0; f < 4; ++f)
        for (i32 e = 0; e < 4; ++e) {
            const i32 e1 = (e + 1) & 3, f1 = (f + 1) & 3;
            // Neighbours may list a shared edge in opposite order, so both orders count. If a's
            // points 1 and 2 equal b's points 0 and 3, then e is 1 and f is 3, and a's slot 1
            // leads to b's edge 3. The first shared edge ends the search.
            if ((m[e][f] && m[e1][f1]) || (m[e][f1] && m[e1][f])) {
                setLink(i, e, j, f);
                return;
            }
        }
}

// The zones listed for a room, null when the room has none (or lies outside the level).
const Ptr32<CameraSetup>* roomList(i32 room) {
    // The room count itself is a valid index. An empty list is returned as null too, so callers
    // need a single test.
    if (!s_roomLists || room < 0 || room > s_roomCount) return nullptr;
    const Ptr32<CameraSetup>* l = s_roomLists[room].get();
    return l && l[0] ? l : nullptr;
}

// Checks the side of p against each edge in x and z. Corners (0,0), (0,4), (4,4), (4,0) hold
// (1,2), with values 4, 8, 12 and 8, while (-1,2) gives -4 on the first edge and is out. A point
// on an edge is inside. The outline has to be convex and run in this direction.
bool insideOutline(const CameraSetup& z, const Vector3& p) {
    for (i32 k = 0; k < 4; ++k) {
        const Vector3& c = z.zone[k];
        const Vector3& n = z.zone[(k + 1) & 3];
        if ((c.x - n.x) * (p.z - c.z) + (n.z - c.z) * (p.x - c.x) < 0.0f) return false;
    }
    return true;
}

// The height of the zone's floor under p; false when p is not above it.
bool zoneHeightUnder(const CameraSetup& z, const Vector3& p, f32* value) {
    // A zone level to within 0.001 needs no plane. A point exactly at floor height does not count
    // as above it.
    const f32 h0 = z.zone[0].y;
    if (std::fabs(z.zone[1].y - h0) <= 0.001f && std::fabs(z.zone[2].y - h0) <= 0.001f &&
        std::fabs(z.zone[3].y - h0) <= 0.001f) {
        if (!(h0 < p.y)) return false;
        *value = h0;
        return true;
    }
    // A sloping floor is the plane through corners 0, 1 and 2, hit by a ray straight down from p;
    // corner 3 has no say in it.
    Vector3 n = cvNormal(cvCross(cvSub(z.zone[1], z.zone[0]), cvSub(z.zone[2], z.zone[0])));
    const f32 d = cvDot(n, z.zone[0]);
    const Vector3 down = {0.0f, -1.0f, 0.0f};
    Vector3 hit;
    if (!geomRayPlane(&n, d, &p, &down, &hit)) return false;
    *value = hit.y;
    return true;
}

}  // namespace

i32 g_camZoneHandOver;

// Keeps the pointers without copying, so the arrays have to outlive their use here. A count of 0
// or less clears everything together, and links are dropped because they belong to the former
// zones.
void camZonePublish(CameraSetup* zones, i32 count, const Ptr32<Ptr32<CameraSetup>>* roomLists, i32 roomCount) {
    s_zones = count > 0 ? zones : nullptr;
    s_count = count > 0 ? count : 0;
    s_roomLists = s_zones ? roomLists : nullptr;
    s_roomCount = s_zones ? roomCount : 0;
    s_links = nullptr;
}

void camZoneLinksBuild() {
    s_links = nullptr;
    if (!s_zones || s_count > CAMZONE_MAX) return;
    s_links = static_cast<ZoneLink*>(memAlloc(static_cast<u32>(sizeof(ZoneLink) * s_count), MEM_LEVEL));
    // A slot with no neighbour has to read as null.
    std::memset(s_links, 0, sizeof(ZoneLink) * static_cast<u32>(s_count));
    for (i32 i = 0; i < s_count; ++i) {
        if (!isRailOrQuad(s_zones[i])) continue;
        // Both orders of a pair come up, since linkZones fills one direction per call.
        for (i32 j = 0; j < s_count; ++j)
            if (j != i && isRailOrQuad(s_zones[j])) linkZones(i, j);
    }
}

CameraSetup* camZoneFirstSetup() { return s_count > 0 ? s_zones : nullptr; }
i32 camZoneCount() { return s_count; }
CameraSetup* camZoneGet(i32 index) { return index >= 0 && index < s_count ? &s_zones[index] : nullptr; }
ZoneLink* camZoneLinks(i32 index) { return s_links && index >= 0 && index < s_count ? &s_links[index] : nullptr; }

i32 camZoneIndexOf(const CameraSetup* setup) {
    // The range test comes first, as pointer subtraction has meaning just within the array.
    if (!setup || !s_zones || setup < s_zones || setup >= s_zones + s_count) return -1;
    return static_cast<i32>(setup - s_zones);
}

// Both results are null when the room has no zones or none holds the point. current and
// currentNext matter just for two zones at the same height.
void camFindZone(const Vector3* point, i32 room, CameraSetup** primary, CameraSetup** secondary,
                 const CameraSetup* current, const CameraSetup* currentNext) {
    *primary = *secondary = nullptr;
    const Ptr32<CameraSetup>* list = roomList(room);
    if (!list || !point) return;
    CameraSetup *best = nullptr, *second = nullptr;
    f32 bestValue = 0.0f, secondValue = 0.0f;
    for (const Ptr32<CameraSetup>* e = list; *e; ++e) {
        CameraSetup* z = e->get();
        if (z->flags & CAMSETUP_NOT_A_ZONE) continue;
        if (!insideOutline(*z, *point)) continue;
        f32 value;
        if (!zoneHeightUnder(*z, *point, &value)) continue;
        const f32 key = z->zone[0].y;
        if (!best || key > best->zone[0].y) {
            best = z;
            bestValue = value;
        } else if (!second || key > second->zone[0].y) {
            second = z;
            secondValue = value;
        }
    }
    // Two zones at one height: the current one keeps the view until its hand-over is done.
    if (best && second && std::fabs(bestValue - secondValue) < 0.001f) {
        // Settled in A, with best A and second B, the result is B then A. On the next call B is
        // current and A is next, so the same pair comes back whichever of the two was found first,
        // and the choice does not flicker.
        const bool settled = current && !currentNext;
        if ((settled && best == current) || (!settled && best != current)) {
            *primary = second;
            *secondary = best;
            return;
        }
    }
    *primary = best;
    *secondary = second;
}

void camUpdateZoneForTarget(CameraRecord* cam, PropRecord* target) {
    if (!cam) return;
    PlayerRecord* owner = camPlayerOfBody(target);
    // A target that is no player's body gets no player, even if the view belongs to one; the
    // view's own player is used just when there is no target.
    CamPlayer* p = owner ? camPlayerGet(owner) : (target ? nullptr : camPlayerOfView(cam));
    Vector3 point;
    i32 room;
    if (p && !p->centreOnce) {
        point = p->zonePoint;
        const Vector3 d = cvSub(p->zonePoint, p->position);
        // The point may lie in another room than the player, so its room is found by following the
        // line from the player's position; 0 means none was found.
        room = bgFindRoomAlongSegment(&p->position, p->room, &d, 0);
        if (!room) room = p->room;
    } else if (target) {
        camTargetPoint(target, &point);
        // A point exactly on a zone's floor would fail the strict height test in zoneHeightUnder.
        point.y += 0.2f;
        room = p ? p->room : (target->room > 0 ? target->room : floorFindRoom(&point, 1.0f, 0.5f));
        if (p) p->centreOnce = 0;
    } else {
        return;
    }
    // A wall edge in cover can name its own setup: taken only when it is one of the zones.
    if (p && p->wallEdge) {
        const u32 word = p->wallEdge->cameraSetup;
        CameraSetup* edgeSetup = nullptr;
        // The word is compared with each zone's address as a 32-bit value and is not itself
        // followed as a pointer. Zero names no setup.
        for (i32 i = 0; word && i < s_count && !edgeSetup; ++i)
            if (static_cast<u32>(reinterpret_cast<std::uintptr_t>(&s_zones[i])) == word) edgeSetup = &s_zones[i];
        if (edgeSetup) {
            // On a change, current and next both take the edge's setup; if it is already current,
            // next stays as it is.
            if (cam->zoneSetup.get() != edgeSetup) cam->zoneSetup = cam->zoneSetupNext = edgeSetup;
            p->zoneSetup = cam->zoneSetup;
            p->zoneSetupNext = cam->zoneSetupNext;
            return;
        }
    }
    // The point's room and the player's own room both have to list zones, otherwise the camera
    // falls back to setup 0.
    const i32 ownRoom = p ? p->room : room;
    if (!s_roomLists || !roomList(room) || !roomList(ownRoom)) {
        // The aim camera of a player in the ready stance stays: the eye camera taken here
        // would set the aim camera up afresh each tick, and it would never turn with the aim.
        if (!(p && p->aiming && cam->setup.get() == camSetupAddress(CAM_SETUP_AIM))) camSetSetupIndex(cam, 0, target);
        return;
    }
    CameraSetup *a, *b;
    camFindZone(&point, room, &a, &b, cam->zoneSetup, cam->zoneSetupNext);
    if (a) {
        // While the current zone's corner 0 is lower than the next one's, another pair is not
        // taken: with 0 and 3 the old pair stays, with 3 and 0 it is replaced. A result with a
        // single zone is accepted at once. When no zone is found the old pair stays too.
        if (!b || !cam->zoneSetup || !cam->zoneSetupNext || !(cam->zoneSetup->zone[0].y < cam->zoneSetupNext->zone[0].y)) {
            cam->zoneSetup = a;
            cam->zoneSetupNext = b;
        }
    }
    if (p) {
        p->zoneSetup = cam->zoneSetup;
        p->zoneSetupNext = cam->zoneSetupNext;
    }
}

void camZonePropListReset() {
    std::memset(s_propLists, 0, sizeof s_propLists);
    s_propListCount = 0;
}

// Finds the zone's list or opens a new one. With five lists in use, or three handles in the list,
// the prop is left out without notice. The same handle added twice takes two places.
void camZonePropAdd(i32 zone, u32 handle) {
    ZonePropList* l = nullptr;
    for (i32 i = 0; i < s_propListCount && !l; ++i)
        if (s_propLists[i].zone == zone) l = &s_propLists[i];
    if (!l) {
        if (s_propListCount >= CAMZONE_PROP_LISTS) return;
        l = &s_propLists[s_propListCount++];
        l->zone = zone;
        l->count = 0;
    }
    if (l->count >= CAMZONE_PROPS_PER_LIST) return;
    l->handles[l->count++] = handle;
}

const ZonePropList* camZonePropLists(i32* count) {
    if (count) *count = s_propListCount;
    return s_propLists;
}

namespace {
// Marking and unmarking both go by the current camera's setup, so neither may change between the
// two calls, or the marks stay on the props.
void markProps(bool on) {
    const CameraRecord* cam = currentCamera;
    if (!cam || !cam->setup) return;
    const u32 mode = cam->setup->mode;
    if (mode != 13 && mode != 14 && mode != 15) return;
    const i32 zone = camZoneIndexOf(cam->setup);
    if (zone < 0) return;
    for (i32 i = 0; i < s_propListCount; ++i) {
        ZonePropList& l = s_propLists[i];
        if (l.zone != zone) continue;
        for (i32 k = 0; k < l.count; ++k) {
            if (!l.handles[k]) continue;
            PropRecord* prop = propFindByHandle(l.handles[k]);
            if (!prop) {
                // The prop is gone; zeroing its handle spares the search on later calls.
                l.handles[k] = 0;
                continue;
            }
            if (on) prop->flags |= CAMZONE_PROP_MARK;
            else prop->flags &= ~CAMZONE_PROP_MARK;
        }
    }
}
}  // namespace

void camZonePropsMark() { markProps(true); }
void camZonePropsUnmark() { markProps(false); }

namespace {
// The model instance of a room's object, null without one.
ModelInstance* camZoneRoomInstance(i32 room) {
    const PropRecord* p = bgRoomGetProp(room);
    ModelInstance* in = p ? p->model.get() : nullptr;
    // Requires a model as well, because callers follow in->model without a test of their own.
    return in && in->model ? in : nullptr;
}
}  // namespace

// Every room's instance takes the zone draw bits as its part mask and its model's parts lose
// bit 0; the parts the current setup lists get bit 0 back while their room's mask loses it,
// so they are left out of this view. Rooms and parts come from the level file: rooms outside
// 1..N, parts outside the room's model and counts above 4 are left out.
void camZoneShowParts() {
    const i32 n = bgRoomCount();
    const u32 draw = (camGetZoneDrawWord() | 0x2000) & 0xFFFF;
    // The whole sweep has to finish before any part is marked below, or parts listed by an earlier
    // setup would keep bit 0.
    for (i32 r = 1; r <= n; ++r) {
        ModelInstance* in = camZoneRoomInstance(r);
        if (!in) continue;
        in->partMask = draw;
        const ModelHeader* h = in->model.get();
        for (i32 k = 0; k < h->partCount; ++k) obPart(h, k)->partMask &= ~1u;
    }
    const CameraRecord* cam = currentCamera;
    const CameraSetup* s = cam ? cam->setup.get() : nullptr;
    if (!s) return;
    const i32 count = s->partCount < 0 ? 0 : (s->partCount > CAMSETUP_MAX_PARTS ? CAMSETUP_MAX_PARTS : s->partCount);
    for (i32 i = 0; i < count; ++i) {
        const i32 room = s->parts[i][0], part = s->parts[i][1];
        ModelInstance* in = room >= 1 && room <= n ? camZoneRoomInstance(room) : nullptr;
        if (!in || part < 0 || part >= in->model->partCount) continue;
        obPart(in->model, part)->partMask |= 1u;
        in->partMask &= ~1u;
    }
}

// Restores the instances' masks; bit 0 in the models' parts stays as camZoneShowParts left it
// until its next sweep.
void camZoneResetRoomDraw() {
    for (i32 r = 1; r <= bgRoomCount(); ++r)
        if (ModelInstance* in = camZoneRoomInstance(r)) in->partMask = CAMZONE_ROOM_DRAW_RESET;
}

// Returns 1 when the view should cut. The cut-next flag is used up by the call that reaches it; a
// cut decided by the previous mode returns earlier and leaves the flag for a later call.
u32 camZoneCutTest(CameraRecord* cam) {
    const CameraSetup* prev = cam->previousSetup;
    const CameraSetup* now = cam->setup;
    if (prev) {
        if (prev->mode == 21 || prev->mode == 23) return 1;
        if (prev->mode == 24 && now && (now->mode == 13 || now->mode == 14 || now->mode == 15)) return 1;
    }
    if (cam->flags & CAM_FLAG_CUT_NEXT) {
        cam->flags &= ~CAM_FLAG_CUT_NEXT;
        return 1;
    }
    return 0;
}

void camZoneReset() {
    camZonePropListReset();
    camZoneResetRoomDraw();
}

// A zone's table in the level file: a Bezier net (mode 28) or track segments (mode 17),
// whose key pointers are file offsets too. Everything it claims must lie in the file.
bool camZoneRelocateTable(CameraSetup* z, u8* base, u32 size) {
    // Testing off against size first keeps size - off from wrapping, and the 64-bit need keeps the
    // products from overflowing. With size 100 and off 96, a need of 8 fails because 4 bytes are
    // left.
    auto fits = [&](u32 off, u64 need) { return off != 0 && off <= size && need <= size - off; };
    // Still a file offset here. After success the field holds an address, so a zone may go through
    // this just once.
    const u32 off = z->table.raw();
    if (off == 0) return true;
    bool ok = true;
    if (z->mode == CAM_MODE_TRACK) {
        const i32 n = z->segmentCount;
        ok = n > 0 && n <= CAM_TRACK_MAX_SEGMENTS && fits(off, static_cast<u64>(n) * sizeof(CamTrackSegment));
        if (ok) {
            CamTrackSegment* seg = reinterpret_cast<CamTrackSegment*>(base + off);
            for (i32 i = 0; i < n && ok; ++i) {
                const i32 k = seg[i].keyCount;
                ok = k > 0 && k <= CAM_TRACK_MAX_KEYS && fits(seg[i].keys.raw(), static_cast<u64>(k) * sizeof(CamTrackKey));
            }
            // Runs after all segments have passed, so a bad one leaves none of the keys half
            // converted.
            for (i32 i = 0; i < n && ok; ++i) seg[i].keys = reinterpret_cast<CamTrackKey*>(base + seg[i].keys.raw());
        }
    } else if (z->mode == 28) {
        ok = fits(off, 4);
        if (ok) {
            u32 pairs;
            std::memcpy(&pairs, base + off, 4);
            // With at least one pair the 12 bytes holding the count, rows and cols are sure to be
            // in the file before rows and cols are read.
            ok = pairs >= 1 && pairs <= 16 && fits(off, 4 + 8ull * pairs);
            if (ok) {
                u32 rows, cols;
                std::memcpy(&rows, base + off + 4, 4);
                std::memcpy(&cols, base + off + 8, 4);
                // The 24 points are the twelve positions and twelve look points that bezierNet
                // copies. A net of another size needs no such check, since bezierNet turns it
                // down.
                if (rows == 4 && cols == 4) ok = fits(off, 4 + 8ull * pairs + 24ull * sizeof(Vector3));
            }
        }
    } else {
        ok = fits(off, 8);
    }
    if (!ok) {
        logPrintf("camera zone: table at %u of a mode %u zone does not fit the level file; table dropped\n", off,
                  z->mode);
        z->table = nullptr;
        // The count goes with the table, so no loop over segments starts on a null pointer.
        if (z->mode == CAM_MODE_TRACK) z->segmentCount = 0;
        return false;
    }
    z->table = base + off;
    return true;
}
