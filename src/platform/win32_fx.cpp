/*
 * Loads effect files from the pak, compiles them into one shared pool and hands them out by name.
 * fxInit creates the pool and passes the listed names to fxLoad, which reads the bytes and calls
 * fxCreate inside a pass of "_startup"; fxCreate picks a technique and fxRegister puts the effect
 * in the map. The map owns one reference to each effect until it is replaced or fxReleaseAll runs.
 * Changes to the map raise g_fxfileGeneration, which makes the lookup cache of fxfileFind stale.
 * The device and its caps must be set before fxInit.
 */
#include "platform/win32_fx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/maths.h"
#include "core/packfile.h"
#include "host/gfxx.h"
#include "host/win.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"

const char* const FX_LIST[FX_LIST_COUNT] = {
    "_startup",       "_default",         "_default_notex",     "_default_nocol",     "_default_nocoltex",
    "bead",           "litbead",          "litbead_fixa",       "bead_tm",            "litbead_tm",
    "fillet",         "litfillet",        "litfillet_fixa",     "litdirfillet",       "shadowgen_bead",
    "shadowgen_fillet", "shadowproj_bead", "shadowproj_fillet", "proj_bead",          "proj_fillet",
    "monochrome",     "boxlight_bead",    "boxlight1_bead",     "_default_nocolbb",
};

