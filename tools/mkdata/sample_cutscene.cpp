#include "mkdata/sample_cutscene.h"

#include "datakit/csmodel.h"
#include "datakit/datakit.h"
#include "datakit/figure.h"
#include "datakit/script.h"

#include <array>
#include <cmath>
#include <vector>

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
// A turn of `degrees` about axis 0, 1 or 2, as a quaternion.
std::array<float, 4> turn(int axis, float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    std::array<float, 4> q = {0, 0, 0, std::cos(h)};
    q[static_cast<size_t>(axis)] = std::sin(h);
    return q;
}

// The figure's part in the opening: it stands, follows the passing camera with its head,
// raises its right arm and waves, then lowers it again and looks down the street.
datakit::CsActorAnimIn figureGreeting() {
    datakit::CsActorAnimIn a;
    const auto& offsets = datakit::figureBindOffsets();
    for (int f = 0; f < SAMPLE_CUTSCENE_FRAMES; ++f) {
        const float u = static_cast<float>(f) / SAMPLE_CUTSCENE_FRAMES;
        // The arm's rise: up over frames 40..70, held, down over 170..200.
        const float up = std::fmin(1.0f, std::fmax(0.0f, std::fmin((f - 40) / 30.0f, (200 - f) / 30.0f)));
        std::vector<std::array<float, 7>> keys(datakit::FIGURE_BONES);
        for (int b = 0; b < datakit::FIGURE_BONES; ++b) {
            std::array<float, 4> q = {0, 0, 0, 1};
            const float breath = std::sin(u * 12.0f * 3.14159265f);
            if (b == 1) q = turn(0, 2.0f * breath);                        // the spine breathes
            if (b == 4) q = turn(1, f < SAMPLE_CUTSCENE_CUT ? 40.0f - 80.0f * u * 2.0f : -30.0f + 20.0f * u);
            if (b == 10) q = turn(2, -80.0f * up);                          // the right upper arm rises
            if (b == 11) q = turn(2, -25.0f * up + 30.0f * up * std::sin(f * 0.25f));   // the wave
            if (b == 6) q = turn(2, 10.0f);                                 // the left arm hangs a little
            std::array<float, 7>& k = keys[static_cast<size_t>(b)];
            for (int i = 0; i < 3; ++i) k[static_cast<size_t>(i)] = offsets[static_cast<size_t>(b)][static_cast<size_t>(i)];
            for (int i = 0; i < 4; ++i) k[static_cast<size_t>(3 + i)] = q[static_cast<size_t>(i)];
        }
        a.frames.push_back(keys);
    }
    return a;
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
    in.actors = {figureGreeting()};
    return in;
}

bool writeSampleCutscene(const std::string& out, std::string* error) {
    const datakit::CsInfoIn info = sampleCutsceneInfo();
    const datakit::CsStreamIn stream = sampleCutsceneStream();
    // The figure's pass is given in the file.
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
