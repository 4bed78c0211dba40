// Model files: the kit's writer through obLoad and the part relocation, in float and packed
// form; the relocation mark; the vertex codecs; refused broken files.
#include "core/filetest.h"

#include "datakit/model.h"
#include "datakit/pak.h"
#include "model/ob.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using datakit::ModelDesc;

// One part: a textured quad in pass 0 (two strips), a floor face, a wall edge, two points, a
// shape and a collision polygon; pass 1 empty, pass 2 one strip.
ModelDesc sampleModel(bool packed) {
    ModelDesc m;
    m.packedPositions = m.packedVavs = m.packedNormals = packed;
    m.origin = packed ? std::array<float, 3>{10, 20, 30} : std::array<float, 3>{0, 0, 0};
    m.scale = 2.5f;
    m.textureRows = {{7, 0}, {9, 0x1000000}};
    m.materials = {{1, 0, 19}, {0, 0, 0}};
    datakit::ModelPartDesc p;
    datakit::ModelBatchDesc b;
    b.material = 0;
    auto vx = [](float x, float y, float z, float u, float v) {
        datakit::ModelVertex w;
        w.pos = {x, y, z};
        w.uv = {u, v};
        w.colour = 0x80402010;
        w.normal = {0, 1, 0};
        w.flags = 8;
        return w;
    };
    b.strips = {{vx(11, 21, 31, 0, 0), vx(12, 21, 31, 1, 0), vx(11, 22, 31, 0, 1)},
                {vx(12.5f, 22, 31, 1, 1), vx(13, 23, 32, 0.5f, 0.25f)}};
    p.passes[0] = {b};
    p.passes[2] = {datakit::quadBatch(1, {10, 20, 30}, {11, 20, 30}, {11, 21, 30}, {10, 21, 30})};
    datakit::FloorFaceDesc f;
    f.verts = {{10, 20, 30}, {12, 20, 30}, {12, 20, 32}, {10, 20, 32}};
    f.flags = 0x80;
    p.floors = {f};
    p.walls = {{{10, 20, 30}, {12, 20, 30}, 0x40}};
    p.points = {{1, 2, 3}, {4, 5, 6}};
    p.shapes = {{2, {1, 1, 1}, {0.5f, 2, 0}}};
    datakit::CollisionPolyDesc poly;
    poly.indices = {0, 1, 2};
    p.collision = {poly};
    p.partMask = 0x4000;
    m.parts = {p};
    m.skeletonWorkSize = 64;
    return m;
}

class ObTest : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        obLevelReset2();  // a new level: no pak image is marked relocated
    }
    // The model as a loose file of this test's folder.
    ModelHeader* loadLoose(const char* name, const Bytes& bytes) {
        put(name, bytes);
        return obLoad(name);
    }
};

