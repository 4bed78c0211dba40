// Models of the data kit placed in game memory and relocated as the loader does, on a
// null device with the effect files, for the device-mesh tests.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "datakit/model.h"
#include "datakit/model_mesh.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "platform/dl_fixture.h"
#include "platform/mesh_place.h"
#include "platform/win32_mesh.h"
#include "platform/win32_resman.h"

class MeshDevice : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        meshLevelRelease();
        meshSetSkinnedDrawing(1);
    }
    void TearDown() override {
        meshLevelRelease();
        DlDevice::TearDown();
    }

    // Fresh frame memory (and the single-buffered arena when asked), its reset lines kept
    // out of the test output.
    static void resetFrameMemory(bool singleBuffered) {
        testing::internal::CaptureStdout();
        memdbReset(0);
        if (singleBuffered) memsbReset(0);
        testing::internal::GetCapturedStdout();
    }

    static ModelHeader* place(const datakit::ModelDesc& m) {
        ModelHeader* h = meshTestPlace(m);
        EXPECT_NE(h, nullptr);
        return h;
    }
    static ModelInstance* instance(ModelHeader* h, i32 bones) { return meshTestInstance(h, bones); }

    // Materials that name texture-table entries themselves.
    static void textureIndexMaterials(datakit::ModelDesc& m, i32 count) {
        m.materials.clear();
        for (i32 i = 0; i < count; ++i) m.materials.push_back({-1, OB_MAT_TEXTURE_INDEX, 0});
    }

    // The draws of the recording since `from` that came from effect passes named `effect`.
    static std::vector<const NullDraw*> drawsOf(size_t from, const char* effect = nullptr) {
        std::vector<const NullDraw*> out;
        for (size_t i = from; i < nullDraws().size(); ++i)
            if (!effect || nullDraws()[i].effect == effect) out.push_back(&nullDraws()[i]);
        return out;
    }
};
