/*
 * Checks text formatting with numbered placeholders, then the loading of language string tables
 * from files. The formatting tests need no files: they pass a template, a string of argument kinds
 * and the arguments to textFormat and compare the resulting bytes. The loading tests write tables
 * into the test's folder, set winLanguage, call textLoadLanguage and read texts back with textGet.
 * The language must be set before the load, since the load picks its file by it. g_stringTable and
 * winLanguage are globals, so the loading fixture resets them around each test.
 */
#include "core/lang.h"
#include "datakit/pak.h"
#include "datakit/sample_files.h"
#include "datakit/strings.h"
#include "filetest.h"
#include "platform/win32_main.h"

#include <climits>
#include <cstring>

namespace {

using TextFormatTest = testing::Test;

// The buffer starts full of 'Z', so an unwritten or unterminated result shows up in the
// comparison. __VA_OPT__ drops the comma when the kinds string names no arguments, and the result
// is copied into a std::string because the buffer ends with the lambda.
#define FORMAT(templ, kinds, ...)                                           \
    ([&] {                                                                  \
        char out[256];                                                      \
        std::memset(out, 'Z', sizeof out);                                  \
        textFormat(out, sizeof out, templ, kinds __VA_OPT__(, ) __VA_ARGS__); \
        return std::string(out);                                            \
    }())

// Each letter of the kinds string describes one argument and a placeholder picks it by number from
// 1, so the order in the template is free. An X uses up no number either: with "sXd", %2 is the
// 42.
TEST_F(TextFormatTest, NumberedPlaceholders) {
    EXPECT_EQ(FORMAT("%2 of %1", "dd", 3, 7), "7 of 3");
    EXPECT_EQ(FORMAT("%1/%2", "sXd", "abc", 42), "abc/42");  // X takes no argument
    EXPECT_EQ(FORMAT("%1!", "c", 0x141), "A!");             // the low byte of the value
    // INT_MIN has no positive counterpart in an int, so a formatter that negates before writing
    // digits would fail here.
    EXPECT_EQ(FORMAT("%1", "d", INT_MIN), "-2147483648");
    EXPECT_EQ(FORMAT("[%3]", "d", 1), "[]");                 // a slot without an argument
    EXPECT_EQ(FORMAT("%1%1", "s", "ab"), "abab");
    EXPECT_EQ(FORMAT("%9 %1", "ddddddddd", 1, 2, 3, 4, 5, 6, 7, 8, 9), "9 1");
    EXPECT_EQ(FORMAT("<%1>", "s", static_cast<const char*>(nullptr)), "<>");
    EXPECT_EQ(FORMAT("plain text", ""), "plain text");
    EXPECT_EQ(FORMAT("%1", nullptr), "");
}

// A bad placeholder ends the text at that point: "A%xB" gives "A", and the B after it is lost.
// Zero is bad too, as the numbering starts at 1.
TEST_F(TextFormatTest, PercentPairsAndBadPlaceholders) {
    const std::pair<const char*, const char*> cases[] = {
        {"100%%", "100%"}, {"x%%y", "x%y"}, {"A%xB", "A"}, {"A%", "A"}, {"A%0B", "A"}, {"%%%%", "%%"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FORMAT(c.first, ""), c.second) << c.first;
}

TEST_F(TextFormatTest, TextsAreCopiedAsBytes) {
    // A string argument is never formatted again, escapes and 8-bit characters pass through.
    EXPECT_EQ(FORMAT("%1", "s", "50%% %1 %s %n"), "50%% %1 %s %n");
    // The literal is split after \x0b because a hex escape takes in every hex digit that follows,
    // and the 1 would become part of it.
    EXPECT_EQ(FORMAT("\x0b" "1 to fire: %1", "s", "LCONTROL"), "\x0b" "1 to fire: LCONTROL");
    EXPECT_EQ(FORMAT("\xe9t\xe9 %1 \xff", "s", "\xfc\x80"), "\xe9t\xe9 \xfc\x80 \xff");
    EXPECT_EQ(FORMAT("%1", "c", 0xE9), "\xe9");
}

// The size counts the terminator: with 8, seven characters fit and out[8] is the first byte that
// must stay untouched. The cut may fall inside an argument, as when "-1234567" ends as "-123456".
TEST_F(TextFormatTest, WritesWithinTheBuffer) {
    char out[16];
    std::memset(out, 'Z', sizeof out);
    textFormat(out, 8, "abcdefghij", "");
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(out[8], 'Z');
    textFormat(out, 8, "[%1]", "s", "a long argument");
    EXPECT_STREQ(out, "[a long");
    textFormat(out, 8, "%1%1%1", "d", -1234567);
    EXPECT_STREQ(out, "-123456");
    textFormat(out, 1, "abc", "");
    EXPECT_STREQ(out, "");
    // With a size of 0 there is no room even for the terminator, so the first byte must keep its
    // 'Z'.
    out[0] = 'Z';
    textFormat(out, 0, "abc", "");
    EXPECT_EQ(out[0], 'Z');
}

// ---- Loading ------------------------------------------------------------------------------

class LangLoad : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        // The buffer is sized at a table's first load, so each case starts without one and gets a
        // size that fits its own files.
        g_stringTable = StringTable{nullptr, 0};
        savedLanguage = winLanguage;
    }
    // The globals go back first and the base fixture comes down last, the reverse of SetUp, so a
    // later test sees neither this table nor this language.
    void TearDown() override {
        g_stringTable = StringTable{nullptr, 0};
        winLanguage = savedLanguage;
        FileFixture::TearDown();
    }
    i32 savedLanguage = 0;
};

