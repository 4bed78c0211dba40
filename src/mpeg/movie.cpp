/*
 * Plays a movie while the caller waits. moviePlay loads the packed file whole, checks its header,
 * starts the sound and then the clock, and walks the frame records in order. For each record
 * movieFrameDue weighs the clock against the frame number; a frame to show passes through
 * movieUnpack into a byte buffer, movieDecode into the locked texture and movieDraw onto the
 * screen. The clock alone paces the pictures: the sound's position is not read, and its end is
 * awaited after the last frame.
 */
#include "mpeg/movie.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/packfile.h"
#include "host/gfx.h"
#include "host/gfxx.h"
#include "openal/al.h"
#include "platform/win32_dl.h"
#include "platform/win32_frame.h"
#include "platform/win32_fx.h"
#include "platform/win32_log.h"
#include "platform/win32_main.h"
#include "platform/win32_timer.h"
#include "sound/soundwin32.h"

namespace {

#define MOVIE_AL(call, text) \
    do {                     \
        call;                \
        soundAlCheck(__FILE__, __LINE__, text); \
    } while (0)

// Passed to the device as raw memory, so the field order must follow MOVIE_FVF; 16 + 4 + 8 bytes
// make the stride.
struct MovieVertex {  // XYZRHW | DIFFUSE | TEX1
    f32 x, y, z, rhw;
    u32 colour;
    f32 u, v;
};
static_assert(sizeof(MovieVertex) == 28);

constexpr u32 MOVIE_FVF = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

// A whole file as the pak layer finds it; empty when missing.
std::vector<u8> movieReadFile(const char* name) {
    // A missing file and a failed read both give an empty vector; a short read shrinks it to the
    // bytes really read.
    i32 size = packfileGetSize(name);
    if (size <= 0) return {};
    std::vector<u8> data(static_cast<size_t>(size));
    i32 read = packfileRead(name, data.data(), static_cast<u32>(size));
    data.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return data;
}

u8 clampByte(f32 value) {
    i32 v = static_cast<i32>(value);
    return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The sound: a buffer on the first free voice's source, playing. 0 ids when there is none.
void movieStartSound(const char* name, u32* bid, i32* sid) {
    *bid = 0;
    *sid = -1;
    char path[256];
    std::snprintf(path, sizeof path, "%s.ogg", name);
    std::vector<u8> file = movieReadFile(path);
    if (file.empty()) return;
    i32 format = 0;
    void* pcm = nullptr;
    u32 bytes = 0, rate = 0;
    oggDecompress(file.data(), static_cast<u32>(file.size()), &format, &pcm, &bytes, &rate);
    if (!pcm) return;
    // From here on *bid is the caller's to delete, even when no source is found and *sid stays -1.
    MOVIE_AL(alGenBuffers(1, bid), "alGenBuffers( 1, &bid )");
    MOVIE_AL(alBufferData(*bid, format, pcm, bytes, static_cast<f32>(rate)), "alBufferData( bid, format, data, size, freq )");
    std::free(pcm);
    i32 source = soundFreeSourceForMovie();
    if (source < 0) return;  // no free voice: no sound
    u32 s = static_cast<u32>(source);
    *sid = source;
    // Bound first, so the settings below reach the buffer's object too. Binding leaves the
    // source's earlier looping, gains and pitch in place, so each is set again.
    MOVIE_AL(alSourcei(s, AL_BUFFER, static_cast<i32>(*bid)), "alSourcei( sid, AL_BUFFER, bid )");
    MOVIE_AL(alSourcei(s, AL_LOOPING, AL_FALSE), "alSourcei( sid, AL_LOOPING, AL_FALSE )");
    MOVIE_AL(alSourcef(s, AL_MIN_GAIN, 0.0f), "alSourcef( sid, AL_MIN_GAIN, 0.f )");
    MOVIE_AL(alSourcef(s, AL_MAX_GAIN, 1.0f), "alSourcef( sid, AL_MAX_GAIN, 1.f )");
    MOVIE_AL(alSourcef(s, AL_GAIN, 1.0f), "alSourcef( sid, AL_GAIN, 1.f )");
    MOVIE_AL(alSourcef(s, AL_PITCH, 1.0f), "alSourcef( sid, AL_PITCH, 1.f )");
    MOVIE_AL(alSourcePlay(s), "alSourcePlay( sid )");
}

// Window messages go on while the movie holds the frame loop.
void moviePump() { winWaitWhileInactive(); }

f64 movieSeconds(Timer* timer) {
    TimerWait(timer, 0.0f);
    return timer->last;
}

void movieDraw(GfxTexture* texture) {
    g_dev->Clear(0, nullptr, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (hrSucceeded(g_dev->BeginScene())) {
        f32 w = static_cast<f32>(dlScreenWidth()), h = static_cast<f32>(dlScreenHeight());
        // Positions are already in screen pixels. The top corners take v = 1 and the bottom ones v
        // = 0, so the first decoded row lands at the bottom of the screen.
        const MovieVertex quad[4] = {
            {0.0f, 0.0f, 0.01f, 1.0f, 0x7F7F7F7Fu, 0.0f, 1.0f},
            {w, 0.0f, 0.01f, 1.0f, 0x7F7F7F7Fu, 1.0f, 1.0f},
            {0.0f, h, 0.01f, 1.0f, 0x7F7F7F7Fu, 0.0f, 0.0f},
            {w, h, 0.01f, 1.0f, 0x7F7F7F7Fu, 1.0f, 0.0f},
        };
        g_dev->SetTexture(0, texture);
        g_dev->SetFVF(MOVIE_FVF);
        if (GfxxEffect* effect = fxfileFind("_default")) {
            u32 passes = 0;
            effect->Begin(&passes, 0);
            for (u32 p = 0; p < passes; ++p) {
                effect->BeginPass(p);
                g_dev->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, quad, sizeof(MovieVertex));
                effect->EndPass();
            }
            effect->End();
        }
        g_dev->SetTexture(0, nullptr);
        g_dev->EndScene();
    }
    g_dev->Present();
}

}  // namespace

// Four pixels take 3 bytes, six 4-bit codes: four luma, two chroma. 320 x 240 needs 48 + 3 * 80 *
// 240 = 57648 bytes.
u32 movieFrameBytes(u32 width, u32 height) { return MOVIE_FRAME_TABLES + 3 * (width / 4) * height; }

// 05 FF 00 03 07 unpacks to 05 00 00 00 07 and returns 5. A literal FF must be packed as a run, FF
// FF 01. A run cut off by the end of the input is dropped, and one too long for the buffer is
// shortened.
u32 movieUnpack(const u8* packed, u32 size, u8* out, u32 capacity) {
    u32 o = 0;
    for (u32 i = 0; i < size && o < capacity;) {
        u8 b = packed[i++];
        if (b != 0xFF) {
            out[o++] = b;
            continue;
        }
        if (size - i < 2) break;
        u8 value = packed[i], count = packed[i + 1];
        i += 2;
        u32 n = count < capacity - o ? count : capacity - o;
        std::memset(out + o, value, n);
        o += n;
    }
    return o;
}

// u and v add no colour at 128: (128, 128, 128) gives 0xFF808080. With v = 228 red reaches 265 and
// clamps to 255, green falls to 58: 0xFFFF3A80.
u32 movieTexel(i32 y, i32 u, i32 v) {
    f32 fy = static_cast<f32>(y), fu = static_cast<f32>(u - 128), fv = static_cast<f32>(v - 128);
    u8 r = clampByte(fy + 1.370705f * fv);
    u8 g = clampByte(fy - 0.698001f * fv - 0.337633f * fu);
    u8 b = clampByte(fy + 1.732446f * fu);
    return 0xFF000000u | static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 | b;
}

// One pass over 3 bytes per 4 pixels: the chroma terms are worked out once per group.
void movieDecode(const u8* frame, u32 width, u32 height, u32* texels, u32 pitch) {
    const u8* luma = frame + 16;
    const u8* chroma = frame + 32;
    const u8* p = frame + MOVIE_FRAME_TABLES;
    u8* row = reinterpret_cast<u8*>(texels);
    for (u32 r = 0; r < height; ++r, row += pitch) {
        u32* out = reinterpret_cast<u32*>(row);
        u8 y3 = 0, u = 0, v = 0;
        for (u32 g = 0; g < width / 4; ++g, p += 3, out += 4) {
            u8 b0 = p[0], b1 = p[1], b2 = p[2];
            u8 y0;
            // The first group of a row holds plain values, code * 16, so no row depends on the one
            // above. b0 = 0x84 gives y0 = 64 and u = 128.
            if (g == 0) {
                y0 = static_cast<u8>((b0 & 15) * 16);
                u = static_cast<u8>((b0 >> 4) * 16);
                v = static_cast<u8>((b1 >> 4) * 16);
            } else {
                // Later groups add table steps to the previous group's values. The sums wrap at
                // 256, so a table byte can act as a negative step: 64 + 250 is stored as 58.
                u = static_cast<u8>(u + chroma[b0 >> 4]);
                y0 = static_cast<u8>(y3 + luma[b0 & 15]);
                v = static_cast<u8>(v + chroma[b1 >> 4]);
            }
            u8 y1 = static_cast<u8>(y0 + luma[b1 & 15]);
            u8 y2 = static_cast<u8>(y1 + luma[b2 & 15]);
            y3 = static_cast<u8>(y2 + luma[b2 >> 4]);
            f32 fu = static_cast<f32>(u - 128), fv = static_cast<f32>(v - 128);
            f32 rv = 1.370705f * fv, gc = -0.698001f * fv - 0.337633f * fu, bu = 1.732446f * fu;
            const u8 ys[4] = {y0, y1, y2, y3};
            for (int k = 0; k < 4; ++k) {
                f32 fy = static_cast<f32>(ys[k]);
                out[k] = 0xFF000000u | static_cast<u32>(clampByte(fy + rv)) << 16 |
                         static_cast<u32>(clampByte(fy + gc)) << 8 | clampByte(fy + bu);
            }
        }
    }
}

// At 25 fps and 0.5 s the due frame is 12: frame 13 waits, 12 is shown, 11 is dropped. Because due
// stops at count - 1, the last frame is shown however late it is; the i != 0 test does the same
// for the first.
i32 movieFrameDue(f32 fps, f64 seconds, i32 i, i32 count) {
    i32 due = static_cast<i32>(static_cast<f64>(fps) * seconds);
    if (due > count - 1) due = count - 1;
    if (due < i) return MOVIE_WAIT;
    return due != i && i != 0 ? MOVIE_SKIP : MOVIE_SHOW;
}

// A header that cannot be a movie plays as an empty one; frames stop where the file does.
i32 moviePlay(const char* name) {
    char path[256];
    std::snprintf(path, sizeof path, "%s.raw", name);
    std::vector<u8> file = movieReadFile(path);
    if (file.empty() || !g_dev) return 1;
    MovieHeader h = {};
    if (file.size() >= sizeof h) std::memcpy(&h, file.data(), sizeof h);
    u32 maxW = g_caps.maxTextureWidth ? g_caps.maxTextureWidth : 4096;
    u32 maxH = g_caps.maxTextureHeight ? g_caps.maxTextureHeight : 4096;
    // Testing !(fps > 0) also turns away not-a-number, which fps <= 0 would let through.
    if (file.size() < sizeof h || h.width == 0 || h.height == 0 || (h.width & 3) != 0 || h.width > maxW ||
        h.height > maxH || !(h.fps > 0.0f)) {
        logPrintf("movie %s: bad header (%u x %u, %g fps)\n", path, h.width, h.height, static_cast<f64>(h.fps));
        return 1;
    }
    std::vector<u8> unpacked(movieFrameBytes(h.width, h.height));
    GfxTexture* texture = nullptr;
    if (!hrSucceeded(g_dev->CreateTexture(h.width, h.height, 1, GFXUSAGE_DYNAMIC, GFXFMT_X8R8G8B8, GFXPOOL_DEFAULT,
                                          &texture)) ||
        !texture) {
        return 1;
    }
    // movieDraw opens a scene for each frame, so one the caller has open is closed here and
    // reopened before returning.
    bool callerScene = g_dev->inScene();
    if (callerScene) g_dev->EndScene();

    u32 bid = 0;
    i32 sid = -1;
    movieStartSound(name, &bid, &sid);

    // Started after the sound is decoded, so that work does not make the first frames late.
    Timer timer;
    TimerInit(&timer);
    i32 lastShown = -1;
    size_t at = sizeof h;
    const i32 count = static_cast<i32>(h.frames);
    for (i32 i = 0; i < count; ++i) {
        // A record is a 4-byte packed size, 4 bytes passed over, then the data. `at` stays within
        // the file size, so the subtractions cannot wrap.
        if (file.size() - at < 8) break;
        u32 packedSize;
        std::memcpy(&packedSize, file.data() + at, 4);
        if (packedSize > file.size() - at - 8) {
            logPrintf("movie %s: frame %d runs past the end of the file\n", path, i);
            break;
        }
        const u8* packed = file.data() + at + 8;
        // Moves on before the frame is judged, so a dropped frame still leaves `at` on the next
        // record.
        at += 8 + packedSize;
        i32 step;
        while ((step = movieFrameDue(h.fps, movieSeconds(&timer), i, count)) == MOVIE_WAIT) moviePump();
        if (step == MOVIE_SKIP) continue;
        if (i > lastShown) {
            // Data that unpacks short then ends in zeros, not in bytes of the frame shown before.
            std::memset(unpacked.data(), 0, unpacked.size());
            movieUnpack(packed, packedSize, unpacked.data(), static_cast<u32>(unpacked.size()));
            GfxLockedRect locked = {};
            if (hrSucceeded(texture->LockRect(0, &locked, nullptr, GFXLOCK_DISCARD))) {
                movieDecode(unpacked.data(), h.width, h.height, static_cast<u32*>(locked.bits),
                            static_cast<u32>(locked.pitch) & ~3u);
                texture->UnlockRect(0);
            }
            lastShown = i;
        }
        movieDraw(texture);
        moviePump();
    }

    if (sid >= 0) {
        i32 state = AL_PLAYING;
        // A source whose buffer failed to attach reports AL_STOPPED, which ends the wait at once.
        while (state == AL_PLAYING) {
            MOVIE_AL(alGetSourcei(static_cast<u32>(sid), AL_SOURCE_STATE, &state),
                     "alGetSourcei( sid, AL_SOURCE_STATE, &state )");
            if (state == AL_PLAYING) moviePump();
        }
        // Unbinding precedes deletion because detaching needs the object that alDeleteBuffers
        // destroys.
        MOVIE_AL(alSourcei(static_cast<u32>(sid), AL_BUFFER, AL_NONE), "alSourcei( sid, AL_BUFFER, AL_NONE )");
    }
    if (bid) MOVIE_AL(alDeleteBuffers(1, &bid), "alDeleteBuffers( 1, &bid )");
    texture->Release();
    if (callerScene) g_dev->BeginScene();
    return 1;
}
