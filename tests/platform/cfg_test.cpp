/*
 * Drives the configuration store from text to text: a test writes a file, loads it, asks for
 * values by key, and in some cases saves and compares the bytes written. The store is global, so
 * the fixture empties it before each test. The relative file names rely on the working directory
 * being the one that TempDir reads and writes. The settings test goes through the same store and
 * then checks the screen and effect globals.
 */
#include "platform/win32_cfg.h"
#include "platform/tempdir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The count bounds the loop, so the empty default should never show up in the result, and an empty
// vector means that the key holds no value at all.
std::vector<std::string> values(const char* key) {
    std::vector<std::string> out;
    for (int i = 0; i < cfgCount(key); ++i) out.emplace_back(cfgGetNth(key, "", i));
    return out;
}

class Cfg : public ::testing::Test {
protected:
    void SetUp() override { cfgClear(); }
    void load(const std::string& text) {
        TempDir::write("orvane.cfg", text);
        cfgLoad("orvane.cfg");
    }
    TempDir dir;
};

TEST_F(Cfg, LineRules) {
    struct Case { const char* line; const char* key; std::vector<std::string> values; };
    const Case cases[] = {
        {"a=1\n", "a", {"1"}},
        {"a = 1\n", "a", {"1"}},
        {"a 1\n", "a", {"1"}},
        {"  \ta=1 trailing words\n", "a", {"1"}},
        {"a =1\n", "a", {}},           // the value token begins with '=' and is skipped
        {"a\n", "a", {}},
        {"a==  = 7\n", "a", {"7"}},
        {"a=1\r\n", "a", {"1"}},
        {"a\t=\tx\n", "a", {"x"}},
    };
    for (const Case& c : cases) {
        cfgClear();
        load(c.line);
        // Comparing whole vectors checks number and order together: a line without a usable value
        // must not leave an empty entry behind.
        EXPECT_EQ(values(c.key), c.values) << c.line;
    }
}

TEST_F(Cfg, RepeatedKeysKeepTheirOrderAndSaveBack) {
    load("ESCAPE=JOY_START\nb=2\nESCAPE=JOY_LEFT1\n");
    EXPECT_EQ(values("ESCAPE"), (std::vector<std::string>{"JOY_START", "JOY_LEFT1"}));
    cfgSave("out.cfg");
    // keys in byte order, values of a key in the order read
    EXPECT_EQ(TempDir::read("out.cfg"), "ESCAPE=JOY_START\nESCAPE=JOY_LEFT1\nb=2\n");
}

TEST_F(Cfg, MissingFileKeepsTheStore) {
    cfgSetInt("kept", 5);
    cfgLoad("no-such-file.cfg");
    EXPECT_STREQ(cfgGet("kept", "0"), "5");
    load("other=1\n");  // an existing file replaces the store
    EXPECT_EQ(cfgCount("kept"), 0);
}

TEST_F(Cfg, GetInsertsTheDefaultAndTheNextSaveWritesIt) {
    const char* def = "0.5";
    // EXPECT_EQ on two char pointers compares addresses, not text, so returning a stored copy
    // would fail here.
    EXPECT_EQ(cfgGet("sniper_lum", def), def);  // the caller's own text comes back
    EXPECT_EQ(cfgCount("sniper_lum"), 1);
    EXPECT_STREQ(cfgGetNth("sniper_lum", "x", 0), "0.5");
    EXPECT_STREQ(cfgGetNth("sniper_lum", "x", 1), "x");
    EXPECT_STREQ(cfgGetNth("absent", "x", 0), "x");
    EXPECT_EQ(cfgCount("absent"), 0);  // GetNth inserts nothing
    cfgSave("out.cfg");
    EXPECT_EQ(TempDir::read("out.cfg"), "sniper_lum=0.5\n");
}

// A key with several values keeps the rest when it is set: of 1, 2, 3 only the first becomes F. An
// absent key gains its first value, and booleans are stored as T or F.
TEST_F(Cfg, SettersReplaceOnlyTheFirstValue) {
    load("k=1\nk=2\nk=3\n");
    cfgSetBool("k", false);
    EXPECT_EQ(values("k"), (std::vector<std::string>{"F", "2", "3"}));
    cfgSetBool("new", true);
    cfgSetInt("n", -42);
    EXPECT_STREQ(cfgGet("new", ""), "T");
    EXPECT_STREQ(cfgGet("n", ""), "-42");
}

