// Effects of the extension library over the null device: the game's effect files, the
// file format's errors, shared parameters, techniques, passes and what a draw records.
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gfx_fx_files.h"
#include "host/common/backend.h"
#include "host/gfxx.h"
#include "host_fixture.h"
#include "null_device_helper.h"

namespace {

// The value a never-set matrix such as modelview is expected to hold, and a well-formed matrix
// argument for the SetMatrix calls that must be refused for another reason.
constexpr f32 IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Gives each test its own null device and effect pool. Tests make effects through load or build,
// draw through the device, and then read back what was recorded through nullDraws(). The effects
// made that way belong to the fixture, so a test must not release them itself.
class GfxEffectTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Everything else in the caps stays zero. The eight texture stages matter to the technique
        // tests: a technique that requires nine cannot be valid on this device.
        GfxCaps caps = {};
        caps.maxSimultaneousTextures = 8;
        hostTestNullDevice(64, 32, caps, GFX_CREATE_HARDWARE_VERTEXPROCESSING, &output, &device);
        ASSERT_EQ(gfxxCreateEffectPool(&pool), HR_OK);
        // Starts the record empty, so a test can index nullDraws() from 0 for its own first draw.
        nullOutputClearCalls();
    }
    void TearDown() override {
        // Teardown runs from the dependents to what they depend on: effects, then the pool and
        // device they were created with, then the output under the device. The pool is tested for
        // null because TearDown still runs when an assertion in SetUp failed.
        for (GfxxEffect* e : effects) e->Release();
        if (pool) pool->Release();
        device.reset();
        output.reset();
        HostTest::TearDown();
    }
    // Reports a failed load without ending the test, since a fatal assertion cannot be used in a
    // function that returns a value. The caller therefore has to check for null before using the
    // result.
    GfxxEffect* load(const std::string& name) {
        std::string error;
        GfxxEffect* e = fxLoadFile(device.get(), name, pool, &error);
        EXPECT_NE(e, nullptr) << name << ": " << error;
        if (e) effects.push_back(e);
        return e;
    }
    // Builds an effect from text; null with the error text on failure.
    GfxxEffect* build(const std::string& text, std::string* error, GfxxInclude* include = nullptr) {
        GfxxEffect* e = nullptr;
        GfxxBuffer* errors = nullptr;
        // The effect joins the fixture's shared pool, so a shared parameter in the text meets
        // those of effects built earlier in the same test.
        HResult hr = gfxxCreateEffect(device.get(), text.data(), static_cast<u32>(text.size()), nullptr, include, 0,
                                      pool, &e, &errors);
        // The message is copied before the buffer is released, because the pointer belongs to the
        // buffer. When no buffer comes back, the caller's string keeps whatever it held, so a
        // string used for several builds can still show an older message.
        if (errors) {
            *error = static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        // Returning before the push keeps null out of the effects list, which TearDown releases
        // without a check.
        if (hrFailed(hr)) return nullptr;
        effects.push_back(e);
        return e;
    }
    // One screen-space rectangle of two triangles with colour, drawn in every pass.
    void drawWith(GfxxEffect* e, u32 beginFlags = 0) {
        // Must match the vertex format set below: four floats of position, then the colour word at
        // byte 16, 20 bytes in all.
        struct V { f32 x, y, z, w; u32 c; };
        const V v[3] = {{0, 0, 0, 1, 0xFF7F0000u}, {10, 0, 0, 1, 0xFF7F0000u}, {0, 10, 0, 1, 0xFF7F0000u}};
        ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE), HR_OK);
        u32 passes = 0;
        // One triangle is drawn in each pass, so a call adds as many records as the technique has
        // passes. A failed assertion here leaves only this helper, not the test, which is why
        // callers go on to check the number of draws.
        ASSERT_EQ(e->Begin(&passes, beginFlags), HR_OK);
        for (u32 p = 0; p < passes; ++p) {
            ASSERT_EQ(e->BeginPass(p), HR_OK);
            ASSERT_EQ(device->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, v, sizeof(V)), HR_OK);
            ASSERT_EQ(e->EndPass(), HR_OK);
        }
        ASSERT_EQ(e->End(), HR_OK);
    }
    // A buffer of one screen-space triangle (the caller releases it); null on failure.
    struct ScreenVertex { f32 x, y, z, w; u32 c; };
    GfxVertexBuffer* triangleBuffer() {
        GfxVertexBuffer* vb = nullptr;
        if (device->CreateVertexBuffer(3 * sizeof(ScreenVertex), 0, 0, GFXPOOL_DEFAULT, &vb) != HR_OK) return nullptr;
        ScreenVertex* v = nullptr;
        if (vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0) != HR_OK) return vb;
        // The corners (0,0), (1,1) and (2,2) lie on one line. That is enough, as the tests using
        // this buffer compare recorded state and not pixels.
        for (u32 i = 0; i < 3; ++i) v[i] = {static_cast<f32>(i), static_cast<f32>(i), 0, 1, 0xFF000000u};
        vb->Unlock();
        return vb;
    }
    // Declared before the device so that it also outlives it if the members are destroyed without
    // TearDown's resets.
    std::unique_ptr<GfxOutput> output;
    std::unique_ptr<GfxDevice> device;
    GfxxEffectPool* pool = nullptr;
    // One reference per entry, dropped in TearDown.
    std::vector<GfxxEffect*> effects;
};

// One expected parameter. A plain value counts as an array of one element, so elements is 1 for it
// and not 0.
struct WantParam { const char* effect; const char* name; GfxxParameterType type; u32 elements; };

