/*
 * Builds one textured quad that fills the view of a fixed camera and saves it as a model file. The
 * builder derives the camera's axes from the eye position, puts the four corners on a plane in
 * front of the eye and wraps them in a single batch and part. The save step makes the folder
 * first, then passes the built model to the shared model writer.
 */
#include "datakit/menuscene.h"

#include "datakit/datakit.h"

#include <cmath>

namespace datakit {

ModelDesc menuSceneModel() {
    ModelDesc m;
    // Stage 0 is a texture index the game fills in each frame (no texture row).
    m.materials = std::vector<MaterialDesc>(1, MaterialDesc{-1, 0x400000u, 0});
    const float halfHeight = MENU_SCENE_DISTANCE * std::tan(30.0f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * 4.0f / 3.0f;
    const std::array<float, 3> e = MENU_SCENE_EYE;
    const float len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const std::array<float, 3> f = {-e[0] / len, -e[1] / len, -e[2] / len};   // towards the origin
    // The screen's right is forward x up; its up is right x forward.
    const float rl = std::sqrt(f[2] * f[2] + f[0] * f[0]);
    // The division by rl needs an eye that is not straight above or below the origin.
    const std::array<float, 3> r = {-f[2] / rl, 0.0f, f[0] / rl};
    const std::array<float, 3> u = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    std::array<float, 3> c;
    for (int i = 0; i < 3; ++i) c[i] = e[i] + f[i] * MENU_SCENE_DISTANCE;
    const float vBottom = 448.0f / 512.0f;
    auto vertex = [&](float sx, float sy, float tu, float tv) {
        ModelVertex out;
        for (int i = 0; i < 3; ++i) out.pos[i] = c[i] + r[i] * sx * halfWidth + u[i] * sy * halfHeight;
        out.uv = {tu, tv};
        out.colour = 0x80808080u;
        out.normal = {-f[0], -f[1], -f[2]};
        return out;
    };
    ModelBatchDesc quad;
    quad.material = 0;
    quad.strips = {{vertex(-1, 1, 0, 0), vertex(-1, -1, 0, vBottom), vertex(1, 1, 1, 0), vertex(1, -1, 1, vBottom)}};
    ModelPartDesc p;
    p.normals = false;
    p.passes[0] = {quad};
    p.centre = c;
    // The half width, about 0.77 against a half height of 0.58, serves all three axes, so the box
    // holds the slanted quad.
    p.halfExtents = {halfWidth, halfWidth, halfWidth};
    m.parts = {p};
    return m;
}

bool writeMenuSceneModel(const std::string& root) {
    const std::string dir = root + "/assets/q7/models/" + MENU_SCENE_MODEL + "/win32/output";
    return makeDirs(dir) && writeModelFile(dir + "/" + MENU_SCENE_MODEL + ".raw", menuSceneModel());
}

}  // namespace datakit
