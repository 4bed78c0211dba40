#include "platform/win32_em.h"

#include "core/file.h"
#include "core/gamesetup.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/preload.h"
#include "core/view.h"
#include "host/gfx.h"
#include "host/gfxx.h"
#include "platform/win32_cfg.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"
#include "platform/win32_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

TexturePool g_texturePools[1];
TexturePool* g_texturePool = &g_texturePools[0];
RenderTextureMem g_renderTextureMem[EM_MAX_RENDER_BLOCKS];
i32 g_renderTextureMemCount;
SharedRenderTexture g_sharedRenderTextures[EM_MAX_SHARED];
i32 g_sharedRenderTextureCount;

namespace {

const char* const EM_FILE = "win32_em.cpp";
constexpr i32 EM_MAX_SIDE = 32768;
constexpr u32 EM_LOAD_ALIGN = 128;

i32 s_screenTextures[3] = {-1, -1, -1};

// The description's clamp byte and flags word (null: none).
struct Description {
    u8 clamp;
    u32 flags;
};

Description readDescription(const void* description) {
    Description d = {0, 0};
    if (description) {
        const u8* p = static_cast<const u8*>(description);
        d.clamp = p[8];
        std::memcpy(&d.flags, p + 12, 4);
    }
    return d;
}

void clearEntry(TextureEntry& e) {
    std::memset(&e, 0, sizeof e);
    e.id = -1;
}

void applyDescription(TextureEntry& e, const void* description) {
    Description d = readDescription(description);
    // The free bit is the table's own: a description that carries it would make a live
    // entry look free and be handed out twice.
    e.flags = d.flags & ~TEXFLAG_FREE;
    e.clampU = (d.clamp & 1) ? 1 : 0;
    e.clampV = (d.clamp & 2) ? 1 : 0;
}

u32 nextPow2(u32 v) {
    u32 p = 1;
    while (p < v) p <<= 1;
    return p;
}

bool hasConditionalNonPow2() { return (g_caps.textureCaps & GFXPTEXTURECAPS_NONPOW2CONDITIONAL) != 0; }

GfxFormat renderFormat(i32 code) {
    switch (code) {
    case EM_FMT_R5G6B5: return GFXFMT_R5G6B5;
    case EM_FMT_X1R5G5B5: return GFXFMT_X1R5G5B5;
    case EM_FMT_X8R8G8B8: return GFXFMT_X8R8G8B8;
    default: return GFXFMT_A8R8G8B8;
    }
}

bool handedOut(i32 index) {
    const TexturePool* t = g_texturePool;
    return t->entries && index > t->cursor && index < t->count;
}

// An index leaves every block's user list (the entry is about to hold something else).
void dropUser(i32 index) {
    for (i32 b = 0; b < g_renderTextureMemCount; ++b) {
        RenderTextureMem& m = g_renderTextureMem[b];
        for (u32 u = 0; u < m.userCount;) {
            if (m.users[u] == index) {
                std::memmove(&m.users[u], &m.users[u + 1], (m.userCount - u - 1) * sizeof(i32));
                --m.userCount;
            } else {
                ++u;
            }
        }
    }
}

// Whether a texture is one of the render-texture blocks' (those go with their block).
bool blockTexture(const GfxTexture* texture) {
    for (i32 b = 0; b < g_renderTextureMemCount; ++b)
        if (g_renderTextureMem[b].texture == texture) return true;
    return false;
}

// An entry that is cleared lets go of a texture of its own. Asked of the texture, not of
// the flags: a description may carry the render or level bit on a file texture.
void releaseOwnTexture(TextureEntry& e) {
    if (e.texture && !blockTexture(e.texture)) e.texture->Release();
    e.texture = nullptr;
}

// Gives back an entry that could not be filled: the newest one goes back to the cursor,
// any other becomes free.
void giveBack(i32 index) {
    TexturePool* t = g_texturePool;
    if (index < 0 || index >= t->count) return;
    clearEntry(t->entries[index]);
    t->surfaceBytes[index] = 0;
    if (index == t->cursor + 1)
        ++t->cursor;
    else
        t->entries[index].flags = TEXFLAG_FREE;
}

GfxTexture* createRenderTarget(u32 width, u32 height, GfxFormat format, bool recreate) {
    GfxTexture* vav = nullptr;
    HResult hr = g_dev ? g_dev->CreateTexture(width, height, 1, GFXUSAGE_RENDERTARGET, format, GFXPOOL_DEFAULT, &vav)
                       : HR_GFX_INVALIDCALL;
    if (recreate)
        winReportError(hr, EM_FILE, __LINE__,
                       "g_dev->CreateTexture( SizeX, SizeY, 1, D3DUSAGE_RENDERTARGET, RenderTextureMem[i].type, "
                       "D3DPOOL_DEFAULT, &vav, NULL )");
    else
        winReportError(hr, EM_FILE, __LINE__,
                       "g_dev->CreateTexture( SizeX, SizeY, 1, usage, reqtype, D3DPOOL_DEFAULT, &vav, NULL )");
    return hrFailed(hr) ? nullptr : vav;
}

// Reads a texture file into memory: in place inside a pak held in memory, else into a new
// block. `period` MEM_LOCAL blocks are freed by the caller.
u8* readTextureFile(const char* name, i32 size, MemPeriod period, u32* got, bool* inPlace) {
    if (void* p = packfileGetMemoryPtr(name)) {
        *got = static_cast<u32>(size);
        *inPlace = true;
        return static_cast<u8*>(p);
    }
    *inPlace = false;
    u32 rounded = (static_cast<u32>(size) + 15) & ~15u;
    u8* block = static_cast<u8*>(memAllocAlign(EM_LOAD_ALIGN, rounded, period));
    i32 n = packfileRead(name, block, static_cast<u32>(size));
    *got = n > 0 ? static_cast<u32>(n < size ? n : size) : 0;
    return block;
}

void makeScreenTextures() {
    i32 w = dlScreenWidth(), h = dlScreenHeight();
    u8 screenDescription[16] = {};
    u32 screenFlags = TEXFLAG_SCREEN;
    std::memcpy(screenDescription + 12, &screenFlags, 4);
    emCreateRenderTextureExFmt(w, h, screenDescription, &s_screenTextures[0], EM_FMT_X8R8G8B8);
    emCreateRenderTextureExFmt(w, h, screenDescription, &s_screenTextures[1], EM_FMT_X8R8G8B8);
    emCreateRenderTextureExFmt(w, h, nullptr, &s_screenTextures[2], EM_FMT_A8R8G8B8);
    for (int i = 0; i < 3; ++i) g_state.screenTextures[i] = s_screenTextures[i];
}

// Steps shared by a new level and a restart.
void levelTexturesStart() {
    emFreeLevelTextures();
    for (i32 b = 0; b < g_renderTextureMemCount; ++b) {
        // A block that is free has no users: the entries it listed were just forgotten and
        // may be handed to other textures, which a later device reset must not overwrite.
        g_renderTextureMem[b].inUse = 0;
        g_renderTextureMem[b].userCount = 0;
    }
    makeScreenTextures();
    g_state.savedDepth = nullptr;
    g_sharedRenderTextureCount = 0;
    emSelectTable(0);
}

}  // namespace

