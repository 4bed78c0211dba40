// Writer of model files: the header with its parts before it, per part and pass the vertex
// streams (float or packed), batches and strips, floor faces (list A), wall edges (list B),
// particle emitters (list D), points, shapes, collision records, and the model's texture
// rows and materials. Every pointer-sized word holds an offset from the start of the file,
// 0 for none.
//
// The same builder places room and block models inside background level and block files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

// A growing file image; offsets are from its start.
struct Image {
    std::vector<uint8_t> bytes;
    // Appends `size` zero bytes on an `align` boundary; their offset.
    uint32_t alloc(size_t size, uint32_t align = 16);
    void put32(uint32_t at, uint32_t v);
    void putF(uint32_t at, float v);
    void put16(uint32_t at, uint16_t v);
    void put8(uint32_t at, uint8_t v);
    uint32_t get32(uint32_t at) const;
};

struct ModelVertex {
    std::array<float, 3> pos{};
    std::array<float, 2> uv{};
    uint32_t colour = 0x80808080u;  // red, green, blue, alpha in memory order, 0x80 = full (console scale)
    std::array<float, 3> normal{0, 1, 0};
    uint32_t flags = 0;             // the position's flags word
};

struct ModelBatchDesc {
    int material = -1;
    int8_t kind = 0;                // primitive kind 0..9 (the device meshes choose effects by it)
    std::vector<std::vector<ModelVertex>> strips;  // consecutive vertices, one strip each
};

// A floor face: a convex polygon walked so that the room set-up and the floor queries see
// its inside; the writer orders the vertices and fills the edge directions and bounds.
struct FloorFaceDesc {
    std::vector<std::array<float, 3>> verts;
    uint32_t layerMask = 0;
    uint16_t flags = 0;             // FLOOR_FACE_* below
    uint16_t kind = 0;              // surface kind (the footstep surface; 2: bodies lie still on it)
    // Baked light per vertex (R << 24 | G << 16 | B << 8 | A); missing ones are FLOOR_LIT.
    std::vector<uint32_t> colours;
};
constexpr uint32_t FLOOR_LIT = 0xB4B4B4FFu;
// Floor face flags (word 2 of the face): a slide slope, a kill floor, a flat face, low
// passages the player crouches (0x20) or crawls (0x40) through, a special face, a marked floor.
constexpr uint16_t FLOOR_FACE_SLIDE = 0x2, FLOOR_FACE_KILL = 0x4, FLOOR_FACE_FLAT = 0x10, FLOOR_FACE_CROUCH = 0x20,
                   FLOOR_FACE_CRAWL = 0x40, FLOOR_FACE_SPECIAL = 0x80, FLOOR_FACE_MARKED = 0x400;

struct WallEdgeDesc {
    std::array<float, 3> a{}, b{};
    uint8_t byte4 = 0;              // 0x40 marks a special wall
    // Further bits of the flag word the player reads: 0x10 cover wall, 0x20 slide edge,
    // 0x200 thin wall, 0x400 no radius.
    uint32_t flags = 0;
};

struct CollisionPolyDesc {
    int pass = 0;
    int batch = 0;
    std::vector<int8_t> indices;    // into the batch's vertices
    std::array<int8_t, 3> normal{0, 127, 0};
    uint8_t axes = 0x24;            // u = x, v = z, dropped = y
    bool derive = false;            // normal and axes from the vertices (front: counter-clockwise)
};

struct ShapeDesc {
    uint32_t kind = 0;
    std::array<float, 3> centre{};
    std::array<float, 3> size{};
};

// An emitter of a part: a lamp, screen or flame that lights the level around it (kinds 1
// and 2), shows a flare sprite (kind 0) or a glow (kind 3). Points are in part space.
struct EmitterDesc {
    uint32_t kind = 1;              // 0 flare, 1 steady light, 2 flickering light, 3 glow
    uint8_t flags = 0;              // 0x4 the level's sky light, 0x10 fill-only light
    int32_t textureRow = -1;        // the sprite's texture row, -1 none
    int16_t style = 0;              // flare sprite slot
    bool directional = false;       // lights only inside the cone about `direction`
    std::array<float, 3> centre{};  // p0: the light position
    std::array<std::array<float, 3>, 4> corners{};  // p1..p4: the visible area's corners
    std::array<float, 3> direction{};  // also the way a flare faces: a zero direction hides it
    uint32_t colour = 0xFFFFFF00u;  // red, green, blue in the top three bytes
    float sizeFactor = 1.0f;        // flare sprite size
    float coneCos = 0.0f;
    float innerRadius = 0.0f;       // full strength inside
    float radius = 0.0f;            // no light beyond
    uint8_t intensity = 255;        // base intensity
};