namespace {

struct FxEntry {
    GfxxEffect* effect;
    u32 flag;  // kept with the effect, never read
};

// The transparent comparison lets fxfileFind search with a plain C string without building a
// std::string. Map nodes stay in place when others are inserted, so a cached pointer to a key
// holds until the map is cleared.
std::map<std::string, FxEntry, std::less<>> s_effects;
GfxxEffectPool* s_pool;

// The effects found lately, by where the name asked with lies: the draws ask for the same few
// effects by the same literal names over and over. A hit still compares the name's text, so a
// reused buffer holding another name is looked up again; any change to the set empties it.
struct FxFound {
    const char* asked;
    const std::string* name;  // the map's key
    GfxxEffect* effect;
    // Zeroed slots hold 0 here while the counter starts at 1, so an unused slot does not match.
    u32 generation;
};
FxFound s_found[16];

// Compiler texts are logged whole but never longer than this.
constexpr u32 FX_ERROR_TEXT_MAX = 4096;

// Reads include files through the pak layer, relative to the effect folder.
class FxInclude final : public GfxxInclude {
public:
    HResult Open(GfxxIncludeType, const char* fileName, const void*, const void** data, u32* bytes) override {
        char path[256];
        std::snprintf(path, sizeof path, "win32\\fx\\%s", fileName ? fileName : "");
        i32 size = packfileGetSize(path);
        logPrintf("fx include '%s':", path);
        // An empty include is refused just like a missing one. On success the buffer belongs to
        // the compiler until it calls Close, which frees it with the matching array delete.
        if (size < 1) {
            logPrintf("fail\n");
            return HR_E_FAIL;
        }
        logPrintf("ok\n");
        u8* buffer = new u8[static_cast<u32>(size)];
        packfileRead(path, buffer, static_cast<u32>(size));
        *data = buffer;
        *bytes = static_cast<u32>(size);
        return HR_OK;
    }
    HResult Close(const void* data) override {
        delete[] static_cast<const u8*>(data);
        return HR_OK;
    }
};

FxInclude s_include;

// The compiler's text, cut to its buffer and to FX_ERROR_TEXT_MAX, to the debug log and
// the debugger output; the text is never used as a format.
void fxLogErrors(GfxxBuffer* errors) {
    if (!errors) return;
    // Two spare bytes: a text of 4096 characters puts the added newline at index 4096 and the
    // terminator at 4097.
    char text[FX_ERROR_TEXT_MAX + 2];
    u32 n = errors->GetBufferSize();
    if (n > FX_ERROR_TEXT_MAX) n = FX_ERROR_TEXT_MAX;
    const char* src = static_cast<const char*>(errors->GetBufferPointer());
    u32 len = 0;
    while (src && len < n && src[len]) {
        text[len] = src[len];
        ++len;
    }
    if (len == 0 || text[len - 1] != '\n') text[len++] = '\n';
    text[len] = 0;
    winLogWrite(text);
    hostDebugOutput(text);
}

bool fxStartupRunning(GfxxEffect* startup) { return startup && startup->active(); }

// Takes over the caller's reference. A different effect already held under the name is released
// first; registering the same pointer again must not release it, since the map still uses it.
void fxRegister(const char* name, GfxxEffect* effect) {
    auto it = s_effects.find(name);
    if (it != s_effects.end() && it->second.effect != effect) it->second.effect->Release();
    s_effects[name] = {effect, 0};
    ++g_fxfileGeneration;
}

// Only FX_NOT_COMPILED makes fxLoad try again and then exit; FX_NO_TECHNIQUE leaves the effect out
// and loading goes on.
enum FxResult { FX_OK, FX_NOT_COMPILED, FX_NO_TECHNIQUE };

// Creates the effect and registers it with its first usable technique.
FxResult fxCreate(const char* name, const void* data, u32 size) {
    GfxxEffect* effect = nullptr;
    GfxxBuffer* errors = nullptr;
    HResult hr = gfxxCreateEffect(g_dev, data, size, nullptr, &s_include, GFXXSHADER_SKIPVALIDATION, s_pool, &effect,
                                  &errors);
    if (hrFailed(hr) || !effect) {
        fxLogErrors(errors);
        if (errors) errors->Release();
        logPrintf("failed %s\n", name);
        if (effect) effect->Release();
        return FX_NOT_COMPILED;
    }
    if (errors) errors->Release();

    GfxxHandle tech = nullptr;
    if (hrFailed(effect->FindNextValidTechnique(nullptr, &tech))) {
        logPrintf("failed %s\n", name);
        effect->Release();
        return FX_NO_TECHNIQUE;
    }
    // Walks the valid techniques until one can be set. A successful search that yields a null
    // handle ends the walk, and "_default" is then tried by name. Each way out either registers
    // the effect or releases it.
    for (;;) {
        if (!tech || hrFailed(effect->SetTechnique(tech))) {
            if (!tech) {
                if (hrSucceeded(effect->SetTechnique("_default"))) {
                    logPrintf("adding tech2:'%s'\n", "_default");
                    fxRegister(name, effect);
                    return FX_OK;
                }
                logPrintf("no tech\n");
                effect->Release();
                return FX_NO_TECHNIQUE;
            }
            logPrintf("failed to validate\n");
        } else {
            GfxxTechniqueDesc desc = {};
            effect->GetTechniqueDesc(tech, &desc);
            const char* techName = desc.name ? desc.name : "";
            // With software vertex processing a technique named "_vs_1_1" is passed over although
            // it was set, and the search goes on from it; a later SetTechnique replaces it.
            if (!(g_softwareVp && std::strcmp(techName, "_vs_1_1") == 0)) {
                logPrintf("adding tech:'%s'\n", techName);
                fxRegister(name, effect);
                return FX_OK;
            }
        }
        if (hrFailed(effect->FindNextValidTechnique(tech, &tech))) {
            logPrintf("failed %s\n", name);
            effect->Release();
            return FX_NO_TECHNIQUE;
        }
    }
}

void fxStartupBegin(GfxxEffect* startup) {
    u32 passes = 0;
    startup->Begin(&passes, 0);
    startup->BeginPass(0);
}

void fxStartupEnd(GfxxEffect* startup) {
    startup->EndPass();
    startup->End();
}

}  // namespace

void fxInit() {
    if (!s_pool && hrFailed(gfxxCreateEffectPool(&s_pool))) s_pool = nullptr;
    for (int i = 0; i < FX_LIST_COUNT; ++i) {
        // The last list entry needs more than two simultaneous textures, so it must stay last in
        // FX_LIST for this test to skip the right one.
        if (i == FX_LIST_COUNT - 1 && g_caps.maxSimultaneousTextures <= 2) break;
        fxLoad(FX_LIST[i]);
    }
    fxRunStartup();
}