TEST_F(Cfg, ParseBool) {
    struct Case { const char* text; int expected; };
    // True is any beginning of "true" or "yes" in either case, which is why the empty text counts
    // as true. One letter too many ("yess") makes it false, and so do "1" and "on".
    const Case cases[] = {
        {"T", 1}, {"t", 1}, {"true", 1}, {"TRUE", 1}, {"tr", 1}, {"Y", 1}, {"yes", 1},
        {"ye", 1}, {"", 1}, {"F", 0}, {"1", 0}, {"0", 0}, {"on", 0}, {"no", 0}, {"yess", 0}, {"truex", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(cfgParseBool(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(Cfg, OverlongLineIsSkippedToItsEnd) {
    // The first line is 605 characters long. Finding b afterwards shows that reading picks up
    // again right after its newline.
    std::string longValue(600, 'v');
    load("a=" + longValue + "x=1\nb=2\n");
    EXPECT_EQ(cfgCount("x"), 0);  // the tail of the long line is not read as a line of its own
    EXPECT_EQ(values("b"), (std::vector<std::string>{"2"}));
}

TEST_F(Cfg, NulEndsTheTextButNotTheLine) {
    using namespace std::string_literals;
    struct Case { std::string text; std::vector<std::string> a, b; };
    // The s suffix keeps the NULs inside the strings; built from a plain char pointer, each text
    // would end at its first NUL and the file would lack the rest.
    const Case cases[] = {
        {"a=1\0tail\nb=2\n"s, {"1"}, {"2"}},
        {"a\0=1\nb=2\n"s, {}, {"2"}},          // the key has no value before the NUL
        {"\0a=1\nb=2\n"s, {}, {"2"}},          // an empty text: the line is ignored
        {"a=1\0\nb=2\0x\nb=3\n"s, {"1"}, {"2", "3"}},
    };
    for (const Case& c : cases) {
        cfgClear();
        load(c.text);
        EXPECT_EQ(values("a"), c.a) << testing::PrintToString(c.text);
        EXPECT_EQ(values("b"), c.b) << testing::PrintToString(c.text);
        EXPECT_EQ(cfgCount("tail"), 0);
    }
}

TEST_F(Cfg, SettingsDefaultsAndRoundTrip) {
    // SetUp left the store empty and no file has been written, so these are the built-in defaults.
    winLoadSettings();
    EXPECT_EQ(g_scrWidth, 640);
    EXPECT_EQ(g_scrHeight, 480);
    EXPECT_EQ(g_scrHz, 60);
    EXPECT_EQ(g_hwBrightness, 8);
    EXPECT_EQ(g_fxParticles, 8);
    EXPECT_EQ(g_fxDecals, 1);
    g_scrWidth = 800;
    g_fxShadows = 0;
    winSaveSettings();
    // All ten keys are written although only two globals changed, in byte order of the key.
    EXPECT_EQ(TempDir::read("orvane.cfg"),
              "fx_decals=T\nfx_dynlmap=T\nfx_gunmodel=T\nfx_particles=8\nfx_shadows=F\nfx_specular=T\n"
              "hw_brightness=8\nscr_height=480\nscr_hz=60\nscr_width=800\n");
    // Numbers are read from their leading digits: "75Hz" gives 75, and "abc" gives 0, not the
    // default 640.
    load("scr_width=abc\nscr_hz=75Hz\n");
    winLoadSettings();
    EXPECT_EQ(g_scrWidth, 0);
    EXPECT_EQ(g_scrHz, 75);
}

TEST_F(Cfg, FailedSaveKeepsTheOldFile) {
    TempDir::write("orvane.cfg", "old=1\n");
    // A directory that holds the temporary's name makes creating the file fail. The old text
    // survives only if the save touches the real name after the temporary is complete.
    std::filesystem::create_directory("orvane.cfg.tmp");  // the temporary file cannot be made
    cfgSetInt("new", 2);
    cfgSave("orvane.cfg");
    EXPECT_EQ(TempDir::read("orvane.cfg"), "old=1\n");
}

}  // namespace
