// Target scanning and selection. A scan spread over frames collects the objects the view sees,
// tests their line of sight one per frame and ranks them by screen distance into up to eight
// markers in distinct directions; the player takes a target when raising the aim, with a
// quick flick of the look stick towards a marker, or in first person the visible candidate
// nearest the crosshair.
#include "player/playeraim.h"

#include "bg/bg.h"
#include "camera/camera.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "core/ctrl.h"
#include "core/scratch.h"
#include "core/time.h"
#include "core/view.h"
#include "enemy/aicore.h"
#include "frontend/optlook.h"
#include "fx/psifxmarks.h"
#include "platform/win32_cfg.h"
#include "player/playeraimint.h"
#include "player/playerdispatch.h"
#include "player/player.h"
#include "player/playerint.h"
#include "player/playershot.h"
#include "player/psitarget.h"
#include "player/psitk.h"
#include "props/prop.h"
#include "props/propmodel.h"
#include "props/switch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

namespace {
constexpr u32 RAY_CLASS = 0x10078;
constexpr u32 TYPE_KIND1 = 1, TYPE_KIND64 = 64, TYPE_KIND128 = 128, TYPE_KIND512 = 512, TYPE_BODY = 0x1000,
              TYPE_DOOR = 4, TYPE_SWITCH = 0x20000, TYPE_KIND200000 = 0x200000, TYPE_NEVER = 0x100000;
constexpr u32 FLAGS_UNTARGETABLE = 0x20000200;
constexpr u32 KIND_GUN_REFUSED = 0x4E6FC80C, KIND_POWER_REFUSED = 0x0E4FC004;
constexpr i32 MSG_TARGET_QUERY = 2011;
constexpr u32 ENTRY_AIM = 0, ENTRY_SECONDARY = 43, ENTRY_FIRE = 44;
constexpr i32 AXIS_LOOK_X = 3, AXIS_LOOK_Y = 4;
constexpr f32 MARKER_DOT = 0.707f;
constexpr f32 FP_RANGE = 30.0f, FP_PIXELS = 150.0f;
constexpr i32 POINT_FOCUS = 2;
constexpr i32 SCORE_CAP = 6400;

struct FpEntry {
    u32 handle;
    f32 distSq;
    Vector3 point;
};

struct ScanState {
    u32 candidates[PLAYER_TARGET_CANDIDATES];
    i32 count, index, phase;
    PlayerTargetMarker markers[PLAYER_TARGET_MARKERS];
    i32 markerCount;
    FpEntry fp[PLAYER_FP_TARGETS];
    i32 fpCount, fpIndex, fpPhase;
    FpEntry fpTried;   // the entry tried last
};
ScanState s;

// The ranking's working rows, in a scratch block.
struct RankRow {
    u32 handle;
    f32 score;
    f32 dirX, dirY;
};
static_assert(sizeof(RankRow) * PLAYER_TARGET_CANDIDATES <= BOSS_SCRATCH_BLOCK_SIZE);

ChrRecord* chrOf(const PlayerRecord* r) { return r && r->chrProp ? chrRecordOf(r->chrProp) : nullptr; }

bool controlIn(const PlayerRecord* r, u32 entry, u32 buttons) { return (r->controlMap.action[entry] & buttons) != 0; }

bool ownedByPlayer(const PropRecord* o) {
    for (i32 i = 0; i < playerGetCount(); ++i) {
        const PlayerRecord* r = playerGet(i);
        if (r && r->chrProp.get() == o) return true;
    }
    return false;
}

Vector3 centreOf(const PropRecord* o) {
    return {o->position[0] + o->centreOffset[0], o->position[1] + o->centreOffset[1], o->position[2] + o->centreOffset[2]};
}

Vector3 facingOf(const PlayerRecord* r) {
    const f32 a = r->facing * 0.017453292f;
    return {std::sin(a), 0.0f, std::cos(a)};
}

// The scan's view and its frustum matrix (a wide perspective times the view).
struct ScanView {
    CameraRecord* cam;
    bool scope;
    Matrix4 matrix;
    f32 viewport[4];  // centre x, centre y, half width, half height
};

bool scanView(PlayerRecord* r, ScanView* out) {
    const ChrRecord* c = chrOf(r);
    CameraRecord* scope = camRemoteViewGet();
    const bool styleOff = !r->controlsBlock || r->controlsBlock.get()[66] == 0;
    out->scope = scope && styleOff && c && c->weapon == 3;
    out->cam = out->scope ? scope : playerGetView(r);
    if (!out->cam || !out->cam->view) return false;
    const Viewport& v = out->cam->viewport;
    const f32 w = v.width > 0 ? static_cast<f32>(v.width) : 640.0f, h = v.height > 0 ? static_cast<f32>(v.height) : 480.0f;
    Matrix4 proj;
    mtxPerspective(&proj, (h / 3.0f) / (w / 4.0f), (out->scope ? 170.0f : 120.0f) * MATHS_DEG_TO_RAD, 0.001f, 1000.0f);
    mtxMul(&out->matrix, out->cam->view.get(), &proj);
    out->viewport[0] = static_cast<f32>(v.centreX);
    out->viewport[1] = static_cast<f32>(v.centreY);
    out->viewport[2] = static_cast<f32>(v.halfWidth > 0 ? v.halfWidth : w * 0.5f);
    out->viewport[3] = static_cast<f32>(v.halfHeight > 0 ? v.halfHeight : h * 0.5f);
    return true;
}

struct Reference {
    f32 x, y, radius;
    PropRecord* object;
};

Reference reference(PlayerRecord* r, const ScanView& v) {
    Reference ref = {v.viewport[0], v.viewport[1], 0.0f, nullptr};
    PropRecord* t = playerGetPowerTarget(r);
    ref.object = t ? t : r->chrProp.get();
    if (v.scope || !ref.object) return ref;
    Vector3 focus;
    fxPsiGetPropFocus(ref.object, &focus);
    f32 x, y, inv;
    if (playerProjectToScreen(v.matrix.m, v.viewport, &focus, &x, &y, &inv)) {
        ref.x = x, ref.y = y;
        ref.radius = v.viewport[2] * inv * 0.25f;
    }
    return ref;
}

bool castClear(i32 room, const Vector3& from, const Vector3& to, PropRecord* extra) {
    PlayerRecord* r = currentPlayer;
    PlayerKeepLastHit keep;
    PlayerNonSolid ns;
    if (r) {
        ns.add(r->chrProp);
        ns.add(r->gunHand[0].fpModel);
        ns.add(r->gunHand[1].fpModel);
        ns.add(playerGetPowerTarget(r));
    }
    ns.add(extra);
    const Vector3 d = pvSub(to, from);
    Vector3 at, n;
    return bgRayCastObjects(room, &from, &d, 0, &at, &n, nullptr, static_cast<i32>(RAY_CLASS), 0, 0) == nullptr;
}

bool fromView(Vector3* from, i32* room) {
    const PlayerRecord* r = currentPlayer;
    const CameraRecord* cam = r ? playerGetView(r) : nullptr;
    if (!cam) return false;
    *from = cam->position;
    *room = cam->room;
    return true;
}

bool fromEye(Vector3* from, i32* room) {
    const PlayerRecord* r = currentPlayer;
    if (!r) return false;
    *from = r->eye;
    *room = r->eyeRoom;
    return true;
}

u32 losTo(bool view, const Vector3& point, PropRecord* object) {
    Vector3 from;
    i32 room;
    if (!(view ? fromView(&from, &room) : fromEye(&from, &room))) return 0;
    return castClear(room, from, point, object) ? 1 : 0;
}

Vector3 objectPoint(PropRecord* o) {
    Vector3 p;
    if (o->type == PROP_TYPE_CHR) fxPsiGetPropFocus(o, &p);
    else p = centreOf(o);
    return p;
}

void takeTarget(PropRecord* o) {
    playerSetPowerTarget(o);
}

// Removes candidate i; the last one takes its place.
void removeCandidate(i32 i) {
    s.candidates[i] = s.candidates[--s.count];
}

f32 screenRadius(const PropRecord* o, f32 invW, f32 halfWidth) {
    f32 e = o->halfExtents[0];
    if (o->halfExtents[1] > e) e = o->halfExtents[1];
    if (o->halfExtents[2] > e) e = o->halfExtents[2];
    return e * invW * halfWidth;
}

// The handles a collect listed, by the record index each handle carries, with the number of
// the collect that listed it: an object met again in a later visible room's list is known as
// listed without a walk over the candidates.
struct Listed {
    u32 handle, collect;
};
Listed s_listed[1u << (32 - PROP_HANDLE_SHIFT)];
u32 s_collect = 0;
bool s_collectWalks = false;  // tests: each object looked for among the candidates instead

bool listedBefore(const PropRecord* o) {
    if (!s_collectWalks) {
        const Listed& mark = s_listed[o->handle >> PROP_HANDLE_SHIFT];
        return mark.collect == s_collect && mark.handle == o->handle;
    }
    bool listed = false;
    for (i32 k = 0; k < s.count && !listed; ++k) listed = s.candidates[k] == o->handle;
    return listed;
}

void collect(PlayerRecord* r, const ScanView& v, const Reference& ref) {
    s.count = 0;
    if (++s_collect == 0) {
        std::memset(s_listed, 0, sizeof s_listed);
        s_collect = 1;
    }
    for (i32 room = 0; room < CAM_ROOM_SLOTS; ++room) {
        if (!v.cam->roomVisible[room]) continue;
        i32 n = 0;
        PropRecord* const* list = propCollisionList(room, &n);
        for (i32 i = 0; list && i < n && s.count < PLAYER_TARGET_CANDIDATES; ++i) {
            PropRecord* o = list[i];
            if (!o || o == ref.object || (o->flags & PROP_FLAG_FREE) || !playerSeenByView(o) ||
                !(o->flags & PROP_FLAG_VISIBLE))
                continue;
            if (listedBefore(o) || !playerIsTargetCandidate(o)) continue;
            Vector3 f;
            fxPsiGetPropFocus(o, &f);
            f32 x, y, inv;
            if (playerProjectToScreen(v.matrix.m, v.viewport, &f, &x, &y, &inv)) {
                s.candidates[s.count++] = o->handle;
                s_listed[o->handle >> PROP_HANDLE_SHIFT] = {o->handle, s_collect};
            }
        }
    }
    (void)r;
    s.phase = 1;
    s.index = 0;
}

void lineOfSightStep() {
    if (s.index >= s.count) {
        s.phase = 2;
        return;
    }
    PropRecord* o = propFindByHandle(s.candidates[s.index]);
    if (!o) {
        removeCandidate(s.index);
        return;
    }
    Vector3 f;
    fxPsiGetPropFocus(o, &f);
    bool seen = losTo(true, f, o) || losTo(false, f, o);
    if (!seen) {
        Vector3 bone, axis;
        if (o->type == PROP_TYPE_CHR && fxPsiFocusBone(o, &bone, &axis)) {
            const Vector3 p = pvAdd(bone, pvScale(axis, 0.25f));
            seen = losTo(true, p, o) || losTo(false, p, o);
        } else if (o->type != PROP_TYPE_CHR) {
            const Vector3 c = centreOf(o);
            if (pvLength(pvSub(c, f)) > 0.01f) seen = losTo(true, c, o) || losTo(false, c, o);
        }
    }
    if (seen) ++s.index;
    else removeCandidate(s.index);
}

void rank(const ScanView& v, const Reference& ref) {
    RankRow* rows = static_cast<RankRow*>(bossScratchAlloc(1));
    if (!rows) return;  // no block free this frame: the ranking waits for the next
    i32 n = 0;
    for (i32 i = 0; i < s.count; ++i) {
        PropRecord* o = propFindByHandle(s.candidates[i]);
        if (!o) continue;
        Vector3 f;
        fxPsiGetPropFocus(o, &f);
        f32 x, y, inv;
        if (!playerProjectToScreen(v.matrix.m, v.viewport, &f, &x, &y, &inv)) continue;
        const f32 dx = x - ref.x, dy = y - ref.y, rr = screenRadius(o, inv, v.viewport[2]);
        f32 cap = ref.radius * ref.radius + rr * rr;
        if (cap > static_cast<f32>(SCORE_CAP)) cap = static_cast<f32>(SCORE_CAP);
        f32 score = dx * dx + dy * dy - cap;
        if (score < 0.0f) score = 0.0f;
        const f32 len = std::sqrt(dx * dx + dy * dy);
        // A candidate at the reference itself has no direction: (0, 0).
        rows[n++] = {o->handle, score, len > 1e-6f ? dx / len : 0.0f, len > 1e-6f ? dy / len : 0.0f};
    }
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (i32 i = 0; i + 1 < n; ++i) {
            if (rows[i + 1].score < rows[i].score) {
                const RankRow t = rows[i];
                rows[i] = rows[i + 1];
                rows[i + 1] = t;
                swapped = true;
            }
        }
    }
    s.count = 0;
    for (i32 i = 0; i < n; ++i) s.candidates[s.count++] = rows[i].handle;
    fxPsiClearMarkers();
    s.markerCount = 0;
    for (i32 i = 0; i < n; ++i) {
        const RankRow& row = rows[i];
        bool free = s.markerCount < PLAYER_TARGET_MARKERS;
        for (i32 k = 0; k < s.markerCount && free; ++k)
            free = s.markers[k].dirX * row.dirX + s.markers[k].dirY * row.dirY <= MARKER_DOT;
        PropRecord* o = propFindByHandle(row.handle);
        if (free) s.markers[s.markerCount++] = {row.handle, row.dirX, row.dirY, row.score};
        fxPsiMarkProp(o, free ? 1 : 0);
    }
    bossScratchFree(rows);
    s.phase = 0;
}

