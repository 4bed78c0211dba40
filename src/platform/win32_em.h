// The texture table and render textures.
//
// Every texture is addressed by its index in the one texture table, rebuilt for each
// level: entries are handed out from the top (2047 first), filled from DDS files (by
// 24-bit id or by name), from DDS images in memory, from console texture records, or with
// render textures. Render textures come from a pool of default-pool textures reused by
// format and size across restarts, shared between entries, and released and made again
// around a device loss; every entry holding a pool texture is one of its block's users.
//
// A texture description is the caller's record for a texture: its byte 8 holds the clamp
// bits (bit 0 u, bit 1 v), bytes 12..15 its flags word. Null: no flags, wrap addressing.
#pragma once
#include "core/types.h"

struct Viewport;

class GfxTexture;

constexpr i32 EM_TABLE_SIZE = 2048;
constexpr i32 EM_MAX_RENDER_BLOCKS = 32;
constexpr i32 EM_MAX_BLOCK_USERS = 40;
constexpr i32 EM_MAX_SHARED = 32;

// TextureEntry flags.
constexpr u32 TEXFLAG_SCREEN = 1u << 4;    // copied from the description (the two screen copies)
constexpr u32 TEXFLAG_LEVEL = 1u << 20;    // forgotten at a level restart
constexpr u32 TEXFLAG_FREE = 1u << 23;
constexpr u32 TEXFLAG_RENDER = 1u << 27;

// Render-texture format codes.
constexpr i32 EM_FMT_R5G6B5 = 0;
constexpr i32 EM_FMT_X1R5G5B5 = 1;
constexpr i32 EM_FMT_A8R8G8B8 = 2;
constexpr i32 EM_FMT_X8R8G8B8 = 3;

struct TextureEntry {
    Ptr32<GfxTexture> texture;  // null: none
    Ptr32<u8> fileData;         // the image a texture from memory was made from, else null
    u32 fileSize;
    u32 flags;                  // TEXFLAG_*, other bits copied from the description
    i32 id;                     // 24-bit texture id of a texture loaded by id; -1 otherwise
    u8 clampU, clampV;          // non-zero: clamp in that direction, else wrap
    u8 spare0, spare1;
    u16 allocWidth, allocHeight;  // the texture's size
    u16 usedWidth, usedHeight;    // the image inside it (smaller when rounded up to powers of two)
};
static_assert(sizeof(TextureEntry) == 32);

struct TexturePool {
    TextureEntry* entries;
    u8* surfaceBytes;  // per entry: low byte of the description's flags word (textures by id)
    i32 cursor;        // free-search cursor: entries above it are handed out
    i32 count;
};

// One block of render-texture memory.
struct RenderTextureMem {
    GfxTexture* texture;  // null while released
    u32 type;             // GfxFormat
    u32 width, height;
    u32 inUse;
    u32 userCount;
    i32 users[EM_MAX_BLOCK_USERS];  // table entries holding the texture; users[0] the owner
};

struct SharedRenderTexture {
    i32 index;
    u32 width, height;
};

extern TexturePool g_texturePools[1];
extern TexturePool* g_texturePool;  // the current table (emSelectTable)
extern RenderTextureMem g_renderTextureMem[EM_MAX_RENDER_BLOCKS];
extern i32 g_renderTextureMemCount;
extern SharedRenderTexture g_sharedRenderTextures[EM_MAX_SHARED];
extern i32 g_sharedRenderTextureCount;

// ---- Level and device lifecycle -------------------------------------------------------
void emReset();                    // new level: a new table in level memory, the screen textures
void emRestart();                  // restart: level textures forgotten, blocks reused
void emLevelEnd();                 // level end (unless restarting) and device destroyed
void emReleaseRenderTextures();    // device lost
void emRecreateRenderTextures();   // after a device reset: same blocks, same indices
void emPreloadBlank();             // registers "host0:textures/misc/blank.raw"

// ---- Creating entries (the new index, or -1, through out) -----------------------------
void emLoadTextureDds(i32 id, const void* description, i32* out);      // "textures/%06x.dds"
void emLoadTextureFile(const char* name, const void* description, i32* out);  // ".raw" read as ".dds"
void emCreateTextureFromMemory(const void* description, void* data, u32 size, i32* out);
void emCreateRenderTextureExFmt(i32 width, i32 height, const void* description, i32* out, i32 format);
void emCreateRenderTexture(i32 width, i32 height, i32* out);  // format 3, wrap addressing
// Format 2 for a camera that then draws into it: in the camera's flag word VIEW_CAMERA_TEXTURE
// set and VIEW_CAMERA_SCREEN cleared, its render texture and viewport set to the texture. The
// camera is left as it was when none is made.
void emCreateCameraTexture(i32 width, i32 height, u32* cameraFlags, i32* cameraTexture, Viewport* cameraViewport,
                           i32* out);
void emGetSharedRenderTexture(i32 width, i32 height, const void* ignored, i32* out);
// A console texture record (win32_cs). recordSize: the bytes readable from `record`, when
// the caller knows them; a record that does not hold its own texels is refused.
void emUploadConsoleTexture(const void* record, const void* description, i32* out,
                            u32 recordSize = 0xFFFFFFFFu);

// ---- Other operations --------------------------------------------------------------------
void emFreeTexture(i32 index);       // marks the entry free and forgets its id
void emCaptureBackBuffer(i32 index); // the back buffer into the entry's texture
void emSelectTable(i32 number);      // always 0
f32 emGetSniperLum();                // "sniper_lum", default "0.5"
void emStubFlush();                  // after drawing into a texture: nothing on this platform

// ---- Steps of the above, for the conversion and the tests ------------------------------
i32 emAllocEntry();  // -1 (logged) when the table is full
// Hands out and fills an entry: flags and clamp bits from the description, used size as
// given, allocated size rounded up to powers of two unless the device has conditional
// non-power-of-two textures. -1 when the table is full or the size is not 1..32768.
i32 emNewEntry(i32 width, i32 height, const void* description);
GfxTexture* AllocRenderTextureMem(i32 format, u32 width, u32 height, i32 owner);
void emFreeLevelTextures();
// The entry of a handed-out index, else null.
TextureEntry* emGetEntry(i32 index);
// The screen textures made at each level start: the screen copy, the previous-frame image
// and the screen copy with alpha (-1 until made).
i32 emScreenTexture(i32 which);
// The brightness of a region of a render texture (0..255): this platform reads no texels
// back and answers the configuration value "sniper_lum".
f32 emMeasureLight(i32 texture, i32 x, i32 y, i32 width, i32 height);
