// Operating-system services of the host: time and counters, debugger output, registry
// reads from a text file, the accessibility records, and the user language.
#include <cpuid.h>
#include <x86intrin.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/common/host_internal.h"
#include "host/common/play_script.h"
#include "host/win.h"

// ---- Time -----------------------------------------------------------------------

namespace {

HostTestClockFn g_testClock = nullptr;
void* g_testClockUser = nullptr;
u32 g_testClockMhz = 1000;  // the time-stamp counter's speed under the test clock

u64 hostMachineNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

u64 hostMonotonicNs(HostClockRead read) {
    if (g_testClock) return g_testClock(read, g_testClockUser);
    static const bool playScript = hostPlayScriptOn();
    return playScript ? hostPlayScriptClockNs(read) : hostMachineNs();
}

constexpr u32 CPU_FEATURE_TSC = 1u << 4;
constexpr u64 CPU_SPEED_MEASURE_NS = 10000000;  // 10 ms

// The time-stamp counter's rate in MHz, measured once per run against the monotonic clock
// (the operating system answers the processor speed from a measurement of its own).
u32 hostCpuSpeedMhz() {
    static u32 mhz = 0;
    if (mhz) return mhz;
    u64 t0 = hostMachineNs(), c0 = __rdtsc();
    timespec ts = {0, static_cast<long>(CPU_SPEED_MEASURE_NS)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    u64 c1 = __rdtsc(), t1 = hostMachineNs();
    f64 rate = t1 > t0 && c1 > c0 ? static_cast<f64>(c1 - c0) * 1000.0 / static_cast<f64>(t1 - t0) : 0.0;
    mhz = rate >= 1.0 ? static_cast<u32>(rate + 0.5) : 1000;
    return mhz;
}

}  // namespace

void hostSetTestClock(HostTestClockFn clock, void* user) {
    g_testClock = clock;
    g_testClockUser = user;
    u32 mhz = 0;
    if (clock && hostRegReadDword(HOST_HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                  "~MHz", &mhz) && mhz)
        g_testClockMhz = mhz;
}

void hostSleep(u32 milliseconds) {
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

u32 hostTickCount() { return static_cast<u32>(hostMonotonicNs(HOST_CLOCK_TICK_COUNT) / 1000000ull); }

bool hostQueryPerformanceCounter(i64* count) {
    if (!count) return false;
    *count = static_cast<i64>(hostMonotonicNs(HOST_CLOCK_PERFORMANCE_COUNTER));
    return true;
}

bool hostQueryPerformanceFrequency(i64* frequency) {
    if (!frequency) return false;
    *frequency = 1000000000;
    return true;
}

// Under a test clock the counter runs at the speed the registry reported when the clock was
// set, so that a timer turns its readings back into the clock's seconds.
u64 hostReadTimeStampCounter() {
    if (!g_testClock) return __rdtsc();
    unsigned __int128 ns = hostMonotonicNs(HOST_CLOCK_TIME_STAMP_COUNTER);
    return static_cast<u64>(ns * g_testClockMhz / 1000u);
}

// ORVANE_CPU_NO_TSC=1 hides the time-stamp counter, for runs that need the other clock.
u32 hostCpuFeatureFlags() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    u32 flags = __get_cpuid(1, &a, &b, &c, &d) ? d : 0;
    const char* noTsc = std::getenv("ORVANE_CPU_NO_TSC");
    if (noTsc && std::strcmp(noTsc, "1") == 0) flags &= ~CPU_FEATURE_TSC;
    // A play script's frames keep the time: the timers then read the performance counter, which follows them.
    if (hostPlayScriptOn()) flags &= ~CPU_FEATURE_TSC;
    return flags;
}

// ---- Debugger output ------------------------------------------------------------

void hostDebugOutput(const char* text) {
    if (!text) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// ---- Registry ---------------------------------------------------------------------

namespace {

constexpr const char* REGISTRY_FILE = "registry.txt";
// One whole line, however long, so that the tail of a long value is never read as a line of
// its own.
bool hostRegReadLine(std::FILE* f, std::string* out) {
    out->clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') return true;
        out->push_back(static_cast<char>(c));
    }
    return !out->empty();
}

bool hostRegNameEqual(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Finds ROOT\key\value in the file and copies its text (cut at `size`); registry names
// compare without regard to case, as on the original platform.
bool hostRegFind(HostRegRoot root, const char* key, const char* value, char* out, u32 size) {
    if (!key || !value || !out || size == 0) return false;
    std::FILE* f = std::fopen(REGISTRY_FILE, "r");
    if (!f) return false;
    const char* rootName = root == HOST_HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU";
    size_t keyLen = std::strlen(key), valueLen = std::strlen(value);
    std::string text;
    bool found = false;
    while (!found && hostRegReadLine(f, &text)) {
        while (!text.empty() && text.back() == '\r') text.pop_back();
        const char* line = text.c_str();
        const char* eq = std::strchr(line, '=');
        if (!eq) continue;
        size_t nameLen = static_cast<size_t>(eq - line);
        // ROOT '\' key '\' value
        if (nameLen != 4 + 1 + keyLen + 1 + valueLen) continue;
        if (!hostRegNameEqual(line, rootName, 4) || line[4] != '\\') continue;
        if (!hostRegNameEqual(line + 5, key, keyLen) || line[5 + keyLen] != '\\') continue;
        if (!hostRegNameEqual(line + 6 + keyLen, value, valueLen)) continue;
        std::snprintf(out, size, "%s", eq + 1);
        found = std::strlen(eq + 1) < size;
    }
    std::fclose(f);
    return found;
}

// The processor speed is the operating system's own value: a file that holds no such line
// still answers it. A line that holds it wins, also when it cannot be read as a number.
bool hostRegIsCpuSpeed(HostRegRoot root, const char* key, const char* value) {
    static const char CPU_KEY[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
    return root == HOST_HKEY_LOCAL_MACHINE && key && value && std::strlen(key) == sizeof CPU_KEY - 1 &&
           hostRegNameEqual(key, CPU_KEY, sizeof CPU_KEY - 1) && std::strlen(value) == 4 &&
           hostRegNameEqual(value, "~MHz", 4);
}

}  // namespace

// DWORD values are decimal or 0x-prefixed hexadecimal.
bool hostRegReadDword(HostRegRoot root, const char* key, const char* value, u32* out) {
    char text[64];
    if (!out) return false;
    if (!hostRegFind(root, key, value, text, sizeof text)) {
        if (!hostRegIsCpuSpeed(root, key, value)) return false;
        *out = hostCpuSpeedMhz();
        return true;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (end == text || *end != 0 || errno != 0 || v > 0xFFFFFFFFull || text[0] == '-') return false;
    *out = static_cast<u32>(v);
    return true;
}

// Fails when the value with its terminator does not fit in `size`.
bool hostRegReadString(HostRegRoot root, const char* key, const char* value, char* out, u32 size) {
    return hostRegFind(root, key, value, out, size);
}

// ---- Accessibility ------------------------------------------------------------------

namespace {

constexpr u32 ACCESS_RECORD_SIZES[HOST_ACCESS_COUNT] = {8, 24, 8, 12, 28};
constexpr u32 ACCESS_MAX_SIZE = 28;

u8 g_access[HOST_ACCESS_COUNT][ACCESS_MAX_SIZE];
bool g_accessInited = false;

void hostAccessInit() {
    if (g_accessInited) return;
    g_accessInited = true;
    for (u32 k = 0; k < HOST_ACCESS_COUNT; ++k) {
        std::memset(g_access[k], 0, ACCESS_MAX_SIZE);
        u32 size = ACCESS_RECORD_SIZES[k];
        u32 flags = ACCESS_FLAG_AVAILABLE | ACCESS_FLAG_HOTKEY;
        std::memcpy(g_access[k], &size, 4);
        std::memcpy(g_access[k] + 4, &flags, 4);
    }
}

}  // namespace

u32 hostAccessRecordSize(HostAccessKind kind) {
    return static_cast<u32>(kind) < HOST_ACCESS_COUNT ? ACCESS_RECORD_SIZES[kind] : 0;
}

bool hostGetAccessibility(HostAccessKind kind, void* record, u32 size) {
    if (!record || size == 0 || size != hostAccessRecordSize(kind)) return false;
    hostAccessInit();
    std::memcpy(record, g_access[kind], size);
    return true;
}

bool hostSetAccessibility(HostAccessKind kind, const void* record, u32 size) {
    if (!record || size == 0 || size != hostAccessRecordSize(kind)) return false;
    hostAccessInit();
    std::memcpy(g_access[kind], record, size);
    return true;
}

void hostResetAccessibility() {
    g_accessInited = false;
    hostAccessInit();
}

// ---- User language ------------------------------------------------------------------

namespace {

const u16 LANG_DEFAULT_ID = langMake(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr u16 SUBLANG_DEFAULT = 0x01;

struct LangName {
    const char* code;
    u16 primary;
};

const LangName LANG_NAMES[] = {
    {"de", LANG_GERMAN}, {"en", LANG_ENGLISH}, {"es", LANG_SPANISH}, {"fr", LANG_FRENCH},
    {"it", LANG_ITALIAN}, {"nl", LANG_DUTCH}, {"pt", 0x16}, {"sv", 0x1D}, {"da", 0x06},
    {"fi", 0x0B}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"ru", 0x19},
    {"cs", 0x05}, {"hu", 0x0E}, {"el", 0x08}, {"tr", 0x1F}, {"ja", 0x11}, {"ko", 0x12},
    {"zh", 0x04},
};

struct LangRegion {
    const char* region;
    u16 sub;
};

const LangRegion ENGLISH_REGIONS[] = {
    {"US", SUBLANG_ENGLISH_US}, {"GB", SUBLANG_ENGLISH_UK}, {"UK", SUBLANG_ENGLISH_UK},
    {"AU", 0x03}, {"CA", 0x04}, {"NZ", 0x05}, {"IE", 0x06}, {"ZA", 0x07},
};

const char* hostLocaleName(bool userSettings) {
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* v : vars) {
        if (!userSettings && std::strcmp(v, "LANG") != 0) continue;
        const char* s = std::getenv(v);
        if (s && *s) return s;
    }
    return "";
}

}  // namespace

// "ll[_RR][.codeset][@modifier]"
u16 hostLangIdFromLocale(const char* name) {
    if (!name) return LANG_DEFAULT_ID;
    char lang[8] = "", region[8] = "";
    size_t i = 0, n = 0;
    while (name[i] && std::isalpha(static_cast<unsigned char>(name[i])) && n + 1 < sizeof lang)
        lang[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i++])));
    lang[n] = 0;
    if (name[i] && name[i] != '_' && name[i] != '-' && name[i] != '.' && name[i] != '@')
        return LANG_DEFAULT_ID;  // not a locale name ("C", "POSIX" and the like end here too)
    if (name[i] == '_' || name[i] == '-') {
        ++i;
        n = 0;
        while (name[i] && std::isalpha(static_cast<unsigned char>(name[i])) && n + 1 < sizeof region)
            region[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i++])));
        region[n] = 0;
    }
    for (const LangName& l : LANG_NAMES) {
        if (std::strcmp(l.code, lang) != 0) continue;
        if (l.primary != LANG_ENGLISH) return langMake(l.primary, SUBLANG_DEFAULT);
        for (const LangRegion& r : ENGLISH_REGIONS)
            if (std::strcmp(r.region, region) == 0) return langMake(LANG_ENGLISH, r.sub);
        return LANG_DEFAULT_ID;
    }
    return LANG_DEFAULT_ID;
}

u16 hostUserDefaultLangId() { return hostLangIdFromLocale(hostLocaleName(true)); }

// The system's default is the one the whole system starts with: LANG alone.
u16 hostSystemDefaultLangId() { return hostLangIdFromLocale(hostLocaleName(false)); }