TEST_F(GfxEffectTest, EveryGameEffectLoadsWithTheParametersItIsGiven) {
    // All effects stay loaded together in one pool, so this loop also proves that their shared
    // declarations agree in type. A clash would make a later load fail.
    for (const std::string& name : fxGameEffects()) {
        GfxxEffect* e = load(name);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name(), name.c_str());
        // A technique handle can be read as the technique's name, which is why it is compared as
        // text. Starting the search from null asks for the first technique this device can run.
        GfxxHandle tech = nullptr;
        ASSERT_EQ(e->FindNextValidTechnique(nullptr, &tech), HR_OK) << name;
        EXPECT_STREQ(tech, "_default") << name;
    }
    // What the drawing layer, the device meshes and the shadow renderer set.
    const WantParam want[] = {
        {"_default", "projection", GFXXPT_MAT4, 1},   {"_default", "modelview", GFXXPT_MAT4, 1},
        {"_default", "texmtx0", GFXXPT_MAT4, 1},      {"_default", "texmtx1", GFXXPT_MAT4, 1},
        {"_default", "const_col_f", GFXXPT_VEC4, 1},  {"_default", "particle_const_col_f", GFXXPT_VEC4, 1},
        {"_default", "const_col", GFXXPT_COLOR, 1},   {"_default", "particle_const_col", GFXXPT_COLOR, 1},
        {"_default", "lights_amb", GFXXPT_VEC4, 1},   {"_default", "lights_clr", GFXXPT_VEC4, 3},
        {"_default", "lights_pos", GFXXPT_VEC4, 3},   {"_default", "modelview_fillet", GFXXPT_MAT4, 26},
        {"_default", "fixedalpha", GFXXPT_COLOR, 1},  {"_default_nocolbb", "bbmtx", GFXXPT_MAT4, 1},
        {"_default_nocolbb", "bbmtxy", GFXXPT_MAT4, 1}, {"_default_notex", "modelview", GFXXPT_MAT4, 1},
        {"_default_nocol", "modelview", GFXXPT_MAT4, 1}, {"_default_nocoltex", "modelview", GFXXPT_MAT4, 1},
        {"litfillet_fixa", "fixedalpha", GFXXPT_COLOR, 1}, {"litbead_tm", "texmtx0", GFXXPT_MAT4, 1},
        {"shadowgen_fillet", "modelview_fillet", GFXXPT_MAT4, 26}, {"litdirfillet", "lights_dir", GFXXPT_VEC4, 3},
    };
    for (const WantParam& w : want) {
        GfxxEffect* e = nullptr;
        // Effects are looked up by their own name and not by load order, so a row naming an effect
        // outside the game's list fails at the assertion below.
        for (GfxxEffect* x : effects)
            if (std::strcmp(x->name(), w.effect) == 0) e = x;
        ASSERT_NE(e, nullptr) << w.effect;
        GfxxHandle h = e->GetParameterByName(nullptr, w.name);
        ASSERT_NE(h, nullptr) << w.effect << " " << w.name;
        GfxxParameterDesc d;
        ASSERT_EQ(e->GetParameterDesc(h, &d), HR_OK);
        EXPECT_EQ(d.type, w.type) << w.effect << " " << w.name;
        EXPECT_EQ(d.elements, w.elements) << w.effect << " " << w.name;
        // Being shared is part of the contract: a value set through one effect has to reach the
        // others, and a parameter that lost the mark would keep a private value.
        EXPECT_TRUE(d.shared) << w.effect << " " << w.name;
    }
}

TEST_F(GfxEffectTest, SharedParametersReachEveryEffectOfThePool) {
    GfxxEffect* def = load("_default");
    GfxxEffect* notex = load("_default_notex");
    ASSERT_TRUE(def && notex);
    f32 proj[16];
    // The elements run from 1 to 16 and all differ, so a transposed or shifted copy would fail the
    // byte comparison.
    for (int i = 0; i < 16; ++i) proj[i] = static_cast<f32>(i + 1);
    ASSERT_EQ(def->SetMatrix("projection", proj), HR_OK);
    // The 2.0 lies outside the range of a colour, so the comparison below also shows that a vec4
    // is passed through without clamping.
    const f32 col[4] = {2.0f, 1.0f, 0.0f, 0.5f};
    ASSERT_EQ(def->SetVector("const_col_f", col), HR_OK);
    const u32 word = 0x807FFF00u;
    ASSERT_EQ(def->SetValue("const_col", &word, 4), HR_OK);
    // The values were set through one effect and the draw uses the other, so they can only arrive
    // by way of the pool.
    drawWith(notex);
    ASSERT_EQ(nullDraws().size(), 1u);
    const NullDraw& d = nullDraws()[0];
    EXPECT_EQ(d.effect, "_default_notex");
    EXPECT_EQ(d.technique, "_default");
    EXPECT_EQ(d.pass, "p0");
    // Checked first because the comparison below reads through this pointer.
    ASSERT_NE(d.floats("projection"), nullptr);
    EXPECT_EQ(std::memcmp(d.floats("projection"), proj, sizeof proj), 0);
    EXPECT_EQ(std::memcmp(d.floats("const_col_f"), col, sizeof col), 0);
    EXPECT_EQ(d.word("const_col"), word);
    // Parameters never set keep the files' initial values.
    EXPECT_EQ(std::memcmp(d.floats("modelview"), IDENTITY, sizeof IDENTITY), 0);
    EXPECT_EQ(d.fvf, FVF_XYZRHW | FVF_DIFFUSE);
    EXPECT_EQ(d.primitive, static_cast<u32>(GFXPT_TRIANGLELIST));
    EXPECT_EQ(d.vertexCount, 3u);
    // The arguments are the vertex index and the byte offset within the vertex: the x of the
    // second vertex is 10, and offset 16 in the third is its colour, just after the four position
    // floats.
    EXPECT_EQ(d.vertexFloat(1, 0), 10.0f);
    EXPECT_EQ(d.vertexWord(2, 16), 0xFF7F0000u);
    // A value set after the pass began reaches the device only with CommitChanges.
    u32 passes = 0;
    ASSERT_EQ(notex->Begin(&passes, 0), HR_OK);
    ASSERT_EQ(notex->BeginPass(0), HR_OK);
    proj[0] = 99.0f;
    ASSERT_EQ(def->SetMatrix("projection", proj), HR_OK);
    struct V { f32 x, y, z, w; u32 c; } v[3] = {};
    // This is record 1, as drawWith made record 0. The pass had already handed over its values, so
    // the draw must still see the old projection.
    device->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, v, sizeof(V));
    ASSERT_EQ(notex->CommitChanges(), HR_OK);
    device->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, v, sizeof(V));
    notex->EndPass();
    notex->End();
    ASSERT_EQ(nullDraws().size(), 3u);
    // The first element goes from 1, the value when the pass began, to 99 only for the draw made
    // after CommitChanges.
    EXPECT_EQ(nullDraws()[1].floats("projection")[0], 1.0f);
    EXPECT_EQ(nullDraws()[2].floats("projection")[0], 99.0f);
}

