// The cutscene animation stream: twelve ring slots of one chunk each, refilled from the
// stream pak while the cutscene plays, the camera frames and the light tracks read from the
// frames, and the camera cut test.
#include "cutscene/csanim.h"

#include <cstring>

#include "anim/anim.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/time.h"
#include "cutscene/cscamera.h"
#include "game/game.h"
#include "platform/win32_log.h"

namespace {
constexpr u32 CHUNK_SIZE_MAX = 1u << 20;

struct RingSlot {
    i32 chunk;
    u32 pending;
    u32 consumed;
};

struct Stream {
    const u8* blob;
    i64 blobSize;
    CsStreamHeader header;
    const CsChunkEntry* chunks;
    const u32* frameOffsets;
    const u32* trackOffsets;
    i32 frames;
    u8* ring;
    u8* frame0;      // the first chunk up to the end of frame 0's data, kept for frames
    u32 frame0Size;  // whose chunk is on its way
    RingSlot slots[CS_RING_SLOTS];
    i32 current;
    i32 readSlot;
    i32 nextChunk;
    i32 file;        // the file stream, -1 none
    i32 reading;     // the slot the read in flight fills, -1 none
    u32 streamed;
    i32 cacheFrame[2];
    const u8* cacheAddr[2];
};
Stream s;
bool s_logged;
bool s_readLogged;

bool inBlob(u64 offset, u64 bytes) { return offset + bytes <= static_cast<u64>(s.blobSize); }

// The ring stays where it was taken (local memory, given back in reverse order only, or a
// restart's stream space) until the level's memory goes.
void freeRing() { s.ring = nullptr; }

// The chunk that holds a frame, -1 none.
i32 chunkOf(i32 frame) {
    for (u32 c = 0; c < s.header.chunkCount; ++c)
        if (frame >= s.chunks[c].firstFrame && frame < s.chunks[c].firstFrame + s.chunks[c].frameCount)
            return static_cast<i32>(c);
    return -1;
}

// Serves the file queue until the stream's read order is through (done or failed).
void waitRead() {
    for (i32 guard = 0; guard < 100000 && fileStreamIsDone(s.file) == 0; ++guard) fileStreamService();
}

// A read that is through: the slot holds its chunk, or nothing when the read failed.
void readArrived(i32 slot) {
    RingSlot& r = s.slots[slot];
    r.pending = 0;
    if (fileStreamIsDone(s.file) == 1 && fileStreamHasFailed(s.file) == 0) return;
    if (!s_readLogged) logPrintf("cutscene: chunk %d of the stream could not be read\n", r.chunk);
    s_readLogged = true;
    r.chunk = -1;
    r.consumed = 1;
}

void forgetCache() {
    s.cacheFrame[0] = s.cacheFrame[1] = -1;
}

void readChunk(i32 slot, i32 chunk, bool wait) {
    RingSlot& r = s.slots[slot];
    // The frames cached from this slot are about to be overwritten.
    forgetCache();
    r.chunk = chunk;
    r.consumed = 0;
    r.pending = 1;
    if (fileStreamRead(s.file, s.ring + static_cast<u64>(slot) * s.header.chunkSize,
                       static_cast<u32>(chunk) * s.header.chunkSize, s.header.chunkSize) < 0) {
        readArrived(slot);
        return;
    }
    if (wait) {
        waitRead();
        readArrived(slot);
    } else {
        s.reading = slot;
    }
}
}  // namespace

