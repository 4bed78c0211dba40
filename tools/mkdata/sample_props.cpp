#include "mkdata/sample_props.h"
#include "mkdata/sample_lv60.h"
#include "mkdata/sample_mission.h"

#include "datakit/datakit.h"
#include "datakit/dds.h"
#include "datakit/menuscene.h"
#include "datakit/model_mesh.h"
#include "datakit/proptable.h"

#include <algorithm>
#include <utility>

namespace mkdata {

namespace {
constexpr uint32_t WOOD = 0x7F20406Au, DARK_WOOD = 0x7F102A45u;
// Definition flags: hit by rays and walls that always count; active while seen.
constexpr uint32_t DEF_RAYS = 0x1;
constexpr uint32_t DEF_SOLID = DEF_RAYS | 0x2 | 0x40;
}  // namespace

// A table top on four legs, 1.2 x 0.8, 0.75 high.
datakit::ModelDesc sampleTable() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.6f, 0.7f, -0.4f}, {0.6f, 0.75f, 0.4f}, 0, 3, WOOD);
    for (float x : {-0.55f, 0.5f})
        for (float z : {-0.35f, 0.3f}) {
            auto leg = datakit::boxPrimitives({x, 0.0f, z}, {x + 0.05f, 0.7f, z + 0.05f}, 0, 3, DARK_WOOD);
            p.passes[0].insert(p.passes[0].end(), leg.begin(), leg.end());
        }
    p.centre = {0.0f, 0.375f, 0.0f};
    p.halfExtents = {0.6f, 0.375f, 0.4f};
    m.parts = {p};
    return m;
}

// The yard door: a lintel (part 0) over two sliding panels (parts 1 and 2), each on its own
// bone, 2 wide and 2 high; the panels slide apart along x by the door's extent.
datakit::ModelDesc sampleYardDoor() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    m.skin = 3;
    const uint32_t STEEL = 0x7F606870u, PAINT = 0x7F2A5A8Au;
    datakit::ModelPartDesc lintel;
    lintel.passes[0] = datakit::boxPrimitives({-1.1f, 2.0f, -0.1f}, {1.1f, 2.2f, 0.1f}, 0, 3, STEEL);
    lintel.centre = {0.0f, 2.1f, 0.0f};
    lintel.halfExtents = {1.1f, 0.1f, 0.1f};
    lintel.child = 1;
    datakit::ModelPartDesc left;
    left.passes[0] = datakit::boxPrimitives({-1.0f, 0.0f, -0.05f}, {0.0f, 2.0f, 0.05f}, 0, 3, PAINT);
    left.centre = {-0.5f, 1.0f, 0.0f};
    left.halfExtents = {0.5f, 1.0f, 0.05f};
    left.bone = 1;
    left.parent = 0;
    left.sibling = 2;  // the panel that moves the other way
    datakit::ModelPartDesc right = left;
    right.passes[0] = datakit::boxPrimitives({0.0f, 0.0f, -0.05f}, {1.0f, 2.0f, 0.05f}, 0, 3, PAINT);
    right.centre = {0.5f, 1.0f, 0.0f};
    right.bone = 2;
    right.sibling = -1;
    m.parts = {lintel, left, right};
    return m;
}

// A wardrobe 1 wide, 2 high and 0.6 deep with one side-hinged door on its front (+z); part 0
// keeps the hinge (its first point) and the door's far edge (its second).
datakit::ModelDesc sampleCabinet() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    m.skin = 2;
    datakit::ModelPartDesc body;
    body.passes[0] = datakit::boxPrimitives({-0.5f, 0.0f, -0.3f}, {0.5f, 2.0f, 0.25f}, 0, 3, DARK_WOOD);
    body.centre = {0.0f, 1.0f, 0.0f};
    body.halfExtents = {0.5f, 1.0f, 0.3f};
    // The hinge, the door's far edge, and where one stands to get in (0.8 in front).
    body.points = {{-0.5f, 0.0f, 0.28f}, {0.5f, 0.0f, 0.28f}, {0.0f, 0.0f, 0.8f}};
    body.child = 1;
    datakit::ModelPartDesc door;
    door.passes[0] = datakit::boxPrimitives({-0.5f, 0.0f, 0.25f}, {0.5f, 2.0f, 0.3f}, 0, 3, WOOD);
    door.centre = {0.0f, 1.0f, 0.28f};
    door.halfExtents = {0.5f, 1.0f, 0.03f};
    door.bone = 1;
    door.parent = 0;
    m.parts = {body, door};
    return m;
}

