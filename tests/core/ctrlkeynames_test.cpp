// Key names: the name table, key display texts from the keyboard layout and the language,
// the texts naming bound keys, and the first language load reading the bindings.
#include "core/lang.h"
#include "ctrltest.h"
#include "datakit/sample_files.h"
#include "datakit/strings.h"
#include "filetest.h"

#include <set>
#include <string>

namespace {

class CtrlKeyNamesTest : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        ctrlTestStart(&saved);
        g_stringTable = StringTable{nullptr, 0};
        savedLanguage = winLanguage;
    }
    void TearDown() override {
        g_stringTable = StringTable{nullptr, 0};
        winLanguage = savedLanguage;
        ctrlTestStop(saved);
        FileFixture::TearDown();
    }

    // Writes language `language` with the texts "text <id>" except those given.
    static void writeLanguage(const datakit::StringTexts& texts, i32 language = 0) {
        ASSERT_TRUE(datakit::writeStringTable(datakit::stringTableFileName(language), texts));
    }
    static void loadLanguage(const datakit::StringTexts& texts) {
        writeLanguage(texts);
        winLanguage = 0;
        textLoadLanguage();
    }

    CtrlTestState saved;
    i32 savedLanguage = 0;
};

i32 rowOf(const char* name) {
    for (i32 i = 0; i < CTRL_NAME_ROWS; ++i)
        if (std::string(ctrlKeyNames[i].name) == name) return i;
    return -1;
}

TEST_F(CtrlKeyNamesTest, TheNameTable) {
    struct Case { const char* name; i32 row; u32 code; u32 textId; };
    const Case cases[] = {
        {"ESCAPE", 0, 0x01, 6371},      {"0", 10, 0x0B, 6381},           {"BACK", 13, 0x0E, 6384},
        {"RETURN", 27, 0x1C, 6398},     {"SPACE", 55, 0x39, 6426},       {"F10", 65, 0x44, 6436},
        {"SUBTRACT", 69, 0x4A, 6440},   {"DECIMAL", 78, 0x53, 6449},     {"F15", 83, 0x66, 6454},
        {"KANA", 84, 0x70, 6455},       {"AX", 93, 0x96, 6464},          {"NUMPADENTER", 94, 0x9C, 6465},
        {"DIVIDE", 97, 0xB5, 6468},     {"DELETE", 107, 0xD3, 6478},     {"BACKSPACE", 108, 0x0E, 6479},
        {"RALT", 115, 0xB8, 6486},      {"PGDN", 121, 0xD1, 6492},       {"OEM_102", 122, 0x56, 6423},
        {"MOUSE_SCRLUP", 123, 240, 6502}, {"MOUSE_SCRLDWN", 124, 241, 6503}, {"MOUSE_BUT0", 125, 242, 6493},
        {"MOUSE_BUT2", 127, 244, 6495}, {"JOY_LEFT1", 128, 0x1, 0},      {"JOY_PRESS2", 141, 0x2000, 0},
        {"JOY_L1", 142, 0x8000, 0},     {"JOY_R1", 143, 0x4000, 0},      {"JOY_L2", 144, 0x400, 0},
        {"JOY_R2", 145, 0x800, 0},      {"JOY_SCREENSHOT", 146, 0x10000, 0}, {"JOY_GUN_8", 161, 0x80000000u, 0},
        {"JOYAXIS_X1", 162, 1, 0},      {"JOYAXIS_Y2", 165, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowOf(c.name), c.row) << c.name;
        if (c.row < 0) continue;
        EXPECT_EQ(ctrlKeyNames[c.row].code, c.code) << c.name;
        EXPECT_EQ(ctrlKeyNames[c.row].textId, c.textId) << c.name;
    }
    // Every button bit has a name; names are unique within each part.
    u32 bits = 0;
    std::set<std::string> names;
    for (i32 i = 0; i < CTRL_NAME_ROWS; ++i) {
        EXPECT_TRUE(names.insert(ctrlKeyNames[i].name).second) << ctrlKeyNames[i].name;
        if (i >= CTRL_KEY_ROWS && i < CTRL_KEY_ROWS + CTRL_BUTTON_ROWS) {
            EXPECT_EQ(__builtin_popcount(ctrlKeyNames[i].code), 1) << ctrlKeyNames[i].name;
            bits |= ctrlKeyNames[i].code;
        }
    }
    EXPECT_EQ(bits, 0xFFFFFFFFu);
    for (i32 i = 0; i < 122; ++i) EXPECT_EQ(ctrlKeyNames[i].textId, 6371u + i) << i;
}

