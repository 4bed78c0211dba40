// Primitives, vertex streams, texture binding and the effect parameters, seen through
// the null device's recordings.
#include <cmath>
#include <cstring>
#include <string>

#include "platform/dl_fixture.h"

namespace {

// Drives the drawing layer on the null device and checks what each call sequence recorded:
// primitive counts, vertex layouts, effects, textures and parameters. The tests write vertices
// through small helpers between dlBegin and dlEnd, then look at the newest recorded draw, the
// shared g_state and the dynamic vertex buffers. Recorded lists take the same path but land in
// memory until they are replayed. The drawing state outlives a single call, so tests set what they
// depend on and compare counts against a value taken beforehand. The last tests cover reuse of
// bindings between draws and a display mode change.
class DlPrimitives : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice();
    }
};

// Must agree with the layouts the layer picks: 146 has both colour and texture coordinates, 130
// colour only, 18 coordinates only, and 2 a bare position. A wrong answer here would shift every
// later field of the vertex stream.
bool hasColour(i32 format) { return format == 129 || format == 130 || format >= 145; }
bool hasTexture(i32 format) { return format == 17 || format == 18 || format >= 145; }
// Copies the bit pattern rather than converting the value, so a float can pass through a call that
// takes a 32-bit word.
u32 bits(f32 f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

// One vertex in the layout of the format and mode.
void writeVertex(i32 format, i32 mode, f32 x, f32 y, u32 colour = 0xFF204060u, f32 u = 0.25f, f32 v = 0.75f) {
    // The writers append to one stream, so the calls must follow the field order: position,
    // colour, then coordinates. Screen modes 2 and 3 take a 16-byte position, whose fourth float
    // is w, against 12 bytes for the others.
    if (mode == 2 || mode == 3) {
        dlVertexScreen(x, y, 0.5f);
    } else {
        const f32 p[3] = {x, y, 0.0f};
        dlVertexPos3fv(p);
    }
    if (hasColour(format)) dlVertexColour(colour);
    if (hasTexture(format)) {
        dlVertexUv(u, v);
        if (mode == 1) dlVertexColour(bits(1.0f));  // the third coordinate
    }
}

// Reserves count vertices but writes written of them, so a test can make the two disagree. Vertex
// i lies at (i, 2i), which lets a test tell from the recorded bytes which vertex it is reading.
void drawPrimitive(i32 type, i32 format, i32 mode, i32 count, i32 written) {
    dlBegin(type, format, mode, count, DL_TEX_KEEP);
    for (i32 i = 0; i < written; ++i) writeVertex(format, mode, static_cast<f32>(i), static_cast<f32>(i * 2));
    dlEnd();
}

TEST_F(DlPrimitives, PrimitiveCountsFollowTheVerticesWritten) {
    struct Case { i32 type, count, written; u32 primitive, primitives; };
    // Where count and written differ, the written vertices decide: a list with 9 reserved and 4
    // written draws 4 / 3 = 1 triangle. For type 5 the 10 corners asked for make two whole quads,
    // hence room for 12 vertices, and the 12 written give 4 triangles.
    const Case cases[] = {
        {0, 5, 5, GFXPT_POINTLIST, 5},     {1, 4, 4, GFXPT_LINESTRIP, 3},   {1, 1, 1, GFXPT_LINESTRIP, 0},
        {2, 5, 5, GFXPT_TRIANGLESTRIP, 3}, {2, 2, 2, GFXPT_TRIANGLESTRIP, 0}, {3, 7, 7, GFXPT_TRIANGLELIST, 2},
        {4, 5, 5, GFXPT_LINELIST, 2},      {6, 6, 6, GFXPT_TRIANGLELIST, 2},  {7, 3, 3, GFXPT_TRIANGLELIST, 1},
        {5, 10, 12, GFXPT_TRIANGLELIST, 4}, {3, 9, 4, GFXPT_TRIANGLELIST, 1},  {0, 0, 0, GFXPT_POINTLIST, 0},
    };
    for (const Case& c : cases) {
        size_t before = draws().size();
        drawPrimitive(c.type, 130, 2, c.count, c.written);
        // The write pointer is cleared by dlEnd even when too few vertices were written for a
        // draw, so nothing can be appended after the primitive has closed.
        EXPECT_EQ(g_state.writePtr, nullptr);
        if (c.primitives == 0) {
            EXPECT_EQ(draws().size(), before) << "type " << c.type << " n " << c.written;
            continue;
        }
        ASSERT_EQ(draws().size(), before + 1) << "type " << c.type;
        EXPECT_EQ(lastDraw().primitive, c.primitive) << "type " << c.type;
        EXPECT_EQ(lastDraw().primitiveCount, c.primitives) << "type " << c.type << " n " << c.written;
    }
}

TEST_F(DlPrimitives, QuadListsReserveSixVerticesPerFourCorners) {
    // 10 corners hold 10 / 4 = 2 whole quads, so 2 * 6 = 12 vertices are reserved and the two
    // corners left over get no room. The buffer's cursor counts vertices and moves when the
    // reservation is made, before anything is written; the write window is counted in bytes, 12 *
    // 24 = 288.
    dlBegin(5, 146, 0, 10, DL_TEX_KEEP);
    EXPECT_EQ(g_state.vertexCapacity, 12);
    EXPECT_EQ(g_dynVb[6].cursor, 12u);
    EXPECT_EQ(g_state.writeEnd - g_state.writePtr, 12 * 24);
    dlEnd();
}

TEST_F(DlPrimitives, TheFormatAndModeChooseBufferLayoutAndEffect) {
    struct Case { i32 format, mode; i32 vb; u32 fvf, stride; const char* effect; };
    // The strides add up from the fields: 12 bytes of position, or 16 on screen, 4 of colour, and
    // 8 of coordinates, or 12 in mode 1. Format 146 in mode 1 is thus 12 + 4 + 12 = 28. Mode 1
    // matters only with coordinates: format 2 in mode 1 still goes to buffer 0 with the plain
    // 12-byte layout.
    const Case cases[] = {
        {1, 0, 0, 0x002, 12, "_default_nocoltex"},   {2, 2, 1, 0x004, 16, "_default_nocoltex"},
        {129, 0, 2, 0x042, 16, "_default_notex"},    {130, 3, 3, 0x044, 20, "_default_notex"},
        {17, 0, 4, 0x102, 20, "_default_nocol"},     {18, 3, 5, 0x104, 24, "_default_nocol"},
        {145, 0, 6, 0x142, 24, "_default"},          {146, 2, 7, 0x144, 28, "_default"},
        {276, 7, 6, 0x142, 24, "_default"},          {18, 1, 8, 0x10102, 24, "_default_nocol"},
        {146, 1, 10, 0x10142, 28, "_default"},       {2, 1, 0, 0x002, 12, "_default_nocoltex"},
    };
    for (const Case& c : cases) {
        drawPrimitive(3, c.format, c.mode, 3, 3);
        EXPECT_EQ(g_state.vbidx, c.vb) << c.format << " mode " << c.mode;
        EXPECT_EQ(g_state.fvf, c.fvf) << c.format << " mode " << c.mode;
        ASSERT_FALSE(draws().empty());
        const NullDraw& d = lastDraw();
        // The state left by dlBegin and the layout seen by the device are checked separately,
        // since a draw could be issued with a layout other than the one its vertices were written
        // in.
        EXPECT_EQ(d.fvf, c.fvf) << c.format;
        EXPECT_EQ(d.stride, c.stride) << c.format;
        EXPECT_EQ(d.effect, c.effect) << c.format << " mode " << c.mode;
        // The last vertex as written: x 2, y 4.
        EXPECT_EQ(d.vertexFloat(d.firstVertex + 2, 0), 2.0f) << c.format;
        EXPECT_EQ(d.vertexFloat(d.firstVertex + 2, 4), 4.0f) << c.format;
        if (c.mode == 2 || c.mode == 3) {
            EXPECT_EQ(d.vertexFloat(d.firstVertex, 12), 1.0f) << "screen w";
        }
    }
}

TEST_F(DlPrimitives, BuffersAreFilledWithNoOverwriteUntilFullThenDiscarded) {
    // Buffer 3 is the one that format 130 uses in screen mode. Setting fresh makes the next lock
    // discard whatever the cursor says, so the test does not depend on earlier draws.
    DynamicVertexBuffer& b = g_dynVb[3];
    b.fresh = 1;
    drawPrimitive(3, 130, 2, 3, 3);
    EXPECT_EQ(b.vb->lastLockFlags(), GFXLOCK_DISCARD) << "a fresh buffer discards";
    EXPECT_EQ(g_state.vbstartidx, 0u);
    drawPrimitive(3, 130, 2, 3, 3);
    EXPECT_EQ(b.vb->lastLockFlags(), GFXLOCK_NOOVERWRITE);
    EXPECT_EQ(g_state.vbstartidx, 3u);
    EXPECT_EQ(lastDraw().firstVertex, 3u);

    // The reservation must end strictly below the capacity to be appended: with the cursor at
    // capacity - 4, asking for 4 already discards and starts again at 0.
    b.cursor = b.capacity - 4;  // 4 more would exactly reach the capacity
    drawPrimitive(3, 130, 2, 4, 3);
    EXPECT_EQ(b.vb->lastLockFlags(), GFXLOCK_DISCARD);
    EXPECT_EQ(g_state.vbstartidx, 0u);
    // The cursor stands at the 4 vertices reserved, not at the 3 written, so the next primitive
    // starts after the whole reservation.
    EXPECT_EQ(b.cursor, 4u);
}

TEST_F(DlPrimitives, AReservationOverTheCapacityIsClampedAndNothingIsWrittenPastIt) {
    openLog();
    DynamicVertexBuffer& b = g_dynVb[3];
    dlBegin(3, 130, 2, 25000, DL_TEX_KEEP);
    // The request is cut to the 20000 vertices the buffer holds, which at 20 bytes each leaves a
    // write window of 400,000 bytes.
    EXPECT_EQ(g_state.writeEnd - g_state.writePtr, static_cast<iptr>(b.capacity * b.stride));
    for (i32 i = 0; i < 25000; ++i) writeVertex(130, 2, 1.0f, 2.0f);
    // The 5000 surplus vertices must not be counted either, or dlEnd would draw past the data. The
    // 20000 kept give 20000 / 3 = 6666 triangles.
    EXPECT_EQ(g_state.vertexCount, static_cast<i32>(b.capacity));
    dlEnd();
    EXPECT_EQ(lastDraw().primitiveCount, b.capacity / 3);
    std::string log = logText();
    EXPECT_NE(log.find("25000 vertices asked of buffer 3, 20000 reserved"), std::string::npos) << log;
    EXPECT_NE(log.find("bytes past the reservation dropped"), std::string::npos) << log;

    // Writing with no primitive open touches nothing.
    writeVertex(146, 2, 1.0f, 1.0f);
    EXPECT_EQ(g_state.writePtr, nullptr);
}

TEST_F(DlPrimitives, WorldPrimitivesCarryTheModelViewAndTheSharedProjection) {
    Matrix4 mv, proj;
    mtxTranslation(&mv, 1.0f, 2.0f, 3.0f);
    mtxScaling(&proj, 2.0f, 3.0f, 4.0f);
    // Both matrices are set before the draw, which then has to carry them to whichever effect its
    // format selects. The projection is shared between effects, while the format 130 used here
    // selects a different one from the default.
    dlSetModelView(&mv);
    dlSetProjection(&proj);
    drawPrimitive(3, 130, 0, 3, 3);  // "_default_notex": projection was set on "_default"
    const f32* m = lastDraw().floats("modelview");
    const f32* p = lastDraw().floats("projection");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], mv.m[i]) << i;
        EXPECT_EQ(p[i], proj.m[i]) << i;
    }
    // Element 12 holds the x translation and element 0 the x scale, so 5 and 2 show that each
    // matrix reached its own slot. The draw uses format 146 because it has texture coordinates.
    Matrix4 t;
    mtxTranslation(&t, 5, 6, 7);
    dlSetVavMatrix(1, &t);
    dlSetVavMatrix0(&proj);
    drawPrimitive(3, 146, 0, 3, 3);
    EXPECT_EQ(lastDraw().floats("texmtx1")[12], 5.0f);
    EXPECT_EQ(lastDraw().floats("texmtx0")[0], 2.0f);
}