void csanimStreamSetup() {
    csanimCloseStream();
    std::memset(&s, 0, sizeof s);
    s.file = s.reading = -1;
    s.cacheFrame[0] = s.cacheFrame[1] = -1;
    s.blob = animCutsceneBlob();
    const char* name = csinfoBlobName();
    if (!s.blob || !name[0]) return;
    s.blobSize = packfileGetSize(name);
    if (s.blobSize < 40) return;
    std::memcpy(&s.header, s.blob + 16, sizeof s.header);
    const CsStreamHeader& h = s.header;
    if (h.chunkCount == 0 || h.chunkSize == 0 || h.chunkSize > CHUNK_SIZE_MAX || !inBlob(h.chunkTable, 8ull * h.chunkCount)) {
        logPrintf("cutscene: stream header of \"%s\" is unusable\n", name);
        return;
    }
    s.chunks = reinterpret_cast<const CsChunkEntry*>(s.blob + h.chunkTable);
    const CsChunkEntry& last = s.chunks[h.chunkCount - 1];
    const i64 frames = static_cast<i64>(last.firstFrame) + last.frameCount;
    if (frames <= 0 || frames > 1000000 || !inBlob(h.frameTable, 4ull * frames) ||
        !inBlob(h.trackTable, 4ull * frames * h.tracksPerFrame)) {
        logPrintf("cutscene: stream tables of \"%s\" pass the end of the file\n", name);
        return;
    }
    s.frames = static_cast<i32>(frames);
    s.frameOffsets = reinterpret_cast<const u32*>(s.blob + h.frameTable);
    s.trackOffsets = reinterpret_cast<const u32*>(s.blob + h.trackTable);
    s.file = packfileStreamOpen(name, 0);
    if (s.file < 0) {
        logPrintf("cutscene: the stream of \"%s\" cannot be opened\n", name);
        s.frames = 0;
        return;
    }
    // Frame 0's data: its camera frame and its tracks, inside the first chunk.
    u32 frame0End = s.frameOffsets[0] + sizeof(CsCameraFrame);
    for (u32 t = 0; t < h.tracksPerFrame; ++t)
        if (s.trackOffsets[t] + sizeof(CsTrackRecord) > frame0End) frame0End = s.trackOffsets[t] + sizeof(CsTrackRecord);
    if (s.frameOffsets[0] >= h.chunkSize || frame0End > h.chunkSize) {
        logPrintf("cutscene: frame 0 of \"%s\" passes the end of its chunk\n", name);
        s.frames = 0;
        return;
    }
    s.frame0Size = frame0End;
    const u32 ringBytes = h.chunkSize * CS_RING_SLOTS + ((s.frame0Size + 31u) & ~31u);
    s.ring = cutsceneFromStreamBlocks() ? cutsceneStreamSpace(ringBytes)
                                        : static_cast<u8*>(memAllocAlign(32, ringBytes, MEM_LOCAL));
    if (!s.ring) {
        fileStreamClose(s.file);
        s.file = -1;
        s.frames = 0;
        return;
    }
    s.streamed = 1;
    for (i32 i = 0; i < CS_RING_SLOTS; ++i) s.slots[i] = {-1, 0, 1};
    const i32 first = static_cast<i32>(h.chunkCount < CS_RING_SLOTS ? h.chunkCount : CS_RING_SLOTS);
    for (i32 i = 0; i < first; ++i) readChunk(i, i, true);
    s.frame0 = s.ring + static_cast<u64>(h.chunkSize) * CS_RING_SLOTS;
    if (s.slots[0].chunk == 0) std::memcpy(s.frame0, s.ring, s.frame0Size);
    else std::memset(s.frame0, 0, s.frame0Size);
    s.current = 0;
    s.nextChunk = first;
    s.readSlot = first % CS_RING_SLOTS;
    // The slots past the last chunk hold nothing and may be refilled at once.
}

void csanimCloseStream() {
    if (s.reading >= 0) waitRead();
    if (s.file >= 0) fileStreamClose(s.file);
    s.file = s.reading = -1;
    freeRing();
    s.streamed = 0;
    s.frames = 0;
}

i32 csanimStreamFrames() { return s.frames; }
i32 csanimRingChunk(i32 slot) { return slot >= 0 && slot < CS_RING_SLOTS ? s.slots[slot].chunk : -1; }

void csanimStreamService() {
    if (!s.streamed) return;
    if (s.reading >= 0 && fileStreamIsDone(s.file) != 0) {
        readArrived(s.reading);
        s.reading = -1;
    }
    const i32 next = (s.readSlot + 1) % CS_RING_SLOTS;
    const CsInfo* info = csinfoCurrent(0);
    const i32 chunk = chunkOf(info ? info->frame : 0);
    for (i32 i = 0; i < CS_RING_SLOTS; ++i) {
        if (s.slots[i].chunk != chunk || i == s.current) continue;
        s.slots[s.current].consumed = 1;
        s.current = i;
        break;
    }
    if (!s.slots[s.readSlot].consumed || !s.slots[next].consumed || s.reading >= 0) return;
    if (s.nextChunk >= static_cast<i32>(s.header.chunkCount)) {
        if (g_gameRunningLevel != LEVEL_MENUS) return;
        s.nextChunk = 0;
    }
    readChunk(s.readSlot, s.nextChunk++, false);
    s.readSlot = next;
}

namespace {
// The data of a frame, and through *used the frame whose data it is: frame 0's while the
// frame's chunk is not in the ring.
const u8* frameData(i32 frame, i32* used) {
    *used = 0;
    if (!s.streamed || s.frames <= 0) return nullptr;
    if (frame < 0) frame = 0;
    if (frame > s.frames - 1) frame = s.frames - 1;
    *used = frame;
    for (i32 k = 0; k < 2; ++k)
        if (s.cacheFrame[k] == frame) return s.cacheAddr[k];
    const i32 chunk = chunkOf(frame);
    const u8* addr = nullptr;
    for (i32 i = 0; i < CS_RING_SLOTS && chunk >= 0; ++i) {
        if (s.slots[i].chunk != chunk || s.slots[i].pending) continue;
        const u32 off = s.frameOffsets[frame];
        if (off + sizeof(CsCameraFrame) <= s.header.chunkSize) addr = s.ring + static_cast<u64>(i) * s.header.chunkSize + off;
        break;
    }
    if (!addr) {
        *used = 0;
        return s.frame0 + s.frameOffsets[0];  // not cached: the chunk may arrive at the next service
    }
    s.cacheFrame[1] = s.cacheFrame[0];
    s.cacheAddr[1] = s.cacheAddr[0];
    s.cacheFrame[0] = frame;
    s.cacheAddr[0] = addr;
    return addr;
}
}  // namespace