TEST_F(CtrlKeyNamesTest, KeyTextsComeFromTheLayoutOrTheLanguage) {
    loadLanguage({});
    struct Case { u32 code; const char* text; };
    const Case cases[] = {
        {0x1E, "A"}, {0x10, "Q"}, {0x02, "1"}, {0x0B, "0"}, {0x0C, "-"}, {0x0D, "="}, {0x1A, "["},
        {0x27, ";"}, {0x28, "'"}, {0x29, "`"}, {0x2B, "\\"}, {0x35, "/"}, {0x37, "*"}, {0x4E, "+"},
        {0x56, "\\"},
        {0x4A, "text 6482"},  // the keypad minus is named, not drawn; NUMPADMINUS is its last row
        {0x39, "text 6426"},  // a space is no text
        {0x0E, "text 6479"},  // BACK and BACKSPACE: the later row names the key
        {0x0F, "text 6385"},  // tab
        {0x01, "text 6371"},
        {0x47, "text 6437"},  // the keypad digits give the navigation keys here
        {0x57, "text 6450"},  // F11
        {0xC8, "text 6487"},  // UP and UPARROW
        {0xB5, "text 6485"},  // DIVIDE, NUMPADSLASH
        {KEY_MOUSE_SCROLL_UP, "text 6502"}, {KEY_MOUSE_SCROLL_DOWN, "text 6503"},
        {KEY_MOUSE_BUTTON0, "text 6493"},   {KEY_MOUSE_BUTTON2, "text 6495"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(ctrlKeyText(c.code), nullptr) << c.code;
        EXPECT_STREQ(ctrlKeyText(c.code), c.text) << c.code;
    }
    EXPECT_EQ(ctrlKeyText(0x3A), nullptr);  // caps lock has no row
    EXPECT_EQ(ctrlKeyText(0), nullptr);

    // The layout is asked with the keyboard as it is: shift held gives the shifted signs.
    inputKeyEvent(KEY_LSHIFT, true);
    ctrlBuildKeyTexts();
    EXPECT_STREQ(ctrlKeyText(0x02), "!");
    EXPECT_STREQ(ctrlKeyText(0x1E), "A");
    EXPECT_STREQ(ctrlKeyText(0x29), "~");
}

// The sample data set's own texts keep clear of the key names' ids: with its language loaded
// the controls screen names the keys.
TEST_F(CtrlKeyNamesTest, TheSampleLanguageNamesTheKeys) {
    std::string error;
    ASSERT_TRUE(datakit::writeSampleStringTables(ORVANE_SOURCE_DIR "/data/sample", ".", &error)) << error;
    winLanguage = 0;
    textLoadLanguage();
    ctrlBuildKeyTexts();
    struct Case { u32 code; const char* text; };
    const Case cases[] = {
        {0x01, "Esc"},        {0x0E, "Backspace"},  {0x0F, "Tab"},         {0x1C, "Enter"},
        {0x39, "Space"},      {0x4A, "Num -"},      {0x47, "Num 7"},       {0x57, "F11"},
        {0xC8, "Up"},         {0xB5, "Num /"},      {0xD1, "Page Down"},   {0x9C, "Num Enter"},
        {0x2A, "Left Shift"}, {0xB8, "Right Alt"},
        {KEY_MOUSE_SCROLL_UP, "Wheel Up"},          {KEY_MOUSE_SCROLL_DOWN, "Wheel Down"},
        {KEY_MOUSE_BUTTON0, "Left Mouse"},          {KEY_MOUSE_BUTTON1, "Right Mouse"},
        {KEY_MOUSE_BUTTON2, "Middle Mouse"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(ctrlKeyText(c.code), nullptr) << c.code;
        EXPECT_STREQ(ctrlKeyText(c.code), c.text) << c.code;
    }
    // Every named row's text is a key name of the sample's list, never one of its other texts.
    for (i32 i = 0; i < CTRL_KEY_ROWS; ++i) {
        const std::string t = textGet(static_cast<i32>(ctrlKeyNames[i].textId));
        EXPECT_FALSE(t.empty()) << ctrlKeyNames[i].name;
        EXPECT_LE(t.size(), 14u) << ctrlKeyNames[i].name << ": " << t;
        EXPECT_EQ(t.find("text "), std::string::npos) << ctrlKeyNames[i].name;
    }
}

TEST_F(CtrlKeyNamesTest, TheFirstLanguageLoadReadsTheConfigurationLaterOnesRebind) {
    ctrlTestConfig({{"A", "JOY_LEFT1"}, {"NUMPADENTER", "JOY_LEFT1"}, {"D", "-JOYAXIS_X2"}});
    writeLanguage({{6465, "Entree"}}, 1);  // written first: the table's buffer fits both
    loadLanguage({{6465, "Enter"}});
    EXPECT_EQ(ctrlKeyButton(0x1E), JOY_LEFT1);
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_LEFT1), "'A','Enter'");
    EXPECT_STREQ(ctrlAxisKeyNames(-3), "'D'");

    // A key bound since then, a new language: the slots follow its texts, the configuration
    // is not read again.
    ctrlTestConfig({{"W", "JOY_UP1"}});
    ctrlBindKeyToButton(0x11, JOY_BACK);
    winLanguage = 1;
    textLoadLanguage();
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_LEFT1), "'A','Entree'");
    EXPECT_EQ(ctrlKeyButton(0x11), JOY_BACK);
    EXPECT_STREQ(ctrlAxisKeyNames(-3), "'D'");
}