// An effect hands its block to the device only when a value changed or another block came in
// between: every draw still carries its own effect's values.
TEST_F(GfxEffectTest, AnUnchangedBlockIsNotCopiedAgainYetEachDrawCarriesItsOwn) {
    GfxxEffect* def = load("_default");
    GfxxEffect* notex = load("_default_notex");
    ASSERT_TRUE(def && notex);
    drawWith(notex);
    // Read after a first draw, so the device already holds this effect's block. The serial then
    // serves as a detector of copies: it stays the same as long as no new block is handed over.
    const u32 serial = device->constantsSerial();
    drawWith(notex);
    EXPECT_EQ(device->constantsSerial(), serial) << "nothing changed: no copy";
    f32 proj[16] = {};
    proj[0] = 7.0f;
    ASSERT_EQ(def->SetMatrix("projection", proj), HR_OK);
    drawWith(notex);
    EXPECT_NE(device->constantsSerial(), serial) << "a shared value changed";
    // Puts the other effect's block on the device. The next draw has to hand over its own block
    // again although none of its values changed since its last draw.
    drawWith(def);
    drawWith(notex);  // the other effect's block came in between
    ASSERT_EQ(nullDraws().size(), 5u);
    // Records 0 and 1 were made before the projection was set to 7. Records 2, 3 and 4 follow it
    // and must all carry the new value, whichever effect drew them.
    for (size_t i : {size_t(2), size_t(3), size_t(4)}) {
        ASSERT_NE(nullDraws()[i].floats("projection"), nullptr) << i;
        EXPECT_EQ(nullDraws()[i].floats("projection")[0], 7.0f) << i;
    }
    EXPECT_EQ(nullDraws()[4].effect, "_default_notex");
    EXPECT_EQ(nullDraws()[3].effect, "_default");
    // A value written again as it was is no change; written anew it reaches the next draw.
    const u32 held = device->constantsSerial();
    ASSERT_EQ(def->SetMatrix("projection", proj), HR_OK);
    drawWith(notex);
    EXPECT_EQ(device->constantsSerial(), held) << "the same projection again: no copy";
    proj[0] = 8.0f;
    ASSERT_EQ(def->SetMatrix("projection", proj), HR_OK);
    drawWith(notex);
    EXPECT_NE(device->constantsSerial(), held);
    EXPECT_EQ(nullDraws().back().floats("projection")[0], 8.0f);
}

TEST_F(GfxEffectTest, ValuesAreCheckedByTypeAndSize) {
    GfxxEffect* e = load("litfillet");
    ASSERT_NE(e, nullptr);
    GfxxHandle mv = e->GetParameterByName(nullptr, "modelview");
    ASSERT_NE(mv, nullptr);
    EXPECT_EQ(e->GetParameterByName(nullptr, "nosuch"), nullptr);
    // The first argument names a parent to search within. A matrix has nothing inside it, so even
    // its own name is not found there.
    EXPECT_EQ(e->GetParameterByName(mv, "modelview"), nullptr);  // no members
    const f32 v4[4] = {1, 2, 3, 4};
    // Four floats do not make a matrix, and a matrix does not fit a vec4: a setter has to match
    // the declared type, and an unknown name is refused with the same code.
    EXPECT_EQ(e->SetVector(mv, v4), HR_GFX_INVALIDCALL);
    EXPECT_EQ(e->SetMatrix("lights_amb", IDENTITY), HR_GFX_INVALIDCALL);
    EXPECT_EQ(e->SetMatrix("nosuch", IDENTITY), HR_GFX_INVALIDCALL);
    u8 big[65] = {};
    // A matrix is 16 floats of 4 bytes, 64 in all. One byte more is refused and the exact size is
    // accepted.
    EXPECT_EQ(e->SetValue(mv, big, 65), HR_GFX_INVALIDCALL);
    EXPECT_EQ(e->SetValue(mv, big, 64), HR_OK);
    EXPECT_EQ(e->SetTexture(mv, nullptr), HR_GFX_INVALIDCALL);
    // A palette from pointers, as the skinned meshes give it: entries 0..n-1 only.
    f32 bones[3][16];
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 16; ++i) bones[b][i] = static_cast<f32>(b * 100 + i);
    // The pointers are deliberately out of order, so the test shows that entry n comes from
    // pointer n and not from consecutive memory.
    const f32* ptrs[3] = {bones[2], bones[0], bones[1]};
    ASSERT_EQ(e->SetMatrixPointerArray("modelview_fillet", ptrs, 3), HR_OK);
    // The palette holds 26 entries. The count has to be turned down before the pointers are read,
    // because ptrs has just three.
    EXPECT_EQ(e->SetMatrixPointerArray("modelview_fillet", ptrs, 27), HR_GFX_INVALIDCALL);
    std::vector<f32> all(26 * 16);
    ASSERT_EQ(e->GetValue("modelview_fillet", all.data(), static_cast<u32>(all.size() * 4)), HR_OK);
    // Entry 0 came from bones[2], so it starts at 2 * 100 + 0 = 200. Entry 1 is bones[0], whose
    // element 5 is 5, and entry 2 is bones[1], whose element 15 is 115. Index 48 opens entry 3,
    // which the call did not touch.
    EXPECT_EQ(all[0], 200.0f);
    EXPECT_EQ(all[16 + 5], 5.0f);
    EXPECT_EQ(all[32 + 15], 115.0f);
    EXPECT_EQ(all[48], 0.0f);
    f32 arr[3 * 4] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    EXPECT_EQ(e->SetVectorArray("lights_clr", arr, 3), HR_OK);
    // Three lights are declared, so a fourth vector is out of range. The array holds only three as
    // well.
    EXPECT_EQ(e->SetVectorArray("lights_clr", arr, 4), HR_GFX_INVALIDCALL);
    f32 got[4];
    ASSERT_EQ(e->GetVector("lights_amb", got), HR_OK);
    EXPECT_EQ(got[0], 1.0f);  // the file's initial value
    u32 word = 0x10203040u;
    ASSERT_EQ(e->SetValue("fixedalpha", &word, 4), HR_OK);
    // SetInt on a colour replaces the whole packed word, so nothing of 0x10203040 may remain.
    ASSERT_EQ(e->SetInt("fixedalpha", 0x7F7F7F7F), HR_OK);
    ASSERT_EQ(e->GetValue("fixedalpha", &word, 4), HR_OK);
    EXPECT_EQ(word, 0x7F7F7F7Fu);
}

