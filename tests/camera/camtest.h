// Shared fixture of the camera tests: the background fixture's row of four rooms with
// kit-made camera zones, frame ticks the test sets, and the stand-in point a player's view
// follows.
#pragma once
#include "bg/bgtest.h"

#include "anim/anim.h"
#include "camera/camplayer.h"
#include "camera/camzone.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "datakit/anim.h"
#include "datakit/pak.h"
#include "core/time.h"
#include "datakit/camera.h"
#include "game/game.h"

#include <gtest/gtest.h>

class CamFixture : public BgFixture {
protected:
    void SetUp() override {
        BgFixture::SetUp();
        savedTicks_ = gameTicks;
        savedTicksF_ = gameTicksF;
        savedFlags_ = g_gameSetupCurrent.flags;
        ticks(1);
    }
    void TearDown() override {
        gameTicks = savedTicks_;
        gameTicksF = savedTicksF_;
        g_gameSetupCurrent.flags = savedFlags_;
        BgFixture::TearDown();
    }
    static void ticks(i32 t) {
        gameTicks = t;
        gameTicksF = static_cast<f32>(t);
    }
    // A kit-made animation in a pak of its own, opened whole into level memory and
    // registered under `id`; its record, or null.
    static const AnimData* registerAnim(const std::string& base, const datakit::AnimFileIn& in, i32 id) {
        datakit::PakWriter pak;
        pak.add(datakit::animMemberName(base), datakit::writeAnim(in));
        put("pak/anim/" + base + ".pak", pak.build());
        if (packfileOpen(("pak/anim/" + base + ".pak").c_str(), 1, MEM_LEVEL) < 0) return nullptr;
        if (!animFileRegister(datakit::animMemberName(base).c_str(), id, 0)) return nullptr;
        return animGetData(id);
    }
    // The row of rooms with these zones.
    void loadZones(const std::vector<datakit::CameraZoneRecordDesc>& zones, const std::vector<std::vector<int>>& rooms,
                   u32 faults = datakit::CAMZONE_FAULT_NONE) {
        const datakit::BgLevelDesc level = bgTestRowLevel();
        Bytes bytes = datakit::writeBgLevel(level);
        datakit::setCameraZones(bytes, zones, rooms, static_cast<uint32_t>(level.rooms.size()), faults);
        bgLoadLevelImage(gameCopy(bytes), static_cast<u32>(bytes.size()));
        bgResetRooms();
    }
    // Puts the stand-in point (feet) in the level and updates the player's view once.
    void standAt(Vector3 feet) {
        CamPlayer* p = camPlayerOfView(cam);
        camPlayerPlace(p, &feet, 0);
        update();
    }
    void update() {
        currentCamera = cam;
        camUpdate();
    }
    // A copy of a setup in game memory, where camera records may point.
    static CameraSetup* gameSetup(const CameraSetup& s) {
        CameraSetup* p = static_cast<CameraSetup*>(memAlloc(sizeof(CameraSetup), MEM_LEVEL));
        *p = s;
        return p;
    }
    static f32 dist(const Vector3& a, const Vector3& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
    i32 savedTicks_ = 0;
    f32 savedTicksF_ = 0;
    u32 savedFlags_ = 0;
};

inline ::testing::AssertionResult camVecNear(const Vector3& a, const Vector3& b, f32 eps) {
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << eps
                                         << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}
#define EXPECT_VEC_NEAR(a, b, eps) EXPECT_TRUE(camVecNear((a), (b), (eps)))
