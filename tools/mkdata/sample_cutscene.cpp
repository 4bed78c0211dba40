#include "mkdata/sample_cutscene.h"

#include "datakit/csmodel.h"
#include "datakit/datakit.h"
#include "datakit/script.h"

#include <cmath>

namespace mkdata {
namespace {
const char* const NAME = "a0start";
const char* const FOLDER = "pak/csa/s";

// A turn about the vertical axis as a quaternion (x, y, z, w).
void yaw(float degrees, float q[4]) {
    const float h = degrees * 3.14159265f / 360.0f;
    q[0] = 0.0f;
    q[1] = std::sin(h);
    q[2] = 0.0f;
    q[3] = std::cos(h);
}
}  // namespace

datakit::CsInfoIn sampleCutsceneInfo() {
    datakit::CsInfoIn in;
    in.stream = "a0start_s.raw";
    in.frames = SAMPLE_CUTSCENE_FRAMES;
    in.camera = "a0start_camera.raw";
    in.models = {{true, "a0start_figure_chr.raw", "figure"}};
    in.anims = {{"a0start_figure.raw", "a0start_figure_chr.raw", "THIS"}};
    return in;
}

datakit::CsStreamIn sampleCutsceneStream() {
    datakit::CsStreamIn in;
    in.framesPerChunk = 16;  // 15 chunks: the ring refills while the cutscene plays
    in.tracksPerFrame = 4;   // the ambient colour, then three directional lights
    for (int f = 0; f < SAMPLE_CUTSCENE_FRAMES; ++f) {
        datakit::CsFrameIn fr;
        const bool first = f < SAMPLE_CUTSCENE_CUT;
        const float u = static_cast<float>(first ? f : f - SAMPLE_CUTSCENE_CUT) / SAMPLE_CUTSCENE_CUT;
        // Positions in hundredths: a dolly past the figure from the front, then a slow
        // push-in from behind it.
        if (first) {
            fr.position[0] = -300.0f + 600.0f * u;
            fr.position[1] = 160.0f;
            fr.position[2] = -600.0f;
            yaw(-90.0f, fr.rotation);  // looking along +z
        } else {
            fr.position[0] = 0.0f;
            fr.position[1] = 180.0f;
            fr.position[2] = 700.0f - 300.0f * u;
            yaw(90.0f, fr.rotation);  // looking along -z
        }
        fr.lens = first ? 35.0f : 50.0f;
        if (f >= SAMPLE_CUTSCENE_CUT && f < SAMPLE_CUTSCENE_CUT + 6) fr.colour2 = 0x60606000u;  // a flash at the cut
        if (f >= SAMPLE_CUTSCENE_FRAMES - 60) fr.effect = 0.5f * static_cast<float>(f - (SAMPLE_CUTSCENE_FRAMES - 60)) / 60.0f;
        const float sweep = static_cast<float>(f) / SAMPLE_CUTSCENE_FRAMES;
        fr.tracks = {
            {0.35f, 0.35f, 0.4f, 0.5f, 0.0f, 1.0f},  // ambient colour, intensity, flags (bit 0: ambient)
            {std::cos(sweep * 3.0f), -0.7f, std::sin(sweep * 3.0f), 1.0f, 0.0f, 0.0f},
            {-0.5f, -0.5f, 0.7f, 0.4f, 0.0f, 0.0f},
            {0.0f, 1.0f, 0.0f, 0.2f, 0.0f, 0.0f},
        };
        in.frames.push_back(fr);
    }
    return in;
}

bool writeSampleCutscene(const std::string& out, std::string* error) {
    const datakit::CsInfoIn info = sampleCutsceneInfo();
    const datakit::CsStreamIn stream = sampleCutsceneStream();
    // The figure has no animation of its own in the stream, so it is not posed at load: its
    // pass is given in the file.
    datakit::CsModelIn figure = datakit::figureCutsceneModel();
    figure.flags |= 0x20;  // drawn in pass 0
    const datakit::CsFiles files = {{"a0start_figure_chr.raw", datakit::writeCutsceneModel(figure)}};
    const std::vector<uint8_t> pak = datakit::writeCutscenePak(NAME, info, &stream, files);
    const std::vector<uint8_t> streamPak = datakit::writeCutsceneStreamPak(NAME, info, stream);
    const std::string pakPath = out + "/" + datakit::cutscenePakPath(FOLDER, NAME);
    const std::string streamPath = out + "/" + datakit::cutsceneStreamPakPath(FOLDER, info.stream);
    if (!datakit::writeFile(pakPath, pak.data(), pak.size()) ||
        !datakit::writeFile(streamPath, streamPak.data(), streamPak.size())) {
        *error = "cannot write the sample cutscene under " + out;
        return false;
    }
    return true;
}

}  // namespace mkdata
