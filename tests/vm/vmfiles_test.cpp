// Script paks: the paks a level opens, the loaded-script table, and images refused at load.
#include "core/filetest.h"
#include "datakit/pak.h"
#include "datakit/script.h"
#include "game/game.h"
#include "vm/vm.h"

#include <string>
#include <vector>

namespace {

using datakit::AssembledScript;
using datakit::ScriptBuilder;

// Writes script paks made of tiny scripts into the test's files and lets vmReset load them as it
// would for a running level. The names and ids come from VM_PAKS, so the helpers follow that
// table, and the outcome is read back from the global g_vmScripts rows. vmReset picks the paks by
// g_gameRunningLevel, which is 80 unless a test changes it and goes back to 0 afterwards.
class VmFiles : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        g_gameRunningLevel = 80;
    }
    void TearDown() override {
        g_gameRunningLevel = 0;
        FileFixture::TearDown();
    }
    // The image is five words long: the magic, a region count of 0, the push with its operand, and
    // OP_END.
    static std::vector<u32> ending() {
        ScriptBuilder b;
        b.push(1).op(OP_END);
        return b.build();
    }
    // Every script of a pak, each a small script that ends.
    static std::vector<AssembledScript> fullPak(const VmPakInfo& pak) {
        std::vector<AssembledScript> scripts;
        for (int i = 0; i < pak.count; ++i) scripts.push_back({pak.names[i], pak.firstId + i, ending(), {}});
        return scripts;
    }
    // Level 0 stands for the shared pak. A level without a pak of its own gets the first row
    // instead of an error, so callers should pass only levels that are in the table.
    static const VmPakInfo& pakOf(int level) {
        for (const VmPakInfo& p : VM_PAKS)
            if (p.level == level) return p;
        return VM_PAKS[0];
    }
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
    // test that called it.
    static void writeAll() {
        for (const VmPakInfo& p : VM_PAKS) ASSERT_TRUE(datakit::writeScriptPak(p.pak, fullPak(p))) << p.pak;
    }
    // A row counts as loaded once its code pointer is set. The ids come out in ascending order, so
    // they can be compared directly with a list built from range().
    static std::vector<int> loadedIds() {
        std::vector<int> ids;
        for (int i = 0; i < VM_SCRIPT_ROWS; ++i)
            if (g_vmScripts[i].code) ids.push_back(i);
        return ids;
    }
    // Both ends are included: range(1, 6) gives six ids.
    static std::vector<int> range(int a, int b) {
        std::vector<int> r;
        for (int i = a; i <= b; ++i) r.push_back(i);
        return r;
    }
};

// Each id is checked for an earlier owner before it is claimed, so overlapping paks show up as
// well as gaps. Id 0 belongs to no pak here and is left out of the gap check.
TEST_F(VmFiles, TheTablesCoverEveryScriptIdOnce) {
    std::vector<int> owner(VM_SCRIPT_ROWS, -1);
    for (int p = 0; p < VM_PAK_COUNT; ++p)
        for (int i = 0; i < VM_PAKS[p].count; ++i) {
            EXPECT_EQ(owner[VM_PAKS[p].firstId + i], -1) << VM_PAKS[p].firstId + i;
            owner[VM_PAKS[p].firstId + i] = p;
        }
    for (int id = 1; id < VM_SCRIPT_ROWS; ++id) EXPECT_GE(owner[id], 0) << id;
    EXPECT_STREQ(VM_PAKS[7].names[0], "standnoidle");
    EXPECT_STREQ(VM_PAKS[7].names[5], "genericfaceplayerscript");
}

TEST_F(VmFiles, Level80LoadsItsOwnAndTheSharedScriptsInPlace) {
    writeAll();
    vmReset();
    // Ids 1 to 6 come from the shared pak and 302 to 331 from the pak of level 80.
    std::vector<int> expected = range(1, 6);
    for (int id : range(302, 331)) expected.push_back(id);
    EXPECT_EQ(loadedIds(), expected);
    // the rows point into the pak's memory: nothing was copied
    const u32* code = g_vmScripts[302].code;
    const i32 slot = packfileFindOpen("pak/vm/lv80_raw.pak");
    ASSERT_GE(slot, 0);
    const PakSlot* s = packfileGetSlot(slot);
    EXPECT_GE(reinterpret_cast<const u8*>(code), s->image);
    EXPECT_EQ(g_vmScripts[302].length, 5);
    EXPECT_EQ(vmFindScriptByCode(code), 302);

    // a launch of a script of another level does nothing
    const u32 id = vmAlloc(nullptr);
    // Scripts 340 and 362 belong to other levels, so their rows are empty now and the launch has
    // to leave the state at 0.
    vmLaunchScriptById(id, 340);
    EXPECT_EQ(vmGetState(vmLookup(id)), 0u);
    vmLaunchScriptById(id, 362);
    EXPECT_EQ(vmGetState(vmLookup(id)), 0u);
    vmLaunchScriptById(id, 302);
    EXPECT_EQ(vmGetState(vmLookup(id)), VM_STATE_RUNNING);
    EXPECT_EQ(vmLookup(id)->pc, 2);  // no regions: the code starts at word 2
    EXPECT_EQ(vmGetScriptId(id), 302);
    EXPECT_EQ(vmRun(id), 0);
}