TEST_F(ObTest, RoundTripFloatAndPacked) {
    for (bool packed : {false, true}) {
        const Bytes bytes = datakit::writeModel(sampleModel(packed));
        ModelHeader* h = loadLoose(packed ? "packed.raw" : "float.raw", bytes);
        ASSERT_NE(h, nullptr) << packed;
        EXPECT_EQ(h->partCount, 1);
        EXPECT_EQ(h->flags & 0x7u, 0x5u) << "passes 0 and 2 have geometry";
        EXPECT_EQ((h->flags & OB_FLAG_PACKED_POS) != 0, packed);
        EXPECT_EQ(obGetScale(h), 2.5f);
        ASSERT_TRUE(h->skeletonWork);
        EXPECT_EQ(*reinterpret_cast<u32*>(h->skeletonWork.get()), 64u);
        ASSERT_TRUE(h->textureRows);
        EXPECT_EQ(h->textureRows.get()[1].id, 9u);
        EXPECT_EQ(obCountTextureRows(h->textureRows, reinterpret_cast<u8*>(h->textureRows.get()), 1u << 20), 2);
        ASSERT_TRUE(h->materials);
        EXPECT_EQ(h->materials.get()[0].stage[0], 1);
        EXPECT_EQ(h->materials.get()[0].type, 19);

        const ModelPart* p = obPart(h, 0);
        EXPECT_EQ(p->mark6b, 0xff) << "part mask bit 0x4000";
        const ModelStreamSet* s = &p->streams[0];
        const ModelBatch* b = p->batches[0];
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b[0].vertexCount, 5);
        EXPECT_LT(b[1].endMark, 0);
        EXPECT_FALSE(p->batches[1]);
        f32 pos[3], vav[3], n[3];
        obGetVertexPos(pos, h, s, b, 4);
        EXPECT_NEAR(pos[0], 13.0f, 1e-3f);
        EXPECT_NEAR(pos[1], 23.0f, 1e-3f);
        EXPECT_NEAR(pos[2], 32.0f, 1e-3f);
        obGetVertexNormal(vav, h, s, b, 4);
        EXPECT_NEAR(vav[0], 0.5f, 1e-3f);
        EXPECT_NEAR(vav[1], 0.25f, 1e-3f);
        obGetVertexLightNormal(n, h, s, b, 4);
        EXPECT_NEAR(n[1], 1.0f, 0.01f);
        u32 w[4];
        obGetVertexPosW(w, h, s, b, 0);
        EXPECT_EQ(obVertexBoneSlotBits(h, obVertexFlagsAddress(h, s, b)), 8u);
        EXPECT_EQ(w[3], packed ? 0x3f800008u : 8u);
        EXPECT_EQ(s->colours.get()[0], 0x10);

        ASSERT_EQ(p->countA, 1);
        const u8* face = p->listA.get()[0];
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(*reinterpret_cast<const u32*>(face), 4u);
        ASSERT_EQ(p->countB, 1);
        EXPECT_EQ(p->listB.get()[0].get()[4], 0x40);
        ASSERT_TRUE(p->points);
        EXPECT_EQ(p->points.get()[1].pos[2], 6.0f);
        ASSERT_TRUE(p->shapes);
        EXPECT_EQ(p->shapes.get()[0].kind, 2u);
        ASSERT_TRUE(p->collision);
        EXPECT_EQ(p->collision->polygonCount, 1);
        ASSERT_TRUE(p->collision->polygons);
        EXPECT_EQ(p->collision->polygons.get()[0].vertexCount, 3);
        EXPECT_EQ(p->collision->indices.get()[2], 2);
    }
}

// A model found in a memory pak carries no mark: a second load must not add the base again.
TEST_F(ObTest, RelocatedExactlyOnce) {
    datakit::PakWriter pak;
    ASSERT_TRUE(pak.add("models/crate", datakit::writeModel(sampleModel(false))));
    ASSERT_TRUE(pak.write("m.pak"));
    ASSERT_GE(packfileOpen("m.pak", 1, MEM_LEVEL), 0);
    ModelHeader* h = obLoad("models/crate");
    ASSERT_NE(h, nullptr);
    const u32 positions = obPart(h, 0)->streams[0].positions.raw();
    const u32 rows = h->textureRows.raw();
    EXPECT_EQ(obLoad("models/crate"), h);
    EXPECT_EQ(obPart(h, 0)->streams[0].positions.raw(), positions);
    EXPECT_EQ(h->textureRows.raw(), rows);
    EXPECT_EQ(h->flags & OB_FLAG_FROM_PACK, 0u);
}

TEST_F(ObTest, ModelPackPathFromTheNameAndItsLastPart) {
    datakit::PakWriter pak;
    ASSERT_TRUE(pak.add("assets/q7/models/props/lamp_s/win32/output/lamp_s.raw", datakit::writeModel(sampleModel(true))));
    ASSERT_TRUE(pak.write("p.pak"));
    ASSERT_GE(packfileOpen("p.pak", 1, MEM_LEVEL), 0);
    ModelHeader* h = obLoad("props/lamp");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->flags & OB_FLAG_FROM_PACK, 0u);
}

