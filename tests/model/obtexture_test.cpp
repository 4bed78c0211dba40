// Model textures: kit models through the three preparation entries, frame lists and the
// material lookups, the release of shared textures, the restart read and refused data.
#include "platform/emtest.h"

#include "datakit/modeltex.h"
#include "datakit/pak.h"
#include "core/expr.h"
#include "core/time.h"
#include "model/ob.h"
#include "model/obinstance.h"
#include "model/obskeleton.h"
#include "model/obtexture.h"
#include "props/prop.h"

#include <cmath>

namespace {

using datakit::TexMaterialDesc;
using datakit::TexRowDesc;
using datakit::TexturedModelDesc;

datakit::ConsoleTexture smallImage() {
    datakit::ConsoleTexture t;
    t.width = t.height = 16;
    t.palette[1] = {200, 10, 10, 128};
    t.indices.assign(256, 1);
    return t;
}

// Rows: 0 by id (material 0), 1 embedded (material 1), 2 by id and unused (the tile set's
// list uses it), 3 released (material 2), 4-6 by id in material 3's frame list, 7 a texture
// file that is missing (material 4).
TexturedModelDesc sampleTextured() {
    TexturedModelDesc m;
    datakit::ModelPartDesc p;
    p.passes[0] = {datakit::quadBatch(0, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0})};
    m.model.parts = {p};
    TexRowDesc embedded;
    embedded.embedded = true;
    embedded.image = smallImage();
    TexRowDesc released;
    released.id = 0x30;
    released.released = true;
    auto byId = [](u32 id) {
        TexRowDesc r;
        r.id = id;
        return r;
    };
    m.rows = {byId(0x21), embedded, byId(0x22), released, byId(0x24), byId(0x25), byId(0x26), byId(0x99)};
    m.frameLists = {{1.5f, {{0.0f, 4}, {0.5f, 5}, {1.0f, 6}}}};
    datakit::ExpressionBlockDesc scroll;
    scroll.words[0] = datakit::exprCompile("time 0.25 *");
    m.expressionBlocks = {scroll};
    TexMaterialDesc m0, m1, m2, m3, m4, tile;
    m0.stage[0] = 0;
    m0.expressions[0] = 0;
    m1.stage[0] = 1;
    m2.stage[0] = 3;
    m3.frameList[0] = 0;
    m4.stage[0] = 7;
    tile.stage[0] = 2;
    m.materials = {m0, m1, m2, m3, m4};
    m.tileMaterials = {tile};
    return m;
}

class ObTextures : public TextureTable {
protected:
    void SetUp() override {
        TextureTable::SetUp();
        obTextureRowsForget();
        for (u32 id : {0x21u, 0x22u, 0x24u, 0x25u, 0x26u}) {
            char name[32];
            std::snprintf(name, sizeof name, "textures/%06x.dds", id);
            putDds(name);
        }
    }
    void TearDown() override {
        stepTotal = 0;
        TextureTable::TearDown();
    }
    // The file's rows as they lie in memory after the entry ran.
    static ModelTextureRow* rowsOf(void* data) {
        u32 off;
        std::memcpy(&off, data, 4);
        return reinterpret_cast<ModelTextureRow*>(static_cast<u8*>(data) + off);
    }
    static ModelMaterial* materialsOf(void* data, u32 word) {
        u32 off;
        std::memcpy(&off, static_cast<u8*>(data) + word, 4);
        return reinterpret_cast<ModelMaterial*>(static_cast<u8*>(data) + off);
    }
    // Runs one entry on the kit model and the texture pass; the model's file in memory. The
    // preload list keeps the name's pointer.
    void* prepare(u16 kind, const char* name, const Bytes& bytes) {
        switch (kind) {
        case PRELOAD_MODEL:
            put(datakit::modelPreloadPath(name), bytes);
            preloadAddModel(name, nullptr);
            preloadExec();
            break;
        case PRELOAD_MODEL_RELOAD:
            put(datakit::modelPreloadPath(name), bytes);
            preloadAddModelReload(name, nullptr);
            preloadRestartExec();
            break;
        default: {
            datakit::PakWriter pak;
            pak.add(name, bytes);
            pak.write("models.pak");
            EXPECT_GE(packfileOpen("models.pak", 1, MEM_LEVEL), 0);
            preloadAddMemoryModel(name);
            preloadResolveMemoryModels();
        }
        }
        preloadPass2Exec();
        PreloadRequest* r = kind == PRELOAD_MEMORY_MODEL ? preloadFindMemoryModel(name) : preloadFindModel(name);
        return r ? r->data : nullptr;
    }
    static bool isTexture(u32 word, u32 id) {
        const i32 i = static_cast<i32>(word);
        return i >= 0 && i < table().count && entry(i).id == static_cast<i32>(id);
    }
};