// A store door 0.9 wide and 2 high, hinged at its right edge (seen from the front, +z): part 0
// a thin frame keeping the hinge (its first point) and the leaf's far edge (its second, along
// -x as the swinging doors lie), part 1 the leaf that swings.
datakit::ModelDesc sampleSideDoor() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    m.skin = 2;
    datakit::ModelPartDesc frame;
    frame.passes[0] = datakit::boxPrimitives({-0.95f, 2.0f, -0.05f}, {0.05f, 2.08f, 0.05f}, 0, 3, DARK_WOOD);
    frame.centre = {-0.45f, 2.04f, 0.0f};
    frame.halfExtents = {0.5f, 0.04f, 0.05f};
    frame.points = {{0.0f, 0.0f, 0.0f}, {-0.9f, 0.0f, 0.0f}};
    frame.child = 1;
    datakit::ModelPartDesc leaf;
    leaf.passes[0] = datakit::boxPrimitives({-0.9f, 0.0f, -0.03f}, {0.0f, 2.0f, 0.03f}, 0, 3, WOOD);
    leaf.centre = {-0.45f, 1.0f, 0.0f};
    leaf.halfExtents = {0.45f, 1.0f, 0.03f};
    leaf.bone = 1;
    leaf.parent = 0;
    m.parts = {frame, leaf};
    return m;
}

// A chair: a seat 0.45 high on four legs, its back along -z.
datakit::ModelDesc sampleChair() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.22f, 0.42f, -0.22f}, {0.22f, 0.46f, 0.22f}, 0, 3, WOOD);
    for (auto box : {datakit::boxPrimitives({-0.22f, 0.46f, -0.22f}, {0.22f, 0.95f, -0.18f}, 0, 3, DARK_WOOD),
                     datakit::boxPrimitives({-0.2f, 0.0f, -0.2f}, {-0.16f, 0.42f, -0.16f}, 0, 3, DARK_WOOD),
                     datakit::boxPrimitives({0.16f, 0.0f, -0.2f}, {0.2f, 0.42f, -0.16f}, 0, 3, DARK_WOOD),
                     datakit::boxPrimitives({-0.2f, 0.0f, 0.16f}, {-0.16f, 0.42f, 0.2f}, 0, 3, DARK_WOOD),
                     datakit::boxPrimitives({0.16f, 0.0f, 0.16f}, {0.2f, 0.42f, 0.2f}, 0, 3, DARK_WOOD)})
        p.passes[0].insert(p.passes[0].end(), box.begin(), box.end());
    p.centre = {0.0f, 0.475f, 0.0f};
    p.halfExtents = {0.22f, 0.475f, 0.22f};
    m.parts = {p};
    return m;
}

