// One placement at an animation's end asked two ways from the same records: the plain queries one
// by one (drop to the floor, nearest pad, teleport) and `chrDropToNearestPad`. Both must leave
// the point, the last room and found height of the floor queries, and every byte of the object
// and character records the same; the records are put back as they were after each way.
#pragma once
#include "character/chrrecord.h"
#include "props/prop.h"
#include "world/floor.h"
#include "world/pad.h"
#include "world/route.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

struct PlacementSeen {
    i32 pad = -1;           // the nearest pad the plain way found, -1 none
    bool rescued = false;   // the plain way put the character somewhere else than on its point
    bool onObject = false;  // the feet came to stand on an object's floor
};

// Fails the test (fatally) at the first difference; check HasFatalFailure() after the call.
inline void expectPlacementAsPlain(PropRecord* o, ChrRecord* chr, const std::array<f32, 3>& at, PlacementSeen* seen) {
    const u8* objectBytes = reinterpret_cast<const u8*>(o);
    const u8* chrBytes = reinterpret_cast<const u8*>(chr);
    const std::vector<u8> propBefore(objectBytes, objectBytes + sizeof(PropRecord));
    const std::vector<u8> chrBefore(chrBytes, chrBytes + sizeof(ChrRecord));
    auto restore = [&] {
        std::memcpy(static_cast<void*>(o), propBefore.data(), sizeof(PropRecord));
        std::memcpy(static_cast<void*>(chr), chrBefore.data(), sizeof(ChrRecord));
    };

    f32 plainAt[3] = {at[0], at[1], at[2]};
    routeCanDropToFloor(plainAt, 0);
    const i32 pad = padFindNearest(plainAt, 0.0f);
    if (pad >= 0) chrTeleportToPad(o, pad, plainAt, o->yaw, 1);
    else std::memcpy(o->position, plainAt, sizeof plainAt);
    const i32 plainBest = floorLastRoom();
    const f32 plainFound = floorLastFoundHeight();
    const std::vector<u8> propPlain(objectBytes, objectBytes + sizeof(PropRecord));
    const std::vector<u8> chrPlain(chrBytes, chrBytes + sizeof(ChrRecord));
    seen->pad = pad;
    seen->rescued = pad >= 0 && std::memcmp(o->position, plainAt, sizeof plainAt) != 0;

    restore();
    f32 fastAt[3] = {at[0], at[1], at[2]};
    chrDropToNearestPad(o, fastAt);
    const f32 fastFound = floorLastFoundHeight();
    seen->onObject = chr->floorExtra.get() != nullptr;
    const bool samePoint = std::memcmp(plainAt, fastAt, sizeof plainAt) == 0;
    const bool sameRoom = plainBest == floorLastRoom();
    const bool sameFound = std::memcmp(&plainFound, &fastFound, sizeof plainFound) == 0;
    size_t propByte = 0, chrByte = 0;
    while (propByte < sizeof(PropRecord) && propPlain[propByte] == objectBytes[propByte]) ++propByte;
    while (chrByte < sizeof(ChrRecord) && chrPlain[chrByte] == chrBytes[chrByte]) ++chrByte;
    restore();
    ASSERT_TRUE(samePoint);
    ASSERT_TRUE(sameRoom);
    ASSERT_TRUE(sameFound);
    ASSERT_EQ(propByte, sizeof(PropRecord)) << "object byte " << propByte;
    ASSERT_EQ(chrByte, sizeof(ChrRecord)) << "character byte " << chrByte;
}
