/*
 * Streams a level's geometry blocks from packed files into pool memory and hands their contents to
 * the room models. bgStreamSetup takes over the block table, bgStreamReset then puts the rooms
 * into the not-resident state, and bgStreamUpdate does the running work: it polls the read, fixes
 * up a block that has come in and starts the next one missing from the row of camera 0's home
 * block. One read runs at a time; its progress and the per-block flags live in the shared state s.
 * The texture pass shares the poll and opens or closes portals by the residency of the sets on
 * both sides.
 */
#include "bg/bgstream.h"

#include "bg/bg_internal.h"
#include "camera/camera.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/packfile.h"
#include "core/time.h"
#include "game/game.h"
#include "model/ob.h"
#include "platform/win32_log.h"
#include "sound/music.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr u32 CAM_FLAG_STREAMING = 0x100000;  // camera 0 waits for a block of its row
constexpr i32 BG_STREAM_WAIT_STEPS = 1000000;  // bounds a waiting read that never ends

// A block passes through three stages: pending while its read runs, arrived once the bytes are in,
// ready after the fix-up has linked them into the rooms. The handle, block and arrived fields use
// -1 for none, since 0 is a valid number for them.
struct BgStream {
    bool on;
    i32 count;                   // B
    // Points into the level's table. The data pointer is set when a read starts, not when it ends,
    // so a block in flight already counts as loaded.
    BlockRecord* records;
    const u32* home;             // home block by room number
    i32 homeCount;
    ZoneBlockRow* rows;          // by block number
    u32 ready[BG_MAX_BLOCKS];
    u8 disabled[BG_MAX_BLOCKS];
    u8 failed[BG_MAX_BLOCKS];
    // Rebuilt by bgStreamUpdate from the rows of the active cameras; it reports what is wanted and
    // does not itself start reads.
    i32 wanted[BG_MAX_BLOCKS];
    bool pending;
    i32 stream;
    i32 block;                   // the block being read, -1 none
    u8* poolBlock;
    u32 size;
    i32 arrived;                 // a block whose data came in and awaits its fix-up, -1 none
    bool paused;
    u32 largest;                 // the largest block file, bytes
};

BgStream s;

// Per-room texture sets of a streamed-texture level.
constexpr u32 SET_WANTED = 1, SET_RESIDENT = 2;
u32 s_setFlags[BG_MAX_ROOMS + 1];
char s_setName[FILE_PATH_SIZE];

bool bgBlockValid(i32 b) { return s.on && b >= 0 && b < s.count; }

// The unsigned compare drops entries past the table and negative ones alike: 0xFFFFFFFF is not
// below the count and gives -1.
i32 bgHomeBlock(i32 room) {
    if (!s.on || room < 0 || room >= s.homeCount) return -1;
    const u32 b = s.home[room];
    return b < static_cast<u32>(s.count) ? static_cast<i32>(b) : -1;
}

u32 bgStreamOwner(void*, i32, u32, u32 code) { return code == MEMSTREAMBLOCK_RELEASE ? 1 : 0; }

// Cut to 32 bits, so times taken from it are compared by their signed difference, as
// bgStreamIsBlockAlive does.
u32 bgNow() { return static_cast<u32>(realTicks); }

void bgMarkRow(i32 home) {
    if (home < 0) return;
    for (i32 b : s.rows[home].blocks)
        if (b >= 0 && b < s.count) s.wanted[b] = 1;
}

// The geometry fields of a room model's parts: the three stream sets, the batch lists and
// the collision record.
void bgCopyGeometry(ModelPart* dst, const ModelPart* src) {
    std::memcpy(dst->streams, src->streams, sizeof dst->streams);
    std::memcpy(dst->batches, src->batches, sizeof dst->batches);
    dst->collision = src->collision;
}

// Leaves the parts themselves in place and drops what they refer to in block memory, so that a
// room model keeps no pointers into a block that is gone.
void bgClearGeometry(ModelHeader* h) {
    for (i32 i = 0; h && i < h->partCount; ++i) {
        ModelPart* p = obPart(h, i);
        std::memset(p->streams, 0, sizeof p->streams);
        std::memset(p->batches, 0, sizeof p->batches);
        p->collision = nullptr;
    }
}

