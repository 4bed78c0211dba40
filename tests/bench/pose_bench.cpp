// The per-tick pose update of the kit figure (23 bones, 23 parts): a seen character while
// blending, an unseen one (the root only), 50 animated objects in one tick; and the bind
// pose with the conversion of the model into bone space, which runs once per model. The
// update's heap allocations are counted (they stay 0).
#include "alloc_count.h"

#include "anim/anim.h"
#include "anim/animobj.h"
#include "core/lowmem.h"
#include "core/packfile.h"
#include "core/time.h"
#include "anim/gunpose.h"
#include "anim/overlay.h"
#include "datakit/figure.h"
#include "datakit/figurelayers.h"
#include "datakit/pak.h"
#include "model/obbindpose.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "props/prop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// WALK and RUN pick rows of the pack list by id. BIND is the id the bind pose is registered under,
// so obBindPose must be given the same one.
constexpr i32 WALK = 78, RUN = 73, BIND = 35, OBJECTS = 50;

struct Figure {
    // Stays unchanged after it is written, because the copy is altered in place by relocation and
    // by the conversion into bone space. Each load starts again from these bytes.
    std::vector<uint8_t> file;   // the pristine model file
    u8* image = nullptr;         // its copy below 4 GiB
    ModelHeader* header = nullptr;
};

// Copies the model file into low memory and relocates it; its skeleton record goes into the
// buffer the file reserves.
void figureLoad(Figure& f) {
    // The image must already be mapped with at least file.size() bytes. A reload overwrites the
    // same block, so the header keeps its address and instances that point at it stay attached to
    // the model.
    std::memcpy(f.image, f.file.data(), f.file.size());
    u32 headerAt;
    std::memcpy(&headerAt, f.image + OB_FILE_HEADER, 4);
    f.header = reinterpret_cast<ModelHeader*>(f.image + headerAt);
    obRelocateParts(f.header, f.image, static_cast<u32>(f.file.size()));
}

// Everything the pose benchmarks share: one model, one skeleton record and fifty objects that use
// both. The low-memory blocks are not unmapped here; they live as long as the process.
struct PoseSetUp {
    Figure figure;
    PropDef def{};
    PropRecord* objects = nullptr;
    ModelInstance* instances = nullptr;