TEST_F(DlPrimitives, ConstantColoursBecomeVectorsWith127AsOne) {
    struct Case { u32 word; f32 v[4]; };
    // The word is packed as alpha, red, green, blue from the top byte down, while the vector runs
    // red, green, blue, alpha. 0x80FF7F00 therefore gives 255 / 127, 127 / 127, 0 and 128 / 127:
    // values above 1 are kept, not clamped.
    const Case cases[] = {
        {0x80FF7F00u, {255.0f / 127.0f, 1.0f, 0.0f, 128.0f / 127.0f}},
        {0x7F7F7F7Fu, {1.0f, 1.0f, 1.0f, 1.0f}},
        {0x00000000u, {0.0f, 0.0f, 0.0f, 0.0f}},
        {0x01020304u, {2.0f / 127.0f, 3.0f / 127.0f, 4.0f / 127.0f, 1.0f / 127.0f}},
    };
    for (const Case& c : cases) {
        dlSetConstColour(c.word);
        // Flipping the low seven bits makes the particle colour differ from the constant colour in
        // blue alone, so a mix-up of the two shows. That is why component 2 is the one compared
        // below.
        dlSetParticleConstColour(c.word ^ 0x7F);
        drawPrimitive(3, 146, 0, 3, 3);
        const f32* v = lastDraw().floats("const_col_f");
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.v[i]) << std::hex << c.word << " " << i;
        EXPECT_EQ(lastDraw().word("const_col"), c.word);
        EXPECT_EQ(lastDraw().word("particle_const_col"), c.word ^ 0x7F);
        f32 pv[4];
        dlConstColourVector(c.word ^ 0x7F, pv);
        EXPECT_FLOAT_EQ(lastDraw().floats("particle_const_col_f")[2], pv[2]);
        EXPECT_EQ(g_state.constColour, c.word);
    }
}

