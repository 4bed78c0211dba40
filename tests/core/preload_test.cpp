/*
 * Drives the preload request lists end to end: a test registers requests, runs a pass, then finds
 * the same requests again and checks the data, result and flags the pass left in them. New
 * requests go to the front of the main list, so a pass works from the newest to the oldest. The
 * second list is kept sorted by key instead. The lists are global state that the calls in a test
 * build up step by step, so the order of registration matters in nearly every expectation.
 */
#include "datakit/pak.h"
#include "filetest.h"

#include <cstring>

namespace {

using PreloadTest = FileFixture;

// Walks from the head, so the result is also the order in which a pass visits the requests. A
// request without a name shows as "#", because a std::string must not be built from a null
// pointer.
std::vector<std::string> listNames() {
    std::vector<std::string> names;
    for (PreloadRequest* r = preloadGetHead(); r; r = r->next) names.push_back(r->name ? r->name : "#");
    return names;
}

TEST_F(PreloadTest, AddsOnceAndRunsInReverseOrderOfRegistration) {
    preloadAddFile("data/a.raw", nullptr);
    preloadAddFile("data/b.raw", nullptr);
    preloadAddFile("data/c.raw", nullptr);
    // Same kind and same name as the first request, so nothing is added and the first one keeps
    // its place at the tail.
    preloadAddFile("data/a.raw", nullptr);
    preloadAddLocalFile("data/a.raw", nullptr);  // another kind: a request of its own
    EXPECT_EQ(preloadGetCount(), 4);
    EXPECT_EQ(listNames(), (std::vector<std::string>{"data/a.raw", "data/c.raw", "data/b.raw", "data/a.raw"}));

    preloadAddModel("chars/guard", nullptr);
    preloadAddModelReload("chars/guard", nullptr);  // models share one name space
    preloadAddTextureNumber(0x123, nullptr);
    preloadAddTextureNumber(0x123, nullptr);
    // Four files from above, one model and one texture number: the second call of each pair found
    // its request already listed. The first registration also decides the kind, which is why the
    // model stays PRELOAD_MODEL.
    EXPECT_EQ(preloadGetCount(), 6);
    ASSERT_NE(preloadFindModel("chars/guard"), nullptr);
    EXPECT_EQ(preloadFindModel("chars/guard")->kind, PRELOAD_MODEL);
    EXPECT_EQ(preloadFindTextureNumber(0x123)->kind, PRELOAD_TEXTURE_NUMBER);
    EXPECT_EQ(preloadFindLocalFile("data/a.raw")->kind, PRELOAD_LOCAL_FILE);
    EXPECT_EQ(preloadFindFile("data/a.raw")->kind, PRELOAD_FILE);
    EXPECT_NE(preloadFindFile("data/a.raw"), preloadGetHead());  // the local file is the head
    EXPECT_EQ(preloadFindFile("data/z.raw"), nullptr);
}

TEST_F(PreloadTest, TheMainPassLoadsFilesAndModels) {
    putText("data/a.raw", "AAAA");
    putText("data/b.raw", "BBBBBBBB");
    putText("data/c.raw", "CC");
    put("assets/q7/models/chars/guard/win32/output/guard.raw", pattern(300));
    preloadAddFile("data/a.raw", nullptr);
    preloadAddFile("data/b.raw", nullptr);
    preloadAddFile("data/c.raw", nullptr);
    // Visited before c, b and a, since it was registered after them. Their successful loads
    // therefore also show that a failed request does not stop the pass.
    preloadAddFile("data/missing.raw", nullptr);
    preloadAddLocalFile("data/b.raw", nullptr);
    preloadAddModel("chars/guard", nullptr);
    preloadAddModel("chars/ghost", nullptr);
    preloadAddTexture("textures/misc/blank.raw", nullptr);
    // Taken before the pass, because the local stack grows downwards: a block allocated during the
    // pass must lie below this value and at or above the new one.
    u8* local = localSp();
    preloadExec();

    PreloadRequest* a = preloadFindFile("data/a.raw");
    PreloadRequest* b = preloadFindFile("data/b.raw");
    PreloadRequest* c = preloadFindFile("data/c.raw");
    // On success the result is the number of bytes read; on failure it is -1.
    EXPECT_EQ(a->result, 4);
    EXPECT_EQ(std::string(static_cast<char*>(b->data), 8), "BBBBBBBB");
    // Loaded in list order, C first: level memory grows upwards.
    EXPECT_LT(c->data, b->data);
    EXPECT_LT(b->data, a->data);
    PreloadRequest* missing = preloadFindFile("data/missing.raw");
    EXPECT_EQ(missing->data, nullptr);
    EXPECT_EQ(missing->result, -1);
    PreloadRequest* localB = preloadFindLocalFile("data/b.raw");
    EXPECT_LT(static_cast<u8*>(localB->data), local);  // from the local stack
    EXPECT_GE(static_cast<u8*>(localB->data), localSp());

    PreloadRequest* guard = preloadFindModel("chars/guard");
    EXPECT_EQ(guard->result, 300);
    EXPECT_EQ(0, std::memcmp(guard->data, pattern(300).data(), 300));
    EXPECT_EQ(guard->flags & PRELOAD_FLAG_MISSING, 0);
    PreloadRequest* ghost = preloadFindModel("chars/ghost");
    EXPECT_EQ(ghost->result, -1);
    EXPECT_EQ(ghost->flags & PRELOAD_FLAG_MISSING, PRELOAD_FLAG_MISSING);
    EXPECT_EQ(preloadFindTexture("textures/misc/blank.raw")->result, -1);  // no texture table yet
}

TEST_F(PreloadTest, ModelPaths) {
    char path[FILE_PATH_SIZE];
    ASSERT_TRUE(preloadModelPath("chars/guard", path, sizeof path));
    EXPECT_STREQ(path, "assets/q7/models/chars/guard/win32/output/guard.raw");
    // With no slash the whole name serves as both directory and file name; with one, only the part
    // after it names the file.
    ASSERT_TRUE(preloadModelPath("crate", path, sizeof path));
    EXPECT_STREQ(path, "assets/q7/models/crate/win32/output/crate.raw");
    // The name goes into the path twice, so 200 letters need more than 400 characters. The call
    // has to report failure rather than deliver a shortened path.
    EXPECT_FALSE(preloadModelPath(std::string(200, 'm').c_str(), path, sizeof path));
}

TEST_F(PreloadTest, RemovedRequestsAreSkippedAndTheirSlotReused) {
    datakit::PakWriter pak;
    pak.add("cs/model.raw", pattern(64));
    put("pak/cs.pak", pak.build());
    ASSERT_GE(packfileOpen("pak/cs.pak", 1, MEM_LEVEL), 0);
    preloadAddMemoryModel("cs/old.raw");
    PreloadRequest* old = preloadFindMemoryModel("cs/old.raw");
    // Registered after the memory model, so the removal below has to unlink a request that is not
    // the head.
    preloadAddFile("data/a.raw", nullptr);
    preloadRemoveKind(PRELOAD_MEMORY_MODEL);
    EXPECT_EQ(listNames(), std::vector<std::string>{"data/a.raw"});
    EXPECT_EQ(preloadFindMemoryModel("cs/old.raw"), nullptr);
    preloadAddMemoryModel("cs/model.raw");
    // Comparing addresses shows that the new request took over the removed one's slot, which is
    // why old may be used again from here on.
    EXPECT_EQ(preloadFindMemoryModel("cs/model.raw"), old);
    EXPECT_EQ(preloadGetCount(), 2);
    preloadResolveMemoryModels();
    EXPECT_EQ(old->data, packfileGetMemoryPtr("cs/model.raw"));
    EXPECT_NE(old->data, nullptr);

    std::vector<u16> kinds;
    // A static can be used without being captured, and only a lambda without captures converts to
    // a plain function pointer.
    static std::vector<u16>* seen;
    seen = &kinds;
    preloadForEach([](u16 kind, PreloadRequest*) { seen->push_back(kind); });
    // The reused slot comes before the file, although it stood behind it when first used: the
    // order follows registration, not the position of the slot.
    EXPECT_EQ(kinds, (std::vector<u16>{PRELOAD_MEMORY_MODEL, PRELOAD_FILE}));
}

TEST_F(PreloadTest, TheRestartPassReadsReloadModelsAgain) {
    put("assets/q7/models/door/win32/output/door.raw", pattern(100, 1));
    preloadAddModelReload("door", nullptr);
    preloadAddFile("data/not_again.raw", nullptr);
    preloadRestartExec();
    PreloadRequest* door = preloadFindModel("door");
    ASSERT_NE(door->data, nullptr);
    EXPECT_EQ(door->result, 100);
    // Zero means never attempted, as opposed to the -1 of a failed load.
    EXPECT_EQ(preloadFindFile("data/not_again.raw")->result, 0);  // untouched by this pass
    void* block = door->data;
    put("assets/q7/models/door/win32/output/door.raw", pattern(100, 9));
    preloadRestartExec();
    EXPECT_EQ(door->data, block);  // read again into the same block
    EXPECT_EQ(0, std::memcmp(block, pattern(100, 9).data(), 100));
    preloadExec();  // the main pass skips kind 6
    EXPECT_EQ(door->data, block);
}

// A reload model whose file changed size between restarts: a smaller file is read into its
// block; one grown past the block gets a new block of its size, and the memory after the
// old block is untouched.
TEST_F(PreloadTest, TheRestartPassGivesAGrownFileABlockOfItsSize) {
    const std::string file = "assets/q7/models/door/win32/output/door.raw";
    put(file, pattern(100, 1));
    preloadAddModelReload("door", nullptr);
    preloadRestartExec();
    PreloadRequest* door = preloadFindModel("door");
    ASSERT_NE(door->data, nullptr);
    void* block = door->data;
    // Level memory grows upwards, so this allocation follows the door's block. Reading 400 bytes
    // into that 100-byte block would run 300 bytes past its end and spoil the 0xA5 fill.
    u8* guard = static_cast<u8*>(memAlloc(256, MEM_LEVEL));
    std::memset(guard, 0xA5, 256);

    put(file, pattern(60, 4));
    preloadRestartExec();
    EXPECT_EQ(door->data, block);
    EXPECT_EQ(door->result, 60);
    EXPECT_EQ(0, std::memcmp(block, pattern(60, 4).data(), 60));

    put(file, pattern(400, 7));
    preloadRestartExec();
    ASSERT_NE(door->data, nullptr);
    EXPECT_NE(door->data, block);
    EXPECT_EQ(door->result, 400);
    EXPECT_EQ(0, std::memcmp(door->data, pattern(400, 7).data(), 400));
    for (i32 i = 0; i < 256; ++i) ASSERT_EQ(guard[i], 0xA5) << i;
    // The size logged as the old one is that of the previous read, 60, not the 100 bytes first
    // allocated.
    EXPECT_NE(logText().find("preload: " + file + " grew from 60 to 400 bytes"), std::string::npos);
}

TEST_F(PreloadTest, TheSecondListIsOrderedByTextureNumber) {
    // Starts at 7 so that the -1 expected later can only have been written by the pass, through
    // the pointers registered here.
    i32 results[4] = {7, 7, 7, 7};
    preloadAddTextureId(5, nullptr, &results[0]);
    preloadAddTextureId(3, nullptr, &results[1]);
    preloadAddTextureId(9, nullptr, &results[2]);
    preloadAddTextureFilePass2("textures/misc/x.raw", nullptr, &results[3]);
    std::vector<i32> keys;
    for (PreloadPass2Request* r = preloadGetPass2Head(); r; r = r->next) keys.push_back(r->key);
    // Registered as 5, 3, 9 and then a file, which has key 0 and so sorts to the front.
    EXPECT_EQ(keys, (std::vector<i32>{0, 3, 5, 9}));
    preloadPass2Exec();
    for (i32 r : results) EXPECT_EQ(r, -1);  // what the texture loader wrote
    preloadPass2Clear();
    EXPECT_EQ(preloadGetPass2Count(), 0);
    EXPECT_EQ(preloadGetPass2Head(), nullptr);
}

TEST_F(PreloadTest, FullListsSaySo) {
    static std::vector<std::string> names;
    names.clear();
    // Runs one past the limit: 651 names for 650 slots, so the last one must be refused. All names
    // are built before any c_str() is taken, because a growing vector moves its strings and can
    // invalidate those pointers.
    for (int i = 0; i <= MAX_PRELOAD_REQUESTS; ++i) names.push_back("data/f" + std::to_string(i));
    for (const std::string& n : names) preloadAddFile(n.c_str(), nullptr);
    EXPECT_EQ(preloadGetCount(), MAX_PRELOAD_REQUESTS);
    EXPECT_EQ(preloadFindFile(names.back().c_str()), nullptr);
    EXPECT_NE(logText().find("increase MAX_PRELOAD_REQUESTS (cur max 650)\n"), std::string::npos);
    i32 result;
    for (int i = 0; i <= MAX_PRELOAD_PASS2; ++i) preloadAddTextureId(i, nullptr, &result);
    EXPECT_EQ(preloadGetPass2Count(), MAX_PRELOAD_PASS2);
    EXPECT_NE(logText().find("increase MAX_PRELOAD_PASS2 (cur max 2048)\n"), std::string::npos);
    preloadReset();
    EXPECT_EQ(preloadGetCount(), 0);
    EXPECT_EQ(preloadGetHead(), nullptr);
}

}  // namespace