// A model of one coloured box, its bounds the box's.
datakit::ModelDesc singleBox(std::array<float, 3> lo, std::array<float, 3> hi, uint32_t colour) {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    datakit::ModelPartDesc p;
    p.passes[0] = datakit::boxPrimitives({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, 0, 3, colour);
    for (size_t k = 0; k < 3; ++k) {
        p.centre[k] = (lo[k] + hi[k]) * 0.5f;
        p.halfExtents[k] = (hi[k] - lo[k]) * 0.5f;
    }
    m.parts = {p};
    return m;
}

// A note on the wall: a sheet of paper 0.3 by 0.4, its face towards +z.
datakit::ModelDesc sampleNote() { return singleBox({-0.15f, -0.2f, 0.0f}, {0.15f, 0.2f, 0.01f}, 0x7FC8D8E0u); }
// A security camera: a grey body 0.3 long on a short arm from the wall.
datakit::ModelDesc sampleCamera() { return singleBox({-0.08f, -0.08f, -0.15f}, {0.08f, 0.08f, 0.15f}, 0x7F70747Cu); }
// A working camera: a bracket out of the wall and the housing on it with a dark lens at its
// front (+z); part 0's first point is the head's pivot, where the housing meets the bracket.
datakit::ModelDesc sampleYardCamera() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    m.skin = 7;  // bones 0 and 1 the bracket, 2 to 6 the head
    const auto part = [](int8_t bone, uint32_t mask) {
        datakit::ModelPartDesc p;
        p.bone = bone;
        p.partMask = mask;
        if (bone) p.parent = 0;
        return p;
    };
    const auto add = [](datakit::ModelPartDesc& p, std::array<float, 3> lo, std::array<float, 3> hi, uint32_t colour) {
        auto box = datakit::boxPrimitives(lo, hi, 0, 3, colour);
        p.passes[0].insert(p.passes[0].end(), box.begin(), box.end());
    };
    // The bracket down from the ceiling to the pivot (its first point); its second point is the
    // lens's face, which the view looks out of.
    datakit::ModelPartDesc bracket = part(0, 1);
    add(bracket, {-0.03f, 0.0f, -0.03f}, {0.03f, 0.12f, 0.03f}, 0x7F404448u);
    bracket.centre = {0.0f, 0.06f, 0.0f};
    bracket.halfExtents = {0.03f, 0.06f, 0.03f};
    bracket.points = {{0.0f, 0.0f, 0.0f}, {0.0f, -0.04f, 0.18f}};
    bracket.child = 1;
    // The head hanging below the pivot, its lens looking along +z.
    datakit::ModelPartDesc head = part(2, 2);
    add(head, {-0.08f, -0.08f, -0.12f}, {0.08f, 0.0f, 0.16f}, 0x7FC8CCD0u);
    add(head, {-0.04f, -0.07f, 0.16f}, {0.04f, -0.01f, 0.18f}, 0x7F101418u);
    head.centre = {0.0f, -0.04f, 0.03f};
    head.halfExtents = {0.08f, 0.04f, 0.15f};
    head.sibling = 2;
    // Broken: the housing scorched dark, its lens gone.
    datakit::ModelPartDesc broken = part(2, 4);
    add(broken, {-0.08f, -0.08f, -0.12f}, {0.08f, 0.0f, 0.16f}, 0x7F303438u);
    broken.centre = head.centre;
    broken.halfExtents = head.halfExtents;
    broken.sibling = 3;
    // The two lights on the housing's top: red while it follows someone, green while it sweeps.
    datakit::ModelPartDesc red = part(2, 8), green = part(2, 16);
    add(red, {-0.06f, 0.0f, 0.1f}, {-0.03f, 0.02f, 0.13f}, 0x7F1010E0u);
    add(green, {0.03f, 0.0f, 0.1f}, {0.06f, 0.02f, 0.13f}, 0x7F10E010u);
    red.centre = {-0.045f, 0.01f, 0.115f};
    green.centre = {0.045f, 0.01f, 0.115f};
    red.halfExtents = green.halfExtents = {0.015f, 0.01f, 0.015f};
    red.sibling = 4;
    m.parts = {bracket, head, broken, red, green};
    return m;
}
// The camera's console: a grey box on the wall with a green screen and an amber button below it.
datakit::ModelDesc sampleCameraConsole() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.22f, -0.2f, 0.0f}, {0.22f, 0.2f, 0.1f}, 0, 3, 0x7F505458u);
    auto screen = datakit::boxPrimitives({-0.16f, -0.04f, 0.1f}, {0.16f, 0.16f, 0.11f}, 0, 3, 0x7F186020u);
    auto button = datakit::boxPrimitives({-0.04f, -0.16f, 0.1f}, {0.04f, -0.08f, 0.13f}, 0, 3, 0x7F1090E0u);
    p.passes[0].insert(p.passes[0].end(), screen.begin(), screen.end());
    p.passes[0].insert(p.passes[0].end(), button.begin(), button.end());
    p.centre = {0.0f, 0.0f, 0.065f};
    p.halfExtents = {0.22f, 0.2f, 0.065f};
    m.parts = {p};
    return m;
}
// A pocket recorder: a dark box 0.12 by 0.04 by 0.07 lying on its back.
datakit::ModelDesc sampleRecorder() { return singleBox({-0.06f, 0.0f, -0.035f}, {0.06f, 0.04f, 0.035f}, 0x7F202428u); }

// A wall lever: a bracket out of the wall (its back 0.2 behind the pivot, towards -z) and a
// handle 0.54 long with a red knob standing straight out of it (towards +z), so that its swing
// of 30 degrees either way about the pivot keeps the knob in front of the wall.
datakit::ModelDesc sampleLever() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    datakit::ModelPartDesc p;
    p.passes[0] = datakit::boxPrimitives({-0.05f, -0.05f, -0.2f}, {0.05f, 0.05f, 0.04f}, 0, 3, 0x7F303030u);
    auto handle = datakit::boxPrimitives({-0.03f, -0.03f, 0.04f}, {0.03f, 0.03f, 0.42f}, 0, 3, 0x7F505050u);
    auto knob = datakit::boxPrimitives({-0.06f, -0.06f, 0.42f}, {0.06f, 0.06f, 0.54f}, 0, 3, 0x7F1010C0u);
    p.passes[0].insert(p.passes[0].end(), handle.begin(), handle.end());
    p.passes[0].insert(p.passes[0].end(), knob.begin(), knob.end());
    p.centre = {0.0f, 0.0f, 0.17f};
    p.halfExtents = {0.06f, 0.06f, 0.37f};
    m.parts = {p};
    return m;
}