// A technique whose passes set no states draws each pass with its program while the device
// keeps the program it holds: the draws record what Begin, the passes and End record, single
// and in runs, and the bound program is the one End would have put back.
TEST_F(GfxEffectTest, APlainTechniquesDrawsRecordWhatItsPassesRecordAndKeepTheBoundProgram) {
    GfxxEffect* notex = load("_default_notex");
    GfxxEffect* startup = load("_startup");
    ASSERT_TRUE(notex && startup);
    struct V { f32 x, y, z, w; u32 c; };
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(6 * sizeof(V), 0, 0, GFXPOOL_DEFAULT, &vb), HR_OK);
    V* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), HR_OK);
    // The x values come out as 0, 3, 6, 2, 5, 1 and each colour differs by one, so a draw that
    // started at the wrong vertex would record different data.
    for (u32 i = 0; i < 6; ++i) v[i] = {static_cast<f32>(i * 3 % 7), static_cast<f32>(i), 0, 1, 0xFF102030u + i};
    vb->Unlock();
    ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE), HR_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(V)), HR_OK);
    // Each number is the triangle count of one run. Both arrays cover the same six vertices, as
    // one run of two triangles or as two runs of one.
    const u32 one[1] = {2}, two[2] = {1, 1};
    for (bool programBound : {false, true}) {
        if (programBound) {  // another effect's program left bound
            u32 passes = 0;
            // With this flag End does not put the previous program back, so the startup effect's
            // program stays bound for the second round.
            ASSERT_EQ(startup->Begin(&passes, GFXXFX_DONOTSAVESHADERSTATE), HR_OK);
            startup->BeginPass(0);
            startup->EndPass();
            startup->End();
            ASSERT_NE(device->program(), nullptr);
        }
        GfxProgram* before = device->program();
        nullOutputClearCalls();
        u32 passes = 0;
        ASSERT_EQ(notex->Begin(&passes, 0), HR_OK);
        ASSERT_EQ(passes, 1u);
        notex->BeginPass(0);
        // The reference sequence makes three records: one for the single draw and one for each of
        // the two runs. The two DrawPassesPlain calls below make another three in the same order.
        ASSERT_EQ(device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, 2), HR_OK);
        ASSERT_EQ(device->DrawPrimitiveRuns(GFXPT_TRIANGLELIST, 0, two, 2), HR_OK);
        notex->EndPass();
        notex->End();
        EXPECT_EQ(device->program(), before);
        // Starts as a failure, so the check for success proves that the call wrote its result.
        HResult hr = HR_E_FAIL;
        ASSERT_TRUE(notex->DrawPassesPlain(GFXPT_TRIANGLELIST, 0, one, 1, &hr));
        EXPECT_EQ(hr, HR_OK);
        EXPECT_EQ(device->program(), before) << programBound;
        ASSERT_TRUE(notex->DrawPassesPlain(GFXPT_TRIANGLELIST, 0, two, 2, &hr));
        EXPECT_EQ(device->program(), before) << programBound;
        ASSERT_EQ(nullDraws().size(), 6u);
        // Pairs record i of the ordinary path with record i + 3 of the plain path, which must
        // match in program, constants, vertices and render states.
        for (size_t i = 0; i < 3; ++i) {
            const NullDraw& a = nullDraws()[i];
            const NullDraw& b = nullDraws()[i + 3];
            EXPECT_EQ(a.program, "_default_notex/_default/p0") << i;
            EXPECT_EQ(b.program, a.program) << i;
            EXPECT_EQ(b.constants, a.constants) << i;
            EXPECT_EQ(b.vertices, a.vertices) << i;
            EXPECT_EQ(b.firstVertex, a.firstVertex) << i;
            EXPECT_EQ(b.primitiveCount, a.primitiveCount) << i;
            EXPECT_EQ(std::memcmp(a.renderStates, b.renderStates, sizeof a.renderStates), 0) << i;
        }
    }
    vb->Release();
}