// Whether o, met in the list of the visible room `room`, was listed in an earlier visible
// room's list already (an object standing in several rooms is in each one's list; one in every
// room is met first in the first visible room from 1 on). lowestRoom is the first visible room.
[[gnu::always_inline]] inline bool metInEarlierRoom(const PropRecord* o, i32 room, i32 firstRoom, i32 lowestRoom, const u8* visible) {
    // In the first visible room, with room 0 unseen, nothing was met before: the object's rooms
    // are not read.
    if (room == firstRoom && room == lowestRoom) return false;
    if (o->room == PROP_ROOM_ALL) return room != firstRoom;
    if (room == lowestRoom) return false;  // no visible room before it
    const i32 n = o->roomCount < 10 ? o->roomCount : 10;
    for (i32 k = 0; k < n; ++k) {
        const i32 r = o->rooms[k];
        if (r >= 0 && r < room && visible[r]) return true;
    }
    return false;
}

// A point in the view's clip space: the rows of the view-projection matrix applied in the order
// the screen projection of the interface code applies them, so that what is worked out from
// these four values matches that projection to the bit.
struct ClipPoint {
    f32 x, y, z, w;
};

inline ClipPoint clipOf(const f32* m, const Vector3& p) {
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14], p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15]};
}

// Whether c, on a screen of half sizes hw and hh, may land within the first-person scan's reach
// of the reference (rx, ry): the test multiplies through by w instead of dividing and allows two
// pixels for the rounding of the exact projection, which decides every point it lets through.
// Points behind the eye are left to the exact projection.
inline bool mayProjectNear(const ClipPoint& c, f32 hw, f32 hh, f32 rx, f32 ry) {
    if (!(c.w > 0.0f)) return true;
    const f32 dx = (c.x + c.w) * hw - rx * c.w, dy = (c.w - c.y) * hh - ry * c.w, reach = (FP_PIXELS + 2.0f) * c.w;
    return dx * dx + dy * dy <= reach * reach;
}

// A screen coordinate as the interface's projection rounds it: towards zero, NaN to 0, held
// inside the integers.
inline i32 screenInt(f32 v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return static_cast<i32>(0x80000000u);
    return static_cast<i32>(v);
}

// The interface's screen projection of a clip-space point (`guiWorldToScreen`): false for a point
// off the screen or behind the eye, else its pixel.
inline bool clipOnScreen(const ClipPoint& c, f32 hw, f32 hh, i32* sx, i32* sy) {
    const f32 x = c.x / c.w, y = c.y / c.w;
    if (std::fabs(x) > 1.0f || std::fabs(y) > 1.0f || c.z * std::fabs(1.0f / c.w) < 0.0f) return false;
    *sx = screenInt((x + 1.0f) * hw);
    *sy = screenInt((1.0f - y) * hh);
    return true;
}

void screenPoints(PropRecord* o, Vector3* out, i32* count) {
    *count = 0;
    f32 p[3];
    if (o->pointFn && o->pointFn(o, POINT_FOCUS, 0, p) == -1) out[(*count)++] = {p[0], p[1], p[2]};
    else if (!(o->defaultPoint > 0 && propGetPartPoint(o, o->defaultPoint, 0, &out[*count]) && ++*count))
        out[(*count)++] = centreOf(o);
    if (o->type == PROP_TYPE_CHR || o->type == TYPE_BODY) fxPsiGetPropFocus(o, &out[(*count)++]);
}

// The first-person list is tried in ascending squared distance, equal distances in the order
// found: each try takes the least of the entries not tried yet (one frame tries one entry, so the
// whole order is seldom needed). A tried entry's distance becomes infinite.
const FpEntry& fpNextEntry() {
    i32 best = 0;
    for (i32 k = 1; k < s.fpCount; ++k)
        if (s.fp[k].distSq < s.fp[best].distSq) best = k;
    ++s.fpIndex;
    s.fpTried = s.fp[best];
    s.fp[best].distSq = INFINITY;
    return s.fpTried;
}

