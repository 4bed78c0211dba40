// Route streams: objects with a next function and a context that yield route points one
// after another, so the AI module can chain them. The pad route stream yields the pads of a
// character's planned route; the smoothing follower turns a stream of pads into steering
// points that cut corners inside each pad's size and run straight along link corridors,
// finishing at the real target.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

constexpr i32 ROUTE_POINT_TARGET = -2;      // a plain target point, not a pad
constexpr f32 ROUTE_POINT_SIZE = 0.45f;     // the size of the follower's points
constexpr f32 ROUTE_BODY_HEIGHT = 1.8f;

struct RoutePoint {
    f32 x, y, z;
    i32 pad;                // pad number, or ROUTE_POINT_TARGET
    f32 size;               // the point counts as reached within this radius
};
static_assert(sizeof(RoutePoint) == 20);

typedef i32 (*RouteNextFn)(void* context, RoutePoint* out);

struct RouteStream {
    RouteNextFn next;
    void* context;
    RoutePoint peeked;
    u32 hasPeeked;
};

struct PadRouteCursor {
    PropRecord* prop;
    i32 nextPad;
    u32 started;
};

struct RouteFollow {
    RouteStream* source;
    f32 radius;
    f32 prev[3];            // the previous steering point
    f32 target[3];
    RoutePoint current;
    u32 direct;             // the next point is the target itself
    u32 finished;
    u32 door;               // the current leg crosses a door or slow link
};

void routeStreamInit(RouteStream* s, RouteNextFn next, void* context);
i32 routeStreamNext(RouteStream* s, RoutePoint* out);
i32 routeStreamPeek(RouteStream* s, RoutePoint* out);

void routeCursorInit(PadRouteCursor* cursor, PropRecord* prop);
i32 padRouteNext(void* cursor, RoutePoint* out);

void routeFollowInit(RouteFollow* follow, f32 radius, const Vector3* from, i32 currentPad, const Vector3* to,
                     i32 targetNumber, RouteStream* source);
i32 routeFollowNext(void* follow, RoutePoint* out);

void routeTargetInit(i32* state, i32 a, i32 b, i32 c);   // {b, c, 0, a}
i32 routeDropToFloor(f32* p);
i32 routeCanDropToFloor(f32* p, i32 a2);
void routeDebugDraw(RouteStream* s, u32 colour, const Vector3* start, f32 yOffset);