void fxLoad(const char* name) {
    logPrintf("fx '%s':\n", name);
    char path[256];
    std::snprintf(path, sizeof path, "win32\\fx\\%s.fx", name);
    logPrintf("fx load '%s':\n", path);
    i32 size = packfileGetSize(path);
    logPrintf("fx load '%s':\n", path);
    if (size < 0) {
        logPrintf("fail\n");
        return;
    }
    logPrintf("ok\n");
    u8* data = new u8[static_cast<u32>(size) + 1];
    packfileRead(path, data, static_cast<u32>(size));

    // Null while "_startup" itself is first loaded. As it heads the list, the effects after it are
    // compiled between its BeginPass and EndPass.
    GfxxEffect* startup = fxfileFind("_startup");
    if (startup) fxStartupBegin(startup);
    // An effect that does not compile is tried once more and is then fatal; one that
    // compiles but has no technique the device can use is only left out.
    if (fxCreate(name, data, static_cast<u32>(size)) == FX_NOT_COMPILED) {
        // The pass is closed and opened afresh so that the second attempt starts from the state
        // "_startup" sets.
        if (fxStartupRunning(startup)) {
            fxStartupEnd(startup);
            fxStartupBegin(startup);
        }
        if (fxCreate(name, data, static_cast<u32>(size)) == FX_NOT_COMPILED) {
            logFlush();
            std::exit(1);
        }
    }
    if (startup) fxStartupEnd(startup);
    delete[] data;
}

u32 g_fxfileGeneration = 1;

GfxxEffect* fxfileFind(const char* name) {
    if (!name) return nullptr;
    // The slot comes from the name's address without its low three bits: 0x1238 gives 0x247 and
    // slot 7. Names that share a slot simply overwrite each other.
    FxFound& f = s_found[(reinterpret_cast<uintptr_t>(name) >> 3) % 16];
    // The generation must be compared before f.name is read, because that pointer leads into a map
    // key which fxReleaseAll destroys.
    if (f.asked == name && f.generation == g_fxfileGeneration && std::strcmp(name, f.name->c_str()) == 0) return f.effect;
    auto it = s_effects.find(name);
    if (it == s_effects.end()) return nullptr;
    f = {name, &it->first, it->second.effect, g_fxfileGeneration};
    return it->second.effect;
}

void fxRunStartup() {
    GfxxEffect* startup = fxfileFind("_startup");
    if (!startup) return;
    u32 passes = 0;
    // Unlike fxStartupBegin, this asks Begin not to save the device state, so what the pass sets
    // stays in force after End.
    startup->Begin(&passes, GFXXFX_DONOTSAVESTATE);
    startup->BeginPass(0);
    startup->EndPass();
    startup->End();
}

void fxOnLostDevice() {
    for (auto& [name, e] : s_effects) e.effect->OnLostDevice();
}

void fxOnResetDevice() {
    for (auto& [name, e] : s_effects) e.effect->OnResetDevice();
    fxRunStartup();
}

// The generation is raised so that cached effect pointers are no longer returned, and the pool
// pointer is cleared so that a later fxInit creates a new one.
void fxReleaseAll() {
    for (auto& [name, e] : s_effects) e.effect->Release();
    s_effects.clear();
    ++g_fxfileGeneration;
    if (s_pool) s_pool->Release();
    s_pool = nullptr;
}

// Does nothing until "_default" is loaded, so values set before fxInit are lost.
void fxSetDefaultVector(const char* name, f32 x, f32 y, f32 z, f32 w) {
    const f32 v[4] = {x, y, z, w};
    if (GfxxEffect* e = fxfileFind("_default")) e->SetVector(name, v);
}

void fxSetVector(GfxxEffect* effect, const char* name, const f32* v) { effect->SetVector(name, v); }

void fxSetDefaultMatrix(const char* name, const Matrix4* m) {
    if (GfxxEffect* e = fxfileFind("_default")) e->SetMatrix(name, m->m);
}

i32 fxCount() { return static_cast<i32>(s_effects.size()); }