TEST_F(CtrlKeyNamesTest, KeyNamesStayWithinTheirBuffers) {
    std::string longText(100, 'x');
    loadLanguage({{6465, longText}, {6466, longText}});
    ctrlBindKeyToButton(0x9C, JOY_R1);
    ctrlBindKeyToButton(0x9D, JOY_R1);
    const char* names = ctrlButtonKeyNames(JOY_R1);
    EXPECT_EQ(std::strlen(names), CTRL_KEY_TEXT_SIZE - 1);
    EXPECT_EQ(std::string(names), "'" + std::string(CTRL_KEY_TEXT_SIZE - 2, 'x'));
    char copy[CTRL_KEY_TEXT_SIZE + 8];
    std::memset(copy, 'Z', sizeof copy);
    ctrlCopyButtonKeyNames(JOY_R1, copy);
    EXPECT_EQ(std::strlen(copy), CTRL_KEY_TEXT_SIZE - 1);
    EXPECT_EQ(copy[CTRL_KEY_TEXT_SIZE], 'Z');
    ctrlBindKeyToAxis(0x9C, 4);
    EXPECT_EQ(std::strlen(ctrlAxisKeyNames(4)), CTRL_KEY_TEXT_SIZE - 1);

    // Eight rotating buffers: a name stays valid through the next seven.
    const char* seen[9];
    for (int i = 0; i < 9; ++i) seen[i] = ctrlButtonKeyNames(JOY_R1);
    std::set<const char*> distinct(seen, seen + 8);
    EXPECT_EQ(distinct.size(), 8u);
    EXPECT_EQ(seen[8], seen[0]);
}

TEST_F(CtrlKeyNamesTest, BindingTexts) {
    loadLanguage({});
    EXPECT_STREQ(ctrlAxisBindingText(1), "text 6518");
    EXPECT_STREQ(ctrlAxisBindingText(2), "text 6518");
    EXPECT_STREQ(ctrlAxisBindingText(3), "text 6519");
    EXPECT_STREQ(ctrlAxisBindingText(4), "text 6519");
    EXPECT_STREQ(ctrlAxisBindingText(0), "");
    EXPECT_STREQ(ctrlAxisBindingText(5), "");
    EXPECT_STREQ(ctrlActionBindingText(-1), "text 601");
    EXPECT_STREQ(ctrlActionBindingText(-2), "text 5224");
    EXPECT_STREQ(ctrlActionBindingText(-3), "text 5224");
    EXPECT_STREQ(ctrlActionBindingText(-4), "");
    EXPECT_STREQ(ctrlActionBindingText(60), "");
}

TEST_F(CtrlKeyNamesTest, BeforeAnyLanguageTheTextsAreEmpty) {
    ctrlBuildKeyTexts();
    EXPECT_STREQ(ctrlKeyText(0x1E), "A");
    EXPECT_STREQ(ctrlKeyText(0x39), "");
    ctrlBindKeyToButton(0x39, JOY_PRESS1);
    ctrlBindKeyToButton(0x1C, JOY_PRESS1);
    // Keys with an empty text still hold their slot.
    EXPECT_STREQ(ctrlButtonKeyNames(JOY_PRESS1), "'',''");
    EXPECT_EQ(ctrlKeyButton(0x39), JOY_PRESS1);
    EXPECT_EQ(ctrlKeyButton(0x1C), JOY_PRESS1);
}

}  // namespace
