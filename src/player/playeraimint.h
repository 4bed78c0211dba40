// What the aim files share: casting rays with objects made non-solid for the cast.
#pragma once
#include "model/obhit.h"
#include "props/prop.h"

// Seen by a view this frame or the last (the draw marks its views after the updates).
inline bool playerSeenByView(const PropRecord* o) { return ((o->viewMask | o->prevViewMask) & PROP_VIEW_BITS) != 0; }

// Keeps the last model hit that the shots read across the player's own sight casts.
class PlayerKeepLastHit {
public:
    PlayerKeepLastHit() { obGetLastHit(&kept_); }
    ~PlayerKeepLastHit() { obSaveLastHit(&kept_); }

private:
    ModelHitRecord kept_;
};

// Clears the solid bits (0x60) of up to four objects for a cast and gives each its own bits
// back when it goes, also when one object is passed twice.
class PlayerNonSolid {
public:
    static constexpr u32 SOLID_BITS = 0x60;
    void add(PropRecord* o) {
        if (!o || count_ >= 4) return;
        for (i32 i = 0; i < count_; ++i)
            if (objects_[i] == o) return;
        objects_[count_] = o;
        saved_[count_] = o->flags & SOLID_BITS;
        o->flags &= ~SOLID_BITS;
        ++count_;
    }
    ~PlayerNonSolid() {
        for (i32 i = count_ - 1; i >= 0; --i) objects_[i]->flags |= saved_[i];
    }

private:
    PropRecord* objects_[4] = {};
    u32 saved_[4] = {};
    i32 count_ = 0;
};
