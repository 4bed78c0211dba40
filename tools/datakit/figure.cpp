/*
 * Builds a jointed figure from tables indexed by bone number: a box model, its texture of colour
 * cells and a set of keyframe animations. Model positions are sums of OFFSETS up the PARENTS
 * chain, while the animation keys start from figureRestKey, which uses the same offsets relative
 * to the parent. Model and texture agree through the cloth numbers, which give both a face's
 * texture coordinates and a cell's colour. The functions return descriptions; writeFigureTexture
 * alone writes a file.
 */
#include "datakit/figure.h"

#include <cmath>

namespace datakit {

const char* const FIGURE_MODEL_NAME = "kitfigure";

namespace {

constexpr float PI = 3.14159265f;

// -1 marks the root. A parent's number must be lower than its children's: figureFirstChild and the
// sibling search in figureModel look only upward.
const std::array<int, FIGURE_BONES> PARENTS = {-1, 0, 1, 2,  3,  2,  5, 6, 7, 2, 9, 10,
                                               11, 0, 13, 14, 0, 16, 17, 15, 18, 4, 12};
// Relative to the parent joint: the head sits 0.125 + 0.25 + 0.1875 + 0.125 = 0.6875 above the
// hips.
const std::array<std::array<float, 3>, FIGURE_BONES> OFFSETS = {{
    {0, FIGURE_HIP_HEIGHT, 0},                             // 0 hips
    {0, 0.125f, 0},        {0, 0.25f, 0},                  // 1 spine, 2 chest
    {0, 0.1875f, 0},       {0, 0.125f, 0},                 // 3 neck, 4 head
    {0.125f, 0.125f, 0},   {0.125f, 0, 0},   {0.25f, 0, 0},   {0.25f, 0, 0},    // 5-8 left arm
    {-0.125f, 0.125f, 0},  {-0.125f, 0, 0},  {-0.25f, 0, 0},  {-0.25f, 0, 0},   // 9-12 right arm
    {0.125f, -0.0625f, 0}, {0, -0.4375f, 0}, {0, -0.4375f, 0},                  // 13-15 left leg
    {-0.125f, -0.0625f, 0}, {0, -0.4375f, 0}, {0, -0.4375f, 0},                 // 16-18 right leg
    {0, -0.0625f, 0.125f}, {0, -0.0625f, 0.125f},                               // 19, 20 toes
    {0, 0.0625f, 0.0625f},                                                      // 21 jaw
    {-0.0625f, 0, 0},                                                           // 22 right hand prop
}};

// Body zones of the parts: hips, spine, chest, neck, head; left arm 5-8, right arm 9-12;
// left leg and foot, right leg and foot; the toes, the jaw and the hand prop.
const std::array<uint8_t, FIGURE_BONES> ZONES = {0,  2,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                 12, 17, 17, 18, 14, 14, 15, 18, 15, 21, 2};
// Capsule radii of the parts' two-bone segments; 0 none (the hand prop).
const std::array<float, FIGURE_BONES> SEGMENT_RADII = {0.15f, 0.15f, 0.15f, 0.06f, 0.1f, 0.05f, 0.05f, 0.05f,
                                                       0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.07f, 0.07f, 0.07f,
                                                       0.07f, 0.07f, 0.07f, 0.04f, 0.04f, 0.06f, 0.0f};

// Faces of a part's box, in the order figureModel writes them.
enum { FACE_TOP, FACE_BOTTOM, FACE_FRONT, FACE_BACK, FACE_RIGHT, FACE_LEFT };

AnimKeyIn bindKey(int bone) { return figureRestKey(bone); }

// The chin against the jaw's hinge (bind-time model axes): a box in front of the lower face,
// reaching out past the head's front.
constexpr std::array<float, 3> CHIN_LO = {-0.05f, -0.135f, 0.05f}, CHIN_HI = {0.05f, -0.075f, 0.125f};

// Replaces the key's whole rotation, including any rest turn, with a unit quaternion in x, y, z, w
// order. It takes half the angle: a quarter turn stores 0.7071 in both rot[axis] and rot[3].
void setAxisAngle(AnimKeyIn& k, int axis, float radians) {
    k.rot[0] = k.rot[1] = k.rot[2] = 0;
    k.rot[axis] = std::sin(radians * 0.5f);
    k.rot[3] = std::cos(radians * 0.5f);
}

// The upper arms hang at the figure's sides in its animations (its bind pose holds them out
// level): a turn about the body's front axis, and the arm's swing about the side axis after it.
constexpr float ARM_HANG = 1.3f;  // radians below the level
void setArm(AnimKeyIn& k, int bone, float swing) {
    // The left arm points along +x and the right along -x, so opposite turns about z bring both
    // down. A bone other than 6 is taken as the right arm.
    const float h = (bone == 6 ? -ARM_HANG : ARM_HANG) * 0.5f, s = swing * 0.5f;
    const float sx = std::sin(s), cx = std::cos(s), sz = std::sin(h), cz = std::cos(h);
    // (sx, 0, 0, cx) x (0, 0, sz, cz)
    k.rot[0] = sx * cz;
    // The minus comes from the order of the factors; swapping them would swing the arm before
    // lowering it and flip this sign. With swing 0 just the hang about z remains.
    k.rot[1] = -sx * sz;
    k.rot[2] = cx * sz;
    k.rot[3] = cx * cz;
}

// A cycle of `frames` frames (the last equals the first) with keys every `step` frames; the
// legs and arms swing, the root moves `travel` along z (and `side` along x) and bobs by `bob`.
AnimFileIn cycle(int frames, int step, float travel, float swing, float bob, float side = 0.0f) {
    AnimFileIn in;
    // frames must be a multiple of step, or the last key falls short of phase 1 and the cycle does
    // not close. 60 frames by 4 give 16 keys, 0 to 60, and a frameCount of 61, as both ends count.
    const int keys = frames / step + 1;
    for (int k = 0; k < keys; ++k) in.keyFrames.push_back(k * step);
    in.frameCount = frames + 1;
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        ch.type = 8;
        for (int k = 0; k < keys; ++k) {
            const float phase = static_cast<float>(k * step) / static_cast<float>(frames);
            const float s = std::sin(2 * PI * phase);
            AnimKeyIn key = bindKey(b);
            if (b == 0) {
                key.pos[2] = travel * phase;
                key.pos[0] += side * phase;
                // Two dips per cycle: the offset is 0 at phases 0, 0.5 and 1, and -2 * bob at 0.25
                // and 0.75.
                key.pos[1] += bob * std::cos(4 * PI * phase) - bob;
            }
            if (b == 13 || b == 16) setAxisAngle(key, 0, (b == 13 ? swing : -swing) * s);
            // The knees bend one way: the angle is 0 at both ends, reaches swing at phase 0.5 and
            // does not change sign between.
            if (b == 14 || b == 17) setAxisAngle(key, 0, swing * 0.5f * (1 - std::cos(2 * PI * phase)));
            // An arm swings against the leg of its own side, at half the angle. setArm has to run
            // even with swing 0, since the bind pose holds the arms level.
            if (b == 6 || b == 10) setArm(key, b, (b == 6 ? -swing : swing) * 0.5f * s);
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}

// A one-shot of `frames` frames whose root key is given per phase.
template <typename Root>
AnimFileIn oneShot(int frames, int step, Root root) {
    AnimFileIn in;
    const int keys = frames / step + 1;
    for (int k = 0; k < keys; ++k) in.keyFrames.push_back(k * step);
    in.frameCount = frames + 1;
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        for (int k = 0; k < keys; ++k) {
            AnimKeyIn key = bindKey(b);
            // root receives the rest key, so it may add to the position or overwrite it.
            if (b == 0) root(static_cast<float>(k * step) / static_cast<float>(frames), key);
            if (b == 6 || b == 10) setArm(key, b, 0.0f);
            ch.keys.push_back(key);
        }
        in.channels.push_back(ch);
    }
    return in;
}

}  // namespace

uint32_t figureClothColour(int cloth) {
    switch (cloth) {
    case FIGURE_JACKET: return 0xFF5A7090u;
    case FIGURE_TROUSERS: return 0xFF2C3444u;
    case FIGURE_SKIN: return 0xFFD8A078u;
    case FIGURE_BOOTS: return 0xFF1C1814u;
    case FIGURE_HAIR: return 0xFF3A2616u;
    case FIGURE_NECK: return 0xFFB88462u;
    default: return 0xFF000000u;
    }
}

// face matters for the head alone, where front and underside are skin and the rest is hair. It
// must follow the FACE_ order in which figureModel lists its faces.
int figureCloth(int bone, int face) {
    switch (bone) {
    case 4: return face == FACE_FRONT || face == FACE_BOTTOM ? FIGURE_SKIN : FIGURE_HAIR;  // the head
    case 8: case 12: return FIGURE_SKIN;                                                  // hands
    case 21: return FIGURE_NECK;                                                          // the chin, shaded
    case 3: return FIGURE_NECK;
    case 0: case 13: case 14: case 16: case 17: return FIGURE_TROUSERS;
    case 15: case 18: case 19: case 20: return FIGURE_BOOTS;
    default: return FIGURE_JACKET;
    }
}

// Cells are numbered row by row, as figureTexture fills them. Aiming at the cell's centre keeps
// filtered samples away from the neighbouring colours.
std::array<float, 2> figureClothUv(int cloth) {
    constexpr uint32_t perRow = FIGURE_TEXTURE_SIZE / FIGURE_CELL_SIZE;
    const auto centre = [](uint32_t cell) {
        return static_cast<float>(cell * FIGURE_CELL_SIZE + FIGURE_CELL_SIZE / 2) / static_cast<float>(FIGURE_TEXTURE_SIZE);
    };
    const uint32_t c = static_cast<uint32_t>(cloth);
    return {centre(c % perRow), centre(c / perRow)};
}

DdsImage figureTexture() {
    DdsImage image;
    image.width = image.height = FIGURE_TEXTURE_SIZE;
    constexpr uint32_t perRow = FIGURE_TEXTURE_SIZE / FIGURE_CELL_SIZE;
    for (uint32_t y = 0; y < FIGURE_TEXTURE_SIZE; ++y)
        for (uint32_t x = 0; x < FIGURE_TEXTURE_SIZE; ++x)
            image.pixels.push_back(
                figureClothColour(static_cast<int>((y / FIGURE_CELL_SIZE) * perRow + x / FIGURE_CELL_SIZE)));
    return image;
}

bool writeFigureTexture(const std::string& root) {
    return ddsWriteTextureById(root, FIGURE_TEXTURE_ID, figureTexture(), DdsFormat::A8R8G8B8, 0);
}

const std::array<int, FIGURE_BONES>& figureParents() { return PARENTS; }
const std::array<std::array<float, 3>, FIGURE_BONES>& figureBindOffsets() { return OFFSETS; }

// Adds plain offsets with no rotation; that holds because the jaw, the one bone with a rest turn,
// has no children. Bone 7 comes to x = 0.25 + 0.125 + 0.125 = 0.5.
std::array<float, 3> figureBindPosition(int bone) {
    std::array<float, 3> p{0, 0, 0};
    for (int b = bone; b >= 0; b = PARENTS[b])
        for (int i = 0; i < 3; ++i) p[i] += OFFSETS[b][i];
    return p;
}

int figureFirstChild(int bone) {
    for (int c = bone + 1; c < FIGURE_BONES; ++c)
        if (PARENTS[c] == bone) return c;
    return -1;
}

std::array<float, 3> figureSegmentEnd(int bone) {
    const int child = figureFirstChild(bone);
    if (child >= 0) return figureBindPosition(child);
    std::array<float, 3> e = figureBindPosition(bone);
    // The jaw has no child, but its flesh lies ahead of the hinge, so the segment ends at the chin
    // box's centre, (0, -0.105, 0.0875) from the bone.
    if (bone == FIGURE_JAW_BONE) {
        for (int k = 0; k < 3; ++k) e[k] += 0.5f * (CHIN_LO[k] + CHIN_HI[k]);
        return e;
    }
    e[1] += FIGURE_STUB_LENGTH;
    return e;
}

float figureSegmentRadius(int bone) { return bone >= 0 && bone < FIGURE_BONES ? SEGMENT_RADII[bone] : 0.0f; }

void figureLimbBox(int bone, std::array<float, 3>* lo, std::array<float, 3>* hi) {
    const std::array<float, 3> c = figureBindPosition(bone);
    // Must come before the radius test: the jaw has a radius and would otherwise get the capsule's
    // box instead of the chin's.
    if (bone == FIGURE_JAW_BONE) {
        for (int k = 0; k < 3; ++k) (*lo)[k] = c[k] + CHIN_LO[k], (*hi)[k] = c[k] + CHIN_HI[k];
        return;
    }
    const float r = figureSegmentRadius(bone);
    if (!(r > 0.0f)) {
        for (int k = 0; k < 3; ++k) (*lo)[k] = c[k] - FIGURE_BOX_HALF, (*hi)[k] = c[k] + FIGURE_BOX_HALF;
        return;
    }
    // Inside the capsule's round: a ray through its rim may pass the flesh.
    const float w = std::fmax(FIGURE_LIMB_FILL * r, FIGURE_BOX_HALF);
    const std::array<float, 3> e = figureSegmentEnd(bone);
    // The far end may have the smaller coordinate, as in the legs or the right arm, so the ends
    // are sorted per axis before widening.
    for (int k = 0; k < 3; ++k) {
        (*lo)[k] = std::fmin(c[k], e[k]) - w;
        (*hi)[k] = std::fmax(c[k], e[k]) + w;
    }
}

// Parts are pushed in bone order, so the bone numbers in parent, child and sibling are also
// indices into m.parts.
ModelDesc figureModel() {
    ModelDesc m;
    m.skin = FIGURE_BONES;
    m.textureRows = {{FIGURE_TEXTURE_ID, 0}};
    m.materials = {MaterialDesc{0, 0, 0}};
    for (int b = 0; b < FIGURE_BONES; ++b) {
        ModelPartDesc part;
        part.kind = 0;
        part.bone = static_cast<int8_t>(b);
        part.parent = static_cast<int8_t>(PARENTS[b]);
        part.child = static_cast<int8_t>(figureFirstChild(b));
        // Takes the next higher bone with the same parent and stops there: 3 leads to 5, 5 to 9,
        // and 9 keeps the default. The root is left out.
        for (int s = b + 1; s < FIGURE_BONES && part.sibling < 0 && b > 0; ++s)
            if (PARENTS[s] == PARENTS[b]) part.sibling = static_cast<int8_t>(s);
        const std::array<float, 3> c = figureBindPosition(b);
        std::array<float, 3> lo, hi;
        figureLimbBox(b, &lo, &hi);
        auto at = [&](int x, int y, int z) {
            return std::array<float, 3>{x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]};
        };
        ModelBatchDesc box;
        box.material = 0;
        // Corners run round each face's outline, and the rows follow the FACE_ order, by which
        // NORMALS and figureCloth are indexed.
        const std::array<std::array<std::array<float, 3>, 4>, 6> faces = {{
            {at(0, 1, 0), at(1, 1, 0), at(1, 1, 1), at(0, 1, 1)},  // top
            {at(0, 0, 1), at(1, 0, 1), at(1, 0, 0), at(0, 0, 0)},  // bottom
            {at(0, 0, 1), at(0, 1, 1), at(1, 1, 1), at(1, 0, 1)},  // front
            {at(1, 0, 0), at(1, 1, 0), at(0, 1, 0), at(0, 0, 0)},  // back
            {at(1, 0, 1), at(1, 1, 1), at(1, 1, 0), at(1, 0, 0)},  // right
            {at(0, 0, 0), at(0, 1, 0), at(0, 1, 1), at(0, 0, 1)},  // left
        }};
        static constexpr std::array<std::array<float, 3>, 6> NORMALS = {
            {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}}};
        for (size_t face = 0; face < faces.size(); ++face) {
            std::vector<ModelVertex> strip;
            // A strip needs its corners in zigzag: 0, 1, 3, 2 gives triangles 0-1-3 and 1-3-2,
            // which together cover the face. Faces do not share vertices, so each keeps its own
            // normal and colour.
            for (int i : {0, 1, 3, 2}) {
                ModelVertex v;
                v.pos = faces[face][i];
                v.normal = NORMALS[face];
                v.uv = figureClothUv(figureCloth(b, static_cast<int>(face)));
                strip.push_back(v);
            }
            box.strips.push_back(strip);
        }
        part.passes[0].push_back(box);
        for (int k = 0; k < 3; ++k) {
            part.centre[k] = (lo[k] + hi[k]) * 0.5f;
            part.halfExtents[k] = (hi[k] - lo[k]) * 0.5f;
        }
        part.zone = ZONES[b];
        if (SEGMENT_RADII[b] > 0.0f) {
            // From the bone to its first child, or a short stub for a bone without one.
            part.segmentA = c;
            part.segmentB = figureSegmentEnd(b);
            part.segmentBoneA = static_cast<uint16_t>(b);
            // The far end is the child's joint, so it is tied to the child bone; a stub or the
            // chin is tied to the bone itself.
            part.segmentBoneB = static_cast<uint16_t>(part.child >= 0 ? part.child : b);
            part.segmentRadiusSq = SEGMENT_RADII[b] * SEGMENT_RADII[b];
        }
        if (b == 0) {
            CollisionPolyDesc top;
            // The numbers follow the strip order written above, so the top face has to stay the
            // first strip: vertex 2 lies along +z from vertex 0, and vertex 1 along +x.
            top.indices = {0, 2, 1};  // the top face: (v1 - v0) x (v2 - v0) points up
            top.normal = {0, 127, 0};
            top.axes = 0x12;
            part.collision.push_back(top);
        }
        m.parts.push_back(part);
    }
    return m;
}