// A wall vent: a frame (part 0) round a grille 0.6 wide and 0.5 high (part 1) hinged along
// its top edge (part 0's first point), flipping up and over to open.
datakit::ModelDesc sampleVent() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    m.skin = 2;
    const uint32_t FRAME = 0x7F404448u, GRILLE = 0x7F70787Cu;
    datakit::ModelPartDesc frame;
    frame.passes[0] = datakit::boxPrimitives({-0.35f, 0.5f, 0.0f}, {0.35f, 0.55f, 0.04f}, 0, 3, FRAME);
    auto sill = datakit::boxPrimitives({-0.35f, -0.05f, 0.0f}, {0.35f, 0.0f, 0.04f}, 0, 3, FRAME);
    frame.passes[0].insert(frame.passes[0].end(), sill.begin(), sill.end());
    frame.centre = {0.0f, 0.25f, 0.02f};
    frame.halfExtents = {0.35f, 0.3f, 0.02f};
    frame.points = {{0.0f, 0.5f, 0.02f}};
    frame.child = 1;
    datakit::ModelPartDesc grille;
    for (float y = 0.02f; y < 0.5f; y += 0.08f) {
        auto bar = datakit::boxPrimitives({-0.3f, y, 0.01f}, {0.3f, y + 0.04f, 0.03f}, 0, 3, GRILLE);
        grille.passes[0].insert(grille.passes[0].end(), bar.begin(), bar.end());
    }
    grille.centre = {0.0f, 0.25f, 0.02f};
    grille.halfExtents = {0.3f, 0.25f, 0.01f};
    grille.bone = 1;
    grille.parent = 0;
    m.parts = {frame, grille};
    return m;
}

// An alarm panel: a grey box 0.4 wide and 0.5 high on the wall (its back at z = 0, its face
// towards +z) with a red push button and a yellow-and-black frame round it.
datakit::ModelDesc sampleAlarmPanel() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    const uint32_t CASING = 0x7F5A5E62u, HAZARD = 0x7F10B0D0u, BUTTON = 0x7F1010D0u;
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.2f, -0.25f, 0.0f}, {0.2f, 0.25f, 0.08f}, 0, 3, CASING);
    auto frame = datakit::boxPrimitives({-0.14f, -0.14f, 0.08f}, {0.14f, 0.14f, 0.1f}, 0, 3, HAZARD);
    auto button = datakit::boxPrimitives({-0.07f, -0.07f, 0.1f}, {0.07f, 0.07f, 0.15f}, 0, 3, BUTTON);
    p.passes[0].insert(p.passes[0].end(), frame.begin(), frame.end());
    p.passes[0].insert(p.passes[0].end(), button.begin(), button.end());
    p.centre = {0.0f, 0.0f, 0.075f};
    p.halfExtents = {0.2f, 0.25f, 0.075f};
    // Its casing has cracked at the top corner: every 2.5 s a short fizz of sparks spits out
    // of it, falls down the wall and dies.
    datakit::ParticleEmitterDesc fizz;
    fizz.position = {0.17f, 0.22f, 0.09f};
    fizz.direction = {0.3f, 0.2f, 1.0f};
    fizz.speed = 1.6f, fizz.speedRandom = 1.2f, fizz.cone = 0.3f;
    fizz.cycle = 2.5f, fizz.cycleRandom = 1.0f;
    fizz.duration = 0.12f, fizz.rate = 120.0f;
    datakit::ParticleLookDesc& look = fizz.particles;
    look.kind = 2;                  // streaks between particle pairs
    look.texture = 156;             // the spark
    look.additive = 1;
    look.lifetime = 0.45f, look.lifetimeRandom = 0.15f;
    look.startColour = 0xFFF0C000u, look.endColour = 0xFF602000u;
    look.alphaKeys = {{0.0f, 1.0f}, {0.5f, 0.9f}, {1.0f, 0.0f}};
    look.widthFactor = 0.03f;
    look.angle = 0.03f;             // the tails stay where they were born for 0.03 s
    look.drag = 0.4f, look.gravity = 9.8f, look.gravityRandom = 2.0f;
    p.particleEmitters = {fizz};
    m.parts = {p};
    return m;
}