// A particle emitter of a part (steam, sparks, dust): its emission set-up, the look of its
// particles and an optional glow, written in the game's record layout. The position and
// direction are in part space; the prop carrying the model moves them into the world.
struct ParticleLookDesc {
    uint32_t look = 1;              // 0x1 the texture is a UI sprite row; 0x2, 0x4 sprites turn
    float lifetime = 1.0f, lifetimeRandom = 0.0f;
    int32_t kind = 0;               // 0 sprites, 1 glow only, 2 streaks, 3 flat quads, 4 along the path
    int32_t texture = 0;
    uint32_t additive = 0;
    uint32_t startColour = 0xFFFFFF00u, midColour = 0, endColour = 0xFFFFFF00u, randomColour = 0;
    float midTime = 0.0f;
    std::vector<std::array<float, 2>> alphaKeys;  // (time, alpha), at most 4
    float startSize = 0.1f, startSizeRandom = 0.0f, endSize = 0.1f, endSizeRandom = 0.0f, widthFactor = 1.0f;
    float angle = 0.0f, angleRandom = 0.0f, spin = 0.0f, spinRandom = 0.0f;
    float drag = 0.0f, bounceLoss = 0.0f, gravity = 0.0f, gravityRandom = 0.0f, turbulence = 0.0f;
};

struct ParticleGlowDesc {
    std::array<float, 3> offset{};
    float spriteDuration = 0.0f;
    int32_t spriteRow = 0;
    uint32_t startColour = 0xFFFFFFFFu, endColour = 0xFFFFFF00u;
    float startHalfWidth = 10.0f, endHalfWidth = 10.0f, startAspect = 1.0f, endAspect = 1.0f;
    float tintDuration = 0.0f;
    uint32_t tint = 0, flash = 0;
};

struct ParticleEmitterDesc {
    int32_t shape = 0;              // 0 point, 1 disc, 2 ball, 3 rectangle, 4 box
    uint32_t flags = 0;             // the emitter flags
    std::array<float, 3> position{}, direction{0, 1, 0};
    float speed = 1.0f, speedRandom = 0.0f, coneCorrelation = 0.0f, sizeCorrelation = 0.0f, cone = 0.0f;
    float cycle = 0.0f, cycleRandom = 0.0f, duration = 0.0f, durationRandom = 0.0f, rate = 1.0f, rateDecay = 0.0f;
    int32_t cutsceneBit = -1;
    std::array<float, 3> radii{1, 1, 1}, rotation{};
    float sourceGravity = 0.0f, sourceSpeed = 0.0f, sourceSpeedRandom = 0.0f, sourceJitter = 0.0f,
          sourceJitterRandom = 0.0f;
    ParticleLookDesc particles;
    bool glow = false;
    ParticleGlowDesc glowDesc;
};

// A shaft of light fixed to a part (list E, 48 bytes each): where it starts and where it points
// in the part's space, how long and wide it is and its two colours (red in the top byte).
struct LightBeamDesc {
    std::array<float, 3> position{}, direction{0, -1, 0};
    float length = 1.0f, width = 1.0f;
    uint32_t colours[2] = {0x7F7F7F7Fu, 0x7F7F7F7Fu};
};

// Material flags of the special blends and the depth mode (the rest are the loader's).
constexpr uint32_t MAT_BLEND_SPECIAL = 0x80;     // blend mode 14
constexpr uint32_t MAT_BLEND_KEEP = 0x100;       // with 0x80: the texture only, no blend change
constexpr uint32_t MAT_BLEND_13 = 0x400;
constexpr uint32_t MAT_BLEND_ADD = 0x800;
constexpr uint32_t MAT_BLEND_RENDER_TEXTURE = 0x1000;
constexpr uint32_t MAT_DEPTH_4 = 0x10000;

// A glass pane of a part: a flat convex polygon that the game breaks into shards. The record
// the game copies holds the pane's state (0 intact), its look and its vertices in the part's
// frame.
struct GlassVertexDesc {
    std::array<float, 3> position{};
    float u = 0.0f, v = 0.0f;
    uint32_t colour = 0x7F7F7F7Fu;  // red in the low byte
};
struct GlassPaneDesc {
    uint32_t textureIndex = 0;
    uint32_t blend = 0;
    int16_t portal = -1;            // the room portal the pane stands in, -1 none
    std::array<float, 2> textureOffset{};
    uint16_t flags = 0;             // 0x40c: it keeps whole when touched
    uint32_t partMask = 0;
    std::vector<GlassVertexDesc> vertices;  // at least 3
};