// ---- Textures ----------------------------------------------------------------------------

class DlTextures : public DlDevice {
protected:
    void SetUp() override {
        DlDevice::SetUp();
        createDevice(4);  // no non-power-of-two textures: a screen copy is 1024 x 512
    }
    // A running total, so tests take it before a call and look at the difference.
    u32 stretches() { return nullOutputCount(NULLCALL_STRETCH); }
};

// The 640 x 480 texture sits in a 1024 x 512 allocation, which gives two kinds of factor. Texel
// scales turn sixteenths of a texel into texture coordinates, 1 / (16 * 1024) = 1 / 16384 across;
// used fractions turn 0..1 into the filled part, 640 / 1024 = 0.625 and 480 / 512 = 0.9375.
TEST_F(DlTextures, BindingComputesTexelScalesAndUsedFractions) {
    i32 t = renderTexture(640, 480);
    const TextureEntry* e = emGetEntry(t);
    ASSERT_EQ(e->allocWidth, 1024);
    ASSERT_EQ(e->allocHeight, 512);
    dlSetTexture(t);
    EXPECT_EQ(g_state.stageTextures[0], t);
    EXPECT_FLOAT_EQ(g_state.texelScaleU, 1.0f / 16384.0f);
    EXPECT_FLOAT_EQ(g_state.texelScaleV, 1.0f / 8192.0f);
    EXPECT_FLOAT_EQ(g_state.usedFracU, 0.625f);
    EXPECT_FLOAT_EQ(g_state.usedFracV, 0.9375f);
    EXPECT_EQ(dlGetTextureWidth(t), 1024);
    EXPECT_EQ(dlGetTextureHeight(-1), 480);

    // 16 x width addresses the right edge; the samples sit on texel centres.
    dlDrawVavRectF(0, 0, 64, 32, 0, 0, 16 * 640, 16 * 480, 0x7F7F7F7F);
    const NullDraw& d = lastDraw();
    // In this 28-byte screen layout u is at byte 20 and v at byte 24. Coordinate 0 becomes 0.5 /
    // 1024, and 16 * 640 becomes (640 + 0.5) / 1024, at the fourth vertex, the far corner.
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex, 20), 0.5f / 1024.0f);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + 3, 20), 640.5f / 1024.0f);
    EXPECT_FLOAT_EQ(d.vertexFloat(d.firstVertex + 3, 24), 480.5f / 512.0f);
    EXPECT_EQ(d.textures[0], e->texture.get());

    // World coordinates scale by the used fraction.
    f32 p[3] = {0, 0, 0};
    dlBegin(0, 146, 0, 1, DL_TEX_KEEP);
    dlVertexPos3fv(p);
    dlVertexColour(0);
    dlVertexUv(1.0f, 1.0f);
    dlEnd();
    // The world layout has no w, so u and v move up to bytes 16 and 20. Here the used fraction is
    // applied without the half-texel shift.
    EXPECT_FLOAT_EQ(lastDraw().vertexFloat(lastDraw().firstVertex, 16), 0.625f);
    EXPECT_FLOAT_EQ(lastDraw().vertexFloat(lastDraw().firstVertex, 20), 0.9375f);
}