TEST_F(ObTextures, EveryEntryPreparesTheRowsItsMaterialsUse) {
    struct Case {
        u16 kind;
        const char* name;
        bool tileSet;
    };
    const Case cases[] = {
        {PRELOAD_MODEL, "props/crate", false},
        {PRELOAD_MODEL, "tileset_stone_tile", true},     // "tile" from the ninth character on
        {PRELOAD_MODEL, "tilesetA", false},              // nothing after the eighth character
        {PRELOAD_MODEL_RELOAD, "props/crate_r", false},
        {PRELOAD_MODEL_RELOAD, "tileset_stone_tile2", false},  // the restart always takes word 0x08
        {PRELOAD_MEMORY_MODEL, "models/pakcrate", false},
    };
    const Bytes bytes = datakit::writeTexturedModel(sampleTextured());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        obTextureRowsForget();
        preloadReset();
        void* data = prepare(c.kind, c.name, bytes);
        ASSERT_NE(data, nullptr);
        ModelTextureRow* rows = rowsOf(data);
        EXPECT_EQ(obTextureRowCount(rows), 8);
        if (c.tileSet) {
            EXPECT_TRUE(isTexture(rows[2].texture, 0x22));
            EXPECT_EQ(rows[0].texture, 0u) << "no material of the tile list uses row 0";
            ModelHeader* h = obLoad(c.name);
            ASSERT_NE(h, nullptr) << logText();
            EXPECT_EQ(h->materials.get(), materialsOf(data, OB_FILE_TILE_MATERIALS));
            continue;
        }
        EXPECT_TRUE(isTexture(rows[0].texture, 0x21));
        EXPECT_NE(rows[0].flags & OB_TEXROW_USED, 0u);
        const i32 embedded = static_cast<i32>(rows[1].texture);
        ASSERT_GE(embedded, 0) << logText();
        EXPECT_EQ(entry(embedded).usedWidth, 16u);
        EXPECT_EQ(rows[2].texture, 0u) << "an unused row keeps its file word";
        EXPECT_EQ(rows[2].flags & OB_TEXROW_USED, 0u);
        EXPECT_EQ(rows[3].texture, MODEL_TEXTURE_NONE);
        for (i32 k = 4; k <= 6; ++k) EXPECT_TRUE(isTexture(rows[k].texture, 0x20u + static_cast<u32>(k))) << k;
        EXPECT_EQ(rows[7].texture, 0xFFFFFFFFu) << "the missing texture file";
        // the rows after the failed load are still counted and looked up
        ModelHeader* h = obLoad(c.name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(obCountTextureRows(h), 8);
        EXPECT_EQ(h->materials.get(), materialsOf(data, OB_FILE_MATERIALS));
        ModelMaterial* m = h->materials.get();
        EXPECT_NE(m[0].flags & OB_MAT_EXPRESSIONS, 0u);
        EXPECT_EQ(obMaterialRowTexture(&m[1], rows), embedded);
        stepTotal = 60;  // 1 s into the 1.5 s period: the third frame
        EXPECT_EQ(obMaterialRowTexture(&m[3], rows), static_cast<i32>(rows[6].texture));
        if (c.kind == PRELOAD_MEMORY_MODEL) {
            // the pak stays in memory: a second resolve of the level leaves it as it is
            const i32 list = m[3].stage[0];
            const u32 expressions = m[0].expressions[0];
            preloadResolveMemoryModels();
            EXPECT_EQ(m[3].stage[0], list);
            EXPECT_EQ(m[0].expressions[0], expressions);
            EXPECT_EQ(static_cast<i32>(rows[1].texture), embedded);
        }
    }
}