using LangLoadTest = LangLoad;
using LangLoadDeathTest = LangLoad;

TEST_F(LangLoadTest, NoLanguageMakesTheBufferAndLoadsNothing) {
    winLanguage = -1;
    // Nothing is loaded yet and the table pointer is null, and textGet must still give an empty
    // text.
    EXPECT_EQ(std::string(textGet(5)), "");
    textLoadLanguage();
    ASSERT_NE(g_stringTable.strings, nullptr);
    EXPECT_GE(g_stringTable.size, static_cast<u32>(TEXT_STRING_COUNT * 4));
    // Compares pointers, not characters: the slots must refer to the one shared empty text.
    for (i32 id : {0, 5, 6525}) EXPECT_EQ(g_stringTable.strings[id].get(), g_textEmpty) << id;
    EXPECT_EQ(textGet(-1), g_textEmpty);
    EXPECT_EQ(textGet(TEXT_STRING_COUNT), g_textEmpty);
}

TEST_F(LangLoadTest, RoundTripAndLanguageSwitch) {
    datakit::StringTexts english = {{10, "Quit"}, {11, "%1 of %2"}};
    datakit::StringTexts german = {{10, "Beenden \xfc"}, {6525, std::string(5000, 'g')}};
    ASSERT_TRUE(datakit::writeStringTable(datakit::stringTableFileName(0), english));
    ASSERT_TRUE(datakit::writeStringTable(datakit::stringTableFileName(3), german));
    EXPECT_EQ(datakit::stringTableFileName(3), "data/strovpxg.bs");
    const u32 germanSize = static_cast<u32>(datakit::buildStringTable(german).size());
    winLanguage = 0;
    textLoadLanguage();
    // English is loaded, but the longer German table sets the size, rounded up to 16 bytes: 5001
    // would become 5008. Without this the switch below would not fit.
    EXPECT_EQ(g_stringTable.size, (germanSize + 15) & ~15u);  // the largest of the six
    EXPECT_STREQ(textGet(10), "Quit");
    // The table writer fills ids that were given no text with "text" and the id.
    EXPECT_STREQ(textGet(0), "text 0");
    EXPECT_STREQ(textGet(6525), "text 6525");
    char out[64];
    textFormat(out, sizeof out, textGet(11), "dd", 2, 5);
    EXPECT_STREQ(out, "2 of 5");
    const Ptr32<const char>* buffer = g_stringTable.strings;
    winLanguage = 3;
    textLoadLanguage();
    EXPECT_STREQ(textGet(10), "Beenden \xfc");
    EXPECT_EQ(std::string(textGet(6525)), std::string(5000, 'g'));
    EXPECT_EQ(g_stringTable.strings, buffer);  // loaded into the same place
}

// Memory started afresh (as each start of the game in one process starts it) takes back the
// eternal blocks: the next load takes a new buffer instead of writing over whatever eternal
// memory now holds in the old one's place.
TEST_F(LangLoadTest, AFreshStartOfMemoryGivesTheTableANewBuffer) {
    ASSERT_TRUE(datakit::writeStringTable(datakit::stringTableFileName(0), {{10, "Quit"}}));
    winLanguage = 0;
    textLoadLanguage();
    ASSERT_STREQ(textGet(10), "Quit");
    const u8* old = reinterpret_cast<const u8*>(g_stringTable.strings);
    memCaptureStdout([] { memInit(memGameBuffer(), MEM_BUFFER_SIZE); });
    // A newer eternal block over the whole of the old buffer's place.
    u8* other = eternalCursor();
    // The cursor must lie below the old table's end, or the new block could not cover what is left
    // of its place.
    ASSERT_LT(other, old + g_stringTable.size);
    const u32 size = static_cast<u32>(old + g_stringTable.size - other);
    ASSERT_EQ(memAlloc(size, MEM_ETERNAL), other);
    std::memset(other, 0x5a, size);
    textLoadLanguage();
    const u8* table = reinterpret_cast<const u8*>(g_stringTable.strings);
    // Two ranges are apart when one begins at or after the other's end; the byte check below also
    // catches stray writes.
    EXPECT_TRUE(table >= other + size || table + g_stringTable.size <= other) << "the table overlaps a newer eternal block";
    EXPECT_STREQ(textGet(10), "Quit");
    for (u32 i = 0; i < size; ++i) ASSERT_EQ(other[i], 0x5a) << "byte " << i << " of the newer block written";
}