// Level 10 adds no scripts of its own, so any id above 6 that remains would be a row still
// pointing into the dropped memory of level 80.
TEST_F(VmFiles, ALevelChangeKeepsNothingOfTheLastLevel) {
    writeAll();
    vmReset();
    ASSERT_TRUE(g_vmScripts[302].code);
    // the next level: level memory is dropped, its paks with it
    packfileClosePeriod(MEM_LEVEL);
    // The paks are closed first because their images lie in the memory dropped here.
    memReset();
    g_gameRunningLevel = 10;
    vmReset();
    EXPECT_EQ(loadedIds(), range(1, 6));
}

TEST_F(VmFiles, BrokenImagesAreRefusedAndTheirNeighboursLoad) {
    struct Case {
        const char* what;
        std::vector<u32> words;
        size_t cut;  // bytes taken off the end
    };
    const u32 magic = VM_SCRIPT_MAGIC;
    // A region takes five words after the two header words. Two regions would need 12 words where
    // the image has 8, and the value 50 points outside an 8-word image. The cuts leave 6 bytes,
    // less than the header, and 15 bytes, not a multiple of 4.
    const Case cases[] = {
        {"another magic", {0x12345678, 0, OP_END}, 0},
        {"under 8 bytes", {magic, 0}, 2},
        {"not whole words", {magic, 0, OP_END, OP_END}, 1},
        {"regions past the end", {magic, 2, 0, 0, 0, 0, 0, OP_END}, 0},
        {"a region outside the image", {magic, 1, 7, 8, 50, 0, 1, OP_END}, 0},
        {"a handler stack of 101 words", {magic, 1, 7, 7, 7, 101, 1, OP_END}, 0},
    };
    for (const Case& c : cases) {
        std::vector<AssembledScript> shared = fullPak(pakOf(0));
        // Index 2 is script id 3, since the shared ids start at 1. Its neighbours 2 and 4 stay
        // intact and show that one refused script does not stop the loading.
        shared[2].image = c.words;
        std::vector<u8> pak = datakit::scriptPakImage(shared);
        // The images are held as whole words, so an odd byte length can only be made by building
        // the pak again from bytes.
        if (c.cut) {
            // shorten the member: its size word in the directory
            datakit::PakWriter w;
            for (size_t i = 0; i < shared.size(); ++i) {
                std::vector<u8> bytes(shared[i].image.size() * 4);
                std::memcpy(bytes.data(), shared[i].image.data(), bytes.size());
                if (i == 2) bytes.resize(bytes.size() - c.cut);
                w.add(std::string("vm/scripts/") + shared[i].name + ".raw", bytes);
            }
            pak = w.build();
        }
        put(VM_SHARED_PAK, pak);
        ASSERT_TRUE(datakit::writeScriptPak("pak/vm/lv80_raw.pak", fullPak(pakOf(80))));
        // Without closing the paks and dropping level memory, the next vmReset could still work
        // with the pak of the case before.
        packfileClosePeriod(MEM_LEVEL);
        memReset();
        vmReset();
        EXPECT_FALSE(g_vmScripts[3].code) << c.what;
        EXPECT_TRUE(g_vmScripts[2].code) << c.what;
        EXPECT_TRUE(g_vmScripts[4].code) << c.what;
    }
    EXPECT_NE(logText().find("vmLoadScript: vm/scripts/genericapproachplayer.raw refused"), std::string::npos);
}

// EXPECT_EXIT runs vmReset in a child process, so its exit does not end the test and a second case
// can follow. First only the level's pak is absent; then level 10, which needs no pak of its own,
// fails on the shared one.
TEST_F(VmFiles, AMissingScriptPakEndsTheProgramWithALine) {
    ASSERT_TRUE(datakit::writeScriptPak(VM_SHARED_PAK, fullPak(pakOf(0))));
    EXPECT_EXIT(vmReset(), testing::ExitedWithCode(1), "cannot open the script pak \"pak/vm/lv80_raw.pak\"");
    g_gameRunningLevel = 10;
    std::remove(VM_SHARED_PAK);
    EXPECT_EXIT(vmReset(), testing::ExitedWithCode(1), "cannot open the script pak \"pak/vm/scrs_raw.pak\"");
}

}  // namespace