// A quad facing +z at depth z from (x0, y0) to (x1, y1), its whole texture upright, drawn with
// `material`: bottom left, top left, bottom right, top right, clockwise as seen from +z (the
// side the renderer keeps).
datakit::ModelBatchDesc texturedQuad(int material, float x0, float y0, float x1, float y1, float z) {
    const std::array<float, 3> corners[4] = {{x0, y0, z}, {x0, y1, z}, {x1, y0, z}, {x1, y1, z}};
    const std::array<float, 2> uvs[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    std::vector<datakit::ModelVertex> quad(4);
    for (int i = 0; i < 4; ++i) {
        quad[i].pos = corners[i];
        quad[i].uv = uvs[i];
        quad[i].colour = 0x7F7F7F7Fu;
        quad[i].flags = (i < 2 ? datakit::STRIP_NO_CLOSE : 0) | datakit::STRIP_WINDING;
    }
    return datakit::stripPrimitive(material, 3, quad);
}

// The yard office's computer: a desk 1.0 wide and 0.75 high with a monitor on it whose screen
// (0.5 x 0.44, facing +z) is drawn with texture row 0, the row the game paints the terminal's
// screen into; the row starts as the checker picture. The model's origin is on the desk top
// (the object stands 0.75 above the floor) by its front edge, the screen's centre 0.4 above it,
// so the reading view from in front of the desk sees the whole screen over the edge.
datakit::ModelDesc sampleTerminal() {
    datakit::ModelDesc m;
    m.materials = {datakit::MaterialDesc{-1, 0x400000u, 0}, datakit::MaterialDesc{SAMPLE_TERMINAL_SCREEN_SLOT, 0, 0}};
    m.textureRows = {{datakit::SAMPLE_TEXTURE_CHECKER, 0}};
    const uint32_t CASING = 0x7F4A4C50u;
    datakit::ModelPartDesc p;
    p.passes[0] = datakit::boxPrimitives({-0.5f, -0.05f, -0.55f}, {0.5f, 0.0f, 0.15f}, 0, 3, WOOD);
    for (float x : {-0.45f, 0.4f}) {
        auto leg = datakit::boxPrimitives({x, -0.75f, -0.5f}, {x + 0.05f, -0.05f, 0.1f}, 0, 3, DARK_WOOD);
        p.passes[0].insert(p.passes[0].end(), leg.begin(), leg.end());
    }
    auto monitor = datakit::boxPrimitives({-0.3f, 0.15f, -0.2f}, {0.3f, 0.65f, 0.1f}, 0, 3, CASING);
    auto stand = datakit::boxPrimitives({-0.08f, 0.0f, -0.1f}, {0.08f, 0.15f, 0.0f}, 0, 3, CASING);
    p.passes[0].insert(p.passes[0].end(), monitor.begin(), monitor.end());
    p.passes[0].insert(p.passes[0].end(), stand.begin(), stand.end());
    // The screen, the texture upright.
    p.passes[0].push_back(texturedQuad(1, -0.25f, SAMPLE_TERMINAL_SCREEN_HEIGHT - 0.22f, 0.25f,
                                       SAMPLE_TERMINAL_SCREEN_HEIGHT + 0.22f, 0.105f));
    p.centre = {0.0f, -0.05f, -0.2f};
    p.halfExtents = {0.5f, 0.7f, 0.35f};
    m.parts = {p};
    return m;
}

// The terminal's map of the yard: the rooms at 1/50 of their size. Part 0 is every room's
// floor slab, drawn always; part n (n = 1..6) is room n - 1's outline box, shown by its own
// part bit, with the room's bounds as the part's so that a point finds its room.
datakit::ModelDesc sampleMap() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    const float S = 0.02f;
    const std::array<std::array<float, 6>, 6> ROOMS = {{{0, 0, 0, 10, 4, 10},
                                                        {10, 1, 0, 20, 5, 10},
                                                        {20, 1, 0, 30, 5, 10},
                                                        {30, 1, 0, 40, 5, 10},
                                                        {SAMPLE_CORRIDOR_MIN[0], SAMPLE_CORRIDOR_MIN[1], SAMPLE_CORRIDOR_MIN[2],
                                                         SAMPLE_CORRIDOR_MAX[0], SAMPLE_CORRIDOR_MAX[1], SAMPLE_CORRIDOR_MAX[2]},
                                                        {SAMPLE_STOREHALL_MIN[0], SAMPLE_STOREHALL_MIN[1], SAMPLE_STOREHALL_MIN[2],
                                                         SAMPLE_STOREHALL_MAX[0], SAMPLE_STOREHALL_MAX[1], SAMPLE_STOREHALL_MAX[2]}}};
    datakit::ModelPartDesc floor;
    for (const auto& r : ROOMS) {
        auto slab = datakit::boxPrimitives({r[0] * S, r[1] * S - 0.004f, r[2] * S}, {r[3] * S, r[1] * S, r[5] * S}, 0, 3,
                                           0x7F203A20u);
        floor.passes[0].insert(floor.passes[0].end(), slab.begin(), slab.end());
    }
    floor.centre = {0.68f, 0.08f, 0.1f};
    floor.halfExtents = {0.68f, 0.08f, 0.1f};
    floor.sibling = 1;
    m.parts.push_back(floor);
    for (int i = 0; i < 6; ++i) {
        const auto& r = ROOMS[static_cast<size_t>(i)];
        datakit::ModelPartDesc p;
        p.passes[0] = datakit::boxPrimitives({r[0] * S, r[1] * S, r[2] * S}, {r[3] * S, r[4] * S, r[5] * S}, 0, 3,
                                             0x7F30A030u);
        p.partMask = 1u << (i + 1);
        for (int k = 0; k < 3; ++k) {
            p.centre[static_cast<size_t>(k)] = (r[static_cast<size_t>(k)] + r[static_cast<size_t>(k) + 3]) * 0.5f * S;
            p.halfExtents[static_cast<size_t>(k)] = (r[static_cast<size_t>(k) + 3] - r[static_cast<size_t>(k)]) * 0.5f * S;
        }
        p.sibling = static_cast<int8_t>(i < 5 ? i + 2 : -1);
        m.parts.push_back(p);
    }
    return m;
}