TEST_F(ObTextures, ReportsTextureNamesOnlyWhenAsked) {
    // The note hook is empty on this platform; the flag must not change what is prepared.
    const Bytes bytes = datakit::writeTexturedModel(sampleTextured());
    put(datakit::modelPreloadPath("props/noted"), bytes);
    preloadAddModel("props/noted", nullptr);
    preloadFindModel("props/noted")->flags |= PRELOAD_FLAG_REPORT_NAMES;
    preloadExec();
    EXPECT_EQ(preloadGetPass2Count(), 5);  // rows 0, 4, 5, 6, 7
}

// An expression block shared by two materials is relocated once; words at or above the
// file's address are taken as relocated.
TEST_F(ObTextures, SharedExpressionBlockRelocatedOnce) {
    TexturedModelDesc d = sampleTextured();
    d.materials[1].expressions[0] = 0;
    void* data = prepare(PRELOAD_MODEL, "props/shared", datakit::writeTexturedModel(d));
    ModelMaterial* m = materialsOf(data, OB_FILE_MATERIALS);
    ASSERT_EQ(m[0].expressions[0], m[1].expressions[0]);
    const u32* block = reinterpret_cast<const u32*>(static_cast<uptr>(m[0].expressions[0]));
    const u32* program = reinterpret_cast<const u32*>(static_cast<uptr>(block[0]));
    EXPECT_EQ(program[0], 3u) << "word count of \"time 0.25 *\"";
    EXPECT_EQ(program[1], EXPR_OPERATOR_MASK | 3u);
    EXPECT_EQ(block[1], 0u);
}

TEST_F(ObTextures, FrameListsFollowTheGameTick) {
    struct Entry {
        f32 start;
        u32 row;
    };
    struct Case {
        f32 period;
        std::vector<Entry> entries;
        u32 tick;
        i32 expected;
    };
    const Case cases[] = {
        {2, {{0, 5}, {1, 6}}, 0, 5},     {2, {{0, 5}, {1, 6}}, 59, 5},  {2, {{0, 5}, {1, 6}}, 60, 6},
        {2, {{0, 5}, {1, 6}}, 119, 6},   {2, {{0, 5}, {1, 6}}, 120, 5}, {2, {{0, 5}, {1, 6}}, 300, 6},
        {2, {{0.5f, 5}, {1, 6}}, 29, -1}, {2, {{0.5f, 5}, {1, 6}}, 30, 5},
    };
    for (const Case& c : cases) {
        alignas(16) u8 block[64] = {};
        auto* list = reinterpret_cast<MaterialFrameList*>(block);
        list->count = static_cast<u32>(c.entries.size());
        list->tick = -1;
        list->cached = 77;
        list->period = c.period;
        for (size_t i = 0; i < c.entries.size(); ++i) list->entries[i] = {c.entries[i].start, c.entries[i].row};
        stepTotal = c.tick;
        EXPECT_EQ(obFrameListCurrent(list), c.expected) << c.tick;
        if (c.expected < 0) {
            EXPECT_EQ(list->tick, -1) << "no answer leaves the cache";
            EXPECT_EQ(list->cached, 77u);
        } else {
            EXPECT_EQ(list->tick, static_cast<i32>(c.tick));
            list->entries[0].row = 9;  // the same tick answers from the cache
            list->entries[1].row = 9;
            EXPECT_EQ(obFrameListCurrent(list), c.expected);
        }
    }
}