// Constant blocks handed with a stamp are kept by the device and set again without a copy:
// every draw records the block last set, as a copy of it would, through more stamped blocks
// than the device keeps, a plain block written over a kept one, a stamp given again with
// another length, and a program that reads past the block (zeros).
TEST_F(GfxEffectTest, KeptConstantBlocksDrawWhatACopyOfTheLastSetBlockDraws) {
    GfxxEffect* startup = load("_startup");
    ASSERT_NE(startup, nullptr);
    GfxVertexBuffer* vb = triangleBuffer();
    ASSERT_NE(vb, nullptr);
    ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE), HR_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex)), HR_OK);
    std::vector<u8> blocks[7];
    for (u32 b = 0; b < 7; ++b) {
        // The sizes run from 32 to 128 bytes in steps of 16, and the first byte differs between
        // blocks, so a mixed-up block or length shows in the comparison.
        blocks[b].resize(32 + 16 * b);
        for (size_t i = 0; i < blocks[b].size(); ++i) blocks[b][i] = static_cast<u8>(b * 37 + i);
    }
    struct Step { i32 block; u64 stamp; u32 bytes; bool program; };  // stamp 0: a plain set
    // In this table a stamp goes with a single block, and only the length given with it changes.
    // Stamps 101 to 105 are used before 102 and 101 return. Block 5 is set plainly around a return
    // of 101, and 101 is later given with 16 bytes and then again with 32.
    const Step steps[] = {
        {0, 101, 32, false}, {1, 102, 48, false}, {0, 101, 32, false}, {2, 103, 64, false},
        {3, 104, 80, false}, {4, 105, 96, false}, {1, 102, 48, false}, {0, 101, 32, false},
        {5, 0, 112, false},  {0, 101, 32, false}, {5, 0, 112, false},  {6, 106, 128, false},
        {0, 101, 16, false}, {0, 101, 32, false}, {1, 102, 48, true},  {2, 103, 64, true},
        {1, 102, 48, true},  {1, 102, 48, false},
    };
    u32 passes = 0;  // the startup effect's program left bound for the steps that ask for one
    ASSERT_EQ(startup->Begin(&passes, GFXXFX_DONOTSAVESHADERSTATE), HR_OK);
    startup->BeginPass(0);
    startup->EndPass();
    startup->End();
    GfxProgram* program = device->program();
    ASSERT_NE(program, nullptr);
    // The steps below unbind the program again and again, so the test holds its own reference to
    // keep it alive between them.
    program->AddRef();
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& st = steps[i];
        const std::vector<u8>& b = blocks[st.block];
        ASSERT_EQ(device->SetProgram(st.program ? program : nullptr), HR_OK);
        ASSERT_EQ(st.stamp ? device->SetProgramConstantsStamped(b.data(), st.bytes, st.stamp)
                           : device->SetProgramConstants(b.data(), st.bytes),
                  HR_OK);
        // Cleared at each step, so record 0 belongs to this step.
        nullOutputClearCalls();
        ASSERT_EQ(device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, 1), HR_OK);
        ASSERT_EQ(nullDraws().size(), 1u);
        std::vector<u8> want(b.begin(), b.begin() + st.bytes);
        // A program that reads more than it was given must see zeros and not leftovers of a longer
        // block. If it read 64 bytes after a step that set 48, the last 16 would have to be zero.
        if (st.program && program->constantBytes() > st.bytes) want.resize(program->constantBytes(), 0);
        EXPECT_EQ(nullDraws()[0].constants, want) << "step " << i;
    }
    // Unbound first, so the device no longer uses the program when the test gives up its
    // reference.
    device->SetProgram(nullptr);
    program->Release();
    vb->Release();
}

TEST_F(GfxEffectTest, BeginSavesWhatPassesSetUnlessToldNot) {
    GfxxEffect* startup = load("_startup");
    ASSERT_NE(startup, nullptr);
    // Pins the filter the device starts with, which makes the linear filters seen later the work
    // of the effect.
    ASSERT_EQ(device->samplerState(0, GFXSAMP_MINFILTER), static_cast<u32>(GFXTEXF_POINT));
    GfxProgram* before = device->program();
    u32 passes = 0;
    ASSERT_EQ(startup->Begin(&passes, 0), HR_OK);
    EXPECT_EQ(passes, 1u);
    // These refusals must leave the running technique undisturbed: a second Begin, a pass index
    // past the single pass, and a BeginPass inside an open pass. The checks after them still find
    // the pass's states in place.
    EXPECT_EQ(startup->Begin(&passes, 0), HR_GFX_INVALIDCALL);  // already begun
    EXPECT_EQ(startup->BeginPass(1), HR_GFX_INVALIDCALL);
    ASSERT_EQ(startup->BeginPass(0), HR_OK);
    EXPECT_EQ(startup->BeginPass(0), HR_GFX_INVALIDCALL);  // inside a pass
    EXPECT_EQ(device->samplerState(3, GFXSAMP_MAGFILTER), static_cast<u32>(GFXTEXF_LINEAR));
    EXPECT_EQ(device->renderState(GFXRS_LIGHTING), 0u);
    EXPECT_NE(device->program(), before);
    startup->EndPass();
    startup->End();
    // End has put back the sampler state, the render state and the program, each of which the pass
    // had changed.
    EXPECT_EQ(device->samplerState(3, GFXSAMP_MAGFILTER), static_cast<u32>(GFXTEXF_POINT));
    EXPECT_EQ(device->renderState(GFXRS_LIGHTING), 1u);
    EXPECT_EQ(device->program(), before);

    // The start-up run keeps its states.
    ASSERT_EQ(startup->Begin(&passes, GFXXFX_DONOTSAVESTATE), HR_OK);
    startup->BeginPass(0);
    startup->EndPass();
    startup->End();
    // Stages 0 to 3 keep the linear filters after End. Stage 4 still has its starting filter,
    // which shows that the effect's reach ends at the fourth stage.
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_EQ(device->samplerState(s, GFXSAMP_MINFILTER), static_cast<u32>(GFXTEXF_LINEAR)) << s;
        EXPECT_EQ(device->samplerState(s, GFXSAMP_MIPFILTER), static_cast<u32>(GFXTEXF_LINEAR)) << s;
    }
    EXPECT_EQ(device->samplerState(4, GFXSAMP_MINFILTER), static_cast<u32>(GFXTEXF_POINT));
}