TEST_F(ObTest, MissingModelIsReportedAsNull) {
    EXPECT_EQ(obLoad("models/nothing"), nullptr);
    EXPECT_NE(logText().find("obLoad: model models/nothing not found"), std::string::npos);
}

TEST_F(ObTest, BrokenFilesAreRefusedOrTheirBadEntriesDropped) {
    struct Case {
        u32 fault;
        bool loads;
        const char* logged;
    };
    const Case cases[] = {
        {datakit::MODEL_FAULT_HEADER_PAST_END, false, "header offset"},
        {datakit::MODEL_FAULT_PART_COUNT, false, "parts do not fit"},
        {datakit::MODEL_FAULT_BATCH_VERTICES, true, "batch vertices"},
        {datakit::MODEL_FAULT_STREAM_OFFSET, true, "positions"},
        {datakit::MODEL_FAULT_FLOOR_VERTICES, true, "list A vertices"},
    };
    i32 i = 0;
    for (const Case& c : cases) {
        const std::string name = "broken" + std::to_string(i++) + ".raw";
        ModelHeader* h = loadLoose(name.c_str(), datakit::writeModel(sampleModel(false), c.fault));
        EXPECT_EQ(h != nullptr, c.loads) << c.logged;
        EXPECT_NE(logText().find(c.logged), std::string::npos) << c.logged;
        if (!h) continue;
        const ModelPart* p = obPart(h, 0);
        if (c.fault == datakit::MODEL_FAULT_FLOOR_VERTICES) {
            EXPECT_FALSE(p->listA.get()[0]);
            EXPECT_TRUE(p->batches[0]);
        } else {
            EXPECT_FALSE(p->batches[0]) << "pass 0 has no usable geometry";
            EXPECT_EQ(h->flags & 1u, 0u);
            EXPECT_TRUE(p->batches[2]) << "the other passes are kept";
        }
    }
}

