#include "mkdata/sample_meshes.h"

#include "datakit/datakit.h"
#include "datakit/model_mesh.h"

namespace mkdata {

namespace {

// Materials that name no texture: the meshes show their vertex colours.
std::vector<datakit::MaterialDesc> plainMaterials(int n) {
    return std::vector<datakit::MaterialDesc>(static_cast<size_t>(n), datakit::MaterialDesc{-1, 0x400000u, 0});
}

// Colours in memory order R, G, B, A, 0x7F full (console scale).
constexpr uint32_t ORANGE = 0x7F10507Fu, BROWN = 0x7F10304Fu, BLUE = 0x7F7F3010u;

}  // namespace

datakit::ModelDesc sampleCrate() {
    datakit::ModelDesc m;
    m.materials = plainMaterials(2);
    datakit::ModelPartDesc body;
    body.normals = true;
    body.passes[0] = datakit::boxPrimitives({-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, 0, 3, ORANGE);
    // A lid of another material and kind, drawn with its own effect.
    auto lid = datakit::boxPrimitives({-0.55f, 1.0f, -0.55f}, {0.55f, 1.12f, 0.55f}, 1, 0, BROWN);
    body.passes[0].insert(body.passes[0].end(), lid.begin(), lid.end());
    // What moving bodies collide with: one box round body and lid.
    body.shapes = {{1, {0.0f, 0.56f, 0.0f}, {0.5f, 0.56f, 0.5f}}};
    // What characters meet: the lid's outline as four walls facing out, and its top to stand on.
    const float e = 0.55f, top = 1.12f;
    const float corner[4][2] = {{-e, -e}, {e, -e}, {e, e}, {-e, e}};
    for (int i = 0; i < 4; ++i) {
        const float* a = corner[i];
        const float* b = corner[(i + 1) % 4];
        body.walls.push_back({{a[0], 0.0f, a[1]}, {b[0], top, b[1]}, 0});
    }
    body.floors.push_back({{{-e, top, -e}, {e, top, -e}, {e, top, e}, {-e, top, e}}, 0, 0x10, {}});
    body.centre = {0.0f, 0.56f, 0.0f};
    body.halfExtents = {0.55f, 0.56f, 0.55f};
    m.parts = {body};
    return m;
}

// The breakables' box: the crate with faces that rays hit (explosions find its side by them).
datakit::ModelDesc sampleBreakable() {
    datakit::ModelDesc m = sampleCrate();
    for (int i = 0; i < 6; ++i) {
        datakit::CollisionPolyDesc poly;
        poly.batch = i;
        poly.indices = {0, 1, 3, 2};
        poly.derive = true;
        m.parts[0].collision.push_back(poly);
    }
    return m;
}

namespace {
// Every box face of the part's first pass becomes a face that shots and blasts hit.
void shootableFaces(datakit::ModelPartDesc& p) {
    for (int i = 0; i < static_cast<int>(p.passes[0].size()); ++i) {
        datakit::CollisionPolyDesc poly;
        poly.batch = i;
        poly.indices = {0, 1, 3, 2};
        poly.derive = true;
        p.collision.push_back(poly);
    }
}
}  // namespace

// A floor lamp: a thin pole and a shade, both with faces that shots and blasts hit.
datakit::ModelDesc sampleLamp() {
    datakit::ModelDesc m;
    m.materials = plainMaterials(1);
    constexpr uint32_t CREAM = 0x7F60707Fu;
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.04f, 0.0f, -0.04f}, {0.04f, 1.45f, 0.04f}, 0, 3, BROWN);
    auto shade = datakit::boxPrimitives({-0.22f, 1.45f, -0.22f}, {0.22f, 1.75f, 0.22f}, 0, 3, CREAM);
    p.passes[0].insert(p.passes[0].end(), shade.begin(), shade.end());
    shootableFaces(p);
    p.centre = {0.0f, 0.875f, 0.0f};
    p.halfExtents = {0.22f, 0.875f, 0.22f};
    // Dust hangs in the light under the shade: slow motes that drift and turn about.
    datakit::ParticleEmitterDesc dust;
    dust.shape = 4;                 // a box
    dust.position = {0.0f, 1.15f, 0.0f};
    dust.radii = {0.35f, 0.3f, 0.35f};
    dust.speed = 0.04f, dust.speedRandom = 0.04f, dust.cone = 1.0f;
    dust.cycle = 1.0f, dust.duration = 1.0f, dust.rate = 8.0f;
    datakit::ParticleLookDesc& look = dust.particles;
    look.texture = 155;             // the soft puff, small
    look.lifetime = 4.0f, look.lifetimeRandom = 1.0f;
    look.startColour = look.endColour = 0xE8D8B000u;
    look.alphaKeys = {{0.0f, 0.0f}, {0.3f, 0.45f}, {0.7f, 0.45f}, {1.0f, 0.0f}};
    look.startSize = 0.025f, look.startSizeRandom = 0.02f, look.endSize = 0.03f, look.endSizeRandom = 0.02f;
    look.angleRandom = 6.283f, look.spinRandom = 1.0f;
    look.gravity = 0.01f, look.turbulence = 0.12f, look.drag = 0.5f;
    p.particleEmitters = {dust};
    m.parts = {p};
    return m;
}