std::string figureModelFile() {
    return std::string("assets/q7/models/") + FIGURE_MODEL_NAME + "/win32/output/" + FIGURE_MODEL_NAME + ".raw";
}

std::array<float, 4> figureRestRotation(int bone) {
    if (bone != FIGURE_JAW_BONE) return {0, 0, 0, 1};
    return {0, std::sin(FIGURE_JAW_REST_TURN * 0.5f), 0, std::cos(FIGURE_JAW_REST_TURN * 0.5f)};
}

AnimKeyIn figureRestKey(int bone) {
    AnimKeyIn k;
    for (int i = 0; i < 3; ++i) k.pos[i] = OFFSETS[bone][i];
    const std::array<float, 4> q = figureRestRotation(bone);
    for (int i = 0; i < 4; ++i) k.rot[i] = q[i];
    return k;
}

AnimFileIn figureBindPose() {
    AnimFileIn in;
    in.keyFrames = {0};
    for (int b = 0; b < FIGURE_BONES; ++b) {
        AnimChannelIn ch;
        ch.type = 0;
        ch.keys.push_back(bindKey(b));
        in.channels.push_back(ch);
    }
    return in;
}

// With no travel or swing the nine keys are alike, the arms hanging rather than held out as in the
// bind pose.
AnimFileIn figureStand() { return cycle(64, 8, 0.0f, 0.0f, 0.0f); }
AnimFileIn figureWalk() { return cycle(60, 4, FIGURE_CYCLE_TRAVEL, 0.5f, 0.0f); }