u32 fileWord(const Bytes& b, u32 at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void setFileWord(Bytes& b, u32 at, u32 v) { std::memcpy(b.data() + at, &v, 4); }
// The list named by the file's word at `word` moved to one record of `bytes` at the end of
// the file, which is no end row.
void endlessListAtTheEnd(Bytes& b, u32 word, u32 bytes) {
    b.resize(b.size() + bytes, 0);
    setFileWord(b, word, static_cast<u32>(b.size() - bytes));
}
// The frame word of the material list's end row.
u32 materialEndRow(const Bytes& b) {
    u32 at = fileWord(b, OB_FILE_MATERIALS) + offsetof(ModelMaterial, frame);
    while (fileWord(b, at) != MODEL_ROW_END) at += sizeof(ModelMaterial);
    return at;
}
// The part record of a one-part file lies just before the header.
u32 firstPart(const Bytes& b) { return fileWord(b, OB_FILE_HEADER) - MODEL_PART_SIZE; }

// Hostile files: each is refused whole or loses the record at fault, with one log line,
// and no pointer the relocation leaves reaches outside the file.
TEST_F(ObTest, HostileFilesAreRefusedWithoutReachingOutsideThem) {
    struct Case {
        const char* what;
        void (*patch)(Bytes&, u32 part);
        bool loads;
        const char* logged;
    };
    const Case cases[] = {
        {"short file", [](Bytes& b, u32) { b.resize(OB_FILE_HEAD_SIZE - 4); }, false, "shorter than its head"},
        {"misaligned header", [](Bytes& b, u32) { setFileWord(b, OB_FILE_HEADER, fileWord(b, OB_FILE_HEADER) + 2); },
         false, "not a multiple of 4"},
        // 0x15555556 polygons of 12 bytes wrap a 32-bit size to 8.
        {"wrapped polygon count", [](Bytes& b, u32 part) { setFileWord(b, fileWord(b, part + 0x9c) + 0x18, 0x15555556u); },
         true, "polygons"},
        {"floor table over its own part record", [](Bytes& b, u32 part) { setFileWord(b, part + 0x70, part); }, true,
         "overlaps another record"},
        {"floor table over the collision record",
         [](Bytes& b, u32 part) { setFileWord(b, part + 0x70, fileWord(b, part + 0x9c)); }, true, "list A"},
        {"misaligned positions", [](Bytes& b, u32 part) { setFileWord(b, part + 4, fileWord(b, part + 4) + 2); }, true,
         "not a multiple of 4"},
        {"misaligned collision record",
         [](Bytes& b, u32 part) { setFileWord(b, part + 0x9c, fileWord(b, part + 0x9c) + 1); }, true,
         "not a multiple of 4"},
        {"materials without their end row", [](Bytes& b, u32) { endlessListAtTheEnd(b, OB_FILE_MATERIALS, sizeof(ModelMaterial)); }, true,
         "run past the end of the file"},
        {"texture rows without their end row", [](Bytes& b, u32) { endlessListAtTheEnd(b, OB_FILE_TEXTURE_ROWS, sizeof(ModelTextureRow)); },
         true, "run past the end of the file"},
        // The table's one entry is the end row's -1, which the relocation refuses and clears.
        {"floor table over the materials' end row", [](Bytes& b, u32 part) { setFileWord(b, part + 0x70, materialEndRow(b)); },
         true, "overlaps another record"},
    };
    i32 i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = datakit::writeModel(sampleModel(false));
        const u32 part = firstPart(bytes);
        c.patch(bytes, part);
        const std::string name = "hostile" + std::to_string(i++) + ".raw";
        const size_t logAt = logText().size();
        ModelHeader* h = loadLoose(name.c_str(), bytes);
        EXPECT_EQ(h != nullptr, c.loads);
        EXPECT_NE(logText().find(c.logged, logAt), std::string::npos);
        if (!h) continue;
        const ModelPart* p = obPart(h, 0);
        const uptr lo = reinterpret_cast<uptr>(p) - part, hi = lo + bytes.size();
        auto inside = [&](uptr q) { return q == 0 || (q >= lo && q < hi); };
        for (uptr q : {uptr(p->listA.raw()), uptr(p->collision.raw()), uptr(p->streams[0].positions.raw()),
                       uptr(p->batches[0].raw())})
            EXPECT_TRUE(inside(q));
        for (i32 k = 0; p->listA && k < p->countA; ++k) EXPECT_TRUE(inside(p->listA.get()[k].raw()));
        u8* base = reinterpret_cast<u8*>(lo);
        const u32 size = static_cast<u32>(bytes.size());
        if (h->materials) {
            EXPECT_GE(obCountMaterials(h->materials.get(), base, size), 0);
        }
        if (h->textureRows) {
            EXPECT_GE(obCountTextureRows(h->textureRows.get(), base, size), 0);
        }
        if (const ModelCollision* col = p->collision; col && col->polygons) {
            EXPECT_LE(reinterpret_cast<uptr>(col->polygons.get()) + static_cast<uptr>(col->polygonCount) * sizeof(ModelPolygon), hi);
        }
    }
}

