// One camera update per mode on the sample level with its camera zones: the player's view
// in each zone kind, the eye, aim and follow cameras, the eye transition, the track and
// the animation camera. The pool is made once; the "allocs" counter (heap allocations and
// game-memory bytes taken inside the loop) stays 0.
#include "bench/bench_memory.h"
#include "bench/alloc_count.h"
#include "anim/anim.h"
#include "bg/bg.h"
#include "camera/camera.h"
#include "camera/camplayer.h"
#include "camera/camzone.h"
#include "core/lowmem.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/time.h"
#include "core/view.h"
#include "cutscene/cscamera.h"
#include "datakit/anim.h"
#include "datakit/pak.h"
#include "platform/win32_frame.h"

// The zones' description is the one mkdata writes (the background's comes with the
// background's benchmarks).
#include "mkdata/sample_bg.h"
#include "mkdata/sample_cameras.cpp"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

struct CamAllocWatch {
    u64 heap = benchAllocCount();
    u32 free = memGetSharedFree();
    double count() const { return static_cast<double>(benchAllocCount() - heap) + (free - memGetSharedFree()); }
};

// A camera animation of 60 frames moving along x, in a pak image of its own mapped low and
// registered once; the record stays where the image lies.
const AnimData* cameraTrackRecord() {
    static const AnimData* rec = [] {
        std::vector<datakit::CameraKeyIn> keys;
        for (i32 f = 0; f < 60; ++f) keys.push_back({{1.0f + 0.1f * static_cast<f32>(f), 2, 5}, {1, 0, 0}, 1.0f});
        datakit::PakWriter pak;
        pak.add(datakit::animMemberName("benchtrack_cam"), datakit::writeAnim(datakit::cameraAnim(keys)));
        const std::vector<uint8_t> image = pak.build();
        u8* low = static_cast<u8*>(lowmemMap(image.size()));
        if (!low) return static_cast<const AnimData*>(nullptr);
        std::memcpy(low, image.data(), image.size());
        if (packfileOpenImage(low, static_cast<u32>(image.size()), PAK_PERIOD_IMAGE) < 0 ||
            !animFileRegister(datakit::animMemberName("benchtrack_cam").c_str(), 900, 1))
            return static_cast<const AnimData*>(nullptr);
        return static_cast<const AnimData*>(animGetData(900));
    }();
    return rec;
}

// The sample level with its zones, the pool, and one camera (a player's view or not).
CameraRecord* camBenchLevel(u32 forPlayer) {
    benchFreshGameMemory();
    g_currentMode = {640, 480, 60};
    viewInit();
    viewReset();
    std::vector<uint8_t> image = datakit::writeBgLevel(mkdata::sampleBackground());
    datakit::setCameraZones(image, mkdata::sampleCameraZones(), mkdata::sampleCameraZoneRooms(),
                            static_cast<uint32_t>(mkdata::sampleBackground().rooms.size()));
    u8* copy = static_cast<u8*>(memAllocAlign(64, static_cast<u32>(image.size()), MEM_LEVEL));
    std::memcpy(copy, image.data(), image.size());
    camMake();
    bgLoadLevelImage(copy, static_cast<u32>(image.size()));
    bgResetRooms();
    for (i32 r = 1; r <= bgRoomCount(); ++r) bgRoomGet(r)->flags &= ~ROOM_FLAG_NOT_RESIDENT;
    CameraRecord* cam = camAlloc(forPlayer);
    viewSetCurrent(&cam->viewport);
    currentCamera = cam;
    gameTicks = 1;
    gameTicksF = 1.0f;
    return cam;
}

void standIn(CameraRecord* cam, Vector3 feet) { camPlayerPlace(camPlayerOfView(cam), &feet, 0); }

// A zone camera of the player's view with the point inside the zone.
void benchZone(benchmark::State& state, Vector3 feet, u32 mode) {
    CameraRecord* cam = camBenchLevel(1);
    standIn(cam, feet);
    camUpdate();
    CamAllocWatch watch;
    for (auto _ : state) camUpdate();
    state.counters["allocs"] = watch.count();
    state.counters["mode"] = cam->mode == mode ? mode : -1.0;
}

