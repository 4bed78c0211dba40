/*
 * Reads a watcher's armed flag; an object without a watcher record gives 0.
 */
#include "props/watcherarmed.h"

#include "props/watcher.h"

i32 watcherIsArmed(const PropRecord* watcher) {
    const WatcherRecord* w = propWatcherOf(watcher);
    return w && (w->watchFlags & WATCHER_ARMED) ? 1 : 0;
}