// A row list registered for one file is not trusted for another file that lies at the same
// address later (a level whose lists nobody forgot): its count is taken afresh.
TEST_F(ObTest, TextureRowCountOfAnEarlierFileAtTheSameAddressIsNotReused) {
    constexpr u32 END = MODEL_ROW_END;
    struct Case {
        const char* what;
        std::vector<u32> textures;  // word 0 of each row of the file lying there now
        u32 rowsInFile;             // the file's size in rows
        i32 count;
    };
    // The list first registered: four rows by id 1-4, then the end row, in a file of 5 rows.
    const Case cases[] = {
        {"the same file, a failed load left the end mark in a row", {0, END, 0, 0, END}, 5, 4},
        {"a shorter file", {0, 0, END}, 3, 2},
        {"a longer list in a file of the same size", {0, 0, 0, 0, 0, 0, END}, 7, 6},
        {"another file whose fifth row happens to end a list", {0, 0, END, 0, END}, 5, 2},
        {"rows that run past the file", {0, 0}, 2, -1},
    };
    alignas(16) static ModelTextureRow rows[8];
    u8* base = reinterpret_cast<u8*>(rows);
    for (const Case& c : cases) {
        obLevelReset2();
        std::memset(rows, 0, sizeof rows);
        for (u32 i = 0; i < 4; ++i) rows[i] = {MODEL_TEXTURE_NONE, i + 1, 0, 0};
        rows[4].texture = END;
        ASSERT_TRUE(obRelocateTextureRows(rows, base, 5 * sizeof(ModelTextureRow))) << c.what;
        ASSERT_EQ(obCountTextureRows(rows, base, 5 * sizeof(ModelTextureRow)), 4) << c.what;
        // The file lying at the same address now, without a new level in between.
        const bool same = c.count == 4;
        for (u32 i = 0; i < 8; ++i) {
            rows[i].texture = i < c.textures.size() ? c.textures[i] : 0;
            if (!same) rows[i].id = 100 + i;
        }
        EXPECT_EQ(obCountTextureRows(rows, base, c.rowsInFile * sizeof(ModelTextureRow)), c.count) << c.what;
    }
    obLevelReset2();
}

// A part's particle emitter: the set-up's look and glow words become pointers to records that
// lie wholly in the file; a look or glow that does not fit is dropped with a log line (the
// emitter code refuses a set-up without its look), the rest of the file loads.
TEST_F(ObTest, ParticleEmittersKeepTheirLookAndGlowInsideTheFile) {
    struct Case {
        const char* what;
        u32 word;      // of the set-up, patched
        i32 moveBy;    // 0 none; else the word's offset moved to this many bytes before the end
        const char* logged;
    };
    const Case cases[] = {{"whole", 0, 0, nullptr},
                          {"look past the end", 76, 100, "list D look"},
                          {"glow past the end", 80, 40, "list D glow"}};
    i32 i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        datakit::ModelDesc m = sampleModel(false);
        datakit::ParticleEmitterDesc e;
        e.position = {1, 2, 3};
        e.rate = 12;
        e.particles.kind = 3;
        e.particles.alphaKeys = {{0, 0}, {1, 1}};
        e.glow = true;
        e.glowDesc.spriteRow = 157;
        m.parts[0].particleEmitters = {e};
        Bytes bytes = datakit::writeModel(m);
        const u32 part = firstPart(bytes);
        const u32 setup = fileWord(bytes, fileWord(bytes, part + 0x7c));
        if (c.moveBy) setFileWord(bytes, setup + c.word, static_cast<u32>(bytes.size()) - static_cast<u32>(c.moveBy));
        const size_t logAt = logText().size();
        ModelHeader* h = loadLoose(("particles" + std::to_string(i++) + ".raw").c_str(), bytes);
        ASSERT_NE(h, nullptr);
        const ModelPart* p = obPart(h, 0);
        ASSERT_EQ(p->countD, 1);
        ASSERT_TRUE(p->listD);
        const u8* rec = p->listD.get()[0].get();
        ASSERT_NE(rec, nullptr);
        f32 y;
        std::memcpy(&y, rec + 12, 4);
        EXPECT_EQ(y, 2.0f);
        const Ptr32<u8>& look = *reinterpret_cast<const Ptr32<u8>*>(rec + 76);
        const Ptr32<u8>& glow = *reinterpret_cast<const Ptr32<u8>*>(rec + 80);
        EXPECT_EQ(!look, c.word == 76);
        EXPECT_EQ(!glow, c.word == 80);
        if (look) {
            EXPECT_EQ(*reinterpret_cast<const i32*>(look.get() + 12), 3) << "the draw kind";
        }
        if (look) {
            EXPECT_EQ(*reinterpret_cast<const i32*>(look.get() + 52), 2) << "the alpha keys";
        }
        if (glow) {
            EXPECT_EQ(*reinterpret_cast<const f32*>(glow.get() + 16), 157.0f) << "the sprite row";
        }
        if (c.logged) {
            EXPECT_NE(logText().find(c.logged, logAt), std::string::npos);
        }
    }
}