// A block starts with the offset of its texture rows and a count k, followed from byte 8 by k
// pairs of model offset and room number. Each accepted model lends its geometry to the room's own
// model, which from then on points into the block's memory.
void bgFixUpBlock(i32 b) {
    u8* data = s.records[b].data;
    const u32 size = s.size;
    u32 head[2];
    std::memcpy(head, data, sizeof head);
    const u32 rowsOff = head[0], k = head[1];
    // Each pair takes 8 bytes after the 8-byte head, so a block of 2048 bytes can name at most 255
    // models. Dividing instead of multiplying k keeps a huge count from overflowing.
    if (size < 8 || k > (size - 8) / 8) {
        logPrintf("background: block %d names %u models, more than its %u bytes hold; block skipped\n", b, k, size);
        s.failed[b] = 1;
        s.records[b].data = nullptr;
        return;
    }
    ModelTextureRow* rows = nullptr;
    // An offset of 0 means the block brings no rows. Rows that fail the count are dropped too, and
    // the rooms then keep the texture rows they had.
    if (rowsOff && rowsOff <= size - sizeof(ModelTextureRow)) {
        rows = reinterpret_cast<ModelTextureRow*>(data + rowsOff);
        if (obCountTextureRows(rows, data, size) < 0) rows = nullptr;
    }
    for (u32 i = 0; i < k; ++i) {
        u32 pair[2];
        std::memcpy(pair, data + 8 + i * 8, sizeof pair);
        const u32 mo = pair[0];
        const i32 room = static_cast<i32>(pair[1]);
        RoomInfo* info = bgRoomGet(room);
        // A bad pair costs only its own room: the loop goes on with the next one and the block
        // still becomes ready.
        if (!info || !info->model || mo == 0 || mo > size - sizeof(ModelHeader)) {
            logPrintf("background: block %d model %u for room %d refused\n", b, i, room);
            continue;
        }
        ModelHeader* m = reinterpret_cast<ModelHeader*>(data + mo);
        // The parts are taken to lie before the header, so together they must fit into the mo
        // bytes between the block's start and the header. The product is formed in 64 bits so that
        // a large count cannot wrap past the test.
        if (m->partCount < 0 || static_cast<u64>(m->partCount) * MODEL_PART_SIZE > mo) {
            logPrintf("background: block %d model %u has %d parts outside the block\n", b, i, m->partCount);
            continue;
        }
        // With this flag gone, the portal walk may pass through the room and the draw pass no
        // longer skips it.
        info->flags &= ~ROOM_FLAG_NOT_RESIDENT;
        // Must come before the copy below, which takes over the part fields as they stand after
        // relocation.
        obRelocateParts(m, data, size);
        ModelHeader* own = info->model;
        own->flags = m->flags;
        std::memcpy(own->origin, m->origin, sizeof own->origin);
        // The smaller count bounds the copy, so neither model is read or written past its parts;
        // surplus parts of the room keep their old fields.
        const i32 parts = own->partCount < m->partCount ? own->partCount : m->partCount;
        for (i32 p = 0; p < parts; ++p) bgCopyGeometry(obPart(own, p), obPart(m, p));
        if (rows) own->textureRows = rows;
        own->mesh = m->mesh;
        own->meshVariants[0] = m->meshVariants[0];
        own->meshVariants[1] = m->meshVariants[1];
        bgRoomSetup(room);
    }
    s.ready[b] = 1;
}

// Moves a finished read on to the arrived stage. The failure state is asked for before the close,
// while the handle is still open. A failed block goes back to the pool and is marked, so that
// bgStartRead refuses it until the next reset.
void bgPollRead() {
    if (!s.pending || fileStreamIsDone(s.stream) == 0) return;
    const bool failed = fileStreamHasFailed(s.stream) != 0;
    fileStreamClose(s.stream);
    s.pending = false;
    s.stream = -1;
    if (failed) {
        logPrintf("background: block %d could not be read; the level goes on without it\n", s.block);
        s.failed[s.block] = 1;
        s.records[s.block].data = nullptr;
        if (s.poolBlock) memstreamblockFree(s.poolBlock);
        s.poolBlock = nullptr;
        s.block = -1;
        return;
    }
    s.arrived = s.block;
}

void bgFinishArrived() {
    if (s.pending || s.arrived < 0) return;
    const i32 b = s.arrived;
    s.arrived = -1;
    bgFixUpBlock(b);
    s.block = -1;
}