struct ModelPartDesc {
    std::array<std::vector<ModelBatchDesc>, 3> passes;
    bool normals = true;
    bool colours = true;
    std::vector<FloorFaceDesc> floors;
    std::vector<WallEdgeDesc> walls;
    std::vector<std::array<float, 3>> points;
    std::vector<ShapeDesc> shapes;
    std::vector<CollisionPolyDesc> collision;
    std::vector<GlassPaneDesc> panes;
    std::vector<EmitterDesc> emitters;  // at most 127
    std::vector<ParticleEmitterDesc> particleEmitters;
    std::vector<LightBeamDesc> lightBeams;
    uint32_t partMask = 0;
    // Draw overrides of the part, 255 none. Run-time bytes: an instance's draw-state reset
    // clears them, so only a model drawn without one keeps what is written here.
    uint8_t blendOverride = 255, depthOverride = 255, blendValue = 0;
    uint8_t kind = 0;
    int8_t bone = 0, parent = -1, child = -1, sibling = -1;
    std::array<float, 3> centre{}, halfExtents{};
    // A character part: its body zone (0..22) and its two-bone capsule (points in model
    // space, written when segmentRadiusSq > 0).
    uint8_t zone = 0;
    std::array<float, 3> segmentA{}, segmentB{};
    float segmentRadiusSq = 0.0f;
    uint16_t segmentBoneA = 0, segmentBoneB = 0;
};

struct TextureRowDesc {
    uint32_t id = 0;                // numeric name of the texture file
    uint32_t flags = 0;             // 0x200000 used, 0x1000000 swap u and v
};

struct MaterialDesc {
    int stage0 = -1;                // texture row
    uint32_t flags = 0;
    uint8_t type = 0;
};

struct ModelDesc {
    std::vector<ModelPartDesc> parts;
    std::vector<TextureRowDesc> textureRows;
    std::vector<MaterialDesc> materials;
    bool packedPositions = false, packedVavs = false, packedNormals = false;
    std::array<float, 3> origin{};
    float scale = 0.0f;
    int32_t skin = 0;
    uint32_t lit = 0;               // header word 2: the device meshes light the model when not 0
    uint32_t flags = 0;             // further header flags (0x80, 0x100, 0x2000)
    uint32_t skeletonWorkSize = 0;  // reserves a skeleton work buffer when not 0
    int collisionLeafSize = 0;      // > 0: collision trees with node boxes (header flag 0x80)
};

// Faults written on purpose, for tests of the loader.
enum ModelFault : uint32_t {
    MODEL_FAULT_NONE = 0,
    MODEL_FAULT_HEADER_PAST_END = 1u << 0,     // header offset beyond the file
    MODEL_FAULT_PART_COUNT = 1u << 1,          // more parts than lie before the header
    MODEL_FAULT_BATCH_VERTICES = 1u << 2,      // part 0, pass 0: first batch runs past its vertices
    MODEL_FAULT_STREAM_OFFSET = 1u << 3,       // part 0, pass 0: positions offset beyond the file
    MODEL_FAULT_FLOOR_VERTICES = 1u << 4,      // part 0: first floor face claims 5000 vertices
    MODEL_FAULT_EMITTER_COUNT = 1u << 5,       // part 0 claims 127 emitters, past the file's end
};

// Appends the texture rows (ended by -1) and the materials (ended by -1 at word 4); their
// offsets through the pointers (0 for an empty list when `endEmpty` is false).
void appendModelRows(Image& img, const std::vector<TextureRowDesc>& rows, const std::vector<MaterialDesc>& mats,
                     uint32_t* rowsAt, uint32_t* matsAt);
// Appends the parts and header of a model; the header's offset. Its texture and material
// words are left 0 (the loader fills them).
uint32_t appendModel(Image& img, const ModelDesc& m, uint32_t faults = MODEL_FAULT_NONE);

// A whole model file: the three leading words, rows, materials, parts and header.
std::vector<uint8_t> writeModel(const ModelDesc& m, uint32_t faults = MODEL_FAULT_NONE);
bool writeModelFile(const std::string& path, const ModelDesc& m);

// Helpers for level geometry: a quad (a, b, c, d walked around its edge) as one strip of
// one batch with texture coordinates from `uvScale` world units per repeat.
// Emitters for level geometry. Colours are red, green, blue bytes.
uint32_t emitterColour(uint8_t r, uint8_t g, uint8_t b);
// A steady (kind 1) or flickering (kind 2) light at `centre`, full strength to `inner`.
EmitterDesc pointLightEmitter(uint32_t kind, const std::array<float, 3>& centre, uint32_t colour, float inner,
                              float radius);
// A light that shines only within the cone of cosine `coneCos` about `direction`.
EmitterDesc coneLightEmitter(const std::array<float, 3>& centre, const std::array<float, 3>& direction,
                             float coneCos, uint32_t colour, float inner, float radius);
// A flare (kind 0) or glow (kind 3) sprite: its visible area a square of half size `half`
// about `centre`, facing `direction` (unit length), drawn from `textureRow` (-1: the style's slot).
EmitterDesc spriteEmitter(uint32_t kind, const std::array<float, 3>& centre, const std::array<float, 3>& direction,
                          float half, uint32_t colour, int32_t textureRow, int16_t style, float sizeFactor);
// The level's sky light, shining along `direction`.
EmitterDesc skyEmitter(const std::array<float, 3>& direction, uint32_t colour);

ModelBatchDesc quadBatch(int material, const std::array<float, 3>& a, const std::array<float, 3>& b,
                         const std::array<float, 3>& c, const std::array<float, 3>& d, float uvScale = 4.0f);

}  // namespace datakit
