// Stand-ins until events are posted: none exists. A test may watch the posts.
#include "enemy/eventpost.h"

#include "enemy/eventpostwatch.h"

namespace {
EventPostWatchFn s_watch = nullptr;
}

void eventPostSetWatchForTests(EventPostWatchFn fn) { s_watch = fn; }

u32 eventPost(u32, const Vector3* position, i32, u32 kind, f32 radius, f32 seconds) {
    if (s_watch) s_watch(position, kind, radius, seconds);
    return 0;
}
void eventSetSource(u32, i32, u32) {}