TEST_F(DlTextures, SpecialIdsSelectTheScreenTextures) {
    i32 t = renderTexture(64, 64);
    const i32 copy = emScreenTexture(0), previous = emScreenTexture(1), withAlpha = emScreenTexture(2);
    ASSERT_GE(copy, 0);
    ASSERT_GE(previous, 0);
    ASSERT_GE(withAlpha, 0);
    // Each case gives the id, the texture expected on stage 0 afterwards, and whether the screen
    // had to be copied for it. An expected value of t means that the id leaves the current binding
    // alone, and -1 that it unbinds the stage.
    struct Case { i32 id; i32 expected; bool copies; };
    const Case cases[] = {
        {-1, -1, false},       {-11, -1, false},      {EM_TABLE_SIZE, -1, false}, {-10, t, false},
        {-7, withAlpha, true}, {-5, previous, false}, {-4, t, false},             {-3, t, false},
        {-2, 0, false},        {-6, copy, true},      {-8, copy, true},           {-9, copy, true},
        {5, copy, true},  // an entry not handed out
    };
    for (const Case& c : cases) {
        // Binding t again before each id tells an id that changes nothing from one that unbinds,
        // and keeps one case from affecting the next.
        dlSetTexture(t);
        u32 before = stretches();
        dlSelectSpecialTexture(c.id);
        EXPECT_EQ(g_state.stageTextures[0], c.expected) << c.id;
        EXPECT_EQ(stretches() - before, c.copies ? 1u : 0u) << c.id;
    }
    // dlSetTextureB goes straight to the special ids for a negative index; other stages
    // drop an index that is not handed out.
    dlSetTextureB(-5);
    EXPECT_EQ(g_state.stageTextures[0], previous);
    dlSetStageTexture(1, t);
    EXPECT_EQ(g_state.stageTextures[1], t);
    // On stage 1 the index -6 unbinds instead of selecting the screen copy it stands for on stage
    // 0.
    dlSetStageTexture(1, -6);
    EXPECT_EQ(g_state.stageTextures[1], -1);
}