TEST_F(ObTextures, MaterialLookupOrder) {
    ModelTextureRow rows[4] = {{11, 0, 0, 0}, {12, 0, 0, 0}, {13, 0, 0, 0}, {MODEL_ROW_END, 0, 0, 0}};
    // A material word holds the list's address: game memory.
    auto* list = static_cast<MaterialFrameList*>(memAlloc(32, MEM_LEVEL));
    list->count = 1;
    list->tick = -1;
    list->period = 1;
    list->entries[0] = {0, 2};
    const i32 listWord = static_cast<i32>(reinterpret_cast<uptr>(list));
    struct Case {
        i32 stage0;
        u32 flags;
        i32 expected;
    };
    const Case cases[] = {
        {1, 0, 12},                                        // a row index
        {-1, 0, -1},                                       // none
        {listWord, OB_MAT_ANIMATED0, 13},                  // the frame list's row
        {0, OB_MAT_ANIMATED0, -1},                         // an animated stage without a list
        {40, OB_MAT_TEXTURE_INDEX | OB_MAT_ANIMATED0, 40}, // a texture index comes first
    };
    stepTotal = 5;
    for (const Case& c : cases) {
        ModelMaterial m = {};
        m.stage[0] = c.stage0;
        m.flags = c.flags;
        EXPECT_EQ(obMaterialRowTexture(&m, rows), c.expected) << c.flags;
        EXPECT_EQ(obMaterialTexture(0, &m, rows), c.expected);
    }
    EXPECT_EQ(obMaterialRowTexture(nullptr, rows), -1);
    EXPECT_EQ(obMaterialTexture(-1, nullptr, rows), -1);
}

// Two live models show texture 0x21 through one table entry: releasing the first keeps it.
TEST_F(ObTextures, ReleaseFreesOnlyTexturesNoOtherModelShows) {
    const Bytes bytes = datakit::writeTexturedModel(sampleTextured());
    void* a = prepare(PRELOAD_MODEL, "props/a", bytes);
    void* b = prepare(PRELOAD_MODEL, "props/b", bytes);
    ModelHeader* ha = obLoad("props/a");
    ModelHeader* hb = obLoad("props/b");
    ASSERT_TRUE(ha && hb);
    const i32 shared = static_cast<i32>(rowsOf(a)[0].texture);
    ASSERT_EQ(shared, static_cast<i32>(rowsOf(b)[0].texture));
    const i32 ownImage = static_cast<i32>(rowsOf(a)[1].texture);
    obReleaseModelTextures(ha);
    for (i32 k = 0; k < 8; ++k) EXPECT_EQ(rowsOf(a)[k].texture, MODEL_TEXTURE_NONE) << k;
    EXPECT_EQ(entry(shared).flags & TEXFLAG_FREE, 0u);
    EXPECT_NE(entry(ownImage).flags & TEXFLAG_FREE, 0u) << "each model embeds its own image";
    obReleaseModelTextures(hb);
    EXPECT_NE(entry(shared).flags & TEXFLAG_FREE, 0u);
    obReleaseModelTextures(hb);  // nothing left to free
}