AnimFileIn figureRun() {
    AnimFileIn in = cycle(40, 4, FIGURE_CYCLE_TRAVEL, 0.8f, 0.0f);
    in.header = ANIM_BARE;
    for (AnimChannelIn& ch : in.channels) ch.type = 11;
    return in;
}

AnimFileIn figureTurn() {
    return oneShot(40, 4, [](float phase, AnimKeyIn& key) { setAxisAngle(key, 1, 0.5f * PI * phase); });
}

AnimFileIn figureGetUp() {
    // The root height is overwritten, not added to: 0.5 at the start, 0.75 halfway and 1.0 at the
    // end, whatever FIGURE_HIP_HEIGHT is.
    return oneShot(48, 4, [](float phase, AnimKeyIn& key) { key.pos[1] = 0.5f + 0.5f * phase; });
}

AnimFileIn figureRootDriven() {
    return oneShot(32, 4, [](float phase, AnimKeyIn& key) { key.pos[0] = FIGURE_ROOT_MOVE * phase; });
}

AnimFileIn figureMoveCycle(int frames, float dx, float dz, float swing) {
    // cycle takes the z travel before the swing and the sideways move last, hence the order.
    // frames should be a multiple of 4, the key step.
    return cycle(frames, 4, dz, swing, 0.0f, dx);
}

AnimFileIn figureMoveOnce(int frames, float dx, float dy, float dz) {
    return oneShot(frames, 4, [=](float phase, AnimKeyIn& key) {
        key.pos[0] += dx * phase;
        key.pos[1] += dy * phase;
        key.pos[2] += dz * phase;
    });
}

std::vector<AnimMarkerBlock> figureMarkers() {
    // The names are those of figureAnims with .raw added, so a rename has to be made in both.
    return {
        {"walk.raw", {{10, 2}, {40, 2}}},
        {"run.raw", {{5, 2}, {25, 2}}},
        {"turn90_l1.raw", {{20, 256}}},
    };
}

std::vector<std::pair<std::string, AnimFileIn>> figureAnims() {
    return {{"stand_j", figureStand()},   {"walk", figureWalk()},     {"run", figureRun()},
            {"turn90_l1", figureTurn()},  {"guphalf", figureGetUp()}, {"kitrootmove", figureRootDriven()}};
}

}  // namespace datakit
