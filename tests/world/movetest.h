// Shared set-up of the movement and route-following tests: room objects whose walls push
// characters out, as the object core marks them, a fed frame step, one human player and
// character slots bound to their own objects.
#pragma once
#include "bg/bgtest.h"

#include "character/chrmove.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "game/game.h"
#include "props/prop.h"
#include "world/move.h"

// A character record for a bare object, so that its route lives on the record as a spawned
// character's does. One record per slot; the object must outlive its use.
inline ChrRecord* moveAttachRecord(PropRecord* p, i32 slot) {
    static ChrRecord records[CHR_SLOTS];
    ChrRecord* chr = &records[slot];
    *chr = ChrRecord{};
    chr->obj = p;
    chr->slot = slot;
    chr->curPad = chr->nextPad = chr->destPad = chr->prevPad = -1;
    chr->routeFollower.plannedFrom = chr->routeFollower.nextWaypoint = -1;
    p->type |= PROP_TYPE_CHR;
    p->ext = chr;
    return chr;
}

inline void moveMarkRoomWalls() {
    for (i32 r = 1; r <= bgRoomCount(); ++r)
        if (PropRecord* p = bgRoomGetProp(r)) p->flags |= PROP_FLAG_MOVE_WALLS;
}

class MoveFixture : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        savedPlayers_ = g_gameRunningPlayers;
        savedTicks_ = gameTicksF;
        g_gameRunningPlayers = 1;
        gameTicksF = 1.0f;
        chrSlotsClear();
    }
    void TearDown() override {
        chrSlotsClear();
        g_gameRunningPlayers = savedPlayers_;
        gameTicksF = savedTicks_;
        BgFixture::TearDown();
    }
    void loadLevel(const datakit::BgLevelDesc& level) {
        load(level);
        moveMarkRoomWalls();
    }
    // A character in slot chr standing at pos in room.
    PropRecord* bindChr(i32 chr, Vector3 pos, i32 room) {
        PropRecord* p = propCreate(1, &pos.x, nullptr, 0, 0);
        chrBindSlot(chr, p);
        chrSetRoom(chr, room);
        return p;
    }

private:
    i32 savedPlayers_ = 0;
    f32 savedTicks_ = 0;
};