    PoseSetUp() {
        datakit::PakWriter pak;
        for (const auto& [name, in] : datakit::figureAnims()) pak.add(datakit::animMemberName(name), datakit::writeAnim(in));
        // Packed under its full member path, while the registration below passes only the file
        // name.
        pak.add("anim/data/q7/human_23_bindpose.raw", datakit::writeAnim(datakit::figureBindPose()));
        const std::vector<uint8_t> image = pak.build();
        u8* low = static_cast<u8*>(lowmemMap(image.size()));
        if (!low) std::abort();
        std::memcpy(low, image.data(), image.size());
        if (packfileOpenImage(low, static_cast<u32>(image.size()), PAK_PERIOD_IMAGE) < 0) std::abort();
        const AnimPackList* main = animFindPackList("pak/anim/animq7.pak");
        // Registers just the two clips the objects play, each with the flags of its own list row.
        for (i32 r = 0; r < main->count; ++r) {
            const AnimListRow& row = main->rows[r];
            if (row.id != WALK && row.id != RUN) continue;
            if (!animFileRegister(datakit::animMemberName(row.name.get()).c_str(), row.id, 1)) std::abort();
            animSetFlags(row.id, row.flagsLow, row.flagsHigh);
        }
        animBindPoseRegister(datakit::FIGURE_SKELETON_TYPE, BIND, "human_23_bindpose.raw", datakit::FIGURE_BONES, 1);

        datakit::ModelDesc desc = datakit::figureModel();
        // Has to be set before writeModel, since it makes the file reserve the buffer that
        // obCreateSkeletonRecord fills.
        desc.skeletonWorkSize = 4096;
        figure.file = datakit::writeModel(desc);
        figure.image = static_cast<u8*>(lowmemMap(figure.file.size()));
        figureLoad(figure);
        def.type = ANIM_OBJ_CHARACTER;
        def.model = figure.header;
        def.animation = datakit::FIGURE_SKELETON_TYPE;
        // Needs the model and the animation type set above.
        def.skeleton = obCreateSkeletonRecord(&def, true);
        if (!def.skeleton) std::abort();

        objects = static_cast<PropRecord*>(lowmemMap(OBJECTS * sizeof(PropRecord)));
        instances = static_cast<ModelInstance*>(lowmemMap(OBJECTS * sizeof(ModelInstance)));
        auto* matrices = static_cast<Matrix4*>(lowmemMap(OBJECTS * datakit::FIGURE_BONES * sizeof(Matrix4)));
        std::memset(objects, 0, OBJECTS * sizeof(PropRecord));
        std::memset(instances, 0, OBJECTS * sizeof(ModelInstance));
        for (i32 i = 0; i < OBJECTS; ++i) {
            PropRecord* o = &objects[i];
            ModelInstance* in = &instances[i];
            in->model = figure.header;
            in->owner = o;
            // One block holds the matrices of all objects, a run of FIGURE_BONES for each. With 23
            // bones object 2 starts at matrix 46, and the block has 50 * 23 = 1150.
            in->boneMatrices = reinterpret_cast<f32*>(matrices + i * datakit::FIGURE_BONES);
            in->skeletonRow = animBindPose(datakit::FIGURE_SKELETON_TYPE);
            in->skeleton = def.skeleton.get();
            in->overlay.state = 1;
            in->gunPose.masterFlags = 1;
            o->model = in;
            o->type = ANIM_OBJ_CHARACTER;
            o->flags = ANIM_OBJ_ACTIVE;
            o->viewMask = 1;
            o->position[0] = static_cast<f32>(i);
        }
        // One call is enough for all fifty instances because they share the header it converts. It
        // must follow the bind pose registration and come before any update.
        obBindPose(&instances[0], &def, BIND, 1);
        // Walking into a run over a blend that does not end while measured.
        for (i32 i = 0; i < OBJECTS; ++i) {
            // The walk starts with no blend time, so the run has a pose to blend from.
            animStart(&objects[i], WALK, 0.0f, 1.0f, 1.0f);
            animStart(&objects[i], RUN, 1.0e6f, 1.0f, 1.0f);
        }
        // The integer and the float tick count are set to the same step, so each update advances
        // one tick.
        gameTicks = 1;
        gameTicksF = 1.0f;
    }
};

// Built on the first call and then shared by every benchmark here. A benchmark that changes an
// object must put it back, or the ones after it measure something else.
PoseSetUp& setUp() {
    static PoseSetUp s;
    return s;
}

// Reports the total over the whole run, not per iteration. Callers read the count after their
// set-up and right before the loop, which keeps set-up allocations out.
void countAllocs(benchmark::State& state, u64 before) {
    state.counters["allocs"] = static_cast<double>(benchAllocCount() - before);
}

void BM_AnimUpdateSeenCharacterBlending(benchmark::State& state) {
    PropRecord* o = &setUp().objects[0];
    o->viewMask = 1;
    const u64 before = benchAllocCount();
    for (auto _ : state) {
        animUpdateHook(o);
        // Reads a value of the first bone's matrix so that the compiler cannot drop the pose work.
        benchmark::DoNotOptimize(o->model->boneMatrices.get()[13]);
    }
    countAllocs(state, before);
}
BENCHMARK(BM_AnimUpdateSeenCharacterBlending);

void BM_AnimUpdateUnseenCharacterRootOnly(benchmark::State& state) {
    PropRecord* o = &setUp().objects[1];
    // A zero view mask makes the object unseen.
    o->viewMask = 0;
    const u64 before = benchAllocCount();
    for (auto _ : state) {
        animUpdateHook(o);
        // The root movement is read here instead of a bone matrix, as an unseen character gets
        // only its root updated.
        benchmark::DoNotOptimize(o->model->trackA.rootDelta[2]);
    }
    countAllocs(state, before);
    // Object 1 is also part of the fifty-object benchmark, which expects it seen.
    o->viewMask = 1;
}
BENCHMARK(BM_AnimUpdateUnseenCharacterRootOnly);