// ---- Entries ------------------------------------------------------------------------------

i32 emAllocEntry() {
    TexturePool* t = g_texturePool;
    if (!t->entries) {
        logPrintf("emAllocEntry: no texture table\n");
        return -1;
    }
    if (t->cursor >= 0) return t->cursor--;
    for (i32 i = 0; i < t->count; ++i) {
        TextureEntry& e = t->entries[i];
        if (!(e.flags & TEXFLAG_FREE)) continue;
        // The texture of a freed file texture is the entry's own; a render texture's
        // belongs to its block.
        releaseOwnTexture(e);
        dropUser(i);
        clearEntry(e);
        t->surfaceBytes[i] = 0;
        return i;
    }
    logPrintf("emAllocEntry: the texture table is full (%d entries)\n", t->count);
    return -1;
}

i32 emNewEntry(i32 width, i32 height, const void* description) {
    if (width < 1 || height < 1 || width > EM_MAX_SIDE || height > EM_MAX_SIDE) {
        logPrintf("emNewEntry: bad texture size %d x %d\n", width, height);
        return -1;
    }
    i32 index = emAllocEntry();
    if (index < 0) return -1;
    TextureEntry& e = g_texturePool->entries[index];
    applyDescription(e, description);
    e.fileData = nullptr;
    e.fileSize = 0;
    e.spare0 = 0;
    e.usedWidth = static_cast<u16>(width);
    e.usedHeight = static_cast<u16>(height);
    if (hasConditionalNonPow2()) {
        e.allocWidth = e.usedWidth;
        e.allocHeight = e.usedHeight;
    } else {
        e.allocWidth = static_cast<u16>(nextPow2(static_cast<u32>(width)));
        e.allocHeight = static_cast<u16>(nextPow2(static_cast<u32>(height)));
    }
    return index;
}