TEST_F(ObTextures, RefusedOffsetsAndIndicesBecomeNeutral) {
    struct Case {
        u32 fault;
        const char* logged;
    };
    const Case cases[] = {
        {datakit::MODELTEX_FAULT_STAGE_ROW, "stage texture row"},
        {datakit::MODELTEX_FAULT_FRAME_LIST_COUNT, "frame list length"},
        {datakit::MODELTEX_FAULT_FRAME_LIST_ROW, "frame list row"},
        {datakit::MODELTEX_FAULT_EXPRESSION_LENGTH, "expression"},
        {datakit::MODELTEX_FAULT_EMBEDDED_OFFSET, "embedded texture"},
        {datakit::MODELTEX_FAULT_BLOCK_OFFSET, "expression block"},
    };
    static const char* const NAMES[] = {"props/bad0", "props/bad1", "props/bad2", "props/bad3", "props/bad4",
                                        "props/bad5"};
    i32 n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const char* name = NAMES[n++];
        void* data = prepare(PRELOAD_MODEL, name, datakit::writeTexturedModel(sampleTextured(), c.fault));
        ASSERT_NE(data, nullptr);
        EXPECT_NE(logText().find(c.logged), std::string::npos);
        ModelMaterial* m = materialsOf(data, OB_FILE_MATERIALS);
        ModelTextureRow* rows = rowsOf(data);
        stepTotal = 1;
        switch (c.fault) {
        case datakit::MODELTEX_FAULT_STAGE_ROW: EXPECT_EQ(m[0].stage[0], -1); break;
        case datakit::MODELTEX_FAULT_FRAME_LIST_COUNT:
            EXPECT_EQ(m[3].flags & OB_MAT_ANIMATED0, 0u);
            EXPECT_EQ(obMaterialRowTexture(&m[3], rows), -1);
            break;
        case datakit::MODELTEX_FAULT_FRAME_LIST_ROW: EXPECT_EQ(obMaterialRowTexture(&m[3], rows), -1); break;
        case datakit::MODELTEX_FAULT_EXPRESSION_LENGTH:
            EXPECT_EQ(reinterpret_cast<const u32*>(static_cast<uptr>(m[0].expressions[0]))[0], 0u);
            break;
        case datakit::MODELTEX_FAULT_EMBEDDED_OFFSET: EXPECT_EQ(rows[1].texture, MODEL_TEXTURE_NONE); break;
        case datakit::MODELTEX_FAULT_BLOCK_OFFSET: EXPECT_EQ(m[0].expressions[0], 0u); break;
        }
    }
}

