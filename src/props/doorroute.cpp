/*
 * Finds a link's door by linear scan, first match winning; each door costs zero.
 */
#include "props/doorroute.h"

#include "props/door.h"

DoorRecord* doorFindByPad(i32 link) {
    for (i32 i = 0; i < doorCount(); ++i) {
        DoorRecord* d = doorGetByIndex(i);
        if (d->link == link && link >= 0) return d;
    }
    return nullptr;
}
f32 doorRouteCost(const DoorRecord*) { return 0.0f; }