// The next room from `room` on whose visibility byte is set, CAM_ROOM_SLOTS when none: eight
// bytes at a time, the first set byte of a word found from its lowest set bit.
i32 nextVisibleRoom(const u8* visible, i32 room) {
    static_assert(std::endian::native == std::endian::little);
    while (room + 8 <= CAM_ROOM_SLOTS) {
        u64 word;
        std::memcpy(&word, visible + room, sizeof word);
        if (word) return room + std::countr_zero(word) / 8;
        room += 8;
    }
    while (room < CAM_ROOM_SLOTS && !visible[room]) ++room;
    return room;
}

u32 targetCandidate(PlayerRecord* r, PropRecord* o, bool gun);

// The early tests of a pass's records, bit k for record k: `live`, the object is shown (visible,
// not free) and some view saw it this frame or the last; `more`, it is tried at more points
// than its centre (a character, a body, an object with a point function or a default point);
// with a gun, `plain`, an object of kind 1 or 128 that the candidate rules take without asking
// further (flag bit 29 clear), and `refused`, one of those kinds that they refuse (bit 29 set).
// The others are passed over early when their centre is far from the crosshair, before the
// candidate rules; their one point is that centre.
struct FpKinds {
    u32 live, more, plain, refused;
};

// The tests of the first-person scan on four objects of a room's list at once: the squared
// distance from the camera and the centre's clip-space point, each lane worked out in the order
// the one-object code takes it (so to the bit), the near test of `mayProjectNear` on it, and for
// the objects tried at their centre alone its screen projection (`clipOnScreen`, `screenInt`)
// and squared pixel distance from the reference.
struct FpQuadTest {
    __m128 m[16];
    __m128 eyeX, eyeY, eyeZ, hw, hh, rx, ry;

    [[gnu::always_inline]] FpQuadTest(const f32* matrix, const Vector3& eye, f32 halfW, f32 halfH, f32 refX, f32 refY) {
        for (i32 k = 0; k < 16; ++k) m[k] = _mm_set1_ps(matrix[k]);
        eyeX = _mm_set1_ps(eye.x), eyeY = _mm_set1_ps(eye.y), eyeZ = _mm_set1_ps(eye.z);
        hw = _mm_set1_ps(halfW), hh = _mm_set1_ps(halfH), rx = _mm_set1_ps(refX), ry = _mm_set1_ps(refY);
    }

    // The centres and their squared pixel distances, written when a lane is taken at its centre.
    struct Lanes {
        alignas(16) f32 cx[4], cy[4], cz[4], d2[4];
    };

    // The lanes worth the per-object steps: of those wanted, the ones within range of the camera
    // (NaN counts as within, as in the one-object test) that are either tried at their own
    // points (`more`; when they may project near the reference) or at a centre that lands on
    // the screen within reach of it.
    [[gnu::always_inline]] u32 pass(PropRecord* const o[4], u32 wanted, u32 more, Lanes* out) const {
        // Each record's centre offset and position lie side by side: (ox, oy, oz, px), then
        // (px, py, pz, yaw).
        __m128 off0 = _mm_loadu_ps(o[0]->centreOffset), off1 = _mm_loadu_ps(o[1]->centreOffset);
        __m128 off2 = _mm_loadu_ps(o[2]->centreOffset), off3 = _mm_loadu_ps(o[3]->centreOffset);
        __m128 pos0 = _mm_loadu_ps(o[0]->position), pos1 = _mm_loadu_ps(o[1]->position);
        __m128 pos2 = _mm_loadu_ps(o[2]->position), pos3 = _mm_loadu_ps(o[3]->position);
        _MM_TRANSPOSE4_PS(off0, off1, off2, off3);
        _MM_TRANSPOSE4_PS(pos0, pos1, pos2, pos3);
        const __m128 dx = _mm_sub_ps(pos0, eyeX), dy = _mm_sub_ps(pos1, eyeY), dz = _mm_sub_ps(pos2, eyeZ);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const u32 inRange = static_cast<u32>(_mm_movemask_ps(_mm_cmpngt_ps(d2, _mm_set1_ps(FP_RANGE * FP_RANGE))));
        const __m128 px = _mm_add_ps(pos0, off0), py = _mm_add_ps(pos1, off1), pz = _mm_add_ps(pos2, off2);
        auto row = [&](i32 c) {
            return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m[c]), _mm_mul_ps(py, m[c + 4])), _mm_mul_ps(pz, m[c + 8])),
                              m[c + 12]);
        };
        const __m128 x = row(0), y = row(1), w = row(3);
        const __m128 ex = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(x, w), hw), _mm_mul_ps(rx, w));
        const __m128 ey = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(w, y), hh), _mm_mul_ps(ry, w));
        const __m128 reach = _mm_mul_ps(_mm_set1_ps(FP_PIXELS + 2.0f), w);
        const __m128 within = _mm_cmple_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(reach, reach));
        const __m128 behind = _mm_cmpngt_ps(w, _mm_setzero_ps());  // behind the eye, or NaN: left to the exact test
        const u32 near = static_cast<u32>(_mm_movemask_ps(_mm_or_ps(behind, within)));
        const u32 lanes = wanted & inRange & (near | more);
        if (!(lanes & ~more)) return lanes;
        _mm_store_ps(out->cx, px);
        _mm_store_ps(out->cy, py);
        _mm_store_ps(out->cz, pz);
        const __m128 cz = row(2);
        const __m128 one = _mm_set1_ps(1.0f), magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 sx = _mm_div_ps(x, w), sy = _mm_div_ps(y, w);
        const __m128 off = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(_mm_and_ps(sx, magnitude), one), _mm_cmpgt_ps(_mm_and_ps(sy, magnitude), one)),
                                     _mm_cmplt_ps(_mm_mul_ps(cz, _mm_and_ps(_mm_div_ps(one, w), magnitude)), _mm_setzero_ps()));
        // Towards zero, NaN to 0, held inside the integers.
        auto pixel = [](__m128 v) {
            const __m128i t = _mm_cvttps_epi32(v);
            const __m128i number = _mm_castps_si128(_mm_cmpord_ps(v, v)), top = _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(2147483520.0f)));
            return _mm_or_si128(_mm_andnot_si128(top, _mm_and_si128(t, number)), _mm_and_si128(top, _mm_set1_epi32(0x7FFFFFFF)));
        };
        const __m128 qx = _mm_sub_ps(_mm_cvtepi32_ps(pixel(_mm_mul_ps(_mm_add_ps(sx, one), hw))), rx);
        const __m128 qy = _mm_sub_ps(_mm_cvtepi32_ps(pixel(_mm_mul_ps(_mm_sub_ps(one, sy), hh))), ry);
        const __m128 q2 = _mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy));
        _mm_store_ps(out->d2, q2);
        const __m128 beyond = _mm_cmpgt_ps(q2, _mm_set1_ps(FP_PIXELS * FP_PIXELS));
        const u32 listed = static_cast<u32>(_mm_movemask_ps(_mm_or_ps(off, beyond))) ^ 0xfu;
        return lanes & (more | listed);
    }
};

// Bit k: record k is tried at more points than its centre (a figure, or its own points), read
// from the props' small table rather than from far words of each record.
template <i32 W> [[gnu::always_inline]] inline u32 fpMorePoints(PropRecord* const* o) {
    u32 bits = 0;
    for (i32 k = 0; k < W; ++k) bits |= static_cast<u32>(propTriedAtMorePoints(o[k])) << k;
    return bits;
}

// Those tests on four records, from the records' own words and the props' marks.
[[gnu::always_inline]] inline void fpLanesOf(PropRecord* const o[4], __m128i gun, FpKinds* out) {
    // Two words side by side in each record, as two sets of four lanes.
    auto pairs = [&](size_t offset, __m128i* first, __m128i* second) {
        auto at = [&](i32 k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reinterpret_cast<const u8*>(o[k]) + offset)); };
        const __m128i low = _mm_unpacklo_epi32(at(0), at(1)), high = _mm_unpacklo_epi32(at(2), at(3));
        *first = _mm_unpacklo_epi64(low, high);
        *second = _mm_unpackhi_epi64(low, high);
    };
    static_assert(offsetof(PropRecord, flags) == offsetof(PropRecord, type) + 4);
    static_assert(offsetof(PropRecord, prevViewMask) == offsetof(PropRecord, viewMask) + 4);
    __m128i type, flags, viewMask, prevViewMask;
    pairs(offsetof(PropRecord, type), &type, &flags);
    pairs(offsetof(PropRecord, viewMask), &viewMask, &prevViewMask);
    const __m128i seen = _mm_and_si128(_mm_or_si128(viewMask, prevViewMask), _mm_set1_epi32(static_cast<i32>(PROP_VIEW_BITS)));
    const __m128i zero = _mm_setzero_si128();
    const __m128i shown = _mm_cmpeq_epi32(_mm_and_si128(flags, _mm_set1_epi32(static_cast<i32>(PROP_FLAG_FREE | PROP_FLAG_VISIBLE))),
                                          _mm_set1_epi32(static_cast<i32>(PROP_FLAG_VISIBLE)));
    out->live = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(_mm_cmpeq_epi32(seen, zero), shown))));
    out->more = fpMorePoints<4>(o);
    const __m128i plain = _mm_and_si128(gun, _mm_or_si128(_mm_cmpeq_epi32(type, _mm_set1_epi32(static_cast<i32>(TYPE_KIND1))),
                                                          _mm_cmpeq_epi32(type, _mm_set1_epi32(static_cast<i32>(TYPE_KIND128)))));
    const __m128i bit29 = _mm_set1_epi32(0x20000000);
    const __m128i refused = _mm_cmpeq_epi32(_mm_and_si128(flags, bit29), bit29);
    out->plain = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(refused, plain))));
    out->refused = static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(refused, plain))));
}

