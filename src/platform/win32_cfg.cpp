#include "platform/win32_cfg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Byte order of keys; looked up by the caller's text as it is (the game reads some keys every
// frame: no string is made for a lookup).
typedef std::map<std::string, std::vector<std::string>, std::less<>> ConfigStore;

ConfigStore& store() {
    static ConfigStore s;
    return s;
}

constexpr int CFG_LINE_MAX = 511;

bool isKeyEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=' || c == 0; }
bool isValueEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One line: key, then the first token that does not begin with '='.
void cfgParseLine(const char* p) {
    while (*p && static_cast<signed char>(*p) <= 32) ++p;
    const char* key = p;
    while (!isKeyEnd(*p)) ++p;
    if (p == key) return;
    std::string k(key, p);
    if (*p) ++p;  // the character that ended the key, '=' included, belongs to no token
    for (;;) {
        while (isBlank(*p)) ++p;
        if (!*p) return;
        const char* tok = p;
        while (!isValueEnd(*p)) ++p;
        if (*tok == '=') continue;
        store()[k].emplace_back(tok, p);
        return;
    }
}

i32 leadingInt(const char* text) { return static_cast<i32>(std::atoi(text)); }

}  // namespace

void cfgClear() { store().clear(); }

void cfgLoad(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return;
    store().clear();
    // Lines are read byte by byte: a NUL inside a line ends its text for the parser, but the
    // line itself ends only at its line feed. Past CFG_LINE_MAX bytes the rest of a line is dropped.
    char line[CFG_LINE_MAX + 1];
    size_t len = 0;
    for (;;) {
        int c = std::getc(f);
        if (c == EOF || c == '\n') {
            if (c == '\n' && len < CFG_LINE_MAX) line[len++] = '\n';
            if (len > 0) {
                line[len] = 0;
                cfgParseLine(line);
            }
            if (c == EOF) break;
            len = 0;
            continue;
        }
        if (len < CFG_LINE_MAX) line[len++] = static_cast<char>(c);
    }
    std::fclose(f);
}

void cfgSave(const char* path) {
    // Written beside the old file and renamed over it, so a failed write never loses it.
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    bool ok = true;
    for (const auto& [key, values] : store())
        for (const std::string& v : values) ok = std::fprintf(f, "%s=%s\n", key.c_str(), v.c_str()) >= 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path) != 0) std::remove(tmp.c_str());
}

const char* cfgGet(const char* key, const char* defaultText) {
    auto it = store().find(key);
    if (it == store().end()) {
        store()[key].emplace_back(defaultText);
        return defaultText;
    }
    if (it->second.empty()) return defaultText;
    return it->second.front().c_str();
}

static void cfgSetFirst(const char* key, const char* text) {
    std::vector<std::string>& values = store()[key];
    if (values.empty())
        values.emplace_back(text);
    else
        values.front() = text;
}

void cfgSetInt(const char* key, i32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    cfgSetFirst(key, text);
}

void cfgSetBool(const char* key, bool value) { cfgSetFirst(key, value ? "T" : "F"); }

i32 cfgCount(const char* key) {
    auto it = store().find(key);
    return it == store().end() ? 0 : static_cast<i32>(it->second.size());
}

const char* cfgGetNth(const char* key, const char* defaultText, i32 n) {
    auto it = store().find(key);
    if (it == store().end() || n < 0 || static_cast<size_t>(n) >= it->second.size()) return defaultText;
    return it->second[static_cast<size_t>(n)].c_str();
}

i32 cfgParseBool(const char* text) {
    static const char* const TRUE_WORDS[] = {"t", "true", "y", "yes"};
    size_t n = std::strlen(text);
    for (const char* word : TRUE_WORDS)
        if (strncasecmp(text, word, n) == 0) return 1;  // a shorter word fails at its end
    return 0;
}

i32 g_hwBrightness, g_fxParticles, g_scrWidth, g_scrHeight, g_scrHz;
i32 g_fxDecals, g_fxShadows, g_fxSpecular, g_fxDynlmap, g_fxGunmodel;

void winLoadSettings() {
    g_hwBrightness = leadingInt(cfgGet("hw_brightness", "8"));
    g_fxParticles = leadingInt(cfgGet("fx_particles", "8"));
    g_scrWidth = leadingInt(cfgGet("scr_width", "640"));
    g_scrHeight = leadingInt(cfgGet("scr_height", "480"));
    g_scrHz = leadingInt(cfgGet("scr_hz", "60"));
    g_fxDecals = cfgParseBool(cfgGet("fx_decals", "T"));
    g_fxShadows = cfgParseBool(cfgGet("fx_shadows", "T"));
    g_fxSpecular = cfgParseBool(cfgGet("fx_specular", "T"));
    g_fxDynlmap = cfgParseBool(cfgGet("fx_dynlmap", "T"));
    g_fxGunmodel = cfgParseBool(cfgGet("fx_gunmodel", "T"));
}

void winSaveSettings() {
    cfgSetInt("hw_brightness", g_hwBrightness);
    cfgSetInt("fx_particles", g_fxParticles);
    cfgSetInt("scr_width", g_scrWidth);
    cfgSetInt("scr_height", g_scrHeight);
    cfgSetInt("scr_hz", g_scrHz);
    cfgSetBool("fx_decals", g_fxDecals);
    cfgSetBool("fx_shadows", g_fxShadows);
    cfgSetBool("fx_specular", g_fxSpecular);
    cfgSetBool("fx_dynlmap", g_fxDynlmap);
    cfgSetBool("fx_gunmodel", g_fxGunmodel);
    cfgSave("orvane.cfg");
}