void BM_AnimUpdate50ObjectsPerTick(benchmark::State& state) {
    PoseSetUp& s = setUp();
    const u64 before = benchAllocCount();
    for (auto _ : state)
        for (i32 i = 0; i < OBJECTS; ++i) animUpdateHook(&s.objects[i]);
    countAllocs(state, before);
    // Counts each object as an item, so the reported rate is objects per second rather than ticks.
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_AnimUpdate50ObjectsPerTick)->Unit(benchmark::kMicrosecond);

// Both layers on: the walk on the upper body over the blend, and the two-handed aim grid on
// bones 2..4 sampled from its four keys around the aim angles.
void BM_AnimUpdateSeenCharacterBothLayers(benchmark::State& state) {
    PoseSetUp& s = setUp();
    // The library may call this function several times while it settles the iteration count. The
    // static makes the aim grid's pack open and register only once.
    static const bool registered = [] {
        datakit::PakWriter pak;
        pak.add(datakit::animMemberName("2gnlow"), datakit::writeAnim(datakit::figureAimGrid(0x1c)));
        const std::vector<uint8_t> image = pak.build();
        u8* low = static_cast<u8*>(lowmemMap(image.size()));
        if (!low) std::abort();
        std::memcpy(low, image.data(), image.size());
        if (packfileOpenImage(low, static_cast<u32>(image.size()), PAK_PERIOD_IMAGE) < 0) std::abort();
        return animFileRegister(datakit::animMemberName("2gnlow").c_str(), 602, 1) == 1;
    }();
    if (!registered) std::abort();
    PropRecord* o = &s.objects[3];
    ModelInstance* in = o->model.get();
    if (!animPlayOverlay(in, WALK, 0x1ffc, 0.0f, 0.0f, 1.0f, 0)) std::abort();
    // The mask and the id must match the grid built and registered above. 0x1c has bits 2, 3 and 4
    // set, one for each aimed bone.
    animGunPoseSet(&in->gunPose, 0x1c, 602);
    in->gunPose.masterFlags = GUNPOSE_ON;
    in->gunPose.poseState = GUNPOSE_POSE_NONE;
    // The smoothed angles start at their targets, so the aim is already settled and the iterations
    // sample the same point of the grid.
    in->gunPose.smoothedYaw = 25.0f, in->gunPose.smoothedPitch = -15.0f;
    in->gunPose.aimYawTarget = 25.0f, in->gunPose.aimPitchTarget = -15.0f;
    const u64 before = benchAllocCount();
    for (auto _ : state) {
        animUpdateHook(o);
        benchmark::DoNotOptimize(o->model->boneMatrices.get()[13]);
    }
    countAllocs(state, before);
    // Both layers go off again so that object 3 costs the same as the others in a later
    // fifty-object run.
    in->overlay.state = OVERLAY_OFF;
    in->gunPose.masterFlags = GUNPOSE_OFF;
}
BENCHMARK(BM_AnimUpdateSeenCharacterBothLayers);

// Once per model: a fresh copy of the file, then the bind pose and the conversion.
void BM_BindPoseAndConversionOncePerModel(benchmark::State& state) {
    PoseSetUp& s = setUp();
    ModelInstance* in = &s.instances[2];
    for (auto _ : state) {
        // The reload is needed each time because obBindPose converts the model in place, and a
        // second pass would start from converted data. Pausing keeps the copy and relocation out
        // of the result.
        state.PauseTiming();
        figureLoad(s.figure);
        s.def.model = s.figure.header;
        s.def.skeleton = obCreateSkeletonRecord(&s.def, true);  // in the file's reserved buffer
        // Only instance 2 is pointed at the reloaded model, though the image is shared by all. The
        // last iteration leaves it converted again for the other benchmarks.
        in->model = s.figure.header;
        in->skeleton = s.def.skeleton.get();
        state.ResumeTiming();
        obBindPose(in, &s.def, BIND, 1);
        benchmark::DoNotOptimize(s.figure.header->origin[1]);
    }
}
BENCHMARK(BM_BindPoseAndConversionOncePerModel)->Unit(benchmark::kMicrosecond);

}  // namespace
