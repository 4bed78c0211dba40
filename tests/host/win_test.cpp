/*
 * Checks the host layer's Win32-style calls, mostly on the null backend: process start, messages,
 * keyboard hooks, clocks, registry, accessibility, language and error names. Posted messages wait
 * in a queue until a peek removes them, and dispatch hands them to a window procedure that logs
 * them in g_seen. Hook procedures are plain functions, so they find their handles and report their
 * order through globals. The fixtures set up HostTest first and tear it down last. Environment
 * variables are process-wide, so the backend and locale tests put them back when they finish.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dxerr.h"
#include "host_fixture.h"

namespace {

// ---- Process --------------------------------------------------------------------------

TEST(HostProcess, JoinsArgumentsWithSingleSpaces) {
    // The program name is dropped and nothing is quoted. An empty argument still gets its
    // separator, which leaves two spaces before "c".
    struct Case { std::vector<const char*> argv; const char* line; };
    const Case cases[] = {
        {{"orvane"}, ""},
        {{"orvane", "-log"}, "-log"},
        {{"orvane", "-log", "12", "-pstart"}, "-log 12 -pstart"},
        {{"orvane", "a\tb", "", "c"}, "a\tb  c"},
    };
    for (const Case& c : cases) {
        char out[64];
        hostJoinArgs(static_cast<int>(c.argv.size()), const_cast<char**>(c.argv.data()), out, sizeof out);
        EXPECT_STREQ(out, c.line);
    }
    const char* longArgs[] = {"orvane", "abcdef", "ghijkl"};
    // The full line "abcdef ghijkl" needs 14 bytes with its terminator. With 8, the first 7
    // characters are kept and the result is still terminated.
    char small[8];
    hostJoinArgs(3, const_cast<char**>(longArgs), small, sizeof small);
    EXPECT_STREQ(small, "abcdef ");
}

TEST(HostProcess, InstanceIsNotNull) { EXPECT_NE(hostInstance(), nullptr); }

TEST(HostProcess, BackendChoice) {
    struct Case { const char* value; HostBackendKind kind; bool complains; };
    // An empty value selects sdl silently, while an unknown name also falls back to sdl but must
    // say so on stderr.
    const Case cases[] = {
        {"null", HOST_BACKEND_NULL, false}, {"sdl", HOST_BACKEND_SDL, false},
        {"", HOST_BACKEND_SDL, false}, {"vulkan", HOST_BACKEND_SDL, true},
    };
    for (const Case& c : cases) {
        setenv("ORVANE_HOST", c.value, 1);
        ::testing::internal::CaptureStderr();
        hostInit(0, nullptr);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(hostBackend(), c.kind) << c.value;
        EXPECT_EQ(!err.empty(), c.complains) << c.value;
    }
    // Later tests in this process expect the null backend, and the last case left sdl selected.
    setenv("ORVANE_HOST", "null", 1);
    hostInit(0, nullptr);
    EXPECT_EQ(hostBackend(), HOST_BACKEND_NULL);
}

// ---- Message queue and window ---------------------------------------------------------------

std::vector<u32> g_seen;

// Logs the message before passing it on. The default procedure then still acts on it, and a
// message sent from inside that handling is logged after the one that caused it.
i64 recordingProc(HostWindow* w, u32 message, u64 wParam, i64 lParam) {
    g_seen.push_back(message);
    return hostDefWindowProc(w, message, wParam, lParam);
}

class HostMessages : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Cleared before the window exists, so a message sent during creation would show up in the
        // exact list that the close test compares.
        g_seen.clear();
        window = hostCreateWindow("test", 320, 240, recordingProc);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // Also runs after a test that has already closed the window, so the call must accept a
        // window that is gone.
        hostDestroyWindow(window);
        HostTest::TearDown();
    }
    HostWindow* window = nullptr;
};

// The quit request is posted third but comes out last: it is held back until the ordinary messages
// have been taken. Its wParam carries the exit code, 3.
TEST_F(HostMessages, FifoOrderWithQuitLast) {
    hostPostMessage(window, WM_PAINT, 1, 0);
    hostPostMessage(window, WM_ACTIVATEAPP, 2, 0);
    hostPostQuitMessage(3);
    hostPostMessage(window, WM_CHAR, 4, 0);

    HostMsg m;
    ASSERT_TRUE(hostPeekMessage(&m, false));  // a peek that keeps the message
    EXPECT_EQ(m.message, WM_PAINT);
    const u32 expect[] = {WM_PAINT, WM_ACTIVATEAPP, WM_CHAR};
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(hostPeekMessage(&m, true));
        EXPECT_EQ(m.message, expect[i]);
        // The posted values are 1, 2 and 4, because 3 went to the quit message; hence the special
        // case for the last index.
        EXPECT_EQ(m.wParam, (i == 2 ? 4u : i + 1));
        EXPECT_EQ(m.window, window);
    }
    ASSERT_TRUE(hostPeekMessage(&m, true));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // The quit message is delivered once, then the queue is empty.
    EXPECT_FALSE(hostPeekMessage(&m, true));
}

TEST_F(HostMessages, TranslateQueuesCharacterNext) {
    // This paint message stays queued as a marker. A translated character must come out ahead of
    // it, and a key without a character leaves the marker in front.
    hostPostMessage(window, WM_PAINT, 0, 0);
    struct Case { u64 vk; u64 ch; };
    // Letters come out in lower case, as no shift key is held. A ch of 0 marks keys that produce
    // no character.
    const Case cases[] = {{'A', 'a'}, {'Z', 'z'}, {'7', '7'}, {0x20, 0x20}, {0x08, 0x08}, {0x0D, 0x0D},
                          {0x70 /* F1 */, 0}, {0x25 /* left */, 0}};
    for (const Case& c : cases) {
        // The key message itself is not posted, so the character is the only thing that
        // translation can add to the queue.
        HostMsg key = {window, WM_KEYDOWN, c.vk, 0};
        hostTranslateMessage(&key);
        HostMsg m;
        ASSERT_TRUE(hostPeekMessage(&m, false));
        if (c.ch) {
            EXPECT_EQ(m.message, WM_CHAR) << c.vk;
            EXPECT_EQ(m.wParam, c.ch);
            // Takes the character out again so the next case starts with just the marker.
            hostPeekMessage(&m, true);
        } else {
            EXPECT_EQ(m.message, WM_PAINT) << c.vk;
        }
    }
    HostMsg up = {window, WM_KEYUP, 'A', 0};
    hostTranslateMessage(&up);
    // The one message left is the marker: releasing a key makes no character.
    EXPECT_EQ(hostQueuedMessageCount(), 1u);
}