// The map's marker: a small bright block.
datakit::ModelDesc sampleMapMarker() {
    return singleBox({-0.004f, 0.0f, -0.004f}, {0.004f, 0.012f, 0.004f}, 0x7F7F5020u);
}

// A rat: a grey body 0.3 long with a head at its front (+z), for the flocking creatures.
datakit::ModelDesc sampleRat() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    const uint32_t FUR = 0x7F505050u, NOSE = 0x7F8A6A6Au;
    datakit::ModelPartDesc p;
    p.passes[0] = datakit::boxPrimitives({-0.06f, 0.0f, -0.15f}, {0.06f, 0.09f, 0.1f}, 0, 3, FUR);
    auto head = datakit::boxPrimitives({-0.035f, 0.01f, 0.1f}, {0.035f, 0.06f, 0.16f}, 0, 3, NOSE);
    p.passes[0].insert(p.passes[0].end(), head.begin(), head.end());
    p.centre = {0.0f, 0.045f, 0.0f};
    p.halfExtents = {0.06f, 0.045f, 0.16f};
    m.parts = {p};
    return m;
}

// The pistol: a slide over a grip, its barrel along +z: the first-person model is turned half
// round into the view, which looks down its -z axis, so the barrel points into the view; in a
// hand it points where the hand's bone does. Part 0's points are the muzzle and the ejection
// port. Its one bone is what a hand holding it poses.
datakit::ModelDesc samplePistol() {
    datakit::ModelDesc m;
    m.skin = 1;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    const uint32_t BLUED = 0x7F30343Au, GRIP = 0x7F2A2018u;
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.016f, 0.0f, 0.0f}, {0.016f, 0.034f, 0.19f}, 0, 3, BLUED);
    auto handle = datakit::boxPrimitives({-0.014f, -0.11f, 0.0f}, {0.014f, 0.0f, 0.035f}, 0, 3, GRIP);
    p.passes[0].insert(p.passes[0].end(), handle.begin(), handle.end());
    p.centre = {0.0f, -0.04f, 0.095f};
    p.halfExtents = {0.016f, 0.072f, 0.095f};
    p.points = {{0.0f, 0.017f, 0.19f}, {0.016f, 0.028f, 0.07f}, {0.09f, 0.09f, 0.05f}};
    m.parts = {p};
    return m;
}

// A box of pistol rounds: an olive card box, its lid opened back on the brass of the rounds.
datakit::ModelDesc sampleAmmoBox() {
    datakit::ModelDesc m;
    m.materials = std::vector<datakit::MaterialDesc>(1, datakit::MaterialDesc{-1, 0x400000u, 0});
    const uint32_t OLIVE = 0x7F5A6B30u, BRASS = 0x7FC8A02Eu;
    datakit::ModelPartDesc p;
    p.normals = true;
    p.passes[0] = datakit::boxPrimitives({-0.09f, 0.0f, -0.06f}, {0.09f, 0.07f, 0.06f}, 0, 3, OLIVE);
    auto rounds = datakit::boxPrimitives({-0.08f, 0.07f, -0.05f}, {0.08f, 0.085f, 0.05f}, 0, 3, BRASS);
    auto lid = datakit::boxPrimitives({-0.09f, 0.07f, 0.06f}, {0.09f, 0.19f, 0.07f}, 0, 3, OLIVE);
    p.passes[0].insert(p.passes[0].end(), rounds.begin(), rounds.end());
    p.passes[0].insert(p.passes[0].end(), lid.begin(), lid.end());
    p.centre = {0.0f, 0.095f, 0.005f};
    p.halfExtents = {0.09f, 0.095f, 0.065f};
    m.parts = {p};
    return m;
}