// A record no list holds, standing in for the lanes past a list's end and for the lanes not
// worth reading.
const PropRecord s_noObject{};

// ---- Eight objects at a time, where the processor has AVX2 --------------------------------------
// The same tests as FpQuadTest and fpLanesOf, lane by lane the same operations in the same order,
// on eight lanes: the wider registers halve the passes over a room's list.
#define FP_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline

struct FpOctLanes {
    alignas(32) f32 cx[8], cy[8], cz[8], d2[8];
};

// Rows x, y, z of eight 4-float records given as (record k, record k + 4) pairs.
FP_WIDE void fpWideRows(__m256 a0, __m256 a1, __m256 a2, __m256 a3, __m256* x, __m256* y, __m256* z) {
    const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
    const __m256 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
    *x = _mm256_shuffle_ps(t0, t2, 0x44);
    *y = _mm256_shuffle_ps(t0, t2, 0xEE);
    *z = _mm256_shuffle_ps(t1, t3, 0x44);
}

FP_WIDE __m256 fpWidePair(const f32* lo, const f32* hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}

// Two words side by side in each of eight records, as two sets of eight lanes.
FP_WIDE __m128i fpWideWord(const PropRecord* o, size_t offset) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reinterpret_cast<const u8*>(o) + offset));
}

FP_WIDE void fpWideWords(PropRecord* const o[8], size_t offset, __m256i* first, __m256i* second) {
    // Records k and k + 4 side by side in the two halves.
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(fpWideWord(o[0], offset)), fpWideWord(o[4], offset), 1);
    const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(fpWideWord(o[1], offset)), fpWideWord(o[5], offset), 1);
    const __m256i c = _mm256_inserti128_si256(_mm256_castsi128_si256(fpWideWord(o[2], offset)), fpWideWord(o[6], offset), 1);
    const __m256i d = _mm256_inserti128_si256(_mm256_castsi128_si256(fpWideWord(o[3], offset)), fpWideWord(o[7], offset), 1);
    const __m256i low = _mm256_unpacklo_epi32(a, b), high = _mm256_unpacklo_epi32(c, d);
    *first = _mm256_unpacklo_epi64(low, high);
    *second = _mm256_unpackhi_epi64(low, high);
}

FP_WIDE u32 fpWideMask(__m256i v) { return static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(v))); }

// The lanes every pass of a scan tests against, made once a scan. Left to itself the compiler
// builds each again in every pass from an immediate, three instructions where a register or a
// memory operand is one: the empty statements hide their values from it.
struct FpOctConstants {
    __m256i recordBytes, records, unitsInverse, lowByte;
    __m256i viewBits, freeOrVisible, visible, kind1, kind128, bit29, noObject;
};

FP_WIDE void fpWideOpaque(__m256i* v) { asm("" : "+x"(*v)); }

FP_WIDE FpOctConstants fpWideConstants() {
    FpOctConstants c;
    c.recordBytes = _mm256_set1_epi64x(static_cast<long long>(PROP_RECORD_BYTES));
    c.records = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uptr>(g_propPointMarks.records)));
    c.unitsInverse = _mm256_set1_epi32(static_cast<i32>(PROP_RECORD_UNITS_INVERSE));
    c.lowByte = _mm256_set1_epi32(0xff);
    c.viewBits = _mm256_set1_epi32(static_cast<i32>(PROP_VIEW_BITS));
    c.freeOrVisible = _mm256_set1_epi32(static_cast<i32>(PROP_FLAG_FREE | PROP_FLAG_VISIBLE));
    c.visible = _mm256_set1_epi32(static_cast<i32>(PROP_FLAG_VISIBLE));
    c.kind1 = _mm256_set1_epi32(static_cast<i32>(TYPE_KIND1));
    c.kind128 = _mm256_set1_epi32(static_cast<i32>(TYPE_KIND128));
    c.bit29 = _mm256_set1_epi32(0x20000000);
    c.noObject = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uptr>(&s_noObject)));
    for (__m256i* v : {&c.recordBytes, &c.records, &c.unitsInverse, &c.lowByte, &c.viewBits, &c.freeOrVisible, &c.visible, &c.kind1, &c.kind128,
                       &c.bit29, &c.noObject})
        fpWideOpaque(v);
    return c;
}

// The 64-bit lanes holding a byte offset inside the records, as all ones.
FP_WIDE __m256i fpWideInside(__m256i at, const FpOctConstants& c) {
    return _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), at), _mm256_cmpgt_epi64(c.recordBytes, at));
}

// The low words of the four 64-bit lanes of a and of b, side by side in eight lanes.
FP_WIDE __m256i fpWideNarrow(__m256i a, __m256i b) {
    const __m256i words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(a, words), _mm256_permutevar8x32_epi32(b, words), 0x20);
}

// The lanes whose bit of the low eight of `bits` is set, as all ones; the others zero.
FP_WIDE __m256i fpWideLanesOfBits(u32 bits) {
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<i32>(bits)), lane), lane);
}

// Which of eight records are tried at more points than their centre (a figure, or its own
// points), from the props' marks: the records' indices from their offsets lane by lane and the
// eight bytes in one gather; what is not one of the records is asked on its own. The marks sit
// in a small table, so the scan knows this before it reads anything of the records but their
// places.
FP_WIDE __m256i fpWideMore(PropRecord* const o[8], const FpOctConstants& c) {
    const __m256i low = _mm256_sub_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(o)), c.records);
    const __m256i high = _mm256_sub_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + 4)), c.records);
    const __m256i in = fpWideNarrow(fpWideInside(low, c), fpWideInside(high, c));
    const __m256i index = _mm256_and_si256(_mm256_mullo_epi32(_mm256_srli_epi32(fpWideNarrow(low, high), 3), c.unitsInverse), in);
    const __m256i marks = _mm256_i32gather_epi32(reinterpret_cast<const int*>(g_propPointMarks.mark), index, 1);
    const __m256i more = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_and_si256(marks, c.lowByte), _mm256_setzero_si256()), in);
    const u32 outside = ~fpWideMask(in) & 0xffu;
    if (!outside) return more;
    u32 bits = 0;
    for (u32 lanes = outside; lanes; lanes &= lanes - 1) {
        const i32 lane = std::countr_zero(lanes);
        bits |= static_cast<u32>(propTriedAtMorePoints(o[lane])) << lane;
    }
    return _mm256_or_si256(more, fpWideLanesOfBits(bits));
}

// The eight records with those of the lanes not set in `lanes` replaced by s_noObject.
FP_WIDE void fpWideOnly(PropRecord* const o[8], __m256 lanes, const FpOctConstants& c, PropRecord** out) {
    const __m256i mask = _mm256_castps_si256(lanes);
    const __m256i low = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(mask)), high = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(mask, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_blendv_epi8(c.noObject, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o)), low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4),
                        _mm256_blendv_epi8(c.noObject, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + 4)), high));
}

// fpLanesOf's word tests on eight records, as lanes of all ones or zero: `wanted`, live and not
// refused by the plain rule; `plain`.
struct FpOctKinds {
    __m256i wanted, plain;
};

FP_WIDE void fpWideLanesOf(PropRecord* const o[8], __m256i gun, const FpOctConstants& c, FpOctKinds* out) {
    __m256i type, flags, viewMask, prevViewMask;
    fpWideWords(o, offsetof(PropRecord, type), &type, &flags);
    fpWideWords(o, offsetof(PropRecord, viewMask), &viewMask, &prevViewMask);
    const __m256i seen = _mm256_and_si256(_mm256_or_si256(viewMask, prevViewMask), c.viewBits);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i shown = _mm256_cmpeq_epi32(_mm256_and_si256(flags, c.freeOrVisible), c.visible);
    const __m256i live = _mm256_andnot_si256(_mm256_cmpeq_epi32(seen, zero), shown);
    const __m256i plain = _mm256_and_si256(gun, _mm256_or_si256(_mm256_cmpeq_epi32(type, c.kind1), _mm256_cmpeq_epi32(type, c.kind128)));
    const __m256i refused = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(flags, c.bit29), c.bit29), plain);
    out->wanted = _mm256_andnot_si256(refused, live);
    out->plain = _mm256_andnot_si256(refused, plain);
}