TEST_F(HostMessages, CloseDestroysWindowAndQuits) {
    hostPostMessage(window, WM_CLOSE, 0, 0);
    hostPostMessage(window, WM_PAINT, 0, 0);  // dropped with the window
    HostMsg m;
    ASSERT_TRUE(hostPeekMessage(&m, true));
    // The default handling of the close destroys the window inside this call, so the destroy
    // message reaches the procedure before dispatch returns, and the paint message still queued is
    // discarded.
    hostDispatchMessage(&m);
    EXPECT_EQ(g_seen, (std::vector<u32>{WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(hostMainWindow(), nullptr);
    EXPECT_FALSE(nullWindowOpen());

    ASSERT_TRUE(hostPeekMessage(&m, true));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_FALSE(hostPeekMessage(&m, true));

    // A message that still names the closed window returns 0 and does not reach the procedure, so
    // g_seen keeps its two entries.
    HostMsg late = {window, WM_PAINT, 0, 0};
    EXPECT_EQ(hostDispatchMessage(&late), 0);
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(HostMessages, OneWindowAtATime) {
    // The fixture's window is still open, so a second one is refused.
    EXPECT_EQ(hostCreateWindow("second", 10, 10, recordingProc), nullptr);
    hostSetWindowSize(window, 800, 600, true);
    // The newest entry in the null output's record comes from the resize: a holds the width, and c
    // holds the final true argument as 1.
    const NullCall& last = nullOutputCalls().back();
    EXPECT_EQ(last.kind, NULLCALL_SET_WINDOW_MODE);
    EXPECT_EQ(last.a, 800);
    EXPECT_EQ(last.c, 1);
}

// ---- Keyboard hooks ------------------------------------------------------------------------

HostHook* g_older = nullptr;
// A hook needs its own handle to pass an event on, and its signature has no room for one, so the
// handles are globals.
HostHook* g_newer = nullptr;
std::vector<std::string> g_hookLog;
// What olderHook returns; the test sets it to 1 to make that hook swallow the key.
i64 g_olderResult = 0;

// Runs last in the chain, so passing the event on must give 0. It still returns its own result,
// which newerHook hands back.
i64 olderHook(i32 code, u64 wParam, i64 lParam) {
    g_hookLog.push_back("older");
    EXPECT_EQ(code, HC_ACTION);
    EXPECT_EQ(wParam, WM_KEYDOWN);
    EXPECT_NE(lParam, 0);
    i64 r = hostCallNextHook(g_older, code, wParam, lParam);
    EXPECT_EQ(r, 0);  // the chain ends here
    return g_olderResult;
}

// Swallows Alt+F4 by returning 1 without calling the next hook, so olderHook does not see that
// key. Other events go down the chain, and the result from there becomes its own.
i64 newerHook(i32 code, u64 wParam, i64 lParam) {
    g_hookLog.push_back("newer");
    const auto* ev = reinterpret_cast<const HostKeyboardEvent*>(lParam);
    if (code == HC_ACTION && ev->vkCode == VK_F4 && (ev->flags & LLKHF_ALTDOWN)) return 1;
    return hostCallNextHook(g_newer, code, wParam, lParam);
}

TEST_F(HostTest, HookChainSwallowsAndPassesOn) {
    HostKeyboardEvent f4 = {VK_F4, 0x3E, LLKHF_ALTDOWN, 0, 0};
    HostKeyboardEvent a = {'A', 0x1E, 0, 0, 0};
    // With no hooks installed nothing can swallow the key.
    EXPECT_FALSE(hostRunKeyboardHooks(WM_KEYDOWN, &f4));  // no hooks

    EXPECT_EQ(hostSetWindowsHook(2, olderHook, hostInstance(), 0), nullptr);  // only low-level keyboard hooks
    // The hook installed last runs first, so newerHook sees a key before olderHook.
    g_older = hostSetWindowsHook(WH_KEYBOARD_LL, olderHook, hostInstance(), 0);
    g_newer = hostSetWindowsHook(WH_KEYBOARD_LL, newerHook, hostInstance(), 0);
    ASSERT_NE(g_older, nullptr);
    ASSERT_NE(g_newer, nullptr);

    g_hookLog.clear();
    EXPECT_TRUE(hostRunKeyboardHooks(WM_KEYDOWN, &f4));
    EXPECT_EQ(g_hookLog, (std::vector<std::string>{"newer"}));

    g_hookLog.clear();
    EXPECT_FALSE(hostRunKeyboardHooks(WM_KEYDOWN, &a));
    EXPECT_EQ(g_hookLog, (std::vector<std::string>{"newer", "older"}));

    g_olderResult = 1;  // a swallow further down the chain also counts
    EXPECT_TRUE(hostRunKeyboardHooks(WM_KEYDOWN, &a));
    // The global outlives this test, so it is set back to passing keys on.
    g_olderResult = 0;
}

// ---- Time ----------------------------------------------------------------------------------

TEST_F(HostTest, CountersAdvanceWithSleep) {
    i64 f = 0, c0 = 0, c1 = 0;
    ASSERT_TRUE(hostQueryPerformanceFrequency(&f));
    // The counter runs in nanoseconds, so the 20 ms sleep must add at least 20,000,000.
    EXPECT_EQ(f, 1000000000);
    u32 t0 = hostTickCount();
    ASSERT_TRUE(hostQueryPerformanceCounter(&c0));
    u64 r0 = hostReadTimeStampCounter();
    hostSleep(20);
    ASSERT_TRUE(hostQueryPerformanceCounter(&c1));
    u32 t1 = hostTickCount();
    EXPECT_GE(c1 - c0, 20000000);
    // Allows one millisecond of slack on the coarser clock. The unsigned difference stays right
    // even if the tick count wraps between the two readings.
    EXPECT_GE(t1 - t0, 19u);
    EXPECT_GT(hostReadTimeStampCounter(), r0);
}

TEST_F(HostTest, TimeStampCounterFlagCanBeHidden) {
    // Cleared first so that the baseline holds the processor's real flags.
    unsetenv("ORVANE_CPU_NO_TSC");
    u32 real = hostCpuFeatureFlags();
    EXPECT_NE(real & 0x10u, 0u);  // every x86-64 processor has one
    setenv("ORVANE_CPU_NO_TSC", "1", 1);
    // Bit 4 is the time stamp counter's feature bit. Hiding it must leave the other bits as they
    // were.
    EXPECT_EQ(hostCpuFeatureFlags(), real & ~0x10u);
}

// ---- Registry ------------------------------------------------------------------------------

class HostRegistry : public HostTest {
protected:
    // The host reads registry.txt from the current directory, so the test moves into a directory
    // of its own. The process id in the name keeps test processes running side by side apart.
    void SetUp() override {
        HostTest::SetUp();
        old = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("orvane_reg_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so the process is not left in one that no
        // longer exists.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
        HostTest::TearDown();
    }
    // Replaces the whole file. The host must notice it even if an earlier read found no file.
    void write(const char* text) {
        std::FILE* f = std::fopen("registry.txt", "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    std::filesystem::path old, dir;
};

TEST_F(HostRegistry, ReadsValuesFromTheFile) {
    const char* cpu = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
    // A failed read must leave the caller's value alone, so the 7 has to survive.
    u32 v = 7;
    EXPECT_FALSE(hostRegReadDword(HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Hex", &v));  // no file
    EXPECT_EQ(v, 7u);
    // The processor speed is the host's own measurement then, once per run, in whole MHz.
    ASSERT_TRUE(hostRegReadDword(HOST_HKEY_LOCAL_MACHINE, cpu, "~MHz", &v));
    EXPECT_GT(v, 100u);
    u32 again = 0;
    ASSERT_TRUE(hostRegReadDword(HOST_HKEY_LOCAL_MACHINE, cpu, "~MHz", &again));
    EXPECT_EQ(again, v);
    // Once the file gives a processor speed, that value replaces the measured one. The text also
    // mixes line endings, has a value ending in a backslash and includes a line without an equals
    // sign, none of which may disturb the other entries.
    write("# comment line\n"
          "HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\~MHz=2000\r\n"
          "HKCU\\Software\\Orvane\\Hex=0x10\n"
          "HKCU\\Software\\Orvane\\Bad=12abc\n"
          "HKCU\\Software\\Orvane\\Big=4294967296\n"
          "HKCU\\Software\\Orvane\\Profiles=C:\\games\\profiles\\\n"
          "no equals sign here\n");
    // Key and value names match in either case, but the root must match too. A number must be
    // valid as a whole: 12abc is refused, not read as 12, and 4294967296, one more than a u32 can
    // hold, is refused instead of wrapping to 0.
    struct Case { HostRegRoot root; const char* key; const char* value; bool found; u32 dword; };
    const Case cases[] = {
        {HOST_HKEY_LOCAL_MACHINE, cpu, "~MHz", true, 2000},
        {HOST_HKEY_LOCAL_MACHINE, "hardware\\description\\system\\centralprocessor\\0", "~mhz", true, 2000},
        {HOST_HKEY_CURRENT_USER, cpu, "~MHz", false, 0},  // other root
        {HOST_HKEY_LOCAL_MACHINE, cpu, "MHz", false, 0},
        {HOST_HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1", "~MHz", false, 0},
        {HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Hex", true, 16},
        {HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Bad", false, 0},
        {HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Big", false, 0},
        {HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Missing", false, 0},
    };
    for (const Case& c : cases) {
        u32 d = 0;
        EXPECT_EQ(hostRegReadDword(c.root, c.key, c.value, &d), c.found) << c.key << " " << c.value;
        if (c.found) {
            EXPECT_EQ(d, c.dword);
        }
    }
    char s[64];
    ASSERT_TRUE(hostRegReadString(HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Profiles", s, sizeof s));
    EXPECT_STREQ(s, "C:\\games\\profiles\\");
    // The string needs 19 bytes with its terminator. A buffer that is too small makes the read
    // fail instead of giving a cut-off path.
    char tiny[8];
    EXPECT_FALSE(hostRegReadString(HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Profiles", tiny, sizeof tiny));
}

// A value of any length belongs to its own line: a tail past the old 1,023-byte buffer is not
// read as a line of its own, so it cannot forge another value.
TEST_F(HostRegistry, LongLineIsReadWhole) {
    const std::string forged = "HKCU\\Software\\Orvane\\Forged=1";
    const std::string head = "HKCU\\Software\\Orvane\\Long=";
    // Pads the start of the line to exactly 1,023 characters: the head takes 26, so 997 are added.
    // The forged text then begins right at the old boundary.
    std::string longValue(1023 - head.size(), 'x');
    std::string text = head + longValue + forged + "\nHKCU\\Software\\Orvane\\After=5\n";
    write(text.c_str());
    u32 v = 0;
    EXPECT_FALSE(hostRegReadDword(HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Forged", &v));
    // The line after the long one must still be found.
    ASSERT_TRUE(hostRegReadDword(HOST_HKEY_CURRENT_USER, "Software\\Orvane", "After", &v));
    EXPECT_EQ(v, 5u);
    std::vector<char> s(4096);
    ASSERT_TRUE(hostRegReadString(HOST_HKEY_CURRENT_USER, "Software\\Orvane", "Long", s.data(), s.size()));
    // The value runs to the end of its line, 1,026 characters, and the second equals sign stays
    // part of it, so the line is split at the first.
    EXPECT_EQ(std::string(s.data()), longValue + forged);
}

// ---- Accessibility -------------------------------------------------------------------------

TEST_F(HostTest, AccessibilityRecordsKeepTheirSizes) {
    // Sizes are in bytes. The largest is 28, and rec has 32 bytes, which also covers the size that
    // is 4 too big.
    const u32 sizes[HOST_ACCESS_COUNT] = {8, 24, 8, 12, 28};
    for (u32 k = 0; k < HOST_ACCESS_COUNT; ++k) {
        auto kind = static_cast<HostAccessKind>(k);
        EXPECT_EQ(hostAccessRecordSize(kind), sizes[k]);
        u32 rec[8] = {};
        // A size that is off by 4 in either direction is refused, for reading and for writing.
        EXPECT_FALSE(hostGetAccessibility(kind, rec, sizes[k] + 4));
        EXPECT_FALSE(hostSetAccessibility(kind, rec, sizes[k] - 4));
        ASSERT_TRUE(hostGetAccessibility(kind, rec, sizes[k]));
        // The host fills in the first word with the record's size; the flags are in the second.
        EXPECT_EQ(rec[0], sizes[k]);
        EXPECT_EQ(rec[1], ACCESS_FLAG_AVAILABLE | ACCESS_FLAG_HOTKEY);
        // These two were the only flags set, so clearing them leaves 0, and reading the record
        // back shows that the change was stored.
        rec[1] &= ~(ACCESS_FLAG_AVAILABLE | ACCESS_FLAG_HOTKEY);
        ASSERT_TRUE(hostSetAccessibility(kind, rec, sizes[k]));
        u32 back[8] = {};
        ASSERT_TRUE(hostGetAccessibility(kind, back, sizes[k]));
        EXPECT_EQ(back[1], 0u);
    }
    // The count itself is not a valid kind, and its size is 0.
    EXPECT_EQ(hostAccessRecordSize(HOST_ACCESS_COUNT), 0u);
}

// ---- Language ------------------------------------------------------------------------------

TEST(HostLanguage, IdsFromLocaleNames) {
    struct Case { const char* name; u16 primary; u16 sub; };
    // The codeset after the dot and the modifier after the at sign are ignored. The territory
    // matters for English, while fr_CA gets the same 1 as fr_FR. Names that are not recognised, C,
    // POSIX and an empty name become US English.
    const Case cases[] = {
        {"de_DE.UTF-8", LANG_GERMAN, 1}, {"de", LANG_GERMAN, 1},
        {"en_GB.UTF-8", LANG_ENGLISH, SUBLANG_ENGLISH_UK}, {"en_US", LANG_ENGLISH, SUBLANG_ENGLISH_US},
        {"en", LANG_ENGLISH, SUBLANG_ENGLISH_US}, {"en_AU.UTF-8", LANG_ENGLISH, 3},
        {"es_ES", LANG_SPANISH, 1}, {"fr_FR.ISO-8859-1", LANG_FRENCH, 1}, {"fr_CA", LANG_FRENCH, 1},
        {"it_IT@euro", LANG_ITALIAN, 1}, {"nl_NL", LANG_DUTCH, 1}, {"sv_SE.UTF-8", 0x1D, 1},
        {"C", LANG_ENGLISH, SUBLANG_ENGLISH_US}, {"C.UTF-8", LANG_ENGLISH, SUBLANG_ENGLISH_US},
        {"POSIX", LANG_ENGLISH, SUBLANG_ENGLISH_US}, {"", LANG_ENGLISH, SUBLANG_ENGLISH_US},
        {"xx_YY", LANG_ENGLISH, SUBLANG_ENGLISH_US}, {"german", LANG_ENGLISH, SUBLANG_ENGLISH_US},
    };
    for (const Case& c : cases) {
        u16 id = hostLangIdFromLocale(c.name);
        EXPECT_EQ(langPrimary(id), c.primary) << c.name;
        EXPECT_EQ(langSub(id), c.sub) << c.name;
    }
    EXPECT_EQ(hostLangIdFromLocale(nullptr), langMake(LANG_ENGLISH, SUBLANG_ENGLISH_US));
}

TEST(HostLanguage, EnvironmentPrecedence) {
    std::string saved[3];
    bool had[3];
    const char* vars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(vars[i]);
        // Kept apart from the text because an unset variable and an empty one must be restored
        // differently. The text is copied, since a later setenv may invalidate what getenv
        // returned.
        had[i] = v != nullptr;
        if (v) saved[i] = v;
        unsetenv(vars[i]);
    }
    EXPECT_EQ(hostUserDefaultLangId(), langMake(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // The variables are added from the weakest to the strongest, so each new one must override the
    // last: LANG, then LC_MESSAGES, then LC_ALL.
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(langPrimary(hostUserDefaultLangId()), LANG_FRENCH);
    setenv("LC_MESSAGES", "de_DE", 1);
    EXPECT_EQ(langPrimary(hostUserDefaultLangId()), LANG_GERMAN);
    setenv("LC_ALL", "en_GB", 1);
    EXPECT_EQ(hostUserDefaultLangId(), langMake(LANG_ENGLISH, SUBLANG_ENGLISH_UK));
    // The system language still follows LANG here, although the two stronger variables are set.
    EXPECT_EQ(langPrimary(hostSystemDefaultLangId()), LANG_FRENCH);
    setenv("LC_ALL", "", 1);  // empty values do not count
    EXPECT_EQ(langPrimary(hostUserDefaultLangId()), LANG_GERMAN);
    // The checks above use EXPECT, which does not leave the test, so the caller's environment is
    // restored even when one of them fails.
    for (int i = 0; i < 3; ++i) {
        if (had[i]) setenv(vars[i], saved[i].c_str(), 1);
        else unsetenv(vars[i]);
    }
}

// ---- Error names ---------------------------------------------------------------------------

TEST(HostDxerr, NamesEveryCode) {
    struct Case { HResult hr; const char* name; };
    const Case cases[] = {
        {HR_OK, "HR_OK"}, {HR_FALSE, "HR_FALSE"}, {HR_E_FAIL, "HR_E_FAIL"},
        {HR_E_OUTOFMEMORY, "HR_E_OUTOFMEMORY"}, {HR_E_INVALIDARG, "HR_E_INVALIDARG"},
        {HR_E_NOTIMPL, "HR_E_NOTIMPL"}, {HR_GFX_INVALIDCALL, "HR_GFX_INVALIDCALL"},
        {HR_GFX_NOTAVAILABLE, "HR_GFX_NOTAVAILABLE"}, {HR_GFX_DEVICELOST, "HR_GFX_DEVICELOST"},
        {HR_GFX_NOTFOUND, "HR_GFX_NOTFOUND"}, {HR_GFX_OUTOFVIDMEM, "HR_GFX_OUTOFVIDMEM"},
        {HR_INPUT_NOTACQUIRED, "HR_INPUT_NOTACQUIRED"}, {HR_INPUT_INPUTLOST, "HR_INPUT_INPUTLOST"},
        {HR_INPUT_NOTFOUND, "HR_INPUT_NOTFOUND"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(dxerrName(c.hr), c.name);
        // The wording of a description is left open; it just may not be the fallback text.
        EXPECT_STRNE(dxerrDescription(c.hr), "Unknown") << c.name;
    }
    // Codes outside the table, including a negative one, give the fallback text.
    EXPECT_STREQ(dxerrName(0x12345678), "Unknown");
    EXPECT_STREQ(dxerrDescription(-2), "Unknown");
}

}  // namespace
