// Effect files: load order, the start-up effect, technique choice and failures.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "host/gfxx.h"
#include "platform/dl_fixture.h"

namespace {

// Tests on the shipped effects use this fixture as it is; the others call createDevice, then
// useOwnFolder, then writeFx. An empty dir_ means that useOwnFolder never ran.
class FxFiles : public DlDevice {
protected:
    // Effect files of a test's own, in win32/fx under a fresh folder that becomes the
    // working folder.
    void useOwnFolder() {
        // The process id keeps test programs running side by side apart. Tests within one process
        // get the same name, so the folder is emptied before use.
        dir_ = ::testing::TempDir() + "orvane_fx_" + std::to_string(getpid());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/win32/fx");
        // Effects are asked for by relative names such as 'win32\fx\nosuch.fx', so moving the
        // working folder is what makes the loader see this test's files.
        std::filesystem::current_path(dir_);
    }
    void writeFx(const std::string& name, const std::string& text) {
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // the test goes on to fxLoad.
        std::ofstream(dir_ + "/win32/fx/" + name) << text;
    }
    void TearDown() override {
        DlDevice::TearDown();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

// The shader half shared by the written effects. It starts with a line of its own, so the
// technique text put before it must end in a newline, and it defines the vsMain and psMain that
// the pass lines name.
const char* const GLSL_TAIL =
    "glsl\n"
    "#ifdef ORVANE_VERTEX\nvoid vsMain() { gl_Position = vec4(0.0); }\n#endif\n"
    "#ifdef ORVANE_PIXEL\nvoid psMain() { hostOutput(vec4(0.0)); }\n#endif\n";

TEST_F(FxFiles, EveryEffectOfTheListLoadsInOrder) {
    openLog();
    createDevice();
    EXPECT_EQ(fxCount(), FX_LIST_COUNT);
    std::string log = logText();
    size_t at = 0;
    for (const char* name : FX_LIST) {
        EXPECT_NE(fxfileFind(name), nullptr) << name;
        // Searching from the previous match makes a name logged too early come back as npos. The
        // closing quote keeps '_default' from matching '_default_nocolbb'.
        size_t next = log.find(std::string("fx '") + name + "':\n", at);
        ASSERT_NE(next, std::string::npos) << name << " loaded out of order";
        at = next;
    }
    EXPECT_NE(log.find("fx load 'win32\\fx\\_default.fx':\nfx load 'win32\\fx\\_default.fx':\nok\n"),
              std::string::npos);
    EXPECT_NE(log.find("adding tech:'_default'"), std::string::npos);
    EXPECT_EQ(log.find("fail"), std::string::npos) << log;
    EXPECT_EQ(fxfileFind("nosuch"), nullptr);
}

// A name asked again from the same buffer holding another text, and a name whose effect was
// loaded anew, find the effect that holds the name now.
TEST_F(FxFiles, EffectsAreFoundByTheirNamesTextNotWhereItLies) {
    createDevice();
    char name[32] = "litfillet";
    GfxxEffect* lit = fxfileFind(name);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(fxfileFind(name), lit);
    std::strcpy(name, "_default");
    EXPECT_EQ(fxfileFind(name), fxfileFind("_default"));
    EXPECT_NE(fxfileFind(name), lit);
    std::strcpy(name, "nosuch");
    EXPECT_EQ(fxfileFind(name), nullptr);
    std::strcpy(name, "litfillet");
    EXPECT_EQ(fxfileFind(name), lit);
    // From here on two fresh lookups are compared and lit is left alone, so the check holds
    // wherever the new effect lies in memory.
    fxLoad("litfillet");
    GfxxEffect* again = fxfileFind("litfillet");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fxfileFind(name), again);
    EXPECT_EQ(fxfileFind(nullptr), nullptr);
}

TEST_F(FxFiles, TheStartupEffectLeavesItsStatesOnTheDevice) {
    createDevice();
    for (u32 stage = 0; stage < 4; ++stage) {
        EXPECT_EQ(g_dev->samplerState(stage, GFXSAMP_MINFILTER), static_cast<u32>(GFXTEXF_LINEAR)) << stage;
        EXPECT_EQ(g_dev->samplerState(stage, GFXSAMP_MIPFILTER), static_cast<u32>(GFXTEXF_LINEAR)) << stage;
    }
    // Again after a reset.
    g_dev->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
    // POINT was set just before, so LINEAR can only be back if the mode change applied the
    // effect's states again. The unchanged count shows that no effect was added twice.
    ASSERT_EQ(winChangeDisplayMode(800, 600, 60), 1);
    EXPECT_EQ(g_dev->samplerState(0, GFXSAMP_MINFILTER), static_cast<u32>(GFXTEXF_LINEAR));
    EXPECT_EQ(fxCount(), FX_LIST_COUNT);
}

TEST_F(FxFiles, ATwoTextureDeviceNeverLoadsTheBoxEffect) {
    openLog();
    createDevice(2);
    EXPECT_EQ(fxCount(), FX_LIST_COUNT - 1);
    EXPECT_EQ(fxfileFind("_default_nocolbb"), nullptr);
    EXPECT_EQ(logText().find("_default_nocolbb"), std::string::npos);
}

TEST_F(FxFiles, AMissingFileIsLoggedAndLeftOut) {
    createDevice();
    // Opened after the device exists, so the start-up loads stay out of the log and the whole text
    // can be compared for equality.
    openLog();
    fxLoad("nosuch");
    EXPECT_EQ(fxfileFind("nosuch"), nullptr);
    EXPECT_EQ(logText(), "fx 'nosuch':\nfx load 'win32\\fx\\nosuch.fx':\nfx load 'win32\\fx\\nosuch.fx':\nfail\n");
}

TEST_F(FxFiles, SoftwareVertexProcessingSkipsTheVertexShaderTechnique) {
    createDevice();
    useOwnFolder();
    // Both techniques have the same valid pass, so only g_softwareVp decides between them: 0 takes
    // the first, 1 passes over _vs_1_1 and takes sw.
    writeFx("twotech.fx", std::string("effect twotech\n"
                                      "technique _vs_1_1\npass p0 vsMain psMain\n"
                                      "technique sw\npass p0 vsMain psMain\n") + GLSL_TAIL);
    openLog();
    g_softwareVp = 0;
    fxLoad("twotech");
    ASSERT_NE(fxfileFind("twotech"), nullptr);
    EXPECT_STREQ(fxfileFind("twotech")->GetCurrentTechnique(), "_vs_1_1");
    g_softwareVp = 1;
    fxLoad("twotech");
    ASSERT_NE(fxfileFind("twotech"), nullptr);
    EXPECT_STREQ(fxfileFind("twotech")->GetCurrentTechnique(), "sw");
    // A global that outlives the test, so it goes back to 0 for the tests that follow.
    g_softwareVp = 0;
    EXPECT_NE(logText().find("adding tech:'sw'"), std::string::npos);
}

TEST_F(FxFiles, AnEffectWithoutAUsableTechniqueIsLeftOutAndPlayGoesOn) {
    createDevice();
    useOwnFolder();
    // The only technique asks for 16 textures, more than the device offers, so nothing is left to
    // choose.
    writeFx("greedy.fx",
            std::string("effect greedy\ntechnique _default\nrequire textures 16\npass p0 vsMain psMain\n") + GLSL_TAIL);
    openLog();
    fxLoad("greedy");
    EXPECT_EQ(fxfileFind("greedy"), nullptr);
    EXPECT_NE(logText().find("no tech\n"), std::string::npos) << logText();
}

TEST_F(FxFiles, IncludesAreReadFromTheEffectFolder) {
    createDevice();
    useOwnFolder();
    writeFx("part.glsl", "const float PART = 1.0;\n");
    writeFx("withinc.fx", std::string("effect withinc\ntechnique _default\npass p0 vsMain psMain\n") + GLSL_TAIL +
                              "#include \"part.glsl\"\n");
    openLog();
    fxLoad("withinc");
    EXPECT_NE(fxfileFind("withinc"), nullptr);
    EXPECT_NE(logText().find("fx include 'win32\\fx\\part.glsl':ok\n"), std::string::npos) << logText();
}

using FxFilesDeathTest = FxFiles;

TEST_F(FxFilesDeathTest, AMissingIncludeFailsTheEffectTwiceAndEndsTheProgram) {
    // In this style the child process runs the test again from its start, with its own process id
    // and so its own folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    createDevice();
    useOwnFolder();
    // The compiler's text names the file; it reaches the debugger output as text, never
    // as a format.
    writeFx("badinc.fx", std::string("effect badinc\ntechnique _default\npass p0 vsMain psMain\n") + GLSL_TAIL +
                             "#include \"%n%s%s.glsl\"\n");
    // The pattern is matched against the child's stderr, and a death by signal would not count as
    // exit code 1. The percent signs must come through unchanged.
    EXPECT_EXIT(fxLoad("badinc"), testing::ExitedWithCode(1), "%n%s%s\\.glsl");
}

}  // namespace