// A computer monitor on the storeroom table: a grey casing 0.5 wide and 0.4 high whose screen,
// facing -z, is a pane of glass that breaks when the monitor is shot to pieces or knocked about.
datakit::ModelDesc sampleMonitor() {
    datakit::ModelDesc m;
    m.materials = plainMaterials(1);
    constexpr uint32_t GREY = 0x7F505458u, SCREEN = 0x5F6A5030u;
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.25f, 0.04f, -0.15f}, {0.25f, 0.44f, 0.2f}, 0, 3, GREY);
    auto foot = datakit::boxPrimitives({-0.1f, 0.0f, -0.05f}, {0.1f, 0.04f, 0.12f}, 0, 3, GREY);
    p.passes[0].insert(p.passes[0].end(), foot.begin(), foot.end());
    shootableFaces(p);
    datakit::GlassPaneDesc screen;
    const float z = -0.155f;
    screen.vertices = {{{-0.21f, 0.08f, z}, 0.0f, 1.0f, SCREEN},
                       {{0.21f, 0.08f, z}, 1.0f, 1.0f, SCREEN},
                       {{0.21f, 0.4f, z}, 1.0f, 0.0f, SCREEN},
                       {{-0.21f, 0.4f, z}, 0.0f, 0.0f, SCREEN}};
    p.panes = {screen};
    p.centre = {0.0f, 0.22f, 0.025f};
    p.halfExtents = {0.25f, 0.22f, 0.18f};
    m.parts = {p};
    return m;
}

datakit::ModelDesc samplePillar() {
    datakit::ModelDesc m;
    m.packedPositions = m.packedVavs = m.packedNormals = true;
    m.materials = plainMaterials(1);
    datakit::ModelPartDesc p;
    p.passes[0] = datakit::boxPrimitives({-0.25f, 0.0f, -0.25f}, {0.25f, 2.5f, 0.25f}, 0, 0, BLUE);
    m.parts = {p};
    return m;
}

// Thirty links 0.11 apart going up from the origin, each with its own box.
datakit::ModelDesc sampleChain() {
    constexpr float LINK = 0.11f;
    datakit::ModelDesc m = datakit::skinnedChainModel(30, LINK);
    m.materials = plainMaterials(2);
    for (size_t i = 0; i < m.parts.size() && m.parts[i].kind == 0; ++i) {
        m.parts[i].centre = {0.0f, static_cast<float>(i) * LINK + 0.45f * LINK, 0.0f};
        m.parts[i].halfExtents = {0.5f * LINK, 0.45f * LINK, 0.5f * LINK};
    }
    return m;
}

// A lamp on a chain 3.3 long, one rigid part (it swings as one moving body): thirty dark links
// 0.11 apart going up from the origin, where the level hangs it by the chain's top, and a shade
// below them. Its light shines down from the shade's mouth, a warm beam 0.53 long (to the floor
// below it at rest) and 1.6 wide.
datakit::ModelDesc sampleHangingLamp() {
    constexpr float LINK = 0.11f;
    constexpr uint32_t IRON = 0x7F202020u, SHADE = 0x7F308020u, BULB = 0x7FFFFFFFu;
    datakit::ModelDesc m;
    m.materials = plainMaterials(1);
    datakit::ModelPartDesc p;
    for (int i = 0; i < 30; ++i) {
        const float y = static_cast<float>(i) * LINK;
        auto link = datakit::boxPrimitives({-0.02f, y, -0.02f}, {0.02f, y + 0.9f * LINK, 0.02f}, 0, 3, IRON);
        p.passes[0].insert(p.passes[0].end(), link.begin(), link.end());
    }
    auto shade = datakit::boxPrimitives({-0.18f, -0.12f, -0.18f}, {0.18f, 0.0f, 0.18f}, 0, 3, SHADE);
    auto bulb = datakit::boxPrimitives({-0.06f, -0.15f, -0.06f}, {0.06f, -0.12f, 0.06f}, 0, 3, BULB);
    p.passes[0].insert(p.passes[0].end(), shade.begin(), shade.end());
    p.passes[0].insert(p.passes[0].end(), bulb.begin(), bulb.end());
    p.centre = {0.0f, 1.575f, 0.0f};
    p.halfExtents = {0.18f, 1.725f, 0.18f};
    datakit::LightBeamDesc light;
    light.position = {0.0f, -0.15f, 0.0f};
    light.length = 0.53f;
    light.width = 1.6f;
    light.colours[0] = 0xFFD0907Fu;
    light.colours[1] = 0xFFB0607Fu;
    p.lightBeams = {light};
    m.parts = {p};
    return m;
}

bool writeSampleMeshes(const std::string& out, std::string* error) {
    const struct {
        const char* name;
        datakit::ModelDesc model;
    } models[] = {{"mesh_crate", sampleCrate()}, {"mesh_breakable", sampleBreakable()}, {"mesh_pillar", samplePillar()}, {"mesh_chain", sampleChain()}, {"mesh_hanging_lamp", sampleHangingLamp()}, {"mesh_lamp", sampleLamp()}, {"mesh_monitor", sampleMonitor()}};
    for (const auto& m : models) {
        const std::string dir = out + "/assets/q7/models/" + m.name + "/win32/output";
        if (!datakit::makeDirs(dir) || !datakit::writeModelFile(dir + "/" + m.name + ".raw", m.model)) {
            *error = "cannot write the sample model " + std::string(m.name);
            return false;
        }
    }
    return true;
}

}  // namespace mkdata