struct FpOctTest {
    __m256 m[16];
    __m256 eyeX, eyeY, eyeZ, hw, hh, rx, ry;

    FP_WIDE FpOctTest(const f32* matrix, const Vector3& eye, f32 halfW, f32 halfH, f32 refX, f32 refY) {
        for (i32 k = 0; k < 16; ++k) m[k] = _mm256_set1_ps(matrix[k]);
        eyeX = _mm256_set1_ps(eye.x), eyeY = _mm256_set1_ps(eye.y), eyeZ = _mm256_set1_ps(eye.z);
        hw = _mm256_set1_ps(halfW), hh = _mm256_set1_ps(halfH), rx = _mm256_set1_ps(refX), ry = _mm256_set1_ps(refY);
    }

    FP_WIDE __m256 row(__m256 px, __m256 py, __m256 pz, i32 c) const {
        return _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(px, m[c]), _mm256_mul_ps(py, m[c + 4])), _mm256_mul_ps(pz, m[c + 8])), m[c + 12]);
    }

    FP_WIDE static __m256i pixel(__m256 v) {
        const __m256i t = _mm256_cvttps_epi32(v);
        const __m256i number = _mm256_castps_si256(_mm256_cmp_ps(v, v, _CMP_ORD_Q));
        const __m256i top = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_set1_ps(2147483520.0f), _CMP_GE_OS));
        return _mm256_or_si256(_mm256_andnot_si256(top, _mm256_and_si256(t, number)), _mm256_and_si256(top, _mm256_set1_epi32(0x7FFFFFFF)));
    }

    // The first half of FpQuadTest::pass, from the records' places alone: the lanes within range
    // of the camera that are either tried at their own points (`more`) or may project near the
    // reference, as lanes of all ones or zero; what the second half needs is left in `e`.
    struct Early {
        __m256 px, py, pz, x, y, w;
    };
    FP_WIDE __m256 early(PropRecord* const o[8], __m256i more, Early* e) const {
        __m256 ox, oy, oz, qx, qy, qz;
        fpWideRows(fpWidePair(o[0]->centreOffset, o[4]->centreOffset), fpWidePair(o[1]->centreOffset, o[5]->centreOffset),
                   fpWidePair(o[2]->centreOffset, o[6]->centreOffset), fpWidePair(o[3]->centreOffset, o[7]->centreOffset), &ox, &oy, &oz);
        fpWideRows(fpWidePair(o[0]->position, o[4]->position), fpWidePair(o[1]->position, o[5]->position),
                   fpWidePair(o[2]->position, o[6]->position), fpWidePair(o[3]->position, o[7]->position), &qx, &qy, &qz);
        const __m256 dx = _mm256_sub_ps(qx, eyeX), dy = _mm256_sub_ps(qy, eyeY), dz = _mm256_sub_ps(qz, eyeZ);
        const __m256 d2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
        const __m256 inRange = _mm256_cmp_ps(d2, _mm256_set1_ps(FP_RANGE * FP_RANGE), _CMP_NGT_US);
        e->px = _mm256_add_ps(qx, ox), e->py = _mm256_add_ps(qy, oy), e->pz = _mm256_add_ps(qz, oz);
        e->x = row(e->px, e->py, e->pz, 0), e->y = row(e->px, e->py, e->pz, 1), e->w = row(e->px, e->py, e->pz, 3);
        const __m256 ex = _mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(e->x, e->w), hw), _mm256_mul_ps(rx, e->w));
        const __m256 ey = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(e->w, e->y), hh), _mm256_mul_ps(ry, e->w));
        const __m256 reach = _mm256_mul_ps(_mm256_set1_ps(FP_PIXELS + 2.0f), e->w);
        const __m256 within =
            _mm256_cmp_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(reach, reach), _CMP_LE_OS);
        const __m256 behind = _mm256_cmp_ps(e->w, _mm256_setzero_ps(), _CMP_NGT_US);
        return _mm256_and_ps(inRange, _mm256_or_ps(_mm256_or_ps(behind, within), _mm256_castsi256_ps(more)));
    }

    // The second half: of the lanes given (those the first half let through that the word tests
    // want), the ones taken, as lanes of all ones or zero; the centres and squared pixel
    // distances written when a lane tried at its centre alone is among them.
    FP_WIDE __m256i finish(const Early& e, __m256 lanes, __m256i moreLanes, FpOctLanes* out) const {
        const __m256 more = _mm256_castsi256_ps(moreLanes);
        if (_mm256_testz_ps(_mm256_andnot_ps(more, lanes), _mm256_andnot_ps(more, lanes))) return _mm256_castps_si256(lanes);
        _mm256_store_ps(out->cx, e.px);
        _mm256_store_ps(out->cy, e.py);
        _mm256_store_ps(out->cz, e.pz);
        const __m256 cz = row(e.px, e.py, e.pz, 2);
        const __m256 one = _mm256_set1_ps(1.0f), magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        const __m256 sx = _mm256_div_ps(e.x, e.w), sy = _mm256_div_ps(e.y, e.w);
        const __m256 off = _mm256_or_ps(
            _mm256_or_ps(_mm256_cmp_ps(_mm256_and_ps(sx, magnitude), one, _CMP_GT_OS), _mm256_cmp_ps(_mm256_and_ps(sy, magnitude), one, _CMP_GT_OS)),
            _mm256_cmp_ps(_mm256_mul_ps(cz, _mm256_and_ps(_mm256_div_ps(one, e.w), magnitude)), _mm256_setzero_ps(), _CMP_LT_OS));
        const __m256 gx = _mm256_sub_ps(_mm256_cvtepi32_ps(pixel(_mm256_mul_ps(_mm256_add_ps(sx, one), hw))), rx);
        const __m256 gy = _mm256_sub_ps(_mm256_cvtepi32_ps(pixel(_mm256_mul_ps(_mm256_sub_ps(one, sy), hh))), ry);
        const __m256 g2 = _mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy));
        _mm256_store_ps(out->d2, g2);
        const __m256 beyond = _mm256_cmp_ps(g2, _mm256_set1_ps(FP_PIXELS * FP_PIXELS), _CMP_GT_OS);
        // Unlisted: off the screen or beyond reach.
        return _mm256_castps_si256(_mm256_and_ps(lanes, _mm256_or_ps(more, _mm256_andnot_ps(_mm256_or_ps(off, beyond), _mm256_castsi256_ps(_mm256_set1_epi32(-1))))));
    }
};
#undef FP_WIDE


// What every pass of a first-person scan shares.
struct FpScan {
    PlayerRecord* r;
    bool gun;
    f32 m[16];
    f32 hw, hh, rx, ry;
    const u8* visible;
    i32 firstRoom, lowestRoom;
};

// The objects of one pass (four or eight of a room's list) that passed the early tests, bit k
// for object k, which of them are tried at more points than their centre, which the plain rule
// takes, and the lanes' centres with their squared pixel distances (written when a lane taken at
// its centre alone passed). `askRooms`: an object may have been met in an earlier visible room.
struct FpPass {
    PropRecord* const* o;
    u32 lanes, more, plain;
    const f32 *cx, *cy, *cz, *d2;
    bool askRooms;
};

// The entries of a pass's objects, in lane order, while there is room; `count` is the number of
// entries so far.
[[gnu::always_inline]] inline void fpTakePass(const FpScan& k, i32 room, const FpPass& pass, i32& count) {
    // The common pass: each lane a plain object taken at its centre, none met before, room for
    // all of them.
    if (!pass.askRooms && !(pass.lanes & ~(pass.plain & ~pass.more)) && count + std::popcount(pass.lanes) <= PLAYER_FP_TARGETS) {
        for (u32 lanes = pass.lanes; lanes; lanes &= lanes - 1) {
            const i32 lane = std::countr_zero(lanes);
            s.fp[count++] = {pass.o[lane]->handle, pass.d2[lane], {pass.cx[lane], pass.cy[lane], pass.cz[lane]}};
        }
        return;
    }
    for (u32 lanes = pass.lanes; lanes && count < PLAYER_FP_TARGETS; lanes &= lanes - 1) {
        const i32 lane = std::countr_zero(lanes);
        const u32 bit = 1u << lane;
        PropRecord* p = pass.o[lane];
        if (pass.askRooms && metInEarlierRoom(p, room, k.firstRoom, k.lowestRoom, k.visible)) continue;
        // With a gun the plain objects of kinds 1 and 128 qualify unless flag bit 29 is set
        // (the candidate rules' first steps, which the lanes passed, aside): the lanes know.
        if (!(pass.plain & bit) && !targetCandidate(k.r, p, k.gun)) continue;
        if (!(pass.more & bit)) {
            s.fp[count++] = {p->handle, pass.d2[lane], {pass.cx[lane], pass.cy[lane], pass.cz[lane]}};
            continue;
        }
        Vector3 points[3];
        ClipPoint clip[3];
        i32 tried = 0;
        screenPoints(p, points, &tried);
        for (i32 j = 0; j < tried; ++j) clip[j] = clipOf(k.m, points[j]);
        for (i32 j = 0; j < tried && count < PLAYER_FP_TARGETS; ++j) {
            const ClipPoint& c = clip[j];
            if (!mayProjectNear(c, k.hw, k.hh, k.rx, k.ry)) continue;
            i32 sx, sy;
            if (!clipOnScreen(c, k.hw, k.hh, &sx, &sy)) continue;
            const f32 dx = static_cast<f32>(sx) - k.rx, dy = static_cast<f32>(sy) - k.ry;
            const f32 d2 = dx * dx + dy * dy;
            if (d2 > FP_PIXELS * FP_PIXELS) continue;
            s.fp[count++] = {p->handle, d2, points[j]};
        }
    }
}