// A frame list must lie apart from the rows and materials the same pass rewrites, on a
// word: otherwise the list is refused and the stage shows nothing.
TEST_F(ObTextures, FrameListsOverTheRowsOrOffTheWordAreRefused) {
    struct Case {
        const char* name;
        u32 (*listAt)(u32 rows, u32 mats);
    };
    const Case cases[] = {
        {"props/over_rows", [](u32 rows, u32) { return rows; }},
        {"props/over_mats", [](u32, u32 mats) { return mats + 48; }},
        {"props/off_word", [](u32 rows, u32) { return rows + 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = datakit::writeTexturedModel(sampleTextured());
        u32 rows, mats;
        std::memcpy(&rows, bytes.data() + OB_FILE_TEXTURE_ROWS, 4);
        std::memcpy(&mats, bytes.data() + OB_FILE_MATERIALS, 4);
        const u32 list = c.listAt(rows, mats);
        std::memcpy(bytes.data() + mats + 3 * sizeof(ModelMaterial), &list, 4);  // material 3, stage 0
        const size_t logAt = logText().size();
        void* data = prepare(PRELOAD_MODEL, c.name, bytes);
        ASSERT_NE(data, nullptr);
        EXPECT_NE(logText().find("frame list", logAt), std::string::npos);
        ModelMaterial* m = materialsOf(data, OB_FILE_MATERIALS);
        EXPECT_EQ(m[3].flags & OB_MAT_ANIMATED0, 0u);
        EXPECT_EQ(obMaterialRowTexture(&m[3], rowsOf(data)), -1);
        EXPECT_TRUE(isTexture(rowsOf(data)[0].texture, 0x21)) << "the other materials keep their rows";
    }
}

// The restart read puts a kind-6 model back as offsets: it is relocated again, keeps its
// device meshes, converts again and forgets skeleton records built in its buffer.
TEST_F(ObTextures, RestartReadRelocatesAgainAndKeepsDeviceMeshes) {
    TexturedModelDesc d = sampleTextured();
    d.model.skin = 2;
    d.model.skeletonWorkSize = 512;
    const Bytes bytes = datakit::writeTexturedModel(d);
    void* data = prepare(PRELOAD_MODEL_RELOAD, "chars/guard", bytes);
    ModelHeader* h = obLoad("chars/guard");
    ASSERT_NE(h, nullptr);
    PreloadRequest* r = preloadFindModel("chars/guard");
    const u32 batches = obPart(h, 0)->batches[0].raw();
    ASSERT_GT(batches, static_cast<u32>(reinterpret_cast<uptr>(data)));
    h->mesh.setRaw(0x1230);
    h->meshVariants[0].setRaw(0x1240);
    h->meshVariants[1].setRaw(0x1250);
    r->flags |= PRELOAD_FLAG_BIND_POSE;
    PropDef* def = propGetDef(300);
    def->model = h;
    def->animation = 3;
    def->skeleton = obCreateSkeletonRecord(def, false);
    ASSERT_EQ(reinterpret_cast<u8*>(def->skeleton.get()), h->skeletonWork.get());
    propGetDef(301)->skeleton = def->skeleton;  // another definition of the model

    preloadPass2Clear();  // the restart's order
    preloadRestartExec();
    preloadPass2Exec();
    EXPECT_EQ(obPart(h, 0)->batches[0].raw(), batches) << "parts are pointers again";
    EXPECT_EQ(h->mesh.raw(), 0x1230u);
    EXPECT_EQ(h->meshVariants[1].raw(), 0x1250u);
    EXPECT_NE(r->flags & PRELOAD_FLAG_RELOCATED, 0u);
    EXPECT_EQ(r->flags & PRELOAD_FLAG_BIND_POSE, 0u) << "the fresh geometry is converted again";
    EXPECT_FALSE(def->skeleton);
    EXPECT_FALSE(propGetDef(301)->skeleton);
    EXPECT_TRUE(isTexture(rowsOf(data)[0].texture, 0x21));
    propDefsClear();
}

}  // namespace

// The row count of relocated rows comes from their registered list, found again while lists
// are registered and dropped (a dropped list's place taken by the last one), never a list of
// other rows: each answer as a search over the lists gives it.
TEST(ObTextureRows, CountsComeFromTheListOfTheseRowsThroughRegistrationsAndDrops) {
    alignas(16) static ModelTextureRow file[9];
    for (ModelTextureRow& r : file) r = {MODEL_TEXTURE_NONE, 0, 0, 0};
    file[2].texture = file[6].texture = file[8].texture = MODEL_ROW_END;
    ModelTextureRow *a = &file[0], *b = &file[3], *c = &file[7];  // 2, 3 and 1 rows
    u8* base = reinterpret_cast<u8*>(file);
    const u32 size = sizeof file;
    obTextureRowsForget();
    ASSERT_TRUE(obRelocateTextureRows(a, base, size));
    ASSERT_TRUE(obRelocateTextureRows(b, base, size));
    file[4].texture = MODEL_ROW_END;  // the walk would now count 1 row of b: its list says 3
    EXPECT_EQ(obTextureRowCount(b), 3);
    EXPECT_EQ(obTextureRowCount(a), 2);
    EXPECT_EQ(obTextureRowCount(b), 3);
    // a's list no longer fits the 8 bytes asked about: dropped, b's list moves into its place.
    obCountTextureRows(a, base, 8);
    file[1].texture = MODEL_ROW_END;  // a is walked now: 1 row
    EXPECT_EQ(obTextureRowCount(b), 3);
    EXPECT_EQ(obTextureRowCount(a), 1);
    ASSERT_TRUE(obRelocateTextureRows(c, base, size));
    EXPECT_EQ(obTextureRowCount(c), 1);
    EXPECT_EQ(obTextureRowCount(b), 3);
    EXPECT_EQ(obTextureRowCount(a), 1);
    obTextureRowsForget();
    EXPECT_EQ(obTextureRowCount(b), 1);  // no lists: walked
}