TEST_F(DlTextures, TheScreenCopyWithAlphaIsRefreshedAlsoWhileATextureIsTheTarget) {
    i32 target = renderTexture(128, 128);
    dlSetRenderTarget(target);
    u32 before = stretches();
    dlSetTexture(-7);
    // Selecting -7 makes one copy although a texture is the target. Selecting -5 afterwards binds
    // the earlier picture as it is, so the count stays at 1.
    EXPECT_EQ(stretches() - before, 1u);
    dlSetTexture(-5);
    EXPECT_EQ(stretches() - before, 1u);
    dlSetRenderTarget(-1);
}

// ---- Recording ---------------------------------------------------------------------------

class DlRecording : public DlPrimitives {
protected:
    // A world triangle list of n vertices of format 146 into buffer b.
    void record(DlRecord* r, i32 b, i32 n, i32 format = 146) {
        // Between dlRecordBegin and dlRecordEnd the ordinary dlBegin and dlEnd path writes into
        // memory buffer b, and the record receives the place, size and layout. In formats with a
        // colour, vertex i carries i in its low bits, so a replay can be checked vertex by vertex.
        dlRecordBegin(r, b);
        dlBegin(3, format, 0, n, DL_TEX_KEEP);
        for (i32 i = 0; i < n; ++i) writeVertex(format, 0, static_cast<f32>(i), 1.0f, 0xFF000000u | static_cast<u32>(i));
        dlEnd();
        dlRecordEnd(r);
    }
};

TEST_F(DlRecording, RecordsInBytesAndReplaysWithTheRecordsOwnFormat) {
    MemDisplayList& list = g_memDisplayLists[0];
    list.cursor = 0;
    DlRecord a = {}, b = {};
    size_t before = draws().size();
    record(&a, 0, 6);
    // Six vertices of 24 bytes make 144 bytes. The list's cursor counts bytes, unlike that of a
    // dynamic vertex buffer, so the second record begins at base + 144.
    EXPECT_EQ(draws().size(), before) << "recording draws nothing";
    EXPECT_EQ(a.data, list.base);
    EXPECT_EQ(a.size, 6u * 24);
    EXPECT_EQ(a.vertexCount, 6u);
    EXPECT_EQ(a.primCount, 2u);
    EXPECT_EQ(a.stride, 24u);
    EXPECT_EQ(a.format, 146u);
    EXPECT_EQ(a.vbidx, 6u);
    EXPECT_EQ(list.cursor, 144u);
    record(&b, 0, 3, 130);
    EXPECT_EQ(b.data, list.base + 144) << "the cursor is read back in bytes";

    // The last primitive opened is a screen line of another format: the record still
    // replays with its own effect, and with the particle constant colour.
    dlSetConstColour(0x11111111);
    dlSetParticleConstColour(0x22222222);
    dlBegin(4, 1, 2, 2, DL_TEX_KEEP);
    dlVertexScreen(0, 0, 0);
    dlVertexScreen(1, 1, 0);
    dlEnd();
    dlRecordDraw(&a);
    const NullDraw& d = lastDraw();
    EXPECT_EQ(d.effect, "_default");
    EXPECT_EQ(d.fvf, 0x142u);
    EXPECT_EQ(d.primitiveCount, 2u);
    EXPECT_EQ(d.vertexCount, 6u);
    EXPECT_EQ(d.vertexWord(d.firstVertex + 5, 12), 0xFF000005u);
    // The replay puts the particle colour in the place of the constant colour for its own draw
    // only; the state must hold 0x11111111 again afterwards, or later draws would take the wrong
    // colour.
    EXPECT_EQ(d.word("const_col"), 0x22222222u);
    EXPECT_EQ(g_state.constColour, 0x11111111u) << "the constant colour comes back";
    dlRecordDraw(&b);
    EXPECT_EQ(lastDraw().effect, "_default_notex");
}