TextureEntry* emGetEntry(i32 index) { return handedOut(index) ? &g_texturePool->entries[index] : nullptr; }

i32 emScreenTexture(i32 which) { return which >= 0 && which < 3 ? s_screenTextures[which] : -1; }

void emFreeTexture(i32 index) {
    TexturePool* t = g_texturePool;
    if (!t->entries || index < 0 || index >= t->count) return;
    t->entries[index].flags |= TEXFLAG_FREE;
    // Forgotten at once, so a later load by id cannot return this index.
    t->entries[index].id = -1;
}

void emFreeLevelTextures() {
    TexturePool* t = g_texturePool;
    if (!t->entries) return;
    for (i32 i = 0; i < t->count; ++i) {
        TextureEntry& e = t->entries[i];
        if (!(e.flags & TEXFLAG_LEVEL)) continue;
        releaseOwnTexture(e);
        clearEntry(e);
        e.flags = TEXFLAG_FREE;
    }
}

void emSelectTable(i32) { g_texturePool = &g_texturePools[0]; }

// ---- Textures from files and memory -------------------------------------------------------

void emCreateTextureFromMemory(const void* description, void* data, u32 size, i32* out) {
    i32 index = emAllocEntry();
    if (out) *out = index;
    if (index < 0) return;
    TextureEntry& e = g_texturePool->entries[index];
    GfxTexture* texture = nullptr;
    GfxxImageInfo info = {};
    HResult hr = g_dev ? gfxxCreateTextureFromFileInMemoryEx(g_dev, data, size, GFXX_DEFAULT, GFXX_DEFAULT,
                                                              GFXX_DEFAULT, 0, GFXFMT_UNKNOWN, GFXPOOL_MANAGED,
                                                              GFXX_DEFAULT, GFXX_DEFAULT, 0, &info, nullptr, &texture)
                       : HR_GFX_INVALIDCALL;
    if (hrFailed(hr) || info.width > static_cast<u32>(EM_MAX_SIDE) || info.height > static_cast<u32>(EM_MAX_SIDE)) {
        // The entry would have no texture and sizes from an image nobody read.
        if (texture) texture->Release();
        logPrintf("emCreateTextureFromMemory: not a usable texture image (%08x, %u bytes)\n", static_cast<u32>(hr),
                  size);
        giveBack(index);
        if (out) *out = -1;
        return;
    }
    applyDescription(e, description);
    e.texture = texture;
    e.fileData = static_cast<u8*>(data);
    e.fileSize = size;
    e.allocWidth = e.usedWidth = static_cast<u16>(info.width);
    e.allocHeight = e.usedHeight = static_cast<u16>(info.height);
}

void emLoadTextureDds(i32 id, const void* description, i32* out) {
    TexturePool* t = g_texturePool;
    if (!t->entries) {
        // No level is running: nothing to load into.
        if (out) *out = -1;
        return;
    }
    {
        for (i32 i = t->cursor + 1; i < t->count; ++i)
            if (t->entries[i].id == id && !(t->entries[i].flags & TEXFLAG_FREE)) {
                if (out) *out = i;
                return;
            }
    }
    char name[32];
    std::snprintf(name, sizeof name, "textures/%06x.dds", static_cast<u32>(id));
    i32 size = packfileGetSize(name);
    fileNoteAccess(name, 0);
    if (size < 1) {
        if (out) *out = -1;
        return;
    }
    u32 got = 0;
    bool inPlace = false;
    u8* data = readTextureFile(name, size, MEM_LEVEL, &got, &inPlace);
    i32 index = -1;
    emCreateTextureFromMemory(description, data, got, &index);
    if (index >= 0) {
        t->surfaceBytes[index] = static_cast<u8>(readDescription(description).flags);
        t->entries[index].id = id;
    }
    if (out) *out = index;
}

