// The object core's own state, shared by its files.
#pragma once
#include "props/prop.h"

struct PropCore {
    PropRecord* records;       // PROP_MAX records (20 used on the front-end menus level)
    i32 capacity;
    i32 mark;                  // records at and above it unused since the level reset
    i32 freeCount;             // free records below the mark
    u32 serial;                // 22 bits, 1 .. 0x3FFFFF
    PropRecord* activeHead;
    i32 activeCount;
};
extern PropCore g_propCore;

inline bool propRecordLive(const PropRecord* p) { return p->handle != 0 && !(p->flags & PROP_FLAG_FREE); }