TEST_F(DlRecording, BuffersRestartWhenTheLongestRecordingWouldNotFit) {
    DlRecord r = {};
    g_memDisplayLists[1].cursor = 10;
    record(&r, 1, 3);
    EXPECT_EQ(r.data, g_memDisplayLists[1].base) << "buffer 1 always starts again";
    g_memDisplayLists[2].cursor = 10;
    record(&r, 2, 3);
    EXPECT_EQ(r.data, g_memDisplayLists[2].base);
    // A recording's length is not known when it starts, so buffer 0 goes on only while 327680
    // bytes more stay strictly below 1048576. Cursor 720892 still continues, and 720896, where the
    // sum is exactly the size, starts again at the base.
    g_memDisplayLists[0].cursor = 1048576 - 327680 - 4;
    record(&r, 0, 3);
    EXPECT_EQ(r.data, g_memDisplayLists[0].base + 1048576 - 327680 - 4);
    g_memDisplayLists[0].cursor = 1048576 - 327680;
    record(&r, 0, 3);
    EXPECT_EQ(r.data, g_memDisplayLists[0].base);
}

TEST_F(DlRecording, ARecordingLongerThanItsBufferIsCutAndTheReplayFitsItsVertexBuffer) {
    openLog();
    DlRecord r = {};
    // Only whole vertices are kept: 102,400 / 24 gives 4266, which is 102,384 bytes and 4266 / 3 =
    // 1422 triangles.
    record(&r, 2, 5000);  // 120,000 bytes into 102,400
    EXPECT_EQ(r.size, 4266u * 24);
    EXPECT_EQ(r.vertexCount, 4266u);
    EXPECT_EQ(r.primCount, 1422u);
    EXPECT_NE(logText().find("longer than buffer 2"), std::string::npos);

    // 25,000 positions recorded into buffer 0 are more than a vertex buffer holds.
    record(&r, 0, 25000, 2);
    ASSERT_EQ(r.vertexCount, 25000u);
    dlRecordDraw(&r);
    EXPECT_EQ(lastDraw().primitiveCount, 20000u / 3);
    EXPECT_EQ(lastDraw().vertexCount, 20000u / 3 * 3);
    EXPECT_NE(logText().find("recorded bytes fit buffer 0"), std::string::npos);
}

TEST_F(DlRecording, BoxModeMapsTheViewIntoTheBoxAndBindsTheClipTextures) {
    DlRecord r = {};
    record(&r, 1, 3, 18);
    Matrix4 mv;
    mtxIdentity(&mv);
    dlSetModelView(&mv);
    // The box is given as its near corner followed by its far corner. With the near corner at the
    // origin and an identity model view, the mapping comes down to dividing by the sizes 2, 4 and
    // 8.
    const f32 box[6] = {0, 0, 0, 2, 4, 8};
    dlSetBox(box);
    EXPECT_EQ(dlSetBoxMode(1), 0u);
    dlRecordDraw(&r);
    const NullDraw& d = lastDraw();
    EXPECT_EQ(d.effect, "_default_nocolbb");
    const f32* bb = d.floats("bbmtx");
    const f32* by = d.floats("bbmtxy");
    ASSERT_NE(bb, nullptr);
    // The box's far corner (2, 4, 8) lands on (x, z) = (1, 1) and y = 1.
    const f32 p[4] = {2, 4, 8, 1};
    f32 q[4] = {}, s[4] = {};
    // Multiplies the point as a row vector, so element k * 4 + c takes input k to output c. The
    // first matrix yields x and z as a texture position, and the second yields y in its first
    // output.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) {
            q[c] += p[k] * bb[k * 4 + c];
            s[c] += p[k] * by[k * 4 + c];
        }
    EXPECT_FLOAT_EQ(q[0], 1.0f);
    EXPECT_FLOAT_EQ(q[1], 1.0f);
    EXPECT_FLOAT_EQ(q[2], 0.0f);
    EXPECT_FLOAT_EQ(q[3], 1.0f);
    EXPECT_FLOAT_EQ(s[0], 1.0f);
    EXPECT_FLOAT_EQ(s[1], 0.0f);
    dlSetBoxMode(0);
}

TEST_F(DlRecording, BoxModeDrawsNothingOnATwoTextureDevice) {
    // SetUp has already created a device with its default settings, so that one is shut down
    // before another is created with two textures.
    appShutdown();
    createDevice(2);
    EXPECT_EQ(fxfileFind("_default_nocolbb"), nullptr);
    DlRecord r = {};
    record(&r, 1, 3, 18);
    dlSetBoxMode(1);
    size_t before = draws().size();
    dlRecordDraw(&r);
    // Without the box effect the replay is skipped altogether rather than drawn unclipped. The
    // same record draws normally once the mode is off, which shows that the record itself was
    // sound.
    EXPECT_EQ(draws().size(), before);
    dlSetBoxMode(0);
    dlRecordDraw(&r);
    EXPECT_EQ(draws().size(), before + 1);
}

// ---- Runs of one state ---------------------------------------------------------------------