TEST_F(GfxEffectTest, TechniquesNeedTheirTexturesAndStartFromTheFirst) {
    GfxCaps two = {};
    two.maxSimultaneousTextures = 2;
    GfxPresentParameters pp = device->presentParameters();
    // A second device on the same output, allowing only two textures at once.
    GfxDevice small(output.get(), two, pp, GFX_CREATE_HARDWARE_VERTEXPROCESSING);
    std::string error;
    // Loaded directly and not through load, because this effect must be released before the local
    // device goes away, while the fixture's list is released only in TearDown.
    GfxxEffect* bb = fxLoadFile(&small, "_default_nocolbb", pool, &error);
    ASSERT_NE(bb, nullptr) << error;
    // Starts as a non-null dummy, so finding null afterwards proves that the search cleared it.
    GfxxHandle t = reinterpret_cast<GfxxHandle>(1);
    // Finding no technique is not an error of the search, so it answers HR_FALSE. Choosing that
    // technique or beginning the effect does fail.
    EXPECT_EQ(bb->FindNextValidTechnique(nullptr, &t), HR_FALSE);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(bb->SetTechnique("_default"), HR_E_FAIL);
    u32 passes = 0;
    EXPECT_EQ(bb->Begin(&passes, 0), HR_E_FAIL);
    bb->Release();

    // The first technique asks for nine textures and the fixture's device offers eight, so it
    // parses but cannot be used. The second has two passes, to show their order.
    const std::string text =
        "effect two\ntechnique first\nrequire textures 9\npass a vs ps\ntechnique second\npass b vs ps\n"
        "pass c vs ps\ntechnique third\npass d vs ps\nglsl\nvoid vs() {}\nvoid ps() {}\n";
    GfxxEffect* e = build(text, &error);
    ASSERT_NE(e, nullptr) << error;
    ASSERT_EQ(e->FindNextValidTechnique(nullptr, &t), HR_OK);
    EXPECT_STREQ(t, "second");
    // The same variable is both the starting point and the result, so the call has to read the old
    // handle before it overwrites it.
    ASSERT_EQ(e->FindNextValidTechnique(t, &t), HR_OK);
    EXPECT_STREQ(t, "third");
    EXPECT_EQ(e->FindNextValidTechnique(t, &t), HR_FALSE);
    GfxxTechniqueDesc desc;
    ASSERT_EQ(e->GetTechniqueDesc("second", &desc), HR_OK);
    EXPECT_EQ(desc.passes, 2u);
    EXPECT_STREQ(e->GetPass("second", 1), "c");
    EXPECT_EQ(e->ValidateTechnique("first"), HR_E_FAIL);
    ASSERT_EQ(e->SetTechnique(e->GetTechniqueByName("second")), HR_OK);
    drawWith(e);
    ASSERT_EQ(nullDraws().size(), 2u);
    // Programs are named by effect, technique and pass, which shows that the chosen technique ran
    // its passes in file order.
    EXPECT_EQ(nullDraws()[0].program, "two/second/b");
    EXPECT_EQ(nullDraws()[1].program, "two/second/c");
}

TEST_F(GfxEffectTest, BadFilesAreRefusedWithTheReason) {
    // The reason is a fragment looked for anywhere in the message, so the wording around it may
    // change without breaking the test.
    struct Case { const char* text; const char* reason; };
    const Case cases[] = {
        {"effect a\ntechnique t\npass p v f\n", "no glsl section"},
        {"technique t\npass p v f\nglsl\n", "no effect name"},
        {"effect a\nglsl\n", "no technique"},
        {"effect a\ntechnique t\nglsl\n", "has no pass"},
        {"effect a\npass p v f\nglsl\n", "line 2: pass outside a technique"},
        {"effect a\nfrobnicate\ntechnique t\npass p v f\nglsl\n", "unknown keyword 'frobnicate'"},
        {"effect a\nparam double x\ntechnique t\npass p v f\nglsl\n", "unknown parameter type 'double'"},
        {"effect a\nparam vec4 x\nparam mat4 x\ntechnique t\npass p v f\nglsl\n", "declared twice"},
        {"effect a\nparam vec4 x[0]\ntechnique t\npass p v f\nglsl\n", "bad array size"},
        {"effect a\nparam vec4 x = 1 2 3 4 5\ntechnique t\npass p v f\nglsl\n", "wrong number of initial values"},
        {"effect a\nparam shared sampler s 0\ntechnique t\npass p v f\nglsl\n", "cannot be shared"},
        {"effect a\nparam sampler s 8\ntechnique t\npass p v f\nglsl\n", "stage 0..7"},
        {"effect a\ntechnique t\npass p v f\nstate CULLMODE SIDEWAYS\nglsl\n", "bad value 'SIDEWAYS'"},
        {"effect a\ntechnique t\npass p v f\nstate NOSUCHSTATE 1\nglsl\n", "unknown render state"},
        {"effect a\ntechnique t\npass p v f\nsampler 0 MINFILTER SHARP\nglsl\n", "bad value 'SHARP'"},
        {"effect a\nstate ZENABLE 1\ntechnique t\npass p v f\nglsl\n", "state outside a pass"},
        {"effect a\ntechnique t\npass p v f\nglsl\n#include \"missing.glsl\"\n", "cannot open include 'missing.glsl'"},
        {"effect a\ntechnique t\npass p v f\nglsl\n#include \"unterminated\n", "bad #include line"},
    };
    FxFolderInclude inc;
    for (const Case& c : cases) {
        // A fresh string for each case, so a reason left by the previous one cannot make this one
        // pass.
        std::string error;
        EXPECT_EQ(build(c.text, &error, &inc), nullptr) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
    }
    EXPECT_EQ(inc.open, 0);  // every include opened was closed
    std::string error;
    // Without an include handler, an #include line has to fail with a message of its own.
    EXPECT_EQ(build("effect a\ntechnique t\npass p v f\nglsl\n#include \"x\"\n", &error), nullptr);
    EXPECT_NE(error.find("no include handler"), std::string::npos) << error;
}

