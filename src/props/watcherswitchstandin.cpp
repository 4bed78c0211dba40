/*
 * Keeps a state number for up to 16 camera records, found by the record's address. The switch
 * functions store through propWatcherSetState and the queries read the same table, where an
 * unknown record gives 0, which counts as on. propWatcherStandInReset empties it.
 */
#include "props/watcherswitchstandin.h"

#include "props/prop.h"

namespace {
struct Kept {
    void* record;
    i32 state;
};
Kept s_kept[16];

Kept* keptOf(void* record, bool make) {
    // Null marks a free entry, so it can't be a key.
    if (!record) return nullptr;
    for (Kept& k : s_kept)
        if (k.record == record) return &k;
    if (!make) return nullptr;
    for (Kept& k : s_kept)
        if (!k.record) return &(k = {record, 0});
    return nullptr;
}
}  // namespace

void propWatcherSwitchOn(PropRecord* watcher, i32) {
    if (watcher) propWatcherSetState(watcher->ext.get(), 0, 1);
}
void propWatcherSwitchOff(PropRecord* watcher) {
    if (watcher) propWatcherSetState(watcher->ext.get(), 3, 1);
}

i32 propWatcherGetState(void* watcher) {
    const Kept* k = keptOf(watcher, false);
    return k ? k->state : 0;
}

void propWatcherSetState(void* watcher, i32 state, u32) {
    // When all entries are taken the new state is dropped.
    if (Kept* k = keptOf(watcher, true)) k->state = state;
}

u32 propWatcherIsOn(void* watcher) { return propWatcherGetState(watcher) == 0 ? 1 : 0; }

u32 propWatcherIsAlerted(void* watcher) {
    const i32 s = propWatcherGetState(watcher);
    return s == 1 || s == 2 ? 1 : 0;
}

PropRecord* propWatcherObject(void* watcher) {
    // The record holds no link back, so the live objects are searched for the one carrying it.
    for (i32 i = 0; watcher && i < propCount(); ++i)
        if (PropRecord* p = propGetByIndex(i); p && propIsLive(p) && p->ext.get() == watcher) return p;
    return nullptr;
}

void propWatcherStandInReset() {
    for (Kept& k : s_kept) k = {nullptr, 0};
}