// The sniper rifle: stock, a long barrel and scope; raised in third person the scope looks from a
// unit behind the muzzle, and the barrel reaches far enough past the hands that hold the rifle up
// before the eyes that this eye is clear of them. The scope's eyepiece is drawn with texture row 6,
// the row the game shows the scope's picture in (the checker picture until then). Its barrel runs
// along +z, the eyepiece at the scope's rear facing back along -z: the first-person model is
// turned half round into the view, which looks down its -z axis, so the barrel points into the
// view and the eyepiece at the eye; in a hand the barrel points where the hand's bone does, the
// one bone the hand poses.
constexpr int RIFLE_LENS_SLOT = 6;
datakit::ModelDesc sampleRifle() {
    datakit::ModelDesc m;
    m.skin = 1;
    m.materials = {datakit::MaterialDesc{-1, 0x400000u, 0}, datakit::MaterialDesc{RIFLE_LENS_SLOT, 0, 0}};
    m.textureRows = std::vector<datakit::TextureRowDesc>(RIFLE_LENS_SLOT + 1, {datakit::SAMPLE_TEXTURE_CHECKER, 0});
    const uint32_t STOCK = 0x7F1E3A52u, STEEL = 0x7F383C40u, GLASS = 0x7F402010u;
    datakit::ModelPartDesc body;
    body.normals = true;
    body.passes[0] = datakit::boxPrimitives({-0.02f, -0.06f, -0.3f}, {0.02f, 0.03f, 0.05f}, 0, 3, STOCK);
    for (auto box : {datakit::boxPrimitives({-0.01f, 0.0f, 0.05f}, {0.01f, 0.02f, 1.2f}, 0, 3, STEEL),
                     datakit::boxPrimitives({-0.018f, 0.035f, -0.02f}, {0.018f, 0.07f, 0.3f}, 0, 3, STEEL)})
        body.passes[0].insert(body.passes[0].end(), box.begin(), box.end());
    body.centre = {0.0f, 0.005f, 0.45f};
    body.halfExtents = {0.02f, 0.065f, 0.75f};
    body.points = {{0.0f, 0.01f, 1.2f}, {0.02f, 0.02f, 0.1f}, {0.1f, 0.08f, 0.08f}};
    body.child = 1;
    datakit::ModelPartDesc lens;
    lens.passes[0] = datakit::boxPrimitives({-0.016f, 0.037f, -0.024f}, {0.016f, 0.068f, -0.02f}, 0, 3, GLASS);
    // The eyepiece, facing the eye.
    lens.passes[0].push_back(texturedQuad(1, 0.015f, 0.038f, -0.015f, 0.067f, -0.0245f));
    lens.centre = {0.0f, 0.0525f, -0.022f};
    lens.halfExtents = {0.016f, 0.0155f, 0.002f};
    lens.parent = 0;
    m.parts = {body, lens};
    return m;
}

// Each model under "assets/q7/models/<name>/win32/output/<name>.raw".
bool writeSampleModels(const std::string& out, const std::vector<std::pair<std::string, datakit::ModelDesc>>& models,
                       std::string* error) {
    for (const auto& [name, model] : models) {
        const std::string d = out + "/assets/q7/models/" + name + "/win32/output";
        if (!datakit::makeDirs(d) || !datakit::writeModelFile(d + "/" + name + ".raw", model)) {
            *error = "cannot write the sample model " + name;
            return false;
        }
    }
    return true;
}