// Every field a draw records, compared whole.
void expectSameDraw(const NullDraw& a, const NullDraw& b, size_t i) {
    EXPECT_EQ(a.primitive, b.primitive) << i;
    EXPECT_EQ(a.primitiveCount, b.primitiveCount) << i;
    EXPECT_EQ(a.fvf, b.fvf) << i;
    // The sizes must match before the bytes are compared, or memcmp could read past the shorter
    // array. A failed assertion leaves only this helper, so the caller still goes on to the next
    // pair of draws.
    ASSERT_EQ(a.elements.size(), b.elements.size()) << i;
    EXPECT_EQ(std::memcmp(a.elements.data(), b.elements.data(), a.elements.size() * sizeof(GfxVertexElement)), 0) << i;
    EXPECT_EQ(a.stride, b.stride) << i;
    EXPECT_EQ(a.firstVertex, b.firstVertex) << i;
    EXPECT_EQ(a.vertexCount, b.vertexCount) << i;
    EXPECT_EQ(a.vertices, b.vertices) << i;
    EXPECT_EQ(a.indices, b.indices) << i;
    EXPECT_EQ(a.baseVertex, b.baseVertex) << i;
    for (u32 t = 0; t < GFX_MAX_TEXTURE_STAGES; ++t) EXPECT_EQ(a.textures[t], b.textures[t]) << i << " stage " << t;
    EXPECT_EQ(a.program, b.program) << i;
    EXPECT_EQ(a.constants, b.constants) << i;
    EXPECT_EQ(std::memcmp(a.renderStates, b.renderStates, sizeof a.renderStates), 0) << i;
    EXPECT_EQ(std::memcmp(a.samplerStates, b.samplerStates, sizeof a.samplerStates), 0) << i;
    EXPECT_EQ(std::memcmp(&a.viewport, &b.viewport, sizeof a.viewport), 0) << i;
    EXPECT_EQ(std::memcmp(&a.scissor, &b.scissor, sizeof a.scissor), 0) << i;
    EXPECT_EQ(a.target, b.target) << i;
    EXPECT_EQ(a.inScene, b.inScene) << i;
}