// Returns false without changing any state when the block is already loaded, failed or out of
// range, when another read runs, or when the file, the pool or the stream cannot serve it. On
// success the block counts as loaded at once, which keeps bgStreamUpdate from asking for it again.
bool bgStartRead(i32 b) {
    if (!bgBlockValid(b) || s.records[b].data || s.pending || s.failed[b]) return false;
    char name[FILE_PATH_SIZE];
    bgBlockFileName(name, sizeof name, g_gameRunningLevel, b);
    const i32 size = packfileGetSize(name);
    if (size <= 0 || static_cast<u32>(size) > memstreamblockGetBlockSize()) return false;
    void* block = nullptr;
    if (memstreamblockAlloc(&block, bgStreamOwner, static_cast<u32>(b)) < 0 || !block) return false;
    const i32 id = packfileStreamOpen(name, 0);
    // The pool block was taken before the stream was opened, so it has to be given back here.
    if (id < 0) {
        memstreamblockFree(block);
        return false;
    }
    s.block = b;
    s.size = static_cast<u32>(size);
    s.poolBlock = static_cast<u8*>(block);
    s.records[b].data = s.poolBlock;
    bgStreamTouchBlock(b);
    s.stream = id;
    s.pending = true;
    // The length is rounded up to whole 2048-byte sectors: 5000 bytes are read as 6144. The pool's
    // block size is itself a multiple of 2048, so a file that fits the block still fits after
    // rounding.
    fileStreamRead(id, block, 0, (static_cast<u32>(size) + 2047u) & ~2047u);
    return true;
}

// Drives the stream service itself until the pending read ends, then runs the fix-up, so that the
// block is usable on return. The step limit turns a read that hangs into a failed block instead of
// a frozen game.
void bgWaitRead() {
    for (i32 i = 0; s.pending && i < BG_STREAM_WAIT_STEPS; ++i) {
        fileStreamService();
        bgPollRead();
    }
    if (s.pending) {
        logPrintf("background: block %d read never ended; given up\n", s.block);
        fileStreamClose(s.stream);
        s.pending = false;
        s.failed[s.block] = 1;
        s.records[s.block].data = nullptr;
        s.block = -1;
    }
    bgFinishArrived();
}

bool bgNoPlayer() { return (g_gameSetupCurrent.flags & GAMESETUP_FLAG_CUTSCENE) != 0; }

}  // namespace

// Level 3, block 7 gives assets/q7/models/level3/level3/win32/output/block007.raw.
void bgBlockFileName(char* out, u32 size, i32 level, i32 block) {
    std::snprintf(out, size, "assets/q7/models/level%d/level%d/win32/output/block%03d.raw", level, level, block);
}

// The table holds two counts, b and r, then b block records, r home block numbers and b rows. The
// state keeps pointers into it and writes to it later, so the table must stay in memory until
// bgStreamLevelEnd.
void bgStreamSetup(u8* table, u32 size, const u8*) {
    std::memset(&s, 0, sizeof s);
    s.stream = -1;
    s.block = -1;
    s.arrived = -1;
    if (!table) return;
    u32 head[2];
    if (size < 8) return;
    std::memcpy(head, table, sizeof head);
    const u32 b = head[0], r = head[1];
    // The per-block arrays have BG_MAX_BLOCKS entries; a larger count would index past them.
    if (b > static_cast<u32>(BG_MAX_BLOCKS) || r > 0x10000u) {
        logPrintf("background: block table of %u blocks and %u rooms refused; no streaming\n", b, r);
        return;
    }
    // Summed in 64 bits and checked before any pointer is set, so a table cut short leaves
    // streaming off.
    const u64 need = 8 + static_cast<u64>(b) * sizeof(BlockRecord) + static_cast<u64>(r) * 4 +
                     static_cast<u64>(b) * sizeof(ZoneBlockRow);
    if (need > size) {
        logPrintf("background: block table runs past the level file; no streaming\n");
        return;
    }
    s.on = true;
    s.count = static_cast<i32>(b);
    s.records = reinterpret_cast<BlockRecord*>(table + 8);
    s.home = reinterpret_cast<const u32*>(table + 8 + b * sizeof(BlockRecord));
    s.homeCount = static_cast<i32>(r);
    s.rows = reinterpret_cast<ZoneBlockRow*>(table + 8 + b * sizeof(BlockRecord) + r * 4);
    char name[FILE_PATH_SIZE];
    for (i32 i = 0; i < s.count; ++i) {
        bgBlockFileName(name, sizeof name, g_gameRunningLevel, i);
        fileNoteAccess(name, 0);
        const i32 fs = packfileGetSize(name);
        if (fs > 0 && static_cast<u32>(fs) > s.largest) s.largest = static_cast<u32>(fs);
    }
    // Pool blocks are sized for the largest file: 900000 bytes become 901120, while a level of
    // small files gets BG_MIN_POOL_BLOCK.
    u32 blockSize = (s.largest + 2047u) & ~2047u;
    if (blockSize < BG_MIN_POOL_BLOCK) blockSize = BG_MIN_POOL_BLOCK;
    memstreamblockCreate(static_cast<u32>(s.count) + 5, blockSize);
}