// The W objects of a list from i on: in place when the list holds them all, else copied into
// `spare` with the lanes past its end taking the record no list holds. The lists hold no null.
template <i32 W>
[[gnu::always_inline]] inline PropRecord* const* fpPassObjects(PropRecord* const* list, i32 i, i32 n, PropRecord** spare) {
    if (i + W <= n) return list + i;
    for (i32 k = 0; k < W; ++k) spare[k] = i + k < n ? list[i + k] : const_cast<PropRecord*>(&s_noObject);
    return spare;
}

// The scan's view and what it shares; false without a view.
bool fpScanOf(PlayerRecord* r, f32 rx, f32 ry, const CameraRecord* cam, FpScan* k) {
    ViewCamera view;
    if (!viewCurrentCamera(&view) || !view.viewProjection) return false;
    std::memcpy(k->m, view.viewProjection->m, sizeof k->m);
    k->r = r;
    k->gun = playerHoldsGun(r);
    k->hw = static_cast<f32>(g_viewCurrent->halfWidth), k->hh = static_cast<f32>(g_viewCurrent->halfHeight);
    k->rx = rx, k->ry = ry;
    // Only the rooms the view sees can hold what it saw: their objects, each once.
    k->visible = cam->roomVisible;
    k->firstRoom = nextVisibleRoom(k->visible, 1), k->lowestRoom = nextVisibleRoom(k->visible, 0);
    return true;
}

// The visible rooms' lists in room order, those with objects.
struct FpRooms {
    const u8* visible;
    i32 room;
    PropRecord* const* list = nullptr;
    i32 n = 0;
    bool started = false;

    [[gnu::always_inline]] explicit FpRooms(const FpScan& k) : visible(k.visible), room(k.lowestRoom) {}
    // The next visible room's list that has objects; false past the last.
    [[gnu::always_inline]] bool next() {
        if (started) room = nextVisibleRoom(visible, room + 1);
        started = true;
        for (; room < CAM_ROOM_SLOTS; room = nextVisibleRoom(visible, room + 1)) {
            n = 0;
            list = propCollisionList(room, &n);
            if (list && n > 0) return true;
        }
        return false;
    }
    // In the first visible room, with room 0 unseen, nothing was met before: the objects' rooms
    // are not read.
    [[gnu::always_inline]] bool askRooms(const FpScan& k) const { return !(room == k.firstRoom && room == k.lowestRoom); }
};

// Step 0 of the first-person scan: the entries of the objects near the crosshair, in the order
// the visible rooms' lists give them, each object once, at most PLAYER_FP_TARGETS. Where the
// processor has AVX the same code runs in its three-operand encoding (the same operations and
// answers); with AVX2 eight objects are tested at a time (fpCollectWide).
[[gnu::target_clones("avx", "default")]] void fpCollectQuads(PlayerRecord* r, CameraRecord* cam, f32 rx, f32 ry) {
    s.fpCount = 0;
    FpScan k;
    if (!fpScanOf(r, rx, ry, cam, &k)) return;
    const FpQuadTest quad(k.m, cam->position, k.hw, k.hh, rx, ry);
    const __m128i gun = _mm_set1_epi32(k.gun ? -1 : 0);
    i32 count = 0;
    for (FpRooms rooms(k); count < PLAYER_FP_TARGETS && rooms.next();) {
        const bool askRooms = rooms.askRooms(k);
        for (i32 i = 0; i < rooms.n && count < PLAYER_FP_TARGETS; i += 4) {
            PropRecord* spare[4];
            PropRecord* const* o = fpPassObjects<4>(rooms.list, i, rooms.n, spare);
            FpKinds kinds;
            fpLanesOf(o, gun, &kinds);
            const u32 wanted = kinds.live & ~kinds.refused;
            if (!wanted) continue;
            FpQuadTest::Lanes lane;
            if (const u32 lanes = quad.pass(o, wanted, kinds.more, &lane))
                fpTakePass(k, rooms.room, {o, lanes, kinds.more, kinds.plain, lane.cx, lane.cy, lane.cz, lane.d2, askRooms}, count);
        }
    }
    s.fpCount = count;
}

[[gnu::target("avx2")]] void fpCollectWide(PlayerRecord* r, CameraRecord* cam, f32 rx, f32 ry) {
    s.fpCount = 0;
    FpScan k;
    if (!fpScanOf(r, rx, ry, cam, &k)) return;
    const FpOctTest oct(k.m, cam->position, k.hw, k.hh, rx, ry);
    const __m256i gun = _mm256_set1_epi32(k.gun ? -1 : 0);
    const FpOctConstants constants = fpWideConstants();
    i32 count = 0;
    for (FpRooms rooms(k); count < PLAYER_FP_TARGETS && rooms.next();) {
        const bool askRooms = rooms.askRooms(k);
        for (i32 i = 0; i < rooms.n && count < PLAYER_FP_TARGETS; i += 8) {
            PropRecord* spare[8];
            PropRecord* const* o = fpPassObjects<8>(rooms.list, i, rooms.n, spare);
            // The places first: most passes end there, before the records' far words are read.
            const __m256i more = fpWideMore(o, constants);
            FpOctTest::Early e;
            const __m256 near = oct.early(o, more, &e);
            if (_mm256_testz_ps(near, near)) continue;
            // The lanes that passed read their records' words; the others the record no list
            // holds, whose lines stay in the cache.
            PropRecord* only[8];
            fpWideOnly(o, near, constants, only);
            FpOctKinds kinds;
            fpWideLanesOf(only, gun, constants, &kinds);
            const __m256 wanted = _mm256_and_ps(near, _mm256_castsi256_ps(kinds.wanted));
            if (_mm256_testz_ps(wanted, wanted)) continue;
            FpOctLanes lane;
            if (const u32 lanes = fpWideMask(oct.finish(e, wanted, more, &lane)))
                fpTakePass(k, rooms.room, {o, lanes, fpWideMask(more), fpWideMask(kinds.plain), lane.cx, lane.cy, lane.cz, lane.d2, askRooms},
                           count);
        }
    }
    s.fpCount = count;
}

// Step 0 one object at a time, every rule read from the record and every point projected
// exactly: what the passes above must collect.
void fpCollectPlain(PlayerRecord* r, CameraRecord* cam, f32 rx, f32 ry) {
    s.fpCount = 0;
    FpScan k;
    if (!fpScanOf(r, rx, ry, cam, &k)) return;
    const Vector3 eye = cam->position;
    i32 count = 0;
    for (FpRooms rooms(k); count < PLAYER_FP_TARGETS && rooms.next();)
        for (i32 i = 0; i < rooms.n && count < PLAYER_FP_TARGETS; ++i) {
            PropRecord* p = rooms.list[i];
            if ((p->flags & (PROP_FLAG_FREE | PROP_FLAG_VISIBLE)) != PROP_FLAG_VISIBLE || !((p->viewMask | p->prevViewMask) & PROP_VIEW_BITS))
                continue;
            const f32 dx = p->position[0] - eye.x, dy = p->position[1] - eye.y, dz = p->position[2] - eye.z;
            if (dx * dx + dy * dy + dz * dz > FP_RANGE * FP_RANGE) continue;
            if (metInEarlierRoom(p, rooms.room, k.firstRoom, k.lowestRoom, k.visible) || !targetCandidate(r, p, k.gun)) continue;
            Vector3 points[3];
            i32 tried = 0;
            screenPoints(p, points, &tried);
            for (i32 j = 0; j < tried && count < PLAYER_FP_TARGETS; ++j) {
                i32 sx, sy;
                if (!clipOnScreen(clipOf(k.m, points[j]), k.hw, k.hh, &sx, &sy)) continue;
                const f32 ex = static_cast<f32>(sx) - rx, ey = static_cast<f32>(sy) - ry;
                const f32 d2 = ex * ex + ey * ey;
                if (d2 <= FP_PIXELS * FP_PIXELS) s.fp[count++] = {p->handle, d2, points[j]};
            }
        }
    s.fpCount = count;
}

i32 s_fpWidth = 0;  // 8 or 4 objects a pass, 1 the plain walk; 0 until asked