TEST_F(GfxEffectTest, IncludesNestAndAreRead) {
    // Serves includes from the texts map, lists the opened names in order and counts those still
    // open.
    FxFolderInclude inc;
    inc.texts["a.glsl"] = "#include \"b.glsl\"\nfloat fromA;\n";
    inc.texts["b.glsl"] = "float fromB;\n";
    // Includes itself, so only a limit on the depth can end the reading.
    inc.texts["loop.glsl"] = "#include \"loop.glsl\"\n";
    std::string error;
    ASSERT_NE(build("effect a\ntechnique t\npass p v f\nglsl\n#include \"a.glsl\"\nvoid v() {}\nvoid f() {}\n",
                    &error, &inc),
              nullptr)
        << error;
    // The outer file is opened before the one it includes, and each of them once.
    EXPECT_EQ(inc.opened, (std::vector<std::string>{"a.glsl", "b.glsl"}));
    EXPECT_EQ(build("effect a\ntechnique t\npass p v f\nglsl\n#include \"loop.glsl\"\n", &error, &inc), nullptr);
    EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
    // The files opened on the way down must be closed as well when the depth limit stops the
    // reading.
    EXPECT_EQ(inc.open, 0);
}

TEST_F(GfxEffectTest, ProgramsThatFailToBuildFailTheEffect) {
    // Arms a single failure of the next program the device makes. The text itself has no fault the
    // parser would report.
    nullFailNextProgram();
    std::string error;
    EXPECT_EQ(build("effect a\ntechnique t\npass p v f\nglsl\n", &error), nullptr);
    // The message has to say which effect, technique and pass failed, along with the device's own
    // reason.
    EXPECT_NE(error.find("effect 'a' technique 't' pass 'p'"), std::string::npos) << error;
    EXPECT_NE(error.find("refused for a test"), std::string::npos) << error;
    EXPECT_EQ(device->liveResources(), 0u);  // programs made before the failure are gone
}

TEST_F(GfxEffectTest, SharedParametersMustAgreeInType) {
    std::string error;
    // This effect stays alive until TearDown, and its declaration fixes both the type and the
    // first value of k for the pool.
    ASSERT_NE(build("effect a\nparam shared vec4 k = 1 2 3 4\ntechnique t\npass p v f\nglsl\n", &error), nullptr);
    EXPECT_EQ(build("effect b\nparam shared mat4 k\ntechnique t\npass p v f\nglsl\n", &error), nullptr);
    EXPECT_NE(error.find("another type"), std::string::npos) << error;
    // A later effect's initial value does not overwrite the pool's.
    GfxxEffect* c = build("effect c\nparam shared vec4 k = 9 9 9 9\ntechnique t\npass p v f\nglsl\n", &error);
    ASSERT_NE(c, nullptr) << error;
    f32 v[4];
    ASSERT_EQ(c->GetVector("k", v), HR_OK);
    // Reads 1 from effect a and not the 9 that effect c declares. Otherwise, loading an effect
    // late would reset values already in use.
    EXPECT_EQ(v[0], 1.0f);
    // Neither the refused effect b nor the repeated declaration in effect c may add a second entry
    // for k.
    EXPECT_EQ(pool->sharedCount(), 1u);
}

TEST_F(GfxEffectTest, SamplerParametersBindTheirStage) {
    std::string error;
    GfxxEffect* e = build("effect a\nparam sampler shadow 2\ntechnique t\npass p v f\nglsl\n", &error);
    ASSERT_NE(e, nullptr) << error;
    GfxTexture* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &tex), HR_OK);
    ASSERT_EQ(e->SetTexture("shadow", tex), HR_OK);
    // One reference is the test's own and the other is held by the parameter.
    EXPECT_EQ(tex->refCount(), 2u);
    drawWith(e);
    ASSERT_EQ(nullDraws().size(), 1u);
    EXPECT_EQ(nullDraws()[0].textures[2], tex);
    const GfxUniform* u = nullDraws()[0].uniform("shadow");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->type, GFXUNIFORM_SAMPLER);
    EXPECT_EQ(u->stage, 2);
    // The stage and the parameter are both cleared first, so that the test's reference is the last
    // one and Release can return 0.
    device->SetTexture(2, nullptr);
    e->SetTexture("shadow", nullptr);
    EXPECT_EQ(tex->Release(), 0u);
}