void bgStreamReset() {
    if (!s.on) return;
    if (s.pending) fileStreamClose(s.stream);
    s.pending = false;
    s.stream = -1;
    s.block = -1;
    s.arrived = -1;
    s.paused = false;
    for (i32 b = 0; b < s.count; ++b) {
        // An expiry one tick in the past makes the block count as not alive from the start.
        s.records[b] = {nullptr, bgNow() - 1};
        s.disabled[b] = 0;
        s.ready[b] = 0;
        s.failed[b] = 0;
    }
    for (i32 room = 1; room <= g_bg.roomCount; ++room) {
        g_bg.rooms[room].flags |= ROOM_FLAG_NOT_RESIDENT;
        bgClearGeometry(g_bg.rooms[room].model);
    }
}

// The read is closed first, because clearing the state would lose its handle.
void bgStreamLevelEnd() {
    if (s.pending) fileStreamClose(s.stream);
    std::memset(&s, 0, sizeof s);
    s.stream = s.block = s.arrived = -1;
}

// One step of streaming. The wanted flags follow every enabled and updated camera, but blocks are
// touched and loaded for camera 0 alone. In a cutscene or while paused, a read already running is
// still finished and no new one is started here.
void bgStreamUpdate() {
    if (!s.on) return;
    bgPollRead();
    if (!s.pending && s.arrived >= 0) {
        bgFinishArrived();
        if (s.pending) return;
    }
    std::memset(s.wanted, 0, sizeof s.wanted);
    CameraRecord* cams = camGetArray();
    const i32 n = camGetCount();
    for (i32 c = 0; cams && c < n; ++c) {
        const CameraRecord& cam = cams[c];
        if ((cam.flags & (CAM_FLAG_ENABLED | CAM_FLAG_UPDATED)) == (CAM_FLAG_ENABLED | CAM_FLAG_UPDATED) && cam.room)
            bgMarkRow(bgHomeBlock(cam.room));
    }
    if (!cams || n < 1) return;
    CameraRecord& cam0 = cams[0];
    if ((cam0.flags & (CAM_FLAG_ENABLED | CAM_FLAG_UPDATED)) != (CAM_FLAG_ENABLED | CAM_FLAG_UPDATED) || !cam0.room)
        return;
    const i32 home = bgHomeBlock(cam0.room);
    if (home < 0) return;
    const bool noPlayer = bgNoPlayer();
    if (!noPlayer)
        for (i32 b : s.rows[home].blocks) bgStreamTouchBlock(b);
    if (noPlayer || s.paused) return;
    // Row order is load order. The first missing block that can be started ends the pass, as
    // bgStartRead would refuse a second read anyway.
    for (i32 b : s.rows[home].blocks) {
        if (!bgBlockValid(b) || s.records[b].data || s.disabled[b] || s.failed[b]) continue;
        if (bgStartRead(b)) {
            cam0.flags |= CAM_FLAG_STREAMING;
            return;
        }
    }
    cam0.flags &= ~CAM_FLAG_STREAMING;
}

// Without wait the request is dropped when another read is running, so the caller has to ask
// again. With wait, the running read is finished first to free the single read slot, and the music
// is paused meanwhile.
void bgStreamLoadBlock(i32 block, i32 wait) {
    if (!bgBlockValid(block)) return;
    if (!wait) {
        if (!s.pending) bgStartRead(block);
        return;
    }
    musicPause();
    bgWaitRead();
    if (bgStartRead(block)) bgWaitRead();
    musicResume();
}

void bgStreamBlockPrecacheLevel() {
    if (!s.on || bgNoPlayer()) return;
    // When the pool cannot hold the whole level, just the row of the first enabled camera that has
    // a room is loaded; otherwise every block is.
    if (memstreamblockGetCount() < static_cast<u32>(s.count)) {
        CameraRecord* cams = camGetArray();
        for (i32 c = 0; cams && c < camGetCount(); ++c) {
            if (!(cams[c].flags & CAM_FLAG_ENABLED) || !cams[c].room) continue;
            const i32 home = bgHomeBlock(cams[c].room);
            if (home >= 0)
                for (i32 b : s.rows[home].blocks) bgStreamLoadBlock(b, 1);
            return;
        }
        return;
    }
    for (i32 b = 0; b < s.count; ++b) bgStreamLoadBlock(b, 1);
}

// Room props keep no bounds of their own yet: nothing to recompute at level start.
void bgStreamLoadLevelStart() {}