bool writeSampleProps(const std::string& out, std::string* error) {
    std::vector<datakit::PropTableRow> rows = datakit::propTableDefaultRows();
    // Definition 0 is the people's model, the kit figure (skeleton type 21), hit by rays (shots
    // and lines meet the people's bodies); the pickups' stand-in objects share it until they
    // have definitions of their own.
    rows[SAMPLE_DEF_PICKUP] = {8, "kitfigure", "kitfigure", 21, 0, DEF_RAYS, 0};
    rows[SAMPLE_DEF_CRATE] = {1, "crate", "mesh_crate", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_BREAKABLE] = {1, "breakable", "mesh_breakable", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_TABLE] = {1, "table", "mesh_table", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_PILLAR] = {1, "pillar", "mesh_pillar", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_LAMP] = {1, "floor_lamp", "mesh_lamp", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_MONITOR] = {1, "monitor", "mesh_monitor", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_CHAIN_LAMP] = {1, "chain_lamp", "mesh_hanging_lamp", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_SWITCH] = {0x20000, "wall_lever", "mesh_lever", 0xFFFF, 0, 0x1 | 0x2, 0};
    rows[SAMPLE_DEF_ALARM_PANEL] = {0x20000, "alarm_panel", "mesh_alarm_panel", 0xFFFF, 0, 0x1 | 0x2, 0};
    rows[SAMPLE_DEF_DOOR] = {4, "yard_door", "mesh_yard_door", 0xFFFF, 0, 0x1 | 0x2 | 0x200, 2};
    rows[SAMPLE_DEF_CABINET] = {0x200000, "cabinet", "mesh_cabinet", 0xFFFF, 0, DEF_SOLID | 0x200, 0};
    rows[SAMPLE_DEF_VENT] = {4, "wall_vent", "mesh_vent", 0xFFFF, 0, 0x1 | 0x2 | 0x200, 2};
    rows[SAMPLE_DEF_RAT] = {1, "rat", "mesh_rat", 0xFFFF, 0, 0, 0};
    // The guns: first-person models (type 16) and the models in the characters' hands (32).
    rows[SAMPLE_DEF_PISTOL_FP] = {16, "pistol_fp", "mesh_pistol", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_PISTOL] = {32, "pistol", "mesh_pistol", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_RIFLE] = {32, "sniper_rifle", "mesh_rifle", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_RIFLE_FP] = {16, "sniper_rifle_fp", "mesh_rifle", 0xFFFF, 0, 0, 0};
    // The pistol's rounds as a pickup shows them (the gun tables' pickup model of their type).
    rows[SAMPLE_DEF_PISTOL_AMMO] = {64, "ammo_pistol", "mesh_ammo_box", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_SIDE_DOOR] = {4, "store_door", "mesh_store_door", 0xFFFF, 0, 0x1 | 0x2 | 0x200, 2};
    // The readables are objects of type 0x1000000, kept by the checkpoint under that type.
    rows[SAMPLE_DEF_NOTE] = {0x1000000, "note", "mesh_note", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_ROSTER] = {0x1000000, "roster", "mesh_note", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_RECORDER] = {0x1000000, "recorder", "mesh_recorder", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_CAMERA] = {512, "security_camera", "mesh_camera", 0xFFFF, 0, 0, 0};
    // Always updated (0x200): it sweeps and watches the yard whether or not anyone sees it.
    rows[SAMPLE_DEF_YARD_CAMERA] = {512, "yard_camera", "mesh_yard_camera", 0xFFFF, 0, 0x200, 0};
    rows[SAMPLE_DEF_CAMERA_CONSOLE] = {0x20000, "camera_console", "mesh_camera_console", 0xFFFF, 0, 0x1 | 0x2, 0};
    rows[SAMPLE_DEF_TERMINAL] = {1, "terminal", "mesh_terminal", 0xFFFF, 0, DEF_SOLID, 4};
    rows[SAMPLE_DEF_CHAIR] = {1, "chair", "mesh_chair", 0xFFFF, 0, DEF_SOLID, 0};
    rows[SAMPLE_DEF_MAP] = {1, "yard_map", "mesh_yard_map", 0xFFFF, 0, 0, 0};
    rows[SAMPLE_DEF_MAP_MARKER] = {1, "map_marker", "mesh_map_marker", 0xFFFF, 0, 0, 0};
    addMedicalPropRows(rows);
    rows[datakit::MENU_SCENE_DEF] = {1, "menuscene", datakit::MENU_SCENE_MODEL, 0xFFFF, 0, 0x20000, 0};  // not culled
    const std::vector<uint8_t> table = datakit::writePropTable(rows);
    const std::string path = out + "/" + datakit::PROP_TABLE_FILE;
    if (table.empty() || !datakit::writeFile(path, table.data(), table.size())) {
        *error = "cannot write " + path;
        return false;
    }
    if (!writeMedicalModels(out, error)) return false;
    if (!datakit::writeMenuSceneModel(out)) {
        *error = "cannot write the menu scene model";
        return false;
    }
    return writeSampleModels(out, {
        {"mesh_table", sampleTable()},
        {"mesh_yard_door", sampleYardDoor()},
        {"mesh_cabinet", sampleCabinet()},
        {"mesh_lever", sampleLever()},
        {"mesh_vent", sampleVent()},
        {"mesh_rat", sampleRat()},
        {"mesh_alarm_panel", sampleAlarmPanel()},
        {"mesh_pistol", samplePistol()},
        {"mesh_ammo_box", sampleAmmoBox()},
        {"mesh_rifle", sampleRifle()},
        {"mesh_store_door", sampleSideDoor()},
        {"mesh_note", sampleNote()},
        {"mesh_recorder", sampleRecorder()},
        {"mesh_camera", sampleCamera()},
        {"mesh_yard_camera", sampleYardCamera()},
        {"mesh_camera_console", sampleCameraConsole()},
        {"mesh_chair", sampleChair()},
        {"mesh_terminal", sampleTerminal()},
        {"mesh_yard_map", sampleMap()},
        {"mesh_map_marker", sampleMapMarker()}}, error);
}

}  // namespace mkdata