// A commit that finds nothing written since, its block still the device's and no sampler
// holding a texture leaves the device alone: over a long random mix of shared values written
// (often as they were), sampler textures given and taken, a stage unbound behind the effect's
// back, and draws of three effects taking turns, plain and through their passes, every draw
// carries the effect's program, the values last written and the sampler's texture.
TEST_F(GfxEffectTest, DrawsCarryTheLastValuesAndSamplerTexturesOverRandomMixes) {
    GfxxEffect* def = load("_default");
    GfxxEffect* notex = load("_default_notex");
    std::string error;
    GfxxEffect* sampled = build("effect a\nparam sampler shadow 2\ntechnique t\npass p v f\nglsl\n", &error);
    ASSERT_TRUE(def && notex && sampled) << error;
    GfxTexture* tex[2] = {};
    // The loop variable is a reference to the pointer, so the created textures land in the array.
    for (GfxTexture*& t : tex) ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), HR_OK);
    GfxVertexBuffer* vb = triangleBuffer();
    ASSERT_NE(vb, nullptr);
    GfxxEffect* const drawn[3] = {def, notex, sampled};
    const char* const names[3] = {"_default", "_default_notex", "a"};
    // A fixed seed makes the mix the same on each run, so a step number in a failure message can
    // be reproduced.
    u32 seed = 777u;
    const auto next = [&seed](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are shifted away
        // before the remainder is taken.
        return (seed >> 8) % n;
    };
    f32 projection = 0.0f;
    // Together with projection, this mirrors what was last written, and each draw is checked
    // against the two.
    GfxTexture* shadow = nullptr;
    u32 draws = 0, held = 0;
    for (i32 step = 0; step < 3000; ++step) {
        // Splits the steps into about 20 percent matrix writes, 8 percent texture changes, 5
        // percent unbinds and 67 percent draws.
        const u32 r = next(100);
        if (r < 20) {  // a shared value, one of three: often what it holds already
            f32 m[16] = {};
            // With only three possible values, about one write in three repeats the current one,
            // which exercises the path where nothing changed.
            projection = m[0] = static_cast<f32>(next(3));
            ASSERT_EQ(def->SetMatrix("projection", m), HR_OK);
        } else if (r < 28) {
            // About one time in three the texture is taken away, otherwise one of the two is
            // given, possibly the one already set.
            shadow = next(3) ? tex[next(2)] : nullptr;
            ASSERT_EQ(sampled->SetTexture("shadow", shadow), HR_OK);
        } else if (r < 33) {
            // Goes straight to the device, so the effect is not told. Its next draw still has to
            // have the sampler's texture bound.
            device->SetTexture(2, nullptr);
        } else {
            const u32 k = next(3);
            ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE), HR_OK);
            ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex)), HR_OK);
            nullOutputClearCalls();
            // Three draws in four take the plain path and the rest go through Begin and the
            // passes, so each path meets state left by the other.
            if (next(4)) {
                const u32 one = 1;
                HResult hr = HR_E_FAIL;
                ASSERT_TRUE(drawn[k]->DrawPassesPlain(GFXPT_TRIANGLELIST, 0, &one, 1, &hr));
                ASSERT_EQ(hr, HR_OK);
            } else {
                u32 passes = 0;
                ASSERT_EQ(drawn[k]->Begin(&passes, 0), HR_OK);
                for (u32 p = 0; p < passes; ++p) {
                    drawn[k]->BeginPass(p);
                    ASSERT_EQ(device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, 1), HR_OK);
                    drawn[k]->EndPass();
                }
                drawn[k]->End();
            }
            // Exactly one record on either path, as the three techniques have a single pass each.
            ASSERT_EQ(nullDraws().size(), 1u) << "step " << step;
            const NullDraw& d = nullDraws()[0];
            EXPECT_EQ(d.effect, names[k]) << "step " << step;
            // Only the two game effects have a projection. The sampled effect is checked by its
            // texture instead, and only while one is set.
            if (k < 2) {
                ASSERT_NE(d.floats("projection"), nullptr) << "step " << step;
                EXPECT_EQ(d.floats("projection")[0], projection) << "step " << step;
            } else if (shadow) {
                EXPECT_EQ(d.textures[2], shadow) << "step " << step;
                ++held;
            }
            ++draws;
        }
    }
    // Guards against a mix that tests too little. About 2000 of the 3000 steps should draw, a
    // third of those with the sampled effect and two thirds of these with a texture, or some 450.
    // The limits lie well below both.
    EXPECT_GT(draws, 1500u);
    EXPECT_GT(held, 200u);
    // The parameter, the stage and the stream are cleared before the releases, so each texture's
    // last reference is the test's own.
    sampled->SetTexture("shadow", nullptr);
    device->SetTexture(2, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    for (GfxTexture* t : tex) EXPECT_EQ(t->Release(), 0u);
}

TEST_F(GfxEffectTest, LostDeviceEndsAndRefusesBegin) {
    GfxxEffect* e = load("_default");
    ASSERT_NE(e, nullptr);
    u32 passes = 0;
    ASSERT_EQ(e->Begin(&passes, 0), HR_OK);
    ASSERT_EQ(e->BeginPass(0), HR_OK);
    // The loss comes in the middle of an open pass, with neither EndPass nor End called. The
    // effect has to close itself.
    ASSERT_EQ(e->OnLostDevice(), HR_OK);
    EXPECT_FALSE(e->active());
    EXPECT_TRUE(e->lost());
    // Begin stays refused until OnResetDevice, and then works again without the effect being
    // loaded anew.
    EXPECT_EQ(e->Begin(&passes, 0), HR_GFX_INVALIDCALL);
    ASSERT_EQ(e->OnResetDevice(), HR_OK);
    EXPECT_EQ(e->Begin(&passes, 0), HR_OK);
    // Closes the technique, so TearDown does not release an effect that is still begun.
    e->End();
}

}  // namespace