void emLoadTextureFile(const char* name, const void* description, i32* out) {
    if (out) *out = -1;
    if (!name || !g_texturePool->entries) return;
    // The caller's name stays as given: the rewrite works on a copy.
    char path[FILE_PATH_SIZE];
    size_t len = std::strlen(name);
    if (len >= sizeof path) {
        logPrintf("emLoadTextureFile: name too long: %.64s...\n", name);
        return;
    }
    std::memcpy(path, name, len + 1);
    if (len >= 3 && std::strcmp(path + len - 3, "raw") == 0) std::memcpy(path + len - 3, "dds", 3);

    i32 size = packfileGetSize(path);
    if (size <= 0) return;
    u32 got = 0;
    bool inPlace = false;
    u8* data = readTextureFile(path, size, MEM_LOCAL, &got, &inPlace);
    i32 index = -1;
    emCreateTextureFromMemory(description, data, got, &index);
    if (!inPlace) {
        // The texture keeps its own copy; the local block goes back (the newest local
        // block, so the stack order holds) and the entry forgets it.
        memFree(data);
        if (index >= 0) {
            g_texturePool->entries[index].fileData = nullptr;
            g_texturePool->entries[index].fileSize = 0;
        }
    }
    if (out) *out = index;
}

void emPreloadBlank() { preloadAddTexture("host0:textures/misc/blank.raw", nullptr); }

// ---- Render textures ------------------------------------------------------------------------

GfxTexture* AllocRenderTextureMem(i32 format, u32 width, u32 height, i32 owner) {
    GfxFormat type = renderFormat(format);
    for (i32 b = 0; b < g_renderTextureMemCount; ++b) {
        RenderTextureMem& m = g_renderTextureMem[b];
        if (m.inUse || m.type != type || m.width != width || m.height != height) continue;
        m.inUse = 1;
        m.userCount = 1;
        m.users[0] = owner;
        return m.texture;
    }
    if (g_renderTextureMemCount >= EM_MAX_RENDER_BLOCKS) {
        logPrintf("AllocRenderTextureMem: all %d blocks in use (%u x %u refused)\n", EM_MAX_RENDER_BLOCKS, width,
                  height);
        return nullptr;
    }
    logPrintf("AllocRenderTextureMem %d %d\n", width, height);
    GfxTexture* texture = createRenderTarget(width, height, type, false);
    if (!texture) return nullptr;
    RenderTextureMem& m = g_renderTextureMem[g_renderTextureMemCount++];
    std::memset(&m, 0, sizeof m);
    m.texture = texture;
    m.type = type;
    m.width = width;
    m.height = height;
    m.inUse = 1;
    m.userCount = 1;
    m.users[0] = owner;
    return texture;
}

void emCreateRenderTextureExFmt(i32 width, i32 height, const void* description, i32* out, i32 format) {
    i32 index = emNewEntry(width, height, nullptr);
    if (out) *out = index;
    if (index < 0) return;
    TextureEntry& e = g_texturePool->entries[index];
    GfxTexture* texture = AllocRenderTextureMem(format, e.allocWidth, e.allocHeight, index);
    if (!texture) {
        giveBack(index);
        if (out) *out = -1;
        return;
    }
    e.texture = texture;
    e.clampU = e.clampV = 1;
    e.flags |= TEXFLAG_LEVEL | TEXFLAG_RENDER;
    if (readDescription(description).flags & TEXFLAG_SCREEN) e.flags |= TEXFLAG_SCREEN;
}

void emCreateRenderTexture(i32 width, i32 height, i32* out) {
    emCreateRenderTextureExFmt(width, height, nullptr, out, EM_FMT_X8R8G8B8);
    if (TextureEntry* e = out ? emGetEntry(*out) : nullptr) e->clampU = e->clampV = 0;
}

