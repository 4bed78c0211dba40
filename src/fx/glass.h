// Breakable glass: the pane record that objects keep (laid out with geometry, whose
// collision tests read it) and the queries of an object's panes.
#pragma once
#include "core/geomtypes.h"

// ---- Queries of an object's panes ------------------------------------------------------------
struct BoxQuery;
struct CapsuleQuery;
struct MotionContactList;
struct PropRecord;
struct SphereSweepQuery;

// One pane a query touched, and where.
struct FxGlassHit {
    FxGlassPane* pane;
    Vector3 point;
};
constexpr i32 FX_GLASS_HITS_MAX = 8;
constexpr u16 FX_GLASS_UNBREAKABLE = 0x40c;   // pane flags that keep a touched pane whole

// The object's panes touched by a query shape (world space), at most `max`; their contacts
// go on the list. The count found.
i32 fxGlassFindSphere(PropRecord* object, const SphereSweepQuery* query, FxGlassHit* out, i32 max,
                      MotionContactList* list);
i32 fxGlassFindBox(PropRecord* object, const BoxQuery* query, FxGlassHit* out, i32 max, MotionContactList* list);
i32 fxGlassFindCapsule(PropRecord* object, const CapsuleQuery* query, FxGlassHit* out, i32 max,
                       MotionContactList* list);
void fxGlassShatter(FxGlassPane* pane, const Vector3* point, i32 flags);
// Every intact pane of the object (with force also those that keep whole when touched) breaks at
// a random point of the pane; the count broken.
i32 fxGlassShatterRandom(PropRecord* object, f32 strength, i32 force);

// The panes a projectile's step crossed, filled by the ray walk (at most five; none until
// panes are met by rays), and their breaking.
struct GlassHitEntry {
    PropRecord* object;
    Vector3 point, delta, normal;
    f32 distance;
    i32 room;
    FxGlassPane* pane;
};
struct GlassHitList {
    u32 count;                         // 0..5
    u32 stop;                          // a pane that stops shots was met
    GlassHitEntry entries[5];
};
GlassHitList* fxGlassHitList();        // the list the last ray walk filled
void fxGlassApplyHits(GlassHitList* list, i32 projType, f32 strength, PropRecord* owner);