// With streaming off, these queries answer 1, so a level without a block table passes as fully
// present.
i32 bgStreamIsBlockLoaded(i32 b) { return !s.on ? 1 : (bgBlockValid(b) && s.records[b].data ? 1 : 0); }
i32 bgStreamIsBlockReady(i32 b) { return !s.on ? 1 : (bgBlockValid(b) ? static_cast<i32>(s.ready[b]) : 0); }
// The signed difference survives the wrap of the tick count: an expiry of 5 at time 0xFFFFFFFE is
// 7 ticks ahead and still alive.
i32 bgStreamIsBlockAlive(i32 b) {
    if (!s.on) return 1;
    return bgBlockValid(b) && static_cast<i32>(s.records[b].expiry - bgNow()) > 0 ? 1 : 0;
}
i32 bgStreamIsBlockFailed(i32 b) { return bgBlockValid(b) ? s.failed[b] : 0; }

// Keeps a block alive for three frame steps: at frameStep 2 it expires 6 ticks from now. A
// disabled block is not renewed and so runs out.
void bgStreamTouchBlock(i32 b) {
    if (!bgBlockValid(b) || s.disabled[b]) return;
    s.records[b].expiry = bgNow() + 3u * static_cast<u32>(frameStep > 0 ? frameStep : 1);
}

void bgStreamEnableBlock(i32 b, i32 enable) {
    if (bgBlockValid(b)) s.disabled[b] = enable ? 0 : 1;
}

void bgStreamSetPaused(i32 on) { s.paused = on != 0; }
i32 bgStreamIsBusy() { return s.on && s.pending ? 1 : 0; }
i32 bgStreamIsOn() { return s.on ? 1 : 0; }
i32 bgStreamBlockCount() { return s.on ? s.count : 0; }
const i32* bgStreamWanted() { return s.wanted; }

// Takes the first free slot, marked -1, in the row. A block already there is not added twice, and
// a full row drops the request silently.
void bgZoneAddBlock(i32 home, i32 block) {
    if (!bgBlockValid(home)) return;
    ZoneBlockRow& row = s.rows[home];
    for (i32 b : row.blocks)
        if (b == block) return;
    for (i32& b : row.blocks)
        if (b == -1) {
            b = block;
            return;
        }
}

// A room without a home block answers 0, which callers cannot tell from block 0.
i32 bgRoomZone(i32 room) {
    const i32 b = bgHomeBlock(room);
    return b < 0 ? 0 : b;
}

// Texture sets are never read (nothing marks one loaded), so a streamed-texture level keeps
// the portals around a room closed; the pass still tracks which sets are wanted.
i32 bgTextureIsResident(i32 vav) {
    if (!g_bg.streamedTextures || vav < 975) return 1;
    return 0;
}

// Marks the sets of the rooms on each active camera's visibility list, then opens the portals
// whose two rooms both have their set resident and closes the others. The poll at the end can
// bring a block to the arrived stage; its fix-up is left to bgStreamUpdate.
void bgTextureStreamUpdate() {
    if (!g_bg.streamedTextures) return;
    for (u32& f : s_setFlags) f &= ~SET_WANTED;
    CameraRecord* cams = camGetArray();
    for (i32 c = 0; cams && c < camGetCount(); ++c) {
        const CameraRecord& cam = cams[c];
        if ((cam.flags & (CAM_FLAG_ENABLED | CAM_FLAG_UPDATED)) != (CAM_FLAG_ENABLED | CAM_FLAG_UPDATED)) continue;
        // The list ends at a 0 entry, which is free for that because room numbers start at 1.
        const i32* list = bgRoomVisibilityList(cam.room);
        for (; list && *list; ++list)
            if (*list >= 1 && *list <= BG_MAX_ROOMS) s_setFlags[*list] |= SET_WANTED;
    }
    if (!s.pending)
        for (i32 r = 1; r <= g_bg.roomCount; ++r)
            if ((s_setFlags[r] & SET_WANTED) && !(s_setFlags[r] & SET_RESIDENT)) {
                std::snprintf(s_setName, sizeof s_setName, "assets/q7/models/level%d/level%d/win32/output/room%d.raw",
                              g_gameRunningLevel, g_gameRunningLevel, r);
                break;
            }
    for (i32 id = 1; id <= g_bg.portalCount; ++id) {
        const Portal* p = g_bg.portals[id];
        if (!p) continue;
        const bool both = (s_setFlags[p->roomA] & SET_RESIDENT) && (s_setFlags[p->roomB] & SET_RESIDENT);
        if (both) bgPortalOpen(id);
        else bgPortalClose(id);
    }
    bgPollRead();
}