void emCreateCameraTexture(i32 width, i32 height, u32* cameraFlags, i32* cameraTexture, Viewport* cameraViewport,
                           i32* out) {
    i32 index = -1;
    emCreateRenderTextureExFmt(width, height, nullptr, &index, EM_FMT_A8R8G8B8);
    if (out) *out = index;
    const TextureEntry* e = emGetEntry(index);
    if (!e || !cameraFlags || !cameraTexture || !cameraViewport) return;
    *cameraFlags = (*cameraFlags & ~VIEW_CAMERA_SCREEN) | VIEW_CAMERA_TEXTURE;
    *cameraTexture = index;
    viewSetRect(cameraViewport, 0, 0, e->allocWidth, e->allocHeight);
}

void emGetSharedRenderTexture(i32 width, i32 height, const void*, i32* out) {
    SharedRenderTexture* row = nullptr;
    for (i32 i = 0; i < g_sharedRenderTextureCount; ++i)
        if (g_sharedRenderTextures[i].width == static_cast<u32>(width) &&
            g_sharedRenderTextures[i].height == static_cast<u32>(height)) {
            row = &g_sharedRenderTextures[i];
            break;
        }
    if (!row) {
        i32 index = -1;
        emCreateRenderTextureExFmt(width, height, nullptr, &index, EM_FMT_A8R8G8B8);
        if (out) *out = index;
        if (index < 0) return;
        // A full list still gives a render texture, only one that is not shared.
        if (g_sharedRenderTextureCount < EM_MAX_SHARED)
            g_sharedRenderTextures[g_sharedRenderTextureCount++] = {index, static_cast<u32>(width),
                                                                    static_cast<u32>(height)};
        else
            logPrintf("emGetSharedRenderTexture: %d shared sizes, %d x %d not shared\n", EM_MAX_SHARED, width, height);
        return;
    }

    // Every block that lists the row's entry first must take the new user, or a device
    // reset would leave the new entry with a released texture.
    RenderTextureMem* block = nullptr;
    for (i32 b = 0; b < g_renderTextureMemCount; ++b) {
        RenderTextureMem& m = g_renderTextureMem[b];
        if (m.userCount > 0 && m.users[0] == row->index) {
            if (m.userCount >= static_cast<u32>(EM_MAX_BLOCK_USERS)) {
                logPrintf("emGetSharedRenderTexture: %d users of %d x %d\n", EM_MAX_BLOCK_USERS, width, height);
                if (out) *out = -1;
                return;
            }
            block = &m;
        }
    }
    const TextureEntry* shared = emGetEntry(row->index);
    if (!block || !shared) {
        logPrintf("emGetSharedRenderTexture: %d x %d has no block\n", width, height);
        if (out) *out = -1;
        return;
    }
    i32 index = emNewEntry(width, height, nullptr);
    if (out) *out = index;
    if (index < 0) return;
    TextureEntry& e = g_texturePool->entries[index];
    e.clampU = e.clampV = 1;
    e.texture = shared->texture.get();
    e.flags |= TEXFLAG_LEVEL | TEXFLAG_RENDER;
    for (i32 b = 0; b < g_renderTextureMemCount; ++b) {
        RenderTextureMem& m = g_renderTextureMem[b];
        if (m.userCount > 0 && m.users[0] == row->index) m.users[m.userCount++] = index;
    }
}