const u8* csanimFrameData(i32 frame) {
    i32 used;
    return frameData(frame, &used);
}

// ---- Camera frames ------------------------------------------------------------------------

const CsCameraFrame* csCameraFrame(i32 frame) {
    return reinterpret_cast<const CsCameraFrame*>(csanimFrameData(frame));
}

u32 csCameraHasChannel() {
    const CsInfo* info = csinfoCurrent(0);
    if (!info || info->actorCount == 0) return 0;
    return s.streamed || animGetData(static_cast<i32>(info->actors[0].animId)) ? 1 : 0;
}

void csCameraKey(i32 frame, f32 q[4], f32 p[3], f32* lens) {
    const CsCameraFrame* f = csCameraFrame(frame);
    if (f) {
        if (q) std::memcpy(q, f->rotation, 16);
        if (p) std::memcpy(p, f->position, 12);
        if (lens) *lens = f->lens;
        return;
    }
    if (s.streamed) return;
    // Without a stream the camera animation's type 10 keys hold position, rotation and lens.
    const CsInfo* info = csinfoCurrent(0);
    const AnimData* d = info && info->actorCount ? animGetData(static_cast<i32>(info->actors[0].animId)) : nullptr;
    if (!d) return;
    for (i32 c = 0; c < d->channelCount; ++c) {
        if (d->channels[c].type != 10 || d->channels[c].keyCount <= 0) continue;
        if (!s_logged) {
            logPrintf("cutscene: not streamed; the camera follows its animation keys\n");
            s_logged = true;
        }
        f32 r[8];
        animTrackSample(d, static_cast<u32>(c), frame < 0 ? 0 : frame, r);
        if (p) std::memcpy(p, r, 12);
        if (q) std::memcpy(q, r + 3, 16);
        if (lens) *lens = r[7];
        return;
    }
}

void csCameraSample(f32 time, f32* fade1, f32* fade2, u32* colour, u32* colour2, f32* effect) {
    *fade1 = *fade2 = *effect = 0.0f;
    *colour = *colour2 = 0;
    const i32 f = static_cast<i32>(time * CS_FRAMES_PER_SECOND);
    const CsCameraFrame* a = csCameraFrame(f);
    if (!a) return;
    const CsCameraFrame* b = f + 1 < s.frames ? csCameraFrame(f + 1) : a;
    f32 u = f + 1 < s.frames ? (time - static_cast<f32>(f) * CS_FRAME_SECONDS) / CS_FRAME_SECONDS : 0.0f;
    if (!b) b = a;
    *fade1 = a->fade1 + (b->fade1 - a->fade1) * u;
    *fade2 = a->fade2 + (b->fade2 - a->fade2) * u;
    *colour = a->colour;
    *colour2 = a->colour2;
    *effect = a->effect;
}

u32 csCameraIsCut(const CsInfo* info) {
    if (!info) return 0;
    const i32 f = info->frame;
    if (f < 1 || f > info->frames - 10) return 0;
    auto jump = [](i32 a, i32 b) {
        f32 pa[3] = {0, 0, 0}, pb[3] = {0, 0, 0};
        csCameraKey(a, nullptr, pa, nullptr);
        csCameraKey(b, nullptr, pb, nullptr);
        const f32 dx = pb[0] - pa[0], dy = pb[1] - pa[1], dz = pb[2] - pa[2];
        return dx * dx + dy * dy + dz * dz > 100.0f;
    };
    if (jump(f, f + 1)) return 1;
    // When the next step advances two frames the second one counts too.
    const f32 nextTime = info->time + static_cast<f32>(gameTicks) / 60.0f;
    if (static_cast<i32>(nextTime * CS_FRAMES_PER_SECOND) >= f + 2 && jump(f + 1, f + 2)) return 1;
    return 0;
}

const CsTrackRecord* csTrackRecord(const CsInfo* info, i32 actor, i32 frame, i32 track) {
    if (!info || actor < 0 || actor >= static_cast<i32>(info->actorCount) || !s.streamed) return nullptr;
    const i32 tracks = static_cast<i32>(s.header.tracksPerFrame);
    if (track < 1 || track > tracks) return nullptr;
    if (frame < 0) frame = 0;
    if (frame > s.frames - 1) frame = s.frames - 1;
    i32 used;
    const u8* data = frameData(frame, &used);
    if (!data) return nullptr;
    // The frame's tracks lie in the same chunk as its data.
    const u32 frameOff = s.frameOffsets[used];
    const u32 off = s.trackOffsets[static_cast<u64>(used) * tracks + (track - 1)];
    if (off < frameOff || off + sizeof(CsTrackRecord) > s.header.chunkSize) return nullptr;
    (void)actor;
    return reinterpret_cast<const CsTrackRecord*>(data + (off - frameOff));
}