TEST_F(ObTest, EmptyModelSetsNoPassBits) {
    ModelDesc m;
    m.parts.resize(1);
    ModelHeader* h = loadLoose("empty.raw", datakit::writeModel(m));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->flags & 7u, 0u);
    EXPECT_FALSE(h->skeletonWork);
    EXPECT_EQ(obGetScale(h), 1.0f);
    h->scale = -2.0f;
    EXPECT_EQ(obGetScale(h), -2.0f);
}

TEST(ObCodec, PackedAndFloatEntries) {
    ModelHeader packed{};
    packed.flags = OB_FLAG_PACKED_POS | OB_FLAG_PACKED_VAV | OB_FLAG_PACKED_NORMAL;
    packed.origin[0] = 100.0f;
    ModelHeader plain{};
    struct Case {
        const ModelHeader* h;
        f32 in[3];
        f32 pos[3];   // decoded position
        f32 nrm[3];   // decoded normal
        u32 posSize;
    };
    const Case cases[] = {
        {&packed, {101.5f, -2.25f, 0.0009765625f}, {101.5f, -2.25f, 0.0009765625f}, {127.0f / 127, -63.0f / 127, 0}, 8},
        {&plain, {0.3f, -7.0f, 1e6f}, {0.3f, -7.0f, 1e6f}, {0.3f, -7.0f, 1e6f}, 16},
    };
    for (const Case& c : cases) {
        u8 e[16] = {};
        obEncodeVertexPos(c.in, c.h, nullptr, e);
        f32 out[3];
        obDecodeVertexPos(out, c.h, e);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[k], c.pos[k]) << k;
        EXPECT_EQ(obVertexPosSize(c.h), c.posSize);
        u8 n[16] = {};
        const f32 normal[3] = {c.h == &packed ? 1.0f : 0.3f, c.h == &packed ? -0.5f : -7.0f, c.h == &packed ? 0 : 1e6f};
        obEncodeVertexNormal(normal, c.h, n);
        obDecodeVertexNormal(out, c.h, n);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.nrm[k], 1e-6f) << k;
    }
    // Packed texture coordinates: two values, x 1/1024, four bytes each; the third reads 0.
    u8 e[4];
    const f32 uv[3] = {0.5f, -1.25f, 9.0f};
    obEncodeVertexVav(uv, &packed, e);
    f32 out[3];
    obDecodeVertexVav(out, &packed, e);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], -1.25f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(obVertexVavStep(&packed, e) - e, 4);
    // Flag bits 1-14 replaced, the others kept.
    u16 flags16 = 0x8001;
    obSetVertexFlagBits(&packed, reinterpret_cast<u8*>(&flags16), 0x3FFF);
    EXPECT_EQ(flags16, 0xFFFF);
    u32 flags32 = 0xFFFF8001u;
    obSetVertexFlagBits(&plain, reinterpret_cast<u8*>(&flags32), 0);
    EXPECT_EQ(flags32, 0xFFFF8001u);
    const f32 origin[3] = {1, 2, 3};
    const i16 pts[8] = {1024, 2048, -1024, 0, 0, 0, 512, 0};
    obDecodePointArray(out, reinterpret_cast<const u8*>(pts), origin, 1, 1);
    EXPECT_EQ(out[2], 3.5f);
}

}  // namespace