void emCaptureBackBuffer(i32 index) {
    TextureEntry* e = emGetEntry(index);
    if (!e || !e->texture || !g_dev) return;
    GfxSurface* d3dsurf = nullptr;
    GfxSurface* rsurf = nullptr;
    if (hrFailed(e->texture->GetSurfaceLevel(0, &d3dsurf))) return;
    if (hrFailed(winReportError(g_dev->GetBackBuffer(0, 0, GFXBACKBUFFER_TYPE_MONO, &rsurf), EM_FILE, __LINE__,
                                "g_dev->GetBackBuffer( 0, 0, D3DBACKBUFFER_TYPE_MONO, &rsurf )"))) {
        d3dsurf->Release();
        return;
    }
    // The whole screen, as far as the texture reaches (the right and bottom edges are
    // exclusive, so no column or row is lost).
    const GfxSurfaceDesc& screen = rsurf->desc();
    i32 w = e->allocWidth < screen.width ? e->allocWidth : static_cast<i32>(screen.width);
    i32 h = e->allocHeight < screen.height ? e->allocHeight : static_cast<i32>(screen.height);
    GfxRect sr = {0, 0, w, h};
    GfxRect dr = {0, 0, w, h};
    winReportError(g_dev->StretchRect(rsurf, &sr, d3dsurf, &dr, GFXTEXF_NONE), EM_FILE, __LINE__,
                   "g_dev->StretchRect( rsurf, &sr, d3dsurf, &dr, D3DTEXF_NONE )");
    rsurf->Release();
    d3dsurf->Release();
}

// ---- Lifecycle ------------------------------------------------------------------------------

void emReset() {
    // The blocks' textures went at the previous level end; one that is still held (no
    // level end ran) would be lost with the table.
    for (i32 b = 0; b < g_renderTextureMemCount; ++b)
        if (g_renderTextureMem[b].texture) {
            g_renderTextureMem[b].texture->Release();
            g_renderTextureMem[b].texture = nullptr;
        }
    g_renderTextureMemCount = 0;
    g_sharedRenderTextureCount = 0;

    TexturePool* t = &g_texturePools[0];
    t->entries = static_cast<TextureEntry*>(memAlloc(EM_TABLE_SIZE * sizeof(TextureEntry), MEM_LEVEL));
    t->surfaceBytes = static_cast<u8*>(memAlloc((EM_TABLE_SIZE + 15) & ~15, MEM_LEVEL));
    for (i32 i = 0; i < EM_TABLE_SIZE; ++i) clearEntry(t->entries[i]);
    std::memset(t->surfaceBytes, 0, EM_TABLE_SIZE);
    t->cursor = EM_TABLE_SIZE - 1;
    t->count = EM_TABLE_SIZE;
    g_texturePool = t;

    levelTexturesStart();
}

void emRestart() {
    if (!g_texturePools[0].entries) return;
    levelTexturesStart();
}

void emReleaseRenderTextures() {
    for (i32 b = 0; b < g_renderTextureMemCount; ++b) {
        RenderTextureMem& m = g_renderTextureMem[b];
        if (!m.texture) continue;
        m.texture->Release();
        m.texture = nullptr;
        for (u32 u = 0; u < m.userCount; ++u)
            if (TextureEntry* e = emGetEntry(m.users[u])) e->texture = nullptr;
    }
}

void emRecreateRenderTextures() {
    for (i32 b = 0; b < g_renderTextureMemCount; ++b) {
        RenderTextureMem& m = g_renderTextureMem[b];
        if (m.texture) continue;
        m.texture = createRenderTarget(m.width, m.height, static_cast<GfxFormat>(m.type), true);
        for (u32 u = 0; u < m.userCount; ++u)
            if (TextureEntry* e = emGetEntry(m.users[u])) e->texture = m.texture;
    }
}

void emLevelEnd() {
    if (g_gameRestart) return;
    emReleaseRenderTextures();
    TexturePool* t = g_texturePool;
    if (t->entries)
        for (i32 i = t->cursor < 0 ? 0 : t->cursor; i < t->count; ++i) {
            TextureEntry& e = t->entries[i];
            if (!e.texture) continue;
            e.texture->Release();
            e.texture = nullptr;
        }
    g_renderTextureMemCount = 0;
    // The table lives in the level memory that the level end gives up: nothing may read
    // it until the next level makes a new one.
    if (t == &g_texturePools[0]) *t = TexturePool{nullptr, nullptr, -1, 0};
    for (i32& s : s_screenTextures) s = -1;
}

// ---- Other --------------------------------------------------------------------------------

f32 emGetSniperLum() { return static_cast<f32>(std::atof(cfgGet("sniper_lum", "0.5"))); }

f32 emMeasureLight(i32, i32, i32, i32, i32) { return emGetSniperLum(); }

void emStubFlush() {}