void fpCollect(PlayerRecord* r, CameraRecord* cam, f32 rx, f32 ry) {
    if (s_fpWidth == 0) s_fpWidth = __builtin_cpu_supports("avx2") ? 8 : 4;
    if (s_fpWidth == 8) fpCollectWide(r, cam, rx, ry);
    else if (s_fpWidth == 4) fpCollectQuads(r, cam, rx, ry);
    else fpCollectPlain(r, cam, rx, ry);
}
}  // namespace

// ---- Queries -----------------------------------------------------------------------------------

u32 playerProjectToScreen(const f32* m, const f32 viewport[4], const Vector3* p, f32* x, f32* y, f32* invW) {
    const f32 cx = p->x * m[0] + p->y * m[4] + p->z * m[8] + m[12];
    const f32 cy = p->x * m[1] + p->y * m[5] + p->z * m[9] + m[13];
    const f32 cz = p->x * m[2] + p->y * m[6] + p->z * m[10] + m[14];
    const f32 w = p->x * m[3] + p->y * m[7] + p->z * m[11] + m[15];
    if (!(std::fabs(cx) < w && std::fabs(cy) < w && cz > 0.0f && cz < w)) return 0;
    const f32 inv = 1.0f / w;
    if (x) *x = viewport[0] + cx * inv * viewport[2];
    if (y) *y = viewport[1] - cy * inv * viewport[3];
    if (invW) *invW = inv;
    return 1;
}

namespace {

// The candidate rules for player r, `gun` whether r holds a gun (a scan asks once for all).
u32 targetCandidate(PlayerRecord* r, PropRecord* o, bool gun) {
    if (!o || (o->flags & PROP_FLAG_FREE) || o->type == TYPE_NEVER) return 0;
    if ((o->flags & FLAGS_UNTARGETABLE) == FLAGS_UNTARGETABLE) return 0;
    if (o->type == PROP_TYPE_CHR && chrGetHealth(o) <= 0.0f) return 0;
    const ChrRecord* oc = o->type == PROP_TYPE_CHR ? chrRecordOf(o) : nullptr;
    if (gun) {
        if (o->flags & 0x20000000) return 0;
        if (o->type == TYPE_KIND128 || o->type == TYPE_KIND1) return 1;
        if (o->type == PROP_TYPE_CHR) {
            if (!oc || ownedByPlayer(o)) return 0;
            const i32 answer = aiSendMessage(o, MSG_TARGET_QUERY, r->chrProp.get(), 0);
            if (answer != -1 && (oc->kind & KIND_GUN_REFUSED)) return 0;
            if (playerIsHoldingChr(oc)) return 0;
            return !(oc->moveMode & 8) || o->handle == r->powerTarget ? 1 : 0;
        }
        if (o->type == TYPE_KIND512) return o->animState != 1 ? 1 : 0;
        return o->motion ? 1 : 0;
    }
    if (o->flags & 0x200) return 0;
    bool ok = false;
    switch (o->type) {
    case TYPE_KIND128:
    case TYPE_KIND1:
    case TYPE_KIND64:
    case TYPE_KIND512:
    case TYPE_BODY:
    case TYPE_KIND200000: ok = true; break;
    case TYPE_SWITCH: {
        const SwitchRecord* sw = switchOf(o);
        ok = sw && (sw->flags & 0x1000);
        break;
    }
    case TYPE_DOOR: ok = psiTkDoorMovable(o); break;
    case PROP_TYPE_CHR:
        ok = oc && !ownedByPlayer(o) && (!(oc->kind & KIND_POWER_REFUSED) || r->psi.power == PSI_HEALING);
        break;
    default: ok = o->motion != 0; break;
    }
    if (!ok) return 0;
    return (psiCheckTarget(&r->psi, o) & 2u) ? 1 : 0;
}

}  // namespace

u32 playerIsTargetCandidate(const PropRecord* object) {
    PlayerRecord* r = currentPlayer;
    return r ? targetCandidate(r, const_cast<PropRecord*>(object), playerHoldsGun(r)) : 0;
}

u32 playerLineOfSight(PropRecord* o) { return o ? losTo(true, objectPoint(o), o) : 0; }
u32 playerLineOfSightFromEye(PropRecord* o) { return o ? losTo(false, objectPoint(o), o) : 0; }
u32 playerLineOfSightToPoint(const Vector3* p) { return p ? losTo(true, *p, nullptr) : 0; }
u32 playerLineOfSightToPointFromEye(const Vector3* p) { return p ? losTo(false, *p, nullptr) : 0; }
u32 playerLineOfSightCentre(PropRecord* o) { return o ? losTo(true, centreOf(o), o) : 0; }
u32 playerLineOfSightCentreFromEye(PropRecord* o) { return o ? losTo(false, centreOf(o), o) : 0; }

u32 playerShouldDropTarget(PlayerRecord* player) {
    PlayerRecord* saved = currentPlayer;
    currentPlayer = player;
    u32 drop = !playerIsAiming();
    if (!drop) {
        PropRecord* t = playerGetPowerTarget(player);
        drop = t && !playerIsTargetCandidate(t);
    }
    currentPlayer = saved;
    return drop ? 1 : 0;
}

u32 playerGetTargetPoint(Vector3* out) {
    PlayerRecord* r = currentPlayer;
    if (!r || !out) return 0;
    if (PropRecord* t = playerGetPowerTarget(r)) {
        *out = centreOf(t);
        return 1;
    }
    if (r->flags2 & PLAYER_FLAG2_TARGET_SEARCH) {
        *out = r->lastTargetPoint;
        return 1;
    }
    return 0;
}

// ---- The scan ------------------------------------------------------------------------------------

void playerTargetReset() {
    s.phase = 0;
    s.count = s.index = 0;
    s.markerCount = 0;
    s.fpCount = s.fpIndex = s.fpPhase = 0;
}

void playerTargetScanReset() { s.markerCount = 0; }

i32 playerTargetScanPhase() { return s.phase; }
void playerTargetSetPhaseForTests(i32 phase) { s.phase = phase; }
i32 playerTargetCandidateCount() { return s.count; }
i32 playerTargetCandidates(u32* handles, i32 max) {
    i32 n = 0;
    for (; n < max && n < s.count; ++n) handles[n] = s.candidates[n];
    return n;
}
void playerTargetCollectWalksForTests(bool walks) { s_collectWalks = walks; }
i32 playerFirstPersonScanEntryCount() { return s.fpCount; }
i32 playerFirstPersonScanEntries(u32* handles, f32* distSq, Vector3* points, i32 max) {
    i32 n = 0;
    for (; n < max && n < s.fpCount; ++n) handles[n] = s.fp[n].handle, distSq[n] = s.fp[n].distSq, points[n] = s.fp[n].point;
    return n;
}
void playerFirstPersonScanWidthForTests(i32 width) {
    s_fpWidth = width == 8 && __builtin_cpu_supports("avx2") ? 8 : width == 4 || width == 1 ? width : 0;
}
i32 playerFirstPersonScanOrder(u32* handles, f32* distSq, i32 max) {
    const ScanState saved = s;
    i32 n = 0;
    if (s.fpPhase == 1)
        for (; n < max && s.fpIndex < s.fpCount; ++n) {
            const FpEntry& e = fpNextEntry();
            handles[n] = e.handle;
            distSq[n] = e.distSq;
        }
    s = saved;
    return n;
}
i32 playerTargetMarkerCount() { return s.markerCount; }
const PlayerTargetMarker* playerTargetMarkers() { return s.markers; }
void playerTargetSetMarkersForTests(const PlayerTargetMarker* markers, i32 count) {
    s.markerCount = count < 0 ? 0 : (count > PLAYER_TARGET_MARKERS ? PLAYER_TARGET_MARKERS : count);
    for (i32 i = 0; i < s.markerCount; ++i) s.markers[i] = markers[i];
}

void playerTargetScan() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    ScanView v;
    if (!scanView(r, &v)) return;
    const Reference ref = reference(r, v);
    switch (s.phase) {
    case 0: collect(r, v, ref); break;
    case 1: lineOfSightStep(); break;
    default: rank(v, ref); break;
    }
}

// ---- Choosing ------------------------------------------------------------------------------------

void playerAutoTargetChr(const Vector3* direction, f32 threshold) {
    PlayerRecord* r = currentPlayer;
    const PropRecord* me = r ? r->chrProp.get() : nullptr;
    if (!me || !direction) return;
    PropRecord* best = nullptr;
    f32 bestScore = 0.0f;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        PropRecord* o = c ? c->obj.get() : nullptr;
        if (!o || o == me || !(o->flags & PROP_FLAG_VISIBLE) || !playerSeenByView(o) || chrGetHealth(o) <= 0.0f)
            continue;
        const Vector3 d = {o->position[0] - me->position[0], o->position[1] - me->position[1],
                           o->position[2] - me->position[2]};
        const f32 len = pvLength(d);
        if (len < 1e-6f) continue;  // at the player's own position: no direction to compare
        const f32 cosine = (d.x * direction->x + d.y * direction->y + d.z * direction->z) / len;
        if (!(cosine > threshold)) continue;
        const f32 score = len - 20.0f * cosine;
        if (best && score >= bestScore) continue;
        if (!playerLineOfSight(o) && !playerLineOfSightFromEye(o)) continue;
        best = o;
        bestScore = score;
    }
    if (best) takeTarget(best);
}