// Consecutive draws on one effect, program, binding and render state bind it once; whatever
// changes between them (a blend mode, the stage texture, a binding changed on the device
// behind the drawing state's back, the texture's address modes) is seen by the next draw. The
// run records what the same draws record when each binds everything afresh, and leaves the
// device holding the same program and textures.
TEST_F(DlTextures, ARunOfDrawsOnOneStateRecordsWhatSeparateDrawsRecord) {
    const i32 a = renderTexture(64, 64), b = renderTexture(32, 16);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    TextureEntry* ea = emGetEntry(a);
    GfxTexture* other = emGetEntry(b)->texture.get();
    auto sequence = [&] {
        // First vertices are compared too, so both passes have to place their vertices at the same
        // offsets.
        for (DynamicVertexBuffer& vb : g_dynVb) vb.fresh = 1;  // both runs fill the buffers from 0
        // The sequence itself sets clampU further down, so it has to be put back before the second
        // pass.
        ea->clampU = ea->clampV = 0;
        for (const u32 address : {GFXSAMP_ADDRESSU, GFXSAMP_ADDRESSV})  // both runs start alike
            g_dev->SetSamplerState(1, address, GFXTADDRESS_WRAP);
        dlSetBlendMode(1);
        dlSetTexture(a);
        // A world triangle first: both runs start with the shared model view it sets.
        Matrix4 view;
        mtxIdentity(&view);
        view.m[12] = 2.0f;
        dlSetModelView(&view);
        drawPrimitive(3, 146, 0, 3, 3);
        for (i32 i = 0; i < 4; ++i)  // a run of four on one state
            dlDrawVavRectF(static_cast<f32>(i), 0, static_cast<f32>(i + 8), 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        dlDrawRect(0, 0, 4, 4, 0x7F00007Fu);  // no texture, same state
        dlDrawRect(4, 4, 8, 8, 0x7F00007Fu);
        dlSetBlendMode(2);
        dlDrawRect(0, 0, 4, 4, 0x7F00007Fu);
        dlSetTexture(b);
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        dlSetTexture(a);
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        // The device now holds another texture while the drawing state still has a on record. The
        // next draw keeps what the device holds; only a later change of state brings the recorded
        // texture back.
        g_dev->SetTexture(0, other);  // behind the drawing state's back
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        g_dev->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        ea->clampU = 1;  // the entry's own address mode
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        dlDrawVavRectF(1, 1, 9, 9, 0, 0, 256, 256, 0x7F7F7F7Fu);
        // A strip of three runs and a world triangle, twice each.
        for (i32 k = 0; k < 2; ++k) {
            // Each run is a separate draw, so one pass of this loop records three strips and one
            // triangle, and the two passes take up draws 14 to 21.
            dlBeginRuns(2, 146, 2, 12, DL_TEX_KEEP);
            for (i32 r = 0; r < 3; ++r) {
                if (r) dlNextRun();
                for (i32 v = 0; v < 4; ++v) writeVertex(146, 2, static_cast<f32>(v + r), static_cast<f32>(v & 1));
            }
            dlEnd();
            drawPrimitive(3, 146, 0, 3, 3);
        }
        // A second stage bound, kept while the first changes, unbound, and a third stage's
        // texture set behind the drawing state's back while the others stay as they were.
        dlSetStageTexture(1, b);
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        dlSetTexture(b);
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        dlSetStageTexture(1, -1);
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        g_dev->SetTexture(2, other);
        dlSetTexture(a);
        dlDrawVavRectF(0, 0, 8, 8, 0, 0, 256, 256, 0x7F7F7F7Fu);
        dlSetBlendMode(1);
        dlSetStageTexture(1, -1);
    };
    const size_t start = draws().size();
    GfxProgram* program = g_dev->program();
    sequence();
    const size_t n = draws().size() - start;
    // The checks below address draws by position, so a draw added to or removed from the sequence
    // shifts them. The count is 1 + 4 + 2 + 1 + 2 + 4 before the loop, 8 in it and 4 after it.
    ASSERT_EQ(n, 26u);
    GfxUnknown* held[4];
    for (u32 t = 0; t < 4; ++t) held[t] = g_dev->texture(t);
    EXPECT_EQ(g_dev->program(), program) << "the effects' draws leave the bound program bound";
    // A copy is needed because the second pass appends to the same list, which may move its
    // elements.
    const std::vector<NullDraw> run(draws().begin() + static_cast<std::ptrdiff_t>(start), draws().end());
    // What was changed behind its back is bound again; the entry's new address mode is bound.
    EXPECT_EQ(run[8].textures[0], other);
    EXPECT_EQ(run[10].textures[0], ea->texture.get());
    EXPECT_EQ(run[11].samplerStates[0][GFXSAMP_ADDRESSU], static_cast<u32>(GFXTADDRESS_WRAP));
    EXPECT_EQ(run[12].samplerStates[0][GFXSAMP_ADDRESSU], static_cast<u32>(GFXTADDRESS_CLAMP));
    EXPECT_EQ(run[5].textures[0], nullptr);
    EXPECT_EQ(run[22].textures[1], emGetEntry(b)->texture.get());
    EXPECT_EQ(run[23].textures[1], emGetEntry(b)->texture.get()) << "kept while the first stage changed";
    EXPECT_EQ(run[24].textures[1], nullptr);
    EXPECT_EQ(run[25].textures[2], nullptr) << "what was set behind its back is unbound";

    // With reuse off, the second pass binds everything for each draw and serves as the reference.
    // The old setting is put back before the assertions, so a failure cannot leave reuse switched
    // off for later tests.
    const bool was = gfxstateSetBindingReuse(false);
    sequence();
    gfxstateSetBindingReuse(was);
    ASSERT_EQ(draws().size(), start + 2 * n);
    // The second pass starts right after the first, so draw i is paired with draw start + n + i.
    for (size_t i = 0; i < n; ++i) expectSameDraw(run[i], draws()[start + n + i], i);
    EXPECT_EQ(g_dev->program(), program);
    for (u32 t = 0; t < 4; ++t) EXPECT_EQ(g_dev->texture(t), held[t]) << t;
}

// ---- Device loss -------------------------------------------------------------------------

TEST_F(DlPrimitives, DrawingWorksAgainAfterALostAndResetCycle) {
    drawPrimitive(3, 146, 0, 3, 3);
    gfxstateSet(RS_ZFUNC, GFXCMP_GREATER);  // pending at the loss: dropped by the reset
    ASSERT_EQ(winChangeDisplayMode(800, 600, 60), 1);
    // After the mode change each dynamic buffer must exist again and be marked fresh. The first
    // lock then discards and the first draw starts at vertex 0, whatever the cursor was before.
    for (const DynamicVertexBuffer& b : g_dynVb) {
        EXPECT_NE(b.vb, nullptr);
        EXPECT_EQ(b.fresh, 1);
    }
    EXPECT_EQ(g_state.targetWidth, 800u);
    // The device and the layer's own record of the state must agree after the reset; if they
    // differed, a later set could be taken for no change and never reach the device.
    EXPECT_EQ(g_dev->renderState(GFXRS_ZFUNC), static_cast<u32>(GFXCMP_LESSEQUAL));
    EXPECT_EQ(gfxstateGet(RS_ZFUNC), static_cast<u32>(GFXCMP_LESSEQUAL));
    size_t before = draws().size();
    drawPrimitive(3, 146, 0, 3, 3);
    ASSERT_EQ(draws().size(), before + 1);
    EXPECT_EQ(lastDraw().effect, "_default");
    EXPECT_EQ(lastDraw().firstVertex, 0u);
    EXPECT_EQ(g_dynVb[6].vb->lastLockFlags(), GFXLOCK_DISCARD);
}

}  // namespace