void BM_CamUpdateFixedZone(benchmark::State& s) { benchZone(s, {3, 0, 5}, 13); }
void BM_CamUpdateFollowZone(benchmark::State& s) { benchZone(s, {8, 0, 5}, 24); }
void BM_CamUpdateRailZone(benchmark::State& s) { benchZone(s, {15, 1, 5}, 14); }
void BM_CamUpdateQuadZone(benchmark::State& s) { benchZone(s, {25, 1, 5}, 15); }
void BM_CamUpdateBezierZone(benchmark::State& s) { benchZone(s, {35, 1, 5}, 28); }
BENCHMARK(BM_CamUpdateFixedZone);
BENCHMARK(BM_CamUpdateFollowZone);
BENCHMARK(BM_CamUpdateRailZone);
BENCHMARK(BM_CamUpdateQuadZone);
BENCHMARK(BM_CamUpdateBezierZone);

// A built-in row on the player's view, kept from the zones by a scripted override.
void benchRow(benchmark::State& state, u32 row) {
    CameraRecord* cam = camBenchLevel(1);
    standIn(cam, {5, 0, 5});
    camSetOverride(CAM_OVERRIDE_SCRIPTED);
    camSetSetupIndex(cam, row, nullptr);
    const u32 mode = cam->mode;
    CamAllocWatch watch;
    for (auto _ : state) {
        if (cam->mode != mode) {  // a transition that ended starts again
            cam->flags |= CAM_FLAG_FORCE_APPLY;
            camSetSetupIndex(cam, row, nullptr);
        }
        camUpdate();
    }
    state.counters["allocs"] = watch.count();
    state.counters["mode"] = mode;
    camSetOverride(0);
}

void BM_CamUpdateEye(benchmark::State& s) { benchRow(s, 0); }
void BM_CamUpdateOrbit(benchmark::State& s) { benchRow(s, 1); }
void BM_CamUpdateAim(benchmark::State& s) { benchRow(s, 3); }
void BM_CamUpdateEyeToFollow(benchmark::State& s) { benchRow(s, 8); }
BENCHMARK(BM_CamUpdateEye);
BENCHMARK(BM_CamUpdateOrbit);
BENCHMARK(BM_CamUpdateAim);
BENCHMARK(BM_CamUpdateEyeToFollow);

void BM_CamUpdateFixedMove(benchmark::State& state) {
    CameraRecord* cam = camBenchLevel(0);
    static CameraSetup a, b;
    a = CameraSetup{};
    a.mode = 3;
    a.point[0] = {2, 2, 5};
    a.look[0] = {9, 2, 5};
    b = a;
    b.point[0] = {8, 2, 5};
    camApplySetup(cam, &a, nullptr);
    CamAllocWatch watch;
    i32 n = 0;
    for (auto _ : state) {
        if (++n % 30 == 0) camApplySetup(cam, (n / 30) % 2 ? &b : &a, nullptr);  // glide to and fro
        camUpdate();
    }
    state.counters["allocs"] = watch.count();
}
BENCHMARK(BM_CamUpdateFixedMove);

void BM_CamUpdateTrack(benchmark::State& state) {
    CameraRecord* cam = camBenchLevel(0);
    camApplySetup(cam, camZoneGet(mkdata::SAMPLE_ZONE_TRACK), nullptr);
    CamAllocWatch watch;
    for (auto _ : state) camUpdate();
    state.counters["allocs"] = watch.count();
    state.counters["mode"] = cam->mode;
}
BENCHMARK(BM_CamUpdateTrack);

void BM_CamUpdateAnimation(benchmark::State& state) {
    CameraRecord* cam = camBenchLevel(0);
    if (!csCameraTrackSet(0, cameraTrackRecord())) {
        state.SkipWithError("no camera track");
        return;
    }
    camStartAnimation(cam, 0);
    CamAllocWatch watch;
    for (auto _ : state) {
        camAnimCamerasTick();
        if (cam->animTime >= 59.0f / 60.0f) cam->animTime = 0.0f;
        camUpdate();
    }
    state.counters["allocs"] = watch.count();
    csCameraTrackSet(0, nullptr);
}
BENCHMARK(BM_CamUpdateAnimation);

}  // namespace