void playerAutoTargetChrAhead() {
    const PlayerRecord* r = currentPlayer;
    if (!r) return;
    const Vector3 f = facingOf(r);
    playerAutoTargetChr(&f, 0.0f);
}

void playerChooseMarkerAhead(PlayerTargetMarker* markers, const Vector3* direction, f32 threshold) {
    const PlayerRecord* r = currentPlayer;
    const PropRecord* me = r ? r->chrProp.get() : nullptr;
    if (!me || !markers || !direction) return;
    PropRecord* best = nullptr;
    f32 bestScore = 0.0f;
    for (i32 i = 0; i < s.markerCount; ++i) {
        PropRecord* o = propResolveHandle(&markers[i].handle);
        if (!o) continue;
        const Vector3 d = pvSub(centreOf(o), centreOf(me));
        if (!(d.x * direction->x + d.y * direction->y + d.z * direction->z > threshold)) continue;
        if (best && markers[i].score >= bestScore) continue;
        best = o;
        bestScore = markers[i].score;
    }
    if (best) takeTarget(best);
}

PropRecord* playerTargetMarkerInDirection(f32 x, f32 y) {
    const f32 len = std::sqrt(x * x + y * y);
    if (len < 1e-6f) return nullptr;
    const f32 sx = x / len, sy = -y / len;
    PropRecord* best = nullptr;
    f32 bestDot = 0.0f;  // cos 90 degrees
    for (i32 i = 0; i < s.markerCount; ++i) {
        const PlayerTargetMarker& m = s.markers[i];
        if (m.dirX == 0.0f && m.dirY == 0.0f) continue;  // at the reference: no direction to flick to
        PropRecord* o = propResolveHandle(&s.markers[i].handle);
        if (!o) continue;
        const f32 dot = m.dirX * sx + m.dirY * sy;
        if (dot > bestDot) {
            bestDot = dot;
            best = o;
        }
    }
    return best;
}

u32 playerFirstPersonTargetScan(f32 offsetX, f32 offsetY, PropRecord** out) {
    PlayerRecord* r = currentPlayer;
    CameraRecord* cam = r ? playerGetView(r) : nullptr;
    if (out) *out = nullptr;
    if (!cam) return 1;
    const Viewport& vp = cam->viewport;
    const f32 rx = static_cast<f32>(vp.centreX) - std::trunc(std::trunc(-0.8f * static_cast<f32>(vp.halfWidth)) * offsetX);
    const f32 ry = static_cast<f32>(vp.centreY) - std::trunc(std::trunc(-0.8f * static_cast<f32>(vp.halfHeight)) * offsetY);
    if (s.fpPhase == 0) {
        fpCollect(r, cam, rx, ry);
        if (s.fpCount == 0) return 1;
        s.fpIndex = 0;
        s.fpPhase = 1;
        return 0;
    }
    if (s.fpIndex >= s.fpCount) {
        s.fpPhase = 0;
        return 1;
    }
    const FpEntry& e = fpNextEntry();
    PropRecord* o = propFindByHandle(e.handle);
    if (o) {
        const Vector3 d = pvSub(e.point, cam->position);
        const i32 room = bgFindRoomAlongSegment(&cam->position, cam->room, &d, 0);
        if (room == o->room && castClear(cam->room, cam->position, e.point, o)) {
            if (out) *out = o;
            s.fpPhase = 0;
            return 1;
        }
    }
    if (s.fpIndex >= s.fpCount) {
        s.fpPhase = 0;
        return 1;
    }
    return 0;
}

// ---- The target steps of the per-frame update ------------------------------------------------------

void playerUpdateTargetSteps(u32 firstPersonAtStart) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    const i32 pad = static_cast<i32>(r->controller);
    const u32 pressed = ctrlButtonsPressed(pad), held = ctrlButtonsHeld(pad), released = ctrlButtonsReleased(pad);
    const bool gun = playerHoldsGun(r);
    const bool cover = (r->flags & PLAYER_FLAG_COVER) != 0;
    const bool corner = cover && (r->flags & PLAYER_FLAG_AIM_POSTURE);
    const bool fp = playerIsFirstPerson(r) != 0;
    const i32 power = r->psi.power;
    const Vector3 facing = facingOf(r);
    const bool press = controlIn(r, ENTRY_AIM, pressed) && (!cover || corner);
    const bool secondary = controlIn(r, ENTRY_SECONDARY, held);
    if (press && r->aiming) {
        if (gun) playerClearPowerTarget();
        const u32 m = r->moveMode;
        if (!playerGetPowerTarget(r) && !r->forcedFirstPerson && m != PLAYER_MOVE_CUPBOARD && m != PLAYER_MOVE_TERMINAL &&
            m != PLAYER_MOVE_READING) {
            playerAutoTargetChrAhead();
            if (!playerGetPowerTarget(r) && (power == PSI_TELEKINESIS || gun)) playerChooseMarkerAhead(s.markers, &facing, 0.0f);
        }
    }
    if (press && r->moveMode != PLAYER_MOVE_TERMINAL && controlIn(r, ENTRY_AIM, held) && !secondary &&
        !playerGetPowerTarget(r) && !fp && (gun || power == PSI_ATTACK || power == PSI_TELEKINESIS)) {
        playerAutoTargetChr(&facing, 0.9f);
        if (!playerGetPowerTarget(r) && (power == PSI_TELEKINESIS || gun)) playerChooseMarkerAhead(s.markers, &facing, 0.9f);
    }
    if (!fp && !corner && controlIn(r, ENTRY_AIM, released)) playerClearPowerTarget();
    if (!playerIsAiming()) return;
    r->targetChangeClock += gameTicks;

    PropRecord* t = playerGetPowerTarget(r);
    const bool allowed = !(playerCanUsePowers(r) && power == PSI_TELEKINESIS && playerIsPowerInUse(r) && t &&
                           (t->flags & PROP_FLAG_POWER_HIGHLIGHT));
    if (fp && firstPersonAtStart && allowed && !secondary) {
        PropRecord* found = nullptr;
        if (playerFirstPersonTargetScan(r->lookOffset[0], r->lookOffset[1], &found)) {
            // The clock counts the ticks since the last change; a change waits 0.2 s.
            const bool due = r->targetChangeClock > 12;
            if (!found) {
                if (due && t) {
                    playerClearPowerTarget();
                    r->targetChangeClock = 0;
                }
            } else if (found == t) {
                takeTarget(found);
            } else if (due) {
                takeTarget(found);
                r->targetChangeClock = 0;
            }
        }
    }
    const bool peek = (r->flags & PLAYER_FLAG_DOOR) != 0;
    if (!fp && !r->forcedFirstPerson && r->moveMode != PLAYER_MOVE_CUPBOARD && !peek &&
        !(power == PSI_TELEKINESIS && controlIn(r, ENTRY_FIRE, held)) && allowed) {
        const f32 x = ctrlAxis(pad, AXIS_LOOK_X);
        f32 y = ctrlAxis(pad, AXIS_LOOK_Y);
        if (!optInvertLook) y = -y;
        const f32 m = std::sqrt(x * x + y * y);
        const f32 change = std::strtof(cfgGet("tp_change", "1.f"), nullptr);
        if (m > change && r->flickLatch) {
            if (PropRecord* o = playerTargetMarkerInDirection(x / m, y / m)) takeTarget(o);
            r->flickLatch = 0;
        }
        if (m < 0.1f) r->flickLatch = 1;
        r->flickMagnitude = m;
    }

    t = playerGetPowerTarget(r);
    if (!playerIsTargeting()) {
        r->targetAim = facing;
    } else if (t && !(r->flags2 & PLAYER_FLAG2_TARGET_SEARCH)) {
        r->targetAim = pvSub(centreOf(t), r->eye);
        if (std::fabs(r->targetAim.y) < 0.8f) r->targetAim.y = -0.2f;
    } else {
        r->targetAim = pvSub(r->lastTargetPoint, r->eye);
    }

    if (t) {
        const ChrRecord* tc = t->type == PROP_TYPE_CHR ? chrRecordOf(t) : nullptr;
        const ChrRecord* mine = chrOf(r);
        if (tc && tc->behaviour[0] == 4 && tc->behaviour[1] == 0 && !(mine && mine->weapon == 3)) {
            playerClearPowerTarget();
            r->flags2 |= PLAYER_FLAG2_TARGET_SEARCH;
        } else if ((t->flags & PROP_FLAG_FREE) || (t->flags & FLAGS_UNTARGETABLE) == FLAGS_UNTARGETABLE ||
                   !(t->flags & PROP_FLAG_VISIBLE)) {
            playerClearPowerTarget();
        }
    }
}