TEST_F(LangLoadTest, PreloadedLanguagesAreServedFromMemory) {
    datakit::StringTexts french = {{1, "Oui"}};
    for (int l = 0; l < 6; ++l) ASSERT_TRUE(datakit::writeStringTable(datakit::stringTableFileName(l), french));
    winLanguage = 2;
    textLoadLanguage();
    // Preloading only queues the six files; preloadExec reads them. It has to run before the
    // folder is removed, or the last load would have no source.
    textPreloadLanguages();
    EXPECT_EQ(preloadGetCount(), 6);
    ASSERT_NE(preloadFindFile("data/strovpxs.bs"), nullptr);
    preloadExec();
    std::filesystem::remove_all("data");
    textLoadLanguage();  // not on the disk any more
    EXPECT_STREQ(textGet(1), "Oui");
}

TEST_F(LangLoadTest, BadOffsetsGiveEmptyTexts) {
    Bytes table = datakit::buildStringTable({{1, "one"}, {2, "two"}});
    // An offset entry is 4 bytes, so id 3 is patched at byte 12 of the file.
    auto setOffset = [&](int id, u32 offset) { std::memcpy(table.data() + id * 4, &offset, 4); };
    setOffset(3, static_cast<u32>(table.size()));         // at the end of the file
    setOffset(4, 0xFFFFFFF0u);                             // far outside
    setOffset(5, 8);                                       // inside the offset table
    table.back() = '!';                                    // the last text loses its terminator
    put("data/strovpxe.bs", table);
    winLanguage = 0;
    textLoadLanguage();
    EXPECT_STREQ(textGet(1), "one");
    EXPECT_STREQ(textGet(2), "two");
    for (int id : {3, 4, 5, 6525}) EXPECT_STREQ(textGet(id), "") << id;
    // Ids 3, 4 and 5 plus the unterminated last text, 6525, make the four.
    EXPECT_NE(logText().find("4 text offsets outside the file"), std::string::npos) << logText();
}

TEST_F(LangLoadTest, AFileTooSmallForATableLeavesEveryTextEmpty) {
    putText("data/strovpxe.bs", "not a table");
    winLanguage = 0;
    textLoadLanguage();
    EXPECT_STREQ(textGet(0), "");
    EXPECT_NE(logText().find("\"data/strovpxe.bs\" is not a string table (11 bytes)"), std::string::npos);
}

TEST_F(LangLoadDeathTest, AMissingLanguageFileEndsTheProcessNamingIt) {
    winLanguage = 0;
    // EXPECT_EXIT runs the load in a child process, so the exit does not end the test run.
    EXPECT_EXIT(textLoadLanguage(), testing::ExitedWithCode(1),
                "packfileRead: cannot open \"data/strovpxe.bs\" for reading");
}

TEST_F(LangLoadTest, TheSampleDataSetHoldsTheTablesAndTheLevelPaks) {
    std::string error;
    ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
    ASSERT_TRUE(datakit::writeSampleLevelPaks(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
    winLanguage = 0;
    textLoadLanguage();
    EXPECT_STREQ(textGet(123), "text 123");
    char out[64];
    textFormat(out, sizeof out, textGet(3819), "s", "LSHIFT");
    EXPECT_STREQ(out, "text 3819 LSHIFT");
    for (i32 level : {103, 101, 104}) {
        g_gameSetupCurrent.level = level;
        g_gameSetupCurrent.gameMode = 0;
        packfileOpenLevelPaks();
        i32 open = 0;
        // Counts only slots held for the level. The count stays at 4 over three levels, so opening
        // one level's paks must replace those of the level before.
        for (i32 i = 0; i < packfileGetSlotCount(); ++i)
            if (packfileGetSlot(i)->period == static_cast<i32>(MEM_LEVEL)) ++open;
        EXPECT_EQ(open, 4) << level;  // music, the memory pak, the file pak, sounds
        EXPECT_GE(packfileFindOpen(("pak/arcade/l_" + std::to_string(level) + "m.pak").c_str()), 0);
    }
}

}  // namespace
