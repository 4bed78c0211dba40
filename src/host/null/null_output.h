// What the null backend records, for tests: every window and output call in order,
// every draw with everything it drew with, the software targets and the gamma ramp.
#pragma once
#include <string>
#include <vector>

#include "host/gfx.h"

enum NullCallKind : u32 {
    NULLCALL_OPEN_WINDOW,     // a, b: width, height
    NULLCALL_CLOSE_WINDOW,
    NULLCALL_SET_WINDOW_MODE, // a, b: width, height; c: 1 = full screen
    NULLCALL_CREATE_OUTPUT,   // a, b: back-buffer width, height
    NULLCALL_DESTROY_OUTPUT,
    NULLCALL_RESIZE,          // a, b: width, height
    NULLCALL_CLEAR,           // a..d: rect (the whole target when none was given); flags, argb, z, stencil
    NULLCALL_PRESENT,
    NULLCALL_SET_GAMMA,
    NULLCALL_CREATE_DEPTH,    // a, b: width, height; c: format; d: id
    NULLCALL_DESTROY_DEPTH,   // a: id
    NULLCALL_SET_DEPTH,       // a: id (0 = the back buffer's own, GFX_OUTPUT_NO_DEPTH = none)
    NULLCALL_SET_VIEWPORT,    // a, b, c, d: x, y, width, height; z: min z
    NULLCALL_SET_SCISSOR,     // a..d: left, top, right, bottom
    NULLCALL_CREATE_TEXTURE,  // a, b: width, height; c: format; d: id; flags: usage
    NULLCALL_DESTROY_TEXTURE, // a: id
    NULLCALL_UPLOAD_TEXTURE,  // a: id; b: level
    NULLCALL_SET_TARGET,      // a: texture id (0 = the back buffer); b: level
    NULLCALL_STRETCH,         // a: source id; b: dest id; flags: filter
    NULLCALL_CREATE_PROGRAM,  // a: id
    NULLCALL_DESTROY_PROGRAM, // a: id
    NULLCALL_DRAW,            // a: index into nullDraws()
};

struct NullCall {
    NullCallKind kind;
    i32 a, b, c, d;
    u32 flags;
    u32 argb;
    f32 z;
    u32 stencil;
    bool hasRect;  // clear: a rectangle was given
};

// The recording keeps two frames: the one in progress and the one before it (a present is
// the last call of its frame), so that a run of any length keeps the same memory. A test
// that follows more frames reads each one as it ends, from the frame hook.
const std::vector<NullCall>& nullOutputCalls();  // both frames, oldest first
void nullOutputClearCalls();  // also forgets the draws and the count of presents
u32 nullOutputCount(NullCallKind kind);          // over both frames
// The index in nullOutputCalls() of the first call of the frame in progress; inside the
// frame hook, of the frame the present has just ended.
size_t nullOutputFrameStart();
u32 nullOutputPresents();  // presents since the recording was last cleared
// Runs at every present once the present is recorded, before the frame before it goes.
typedef void (*NullFrameHook)(void* user);
void nullOutputSetFrameHook(NullFrameHook hook, void* user);

// One draw as the device handed it over.
struct NullDraw {
    u32 primitive;       // GfxPrimitiveType
    u32 primitiveCount;
    u32 fvf;             // 0 when drawn with a declaration
    std::vector<GfxVertexElement> elements;
    u32 stride;
    u32 firstVertex, vertexCount;
    std::vector<u8> vertices;   // vertexCount vertices from firstVertex
    std::vector<u32> indices;   // as given (add baseVertex for the vertex index); empty: not indexed
    i32 baseVertex;
    const GfxTexture* textures[GFX_MAX_TEXTURE_STAGES];
    // The program: "effect/technique/pass" for effect passes, "" for the output's own.
    std::string program, effect, technique, pass;
    std::vector<GfxUniform> uniforms;
    std::vector<u8> constants;
    u32 renderStates[GFX_RENDER_STATES];
    u32 samplerStates[GFX_MAX_TEXTURE_STAGES][GFX_SAMPLER_STATES];
    GfxViewport viewport;
    GfxRect scissor;
    u32 target, targetLevel;    // texture id (0 = the back buffer) and level drawn into
    bool inScene;

    // The uniform of that name, or null.
    const GfxUniform* uniform(const char* name) const;
    // Its values (floats for FLOAT, VEC4 and MAT4; the word for COLOR and INT); null or 0
    // when there is none.
    const f32* floats(const char* name) const;
    u32 word(const char* name) const;
    // Vertex number i of the stream (firstVertex .. firstVertex + vertexCount - 1).
    const u8* vertex(u32 i) const;
    f32 vertexFloat(u32 i, u32 byteOffset) const;
    u32 vertexWord(u32 i, u32 byteOffset) const;
};
const std::vector<NullDraw>& nullDraws();
u32 nullOutputDrawsSeen();  // draws handed over since the recording was last cleared

// What the output keeps beyond its calls. Nothing by default: a headless run and the
// benchmarks only count draws and leave the software targets alone, with no heap allocation
// per draw. Tests that look at draws or pixels ask for them (the test executables do at
// start-up).
constexpr u32 NULL_RECORD_DRAWS = 0x1;   // every draw copied into nullDraws()
constexpr u32 NULL_RECORD_PIXELS = 0x2;  // clears and copies reach the back buffer and targets
constexpr u32 NULL_RECORD_ALL = NULL_RECORD_DRAWS | NULL_RECORD_PIXELS;
void nullOutputRecord(u32 what);
u32 nullOutputRecording();

// The output of the current device (false / null while there is none).
bool nullOutputActive();
const GfxGammaRamp& nullOutputGammaRamp();
// The back buffer being drawn (not yet presented), rows of 0xAARRGGBB from the top.
const u32* nullOutputBackBuffer(u32* width, u32* height);
// A render-target texture's level (clears and copies reach it), rows from the top.
const u32* nullOutputTarget(u32 textureId, u32 level, u32* width, u32* height);
// The bytes last uploaded for a texture level (null when never uploaded).
const std::vector<u8>* nullOutputTextureLevel(u32 textureId, u32 level);
bool nullWindowOpen();

// Test hooks: the next output cannot be made (device creation then fails); the next
// texture or program cannot be made.
void nullFailNextOutput();
void nullFailNextTexture();
void nullFailNextProgram();
