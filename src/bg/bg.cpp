/*
 * Turns a level file image into the background's live tables in g_bg: rooms, portals, occluders,
 * camera zones and visibility lists. The file stores offsets, which the loaders check against the
 * image size and rewrite in place as pointers; a bad entry becomes null while its id stays taken.
 * Rooms load first because the later tables are sized and checked by the room count. Derived data
 * follows (room sizes, floor weights, the room tree, portal boxes), then room props and lights.
 * The rest are queries and portal switches over g_bg, with room, portal and occluder ids starting
 * at 1.
 */
#include "bg/bg_internal.h"
#include "props/propmodel.h"

#include "bg/bglight.h"
#include "bg/bgstream.h"
#include "boss/boss.h"
#include "camera/camera.h"
#include "camera/camzone.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/preload.h"
#include "core/relocclaim.h"
#include "game/game.h"
#include "model/ob.h"
#include "model/obtexture.h"
#include "platform/win32_log.h"
#include "props/prop.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

BgLevel g_bg;

namespace {

// Written by bgPreloadLevelFile and later used as the key that finds the preloaded file again, so
// it has to stay unchanged until bgLevelReset has run.
char s_levelFileName[FILE_PATH_SIZE];
const u8* s_resolvedImage;   // the image whose texture and material rows are resolved

// Relocation of one level image, with every offset checked against the image's size.
struct BgReloc {
    u8* base;
    u32 size;
    bool logged = false;

    // Compares against the space left instead of adding off and need, so a huge offset from the
    // file can't wrap around and pass.
    bool fits(u32 off, u64 need) const { return off <= size && need <= size - off; }
    // One message per BgReloc: the first refusal is logged and later ones are silent, though their
    // entries are still dropped.
    void refuse(const char* what, u32 value) {
        if (!logged) logPrintf("background: %s %u outside the level file's %u bytes; entry skipped\n", what, value, size);
        logged = true;
    }
    // The pointer an offset designates, or null for 0 and for an offset that does not fit
    // or does not start on a word.
    template <class T> T* at(u32 off, u64 need, const char* what) {
        if (off == 0) return nullptr;
        if (!fits(off, need) || (off & 3u)) {
            refuse(what, off);
            return nullptr;
        }
        return reinterpret_cast<T*>(base + off);
    }
    // Claims a record the load rewrites or whose counts it trusts: false (logged) when it
    // overlaps one claimed before.
    bool claim(const void* p, u64 bytes, const char* what) {
        if (relocClaim(p, bytes)) return true;
        if (!logged) logPrintf("background: %s at %u overlaps another record; entry skipped\n", what, offsetOf(p));
        logged = true;
        return false;
    }
    // Swaps the offset in f for its pointer, or for null when it is refused. An offset of 0 means
    // absent and returns true, so callers test the pointer as well as the result. It must run once
    // per word, since afterwards the word no longer holds an offset.
    template <class T> bool field(Ptr32<T>& f, u64 need, const char* what) {
        T* p = at<T>(f.raw(), need, what);
        const bool ok = p || f.raw() == 0;
        f = p;
        return ok;
    }
    u32 offsetOf(const void* p) const { return static_cast<u32>(static_cast<const u8*>(p) - base); }
    // A zero-ended list of words starting at p: the count before the 0, or -1 when the list
    // runs past the file.
    i32 zeroEnded(const u32* p) const {
        u32 off = offsetOf(p);
        for (i32 n = 0;; ++n, off += 4) {
            if (!fits(off, 4)) return -1;
            if (*reinterpret_cast<const u32*>(base + off) == 0) return n;
        }
    }
};

// Zeroed level memory, rounded up to 16 bytes and at least 16, so a count of 0 still gives a
// usable pointer. Five i32 need 20 bytes and get 32.
template <class T> T* bgAllocTable(u32 count) {
    const u32 bytes = (static_cast<u32>(sizeof(T)) * count + 15u) & ~15u;
    void* p = memAlloc(bytes ? bytes : 16, MEM_LEVEL);
    std::memset(p, 0, bytes ? bytes : 16);
    return static_cast<T*>(p);
}

// Offsets in the file's table from index 1 up to a 0 word (the word at index 0 is not
// used): the number of entries, each relocated to a record of at least `head` bytes.
i32 bgRelocateIdTable(BgReloc& r, u32* table, u32 head, const char* what) {
    if (!table) return 0;
    i32 n = 0;
    // Entries are counted before any is relocated, because the ending 0 is looked for in the raw
    // file words.
    for (u32 off = r.offsetOf(table) + 4;; off += 4) {
        if (!r.fits(off, 4)) {
            r.refuse(what, off);
            break;
        }
        if (*reinterpret_cast<u32*>(r.base + off) == 0) break;
        ++n;
    }
    // The two extra words are the unused one at index 0 and the ending 0: three entries claim 5
    // words, 20 bytes.
    if (!r.claim(table, (static_cast<u64>(n) + 2) * 4, what)) return 0;
    for (i32 i = 1; i <= n; ++i) {
        Ptr32<u8>& e = reinterpret_cast<Ptr32<u8>*>(table)[i];
        r.field(e, head, what);
    }
    return n;
}

void bgResolveRows(u8* image, u32 size) {
    // Reached from both the texture preload and the level load. The second call for the same image
    // returns here, so offsets already turned into pointers are not relocated twice.
    if (!image || s_resolvedImage == image) return;
    const BgFileHeader* h = reinterpret_cast<const BgFileHeader*>(image);
    BgReloc r{image, size};
    // Header word 0x28 may already hold a pointer when the load step ran first.
    ModelTextureRow* rows = r.at<ModelTextureRow>(h->textureRows, sizeof(ModelTextureRow), "texture rows");
    if (rows && obCountTextureRows(rows, image, size) < 0) rows = nullptr;
    if (rows) obRelocateTextureRows(rows, image, size);
    ModelMaterial* mats = r.at<ModelMaterial>(h->materials, sizeof(ModelMaterial), "material rows");
    if (mats && obCountMaterials(mats, image, size) >= 0) obRelocateMaterials(mats, image, size, rows);
    s_resolvedImage = image;
}

bool bgIsSpecialLevel(i32 level) { return level == 100 || level == 102 || level == 103 || level == 104; }

void bgLoadRooms(BgReloc& r, BgFileHeader* h) {
    RoomInfo* rooms = r.at<RoomInfo>(h->rooms, sizeof(RoomInfo), "room table");
    g_bg.rooms = rooms;
    g_bg.roomCount = 0;
    if (!rooms) return;
    ModelTextureRow* rows = r.at<ModelTextureRow>(
        h->textureRows, sizeof(ModelTextureRow), "texture rows");
    if (rows && obCountTextureRows(rows, r.base, r.size) < 0) rows = nullptr;
    // Read as a pointer, not an offset: bgLoadLevelImage has already replaced this header word
    // with the checked address, or with 0. Calling this function before that step would give a
    // wrong address.
    ModelMaterial* mats = reinterpret_cast<ModelMaterial*>(static_cast<uptr>(h->materials));
    g_bg.textureRows = rows;
    g_bg.materials = mats;
    i32 n = 0;
    // Record 0 is skipped, and the first record whose leading word is 0 ends the table.
    for (u32 off = r.offsetOf(rooms) + sizeof(RoomInfo);; off += sizeof(RoomInfo)) {
        if (!r.fits(off, sizeof(RoomInfo))) {
            r.refuse("room record", off);
            break;
        }
        if (*reinterpret_cast<u32*>(r.base + off) == 0) break;
        if (n == BG_MAX_ROOMS) {
            logPrintf("background: more than %d rooms; the rest are skipped\n", BG_MAX_ROOMS);
            break;
        }
        ++n;
    }
    // The count plus one covers the skipped record 0: three rooms claim four records. On refusal
    // roomCount is still 0, so the later loaders see a level without rooms.
    if (!r.claim(rooms, (static_cast<u64>(n) + 1) * sizeof(RoomInfo), "room table")) {
        g_bg.rooms = nullptr;
        return;
    }
    for (i32 i = 1; i <= n; ++i) {
        RoomInfo& room = rooms[i];
        // The model header: its parts lie before it inside the file. Rooms may share a model,
        // which is relocated once; any other overlap refuses it.
        const u32 mo = room.model.raw();
        ModelHeader* model = r.at<ModelHeader>(mo, sizeof(ModelHeader), "room model");
        // The parts sit directly before the header, so their total size can't exceed the header's
        // own offset. A negative count is caught first, as it would turn huge in the unsigned
        // product.
        if (model && (model->partCount < 0 || static_cast<u64>(model->partCount) * MODEL_PART_SIZE > mo)) {
            r.refuse("room model parts", static_cast<u32>(model->partCount));
            model = nullptr;
        }
        bool shared = false;
        // Earlier rooms already hold pointers or null here, so equal pointers mean the same model.
        // Relocating it again would treat its pointers as offsets.
        for (i32 k = 1; k < i && model && !shared; ++k) shared = rooms[k].model.get() == model;
        if (model && !shared &&
            relocClaimed(obPart(model, 0), static_cast<u64>(model->partCount) * MODEL_PART_SIZE + sizeof(ModelHeader))) {
            r.claim(model, sizeof(ModelHeader), "room model");
            model = nullptr;
        }
        room.model = model;
        if (model && !shared) {
            model->materials = mats;
            model->textureRows = rows;
            obRelocateParts(model, r.base, r.size);
            i32 ignored = 0;
            obClearModelCounter(0, &ignored);
        }
        // Portal list: i32 count then the ids.
        if (r.field(room.portals, 4, "portal list") && room.portals) {
            const i32 count = room.portals[0];
            // The list takes one count word plus one word per id, so 3 portals need 16 bytes. The
            // 64-bit product keeps a large count from wrapping.
            if (count < 0 || !r.fits(r.offsetOf(room.portals.get()), 4 + static_cast<u64>(count) * 4)) {
                r.refuse("portal count", static_cast<u32>(count));
                room.portals = nullptr;
            } else if (!r.claim(room.portals.get(), 4 + static_cast<u64>(count) * 4, "portal list")) {
                room.portals = nullptr;
            }
        }
        r.field(room.unused08, 1, "room word 0x08");
        if (r.field(room.boxes, 4, "room box list") && room.boxes) {
            const i32 nb = r.zeroEnded(reinterpret_cast<const u32*>(room.boxes.get()));
            if (nb < 0) {
                r.refuse("room box list end", r.offsetOf(room.boxes.get()));
                room.boxes = nullptr;
            } else if (!r.claim(room.boxes.get(), (static_cast<u64>(nb) + 1) * 4, "room box list")) {
                room.boxes = nullptr;
            } else {
                // A box that does not fit is dropped by moving the list's tail over it.
                i32 kept = 0;
                for (i32 b = 0; b < nb; ++b) {
                    Ptr32<RoomBox> e = room.boxes.get()[b];
                    if (r.field(e, sizeof(RoomBox), "room box") && e) room.boxes.get()[kept++] = e;
                }
                // kept is at most nb, so the new end stays within the words claimed above. A list
                // of three boxes with the second refused becomes first, third, null.
                room.boxes.get()[kept] = nullptr;
            }
        }
    }
    // Set last, once each record up to n has been relocated.
    g_bg.roomCount = n;
}

void bgLoadPortals(BgReloc& r, BgFileHeader* h) {
    u32* table = r.at<u32>(h->portals, 4, "portal table");
    const i32 m = bgRelocateIdTable(r, table, sizeof(Portal), "portal");
    // The file's 32-bit table is copied into one of native pointers. Slot 0 is null, and a refused
    // portal leaves a null slot, so ids keep the numbers the file uses and portalCount includes
    // the refused ones.
    g_bg.portals = static_cast<Portal**>(memAlloc(sizeof(Portal*) * (static_cast<u32>(m) + 1), MEM_LEVEL));
    g_bg.portals[0] = nullptr;
    for (i32 i = 1; i <= m; ++i) {
        Portal* p = reinterpret_cast<Ptr32<Portal>*>(table)[i];
        if (p) {
            const bool roomsOk = bgRoomValid(p->roomA) && bgRoomValid(p->roomB);
            // The order matters: the vertex count is known to be in range before it sizes the fit
            // check and the claim. Each vertex is three floats, 12 bytes, stored right after the
            // record.
            const bool vertsOk = p->vertexCount >= 0 && p->vertexCount <= BG_MAX_PORTAL_VERTS &&
                                 r.fits(r.offsetOf(p), sizeof(Portal) + static_cast<u64>(p->vertexCount) * 12) &&
                                 r.claim(p, sizeof(Portal) + static_cast<u64>(p->vertexCount) * 12, "portal");
            if (!roomsOk || !vertsOk) {
                logPrintf("background: portal %d refused (rooms %d and %d, %d vertices)\n", i, p->roomA, p->roomB,
                          p->vertexCount);
                p = nullptr;
            }
        }
        g_bg.portals[i] = p;
    }
    g_bg.portalCount = m;
    // Each room's list keeps the ids of portals that exist, in order.
    for (i32 room = 1; room <= g_bg.roomCount; ++room) {
        RoomInfo& info = g_bg.rooms[room];
        if (!info.portals) continue;
        i32* list = info.portals;
        i32 kept = 0;
        // Bad ids are squeezed out in place. bgRoomNeighbours and bgPortalFind rely on this: they
        // follow the listed portals without a null check.
        for (i32 k = 0; k < list[0]; ++k) {
            const i32 id = list[1 + k];
            if (id >= 1 && id <= m && g_bg.portals[id]) list[1 + kept++] = id;
            else logPrintf("background: room %d names portal %d, which it does not have\n", room, id);
        }
        list[0] = kept;
    }
}

void bgLoadOccluders(BgReloc& r, BgFileHeader* h) {
    u32* table = r.at<u32>(h->occluders, 4, "occluder table");
    const i32 k = bgRelocateIdTable(r, table, sizeof(Occluder), "occluder");
    // Same scheme as the portals: native pointers, null at index 0 and at each refused occluder,
    // ids unchanged.
    g_bg.occluders = static_cast<Occluder**>(memAlloc(sizeof(Occluder*) * (static_cast<u32>(k) + 1), MEM_LEVEL));
    g_bg.occluders[0] = nullptr;
    for (i32 i = 1; i <= k; ++i) {
        Occluder* o = reinterpret_cast<Ptr32<Occluder>*>(table)[i];
        if (o && (o->vertexCount < 0 || o->vertexCount > BG_MAX_OCCLUDER_VERTS ||
                  !r.fits(r.offsetOf(o), sizeof(Occluder) + static_cast<u64>(o->vertexCount) * 12) ||
                  !r.claim(o, sizeof(Occluder) + static_cast<u64>(o->vertexCount) * 12, "occluder"))) {
            logPrintf("background: occluder %d refused (%d vertices)\n", i, o->vertexCount);
            o = nullptr;
        }
        g_bg.occluders[i] = o;
    }
    g_bg.occluderCount = k;
}

void bgLoadCameraZones(BgReloc& r, BgFileHeader* h) {
    u8* block = r.at<u8>(h->cameraZones, 4, "camera zone block");
    if (!block) {
        camZonePublish(nullptr, 0, nullptr, 0);
        return;
    }
    const u32 c = *reinterpret_cast<u32*>(block);
    // The block is a count word, then c zone records, then one list offset for each room including
    // index 0. The sum is kept in 64 bits so a bad count fails the fit check instead of wrapping.
    const u64 listsAt = 4 + static_cast<u64>(c) * sizeof(CameraSetup);
    const u32 n1 = static_cast<u32>(g_bg.roomCount) + 1;
    if (!r.fits(r.offsetOf(block), listsAt + static_cast<u64>(n1) * 4)) {
        r.refuse("camera zone count", c);
        camZonePublish(nullptr, 0, nullptr, 0);
        return;
    }
    if (!r.claim(block, listsAt + static_cast<u64>(n1) * 4, "camera zone block")) {
        camZonePublish(nullptr, 0, nullptr, 0);
        return;
    }
    CameraSetup* zones = reinterpret_cast<CameraSetup*>(block + 4);
    for (u32 i = 0; i < c; ++i) camZoneRelocateTable(&zones[i], r.base, r.size);
    Ptr32<Ptr32<CameraSetup>>* lists = reinterpret_cast<Ptr32<Ptr32<CameraSetup>>*>(block + listsAt);
    for (u32 room = 0; room < n1; ++room) {
        if (!r.field(lists[room], 4, "camera zone list") || !lists[room]) continue;
        const i32 n = r.zeroEnded(reinterpret_cast<const u32*>(lists[room].get()));
        if (n < 0) {
            r.refuse("camera zone list end", room);
            lists[room] = nullptr;
            continue;
        }
        if (!r.claim(lists[room].get(), (static_cast<u64>(n) + 1) * 4, "camera zone list")) {
            lists[room] = nullptr;
            continue;
        }
        i32 kept = 0;
        // Entries that don't fit are dropped by shifting the later ones down, which leaves the
        // list null-ended and without holes.
        for (i32 k = 0; k < n; ++k) {
            Ptr32<CameraSetup> e = lists[room].get()[k];
            if (r.field(e, sizeof(CameraSetup), "camera zone entry") && e) lists[room].get()[kept++] = e;
        }
        lists[room].get()[kept] = nullptr;
    }
    // Publishing comes after the relocation, so the camera code receives finished pointers. The
    // paths that refuse the block publish an empty set instead of leaving the old one in place.
    camZonePublish(zones, static_cast<i32>(c), lists, g_bg.roomCount);
    camZoneLinksBuild();
}

void* bgTreeAlloc(u32 bytes) { return memAllocAlign(16, bytes, MEM_LEVEL); }

// The room tree over box A of every room, with its item list in three scratch blocks.
void bgBuildRoomTree() {
    // The tree stays all zero when there are no rooms or no scratch memory.
    std::memset(&g_bg.roomTree, 0, sizeof g_bg.roomTree);
    if (g_bg.roomCount == 0) return;
    KdTreeItem* items = static_cast<KdTreeItem*>(bossScratchAlloc(3));
    if (!items) {
        logPrintf("background: no scratch memory for the room tree; rooms are searched one by one\n");
        return;
    }
    for (i32 r = 1; r <= g_bg.roomCount; ++r) {
        // Items are packed from 0 while ids start at 1: room 1 goes to items[0]. Box A is six
        // floats, the minimum corner first, then the maximum.
        KdTreeItem& it = items[r - 1];
        it.id = static_cast<u32>(r);
        std::memcpy(it.min, g_bg.rooms[r].boxA, 12);
        std::memcpy(it.max, g_bg.rooms[r].boxA + 3, 12);
    }
    const KdTreeParams params = {4, 6};
    kdtreeBuild(&g_bg.roomTree, &params, items, g_bg.roomCount, bgTreeAlloc);
    // The items live only for the build; the tree's own memory comes from bgTreeAlloc at level
    // lifetime.
    bossScratchFree(items);
}

void bgLoadVisibility(BgReloc& r, BgFileHeader* h) {
    const u32 n1 = static_cast<u32>(g_bg.roomCount) + 1;
    Ptr32<i32>* table = r.at<Ptr32<i32>>(h->visibility, static_cast<u64>(n1) * 4, "room visibility table");
    g_bg.visibility = nullptr;
    if (!table || !r.claim(table, static_cast<u64>(n1) * 4, "room visibility table")) return;
    g_bg.streamedTextures = true;
    // As with portals, the 32-bit words become native pointers. Index 0 has a list of its own
    // here, and a null entry means that room has no usable list.
    g_bg.visibility = static_cast<i32**>(memAlloc(sizeof(i32*) * n1, MEM_LEVEL));
    for (u32 i = 0; i < n1; ++i) {
        i32* list = nullptr;
        if (r.field(table[i], 4, "room visibility list") && table[i]) {
            list = table[i];
            const i32 n = r.zeroEnded(reinterpret_cast<const u32*>(list));
            if (n < 0) {
                r.refuse("room visibility list end", i);
                list = nullptr;
            } else if (!r.claim(list, (static_cast<u64>(n) + 1) * 4, "room visibility list")) {
                list = nullptr;
            }
        }
        g_bg.visibility[i] = list;
    }
}

}  // namespace

// ---- Level hooks ------------------------------------------------------------------------------

void bgLevelFileName(char* out, u32 size, i32 level) {
    // The level number appears three times: level 12 gives a path through level12/level12 and a
    // file named level12.raw.
    std::snprintf(out, size, "assets/q7/models/level%d/level%d/win32/output/level%d.raw", level, level, level);
}

void bgPreloadLevelFile() {
    bgLevelFileName(s_levelFileName, sizeof s_levelFileName, g_gameRunningLevel);
    preloadAddFile(s_levelFileName, nullptr);
}

void bgPreloadTextures() {
    if (bgIsSpecialLevel(g_gameRunningLevel)) return;
    PreloadRequest* req = preloadFindFile(s_levelFileName);
    // result serves as the file's size in bytes, so failures and files no larger than a header
    // stop here.
    if (!req || !req->data || req->result <= static_cast<i32>(sizeof(BgFileHeader))) return;
    u8* image = static_cast<u8*>(req->data);
    const u32 size = static_cast<u32>(req->result);
    BgFileHeader* h = reinterpret_cast<BgFileHeader*>(image);
    // Set ahead of the load. bgLoadLevelImage clears g_bg, and bgLoadVisibility raises the flag
    // again if the table is accepted.
    g_bg.streamedTextures = h->visibility != 0;
    bgResolveRows(image, size);
    BgReloc r{image, size};
    ModelTextureRow* rows = r.at<ModelTextureRow>(h->textureRows, sizeof(ModelTextureRow), "texture rows");
    if (rows && obCountTextureRows(rows, image, size) >= 0) obLoadRowTextures(rows, image, size, false);
}

namespace {
// Grows by one at each call of bgLoadLevelImage, even one without an image, so a holder of
// pointers into g_bg can tell that the tables were rebuilt.
u32 s_loadSerial;
}  // namespace

u32 bgLoadSerial() { return s_loadSerial; }

void bgLoadLevelImage(u8* image, u32 size) {
    ++s_loadSerial;
    // Everything from the previous level is dropped in one go; a failed load therefore leaves zero
    // counts, not stale pointers.
    std::memset(&g_bg, 0, sizeof g_bg);
    bgClearLightTree();
    if (!image || size < sizeof(BgFileHeader)) {
        if (image) logPrintf("background: level file of %u bytes has no header; the level has no rooms\n", size);
        image = nullptr;
        size = 0;
    }
    g_bg.file = image;
    g_bg.size = size;
    static BgFileHeader s_empty;
    s_empty = BgFileHeader{};
    BgFileHeader* h = image ? reinterpret_cast<BgFileHeader*>(image) : &s_empty;
    BgReloc r{image, size};
    // One set of claims serves all the loaders below, so a record of one kind can't overlap one of
    // another, such as a portal lying inside the room table.
    const RelocClaimScope claims(image, size);
    if (image) {
        // The header is claimed first so that no table can be accepted on top of it.
        relocClaim(image, sizeof(BgFileHeader));
        bgResolveRows(image, size);
        ModelMaterial* mats = r.at<ModelMaterial>(h->materials, sizeof(ModelMaterial), "material rows");
        if (mats && obCountMaterials(mats, image, size) < 0) mats = nullptr;
        // From here on the header word holds an address or 0, and bgLoadRooms reads it that way.
        h->materials = static_cast<u32>(reinterpret_cast<uptr>(mats));
        u32* tagged = r.at<u32>(h->tagged, 4, "tagged records");
        // A count word followed by records of 44 bytes: 3 records need 136 bytes.
        if (tagged && r.fits(h->tagged, 4 + static_cast<u64>(tagged[0]) * 44) &&
            r.claim(tagged, 4 + static_cast<u64>(tagged[0]) * 44, "tagged records")) {
            g_bg.taggedCount = static_cast<i32>(tagged[0]);
            g_bg.tagged = reinterpret_cast<u8*>(tagged + 1);
        } else if (tagged) {
            r.refuse("tagged record count", tagged[0]);
        }
        u8* blocks = r.at<u8>(h->blocks, 8, "block table");
        bgStreamSetup(blocks, blocks ? size - r.offsetOf(blocks) : 0, image);
        bgLoadRooms(r, h);
        bgLoadPortals(r, h);
        bgLoadOccluders(r, h);
        bgLoadCameraZones(r, h);
        bgLoadVisibility(r, h);
    } else {
        bgStreamSetup(nullptr, 0, nullptr);
        camZonePublish(nullptr, 0, nullptr, 0);
        // Without an image both tables still exist with a null slot 0, so code that loops from 1
        // to a count of 0 or reads slot 0 needs no special case.
        g_bg.portals = static_cast<Portal**>(memAlloc(16, MEM_LEVEL));
        g_bg.portals[0] = nullptr;
        g_bg.occluders = static_cast<Occluder**>(memAlloc(16, MEM_LEVEL));
        g_bg.occluders[0] = nullptr;
    }
    const u32 n1 = static_cast<u32>(g_bg.roomCount) + 1;
    g_bg.visible = bgAllocTable<u8>(BG_VISIBLE_BYTES);
    g_bg.walkWords = bgAllocTable<i32>(n1);
    g_bg.portalStates = bgAllocTable<PortalState>(static_cast<u32>(g_bg.portalCount) + 1);
    g_bg.roomProps = static_cast<PropRecord**>(memAlloc(sizeof(PropRecord*) * n1, MEM_LEVEL));
    // No props exist yet; bgResetRooms fills the slots in, and until then bgRoomGetProp returns
    // null.
    std::memset(g_bg.roomProps, 0, sizeof(PropRecord*) * n1);
    // Derived room data, the room tree, then each portal's box.
    for (i32 room = 1; room <= g_bg.roomCount; ++room) bgRoomSetup(room);
    bgBuildRoomTree();
    bgBuildColumnGrid();
    for (i32 id = 1; id <= g_bg.portalCount; ++id) {
        // The box starts inside out so that the first vertex sets both ends. Vertices with x of 2,
        // 5 and 3 give 2 and 5. A refused portal, or one without vertices, keeps minimum above
        // maximum and so contains no point.
        PortalState& s = g_bg.portalStates[id];
        for (i32 k = 0; k < 3; ++k) {
            s.box[k] = FLT_MAX;
            s.box[3 + k] = -FLT_MAX;
        }
        s.pendingChange = 0;
        const Portal* p = g_bg.portals[id];
        if (!p) continue;
        for (i32 v = 0; v < p->vertexCount; ++v)
            for (i32 k = 0; k < 3; ++k) {
                const f32 c = p->verts()[v * 3 + k];
                if (c < s.box[k]) s.box[k] = c;
                if (c > s.box[3 + k]) s.box[3 + k] = c;
            }
    }
}

void bgLevelReset() {
    g_bg.roomListsStarted = false;
    PreloadRequest* req = preloadFindFile(s_levelFileName);
    u8* image = req && req->result > 0 ? static_cast<u8*>(req->data) : nullptr;
    if (!image) logPrintf("background: %s not loaded; the level has no rooms\n", s_levelFileName);
    // A missing file still goes through the loader, which builds empty tables, so the steps below
    // run the same way for a level without rooms.
    bgLoadLevelImage(image, image ? static_cast<u32>(req->result) : 0);
    bgResetRooms();
    // The room objects' emitter lights are the level's static lights.
    bgPlaceLights();
    bgBuildLightTree();
}

// Puts rooms and portals back to their starting state without touching the relocated image. Props
// are created anew each time, and roomProps is overwritten without releasing what it held.
void bgResetRooms() {
    bgStreamReset();
    for (i32 room = 1; room <= g_bg.roomCount; ++room) {
        // Each room has its own prop definition: room 5 uses BG_ROOM_PROP_BASE + 5. The model is
        // set first because the prop is created from that definition.
        propDefSetModel(BG_ROOM_PROP_BASE + room, g_bg.rooms[room].model);
        g_bg.roomProps[room] = propCreateOfType(PROP_TYPE_ROOM, BG_ROOM_PROP_BASE + room, nullptr, nullptr, nullptr, 0, 0);
        if (PropRecord* p = g_bg.roomProps[room]) propGetModelBox(p, p->halfExtents, p->centreOffset, 0);
    }
    if (g_bg.visible) {
        // Bytes 0 to 272 are cleared and byte 273 is set, so BG_VISIBLE_BYTES has to be at least
        // 274.
        std::memset(g_bg.visible, 0, 273);
        g_bg.visible[273] = 1;
    }
    for (i32 room = 1; room <= g_bg.roomCount; ++room) g_bg.rooms[room].flags &= ~ROOM_FLAG_PLAYER;
    for (i32 id = 1; id <= g_bg.portalCount; ++id)
        if (g_bg.portals[id]) g_bg.portals[id]->closedMask = 0;
}

void bgLevelEnd() {
    // A restart keeps the same level, so the image and its tables stay as they are.
    if (g_gameRestart) return;
    bgStreamLevelEnd();
    std::memset(&g_bg, 0, sizeof g_bg);
    // The next level's image may land at the same address. Without this, bgResolveRows would take
    // it for the old one and skip its rows.
    s_resolvedImage = nullptr;
    camZonePublish(nullptr, 0, nullptr, 0);
}

void bgLateTick() {
    bgTextureStreamUpdate();
    bgStreamUpdate();
    bgUpdateRoomVisibleFlags();
}

// ---- Rooms ----------------------------------------------------------------------------------

i32 bgRoomCount() { return g_bg.roomCount; }
// Returns null for a bad id. Most of the short accessors below index the table directly and expect
// a valid room.
RoomInfo* bgRoomGet(i32 room) { return bgRoomValid(room) ? &g_bg.rooms[room] : nullptr; }

// Hands out pointers into the live room record, so writing through them changes the room;
// bgRoomGetBounds copies instead.
void bgRoomGetBoundsPtr(i32 room, f32** min, f32** max) {
    RoomInfo* r = &g_bg.rooms[room];
    *min = r->boxA;
    *max = r->boxA + 3;
}

void bgRoomGetBounds(i32 room, f32 min[3], f32 max[3]) {
    const RoomInfo* r = &g_bg.rooms[room];
    std::memcpy(min, r->boxA, 12);
    std::memcpy(max, r->boxA + 3, 12);
}

// The boxes store minimum x, y, z and then maximum x, y, z, so index 4 is the upper y.
f32 bgRoomTopY(i32 room) { return g_bg.rooms[room].boxC[4]; }
void bgRoomSetFlags(i32 room, u16 bits) { g_bg.rooms[room].flags |= bits; }
Ptr32<RoomBox>* bgRoomGetPointerList(i32 room) { return g_bg.rooms[room].boxes; }

ModelPart* bgRoomGetModel(i32 room) {
    ModelHeader* h = bgRoomValid(room) ? g_bg.rooms[room].model.get() : nullptr;
    return h && h->partCount > 0 ? obPart(h, 0) : nullptr;
}

// The room props carry no face lists of their own yet, so both forms read the model.
i32 bgRoomFloorFaces(i32 room, Ptr32<u8>** list) {
    // Only the model's first part is read. The list can be non-null while the count is 0, so loops
    // should go by the count.
    const ModelPart* p = bgRoomGetModel(room);
    *list = p ? p->listA.get() : nullptr;
    return p && p->listA && p->countA > 0 ? p->countA : 0;
}
i32 bgRoomFaceCount(i32 room, i32) {
    Ptr32<u8>* list;
    return bgRoomFloorFaces(room, &list);
}
Ptr32<u8>* bgRoomFaceList(i32 room, i32) {
    Ptr32<u8>* list;
    bgRoomFloorFaces(room, &list);
    return list;
}
i32 bgRoomWallCount(i32 room, i32) {
    const ModelPart* p = bgRoomGetModel(room);
    return p && p->listB && p->countB > 0 ? p->countB : 0;
}
Ptr32<u8>* bgRoomWallList(i32 room, i32) {
    const ModelPart* p = bgRoomGetModel(room);
    return p ? p->listB.get() : nullptr;
}

PropRecord* bgRoomGetProp(i32 room) { return bgRoomValid(room) && g_bg.roomProps ? g_bg.roomProps[room] : nullptr; }

// Lists the rooms on the far side of this room's portals, each once, up to max. Portals to rooms
// 2, 2 and 5 give 2 and 5 and return 2. The result can't tell a full buffer from an exact fit.
i32 bgRoomNeighbours(i32 room, i32* out, i32 max) {
    if (!bgRoomValid(room)) return 0;
    i32 n = 0, count = 0;
    const i32* ids = bgRoomPortals(g_bg.rooms[room], &count);
    for (i32 k = 0; k < count && n < max; ++k) {
        const Portal* p = g_bg.portals[ids[k]];
        const i32 other = p->roomA == room ? p->roomB : p->roomA;
        bool seen = false;
        for (i32 j = 0; j < n && !seen; ++j) seen = out[j] == other;
        if (!seen) out[n++] = other;
    }
    return n;
}

// A linear search on the first word of each 44-byte record. The first match wins, and the pointer
// leads into the level image.
void* bgFindTaggedRecord(u32 id) {
    for (i32 i = 0; i < g_bg.taggedCount; ++i) {
        u8* rec = g_bg.tagged + static_cast<uptr>(i) * 44;
        u32 w;
        std::memcpy(&w, rec, 4);
        if (w == id) return rec;
    }
    return nullptr;
}

namespace {
// Vertices start 36 bytes into a face and are 24 bytes apart; only the three position floats at
// the front are read.
const f32* bgFaceVertex(const u8* face, i32 i) { return reinterpret_cast<const f32*>(face + 36 + i * 24); }
f32 bgDistance(const f32* a, const f32* b) {
    const f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

f32 bgFaceArea(const u8* face) {
    u32 n;
    std::memcpy(&n, face, 4);
    if (n < 3) return 0.0f;
    // Multiplies the two edges that meet at vertex 1, which is exact when they are at right
    // angles. Edges of 3 and 4 give 12 for a quad and 6 for a triangle.
    const f32 a = bgDistance(bgFaceVertex(face, 0), bgFaceVertex(face, 1)) *
                  bgDistance(bgFaceVertex(face, 2), bgFaceVertex(face, 1));
    return n == 3 ? a * 0.5f : a;
}

// True when each vertex lies in at least one of the room's boxes; different vertices may use
// different boxes. A face without vertices or a room without boxes fails.
bool bgRoomFaceWeightValid(i32 room, const u8* face) {
    u32 n;
    std::memcpy(&n, face, 4);
    const Ptr32<RoomBox>* boxes = g_bg.rooms[room].boxes;
    if (n == 0 || !boxes || !boxes[0]) return false;
    for (u32 v = 0; v < n; ++v) {
        const f32* p = bgFaceVertex(face, static_cast<i32>(v));
        bool inside = false;
        for (const Ptr32<RoomBox>* b = boxes; *b && !inside; ++b) {
            const RoomBox& box = **b;
            inside = true;
            // The 0.1 margin accepts vertices lying on a box face or just beyond: with a maximum
            // of 10, a value of 10.05 passes and 10.2 does not.
            for (i32 k = 0; k < 3 && inside; ++k) inside = p[k] >= box.min[k] - 0.1f && p[k] <= box.max[k] + 0.1f;
        }
        if (!inside) return false;
    }
    return true;
}

void bgRoomSetup(i32 room) {
    RoomInfo& r = g_bg.rooms[room];
    const ModelHeader* h = r.model;
    // The special flags look at the faces of all parts, while the areas further down use the first
    // part only. Bits are only added here.
    for (i32 i = 0; h && i < h->partCount; ++i) {
        const ModelPart* p = obPart(h, i);
        for (i32 k = 0; p->listA && k < p->countA; ++k)
            if (const u8* f = p->listA.get()[k]; f && (f[8] & 0x80)) r.flags |= ROOM_FLAG_SPECIAL_FLOOR;
        for (i32 k = 0; p->listB && k < p->countB; ++k)
            if (const u8* w = p->listB.get()[k]; w && (w[4] & 0x40)) r.flags |= ROOM_FLAG_SPECIAL_WALL;
    }
    // An empty or inverted box, judged by x alone, leaves size, centre, volume and radius as they
    // were.
    if (r.boxB[0] < r.boxB[3]) {
        for (i32 k = 0; k < 3; ++k) {
            r.size[k] = r.boxB[3 + k] - r.boxB[k];
            r.centre[k] = r.boxB[k] + r.size[k] / 2.0f;
        }
        r.volume = r.size[0] * r.size[1] * r.size[2];
        // Half the box diagonal, so a sphere around the centre holds the whole box. Sizes 4, 6 and
        // 12 give a diagonal of 14 and a radius of 7.
        r.radius = std::sqrt(r.size[0] * r.size[0] + r.size[1] * r.size[1] + r.size[2] * r.size[2]) / 2.0f;
    }
    const i32 n = bgRoomFaceCount(room, 0);
    r.floorFaceCount = static_cast<i16>(n);
    Ptr32<u8>* faces = bgRoomFaceList(room, 0);
    r.floorArea = 0.0f;
    r.coveredArea = 0.0f;
    // The first pass only sums, because each weight needs the finished covered area as its
    // divisor.
    for (i32 k = 0; k < n; ++k) {
        if (!faces[k]) continue;
        const f32 a = bgFaceArea(faces[k]);
        r.floorArea += a;
        if (bgRoomFaceWeightValid(room, faces[k])) r.coveredArea += a;
    }
    for (i32 k = 0; k < n; ++k) {
        u8* f = faces[k];
        if (!f) continue;
        // A face's weight is its share of the covered area, and 0 outside the boxes. Covered faces
        // of 6 and 12 plus an uncovered one of 6 give 1/3, 2/3 and 0. The test on coveredArea
        // avoids dividing by zero.
        const f32 w = bgRoomFaceWeightValid(room, f) && r.coveredArea > 0.0f ? bgFaceArea(f) / r.coveredArea : 0.0f;
        // Stored in the face record inside the level image, where it replaces what the file had.
        std::memcpy(f + 0x10, &w, 4);
    }
}

// ---- Portals --------------------------------------------------------------------------------

Portal** bgPortalList(i32* count) {
    // Callers index the result from 1 to count and must expect null slots for refused portals.
    if (count) *count = g_bg.portalCount;
    return g_bg.portals;
}
Portal* bgPortalGet(i32 id) { return id >= 1 && id <= g_bg.portalCount ? g_bg.portals[id] : nullptr; }
i32 bgPortalCount() { return g_bg.portalCount; }
// A refused portal still has a state entry, so a non-null state does not mean that bgPortalGet
// finds the portal.
PortalState* bgPortalState(i32 id) { return id >= 1 && id <= g_bg.portalCount ? &g_bg.portalStates[id] : nullptr; }

void bgPortalOpen(i32 id) {
    if (Portal* p = bgPortalGet(id)) p->closedMask = 0;
}
void bgPortalClose(i32 id) {
    // closedMask has one bit per camera, so this closes the portal for all 16 and 0 opens it for
    // all.
    if (Portal* p = bgPortalGet(id)) p->closedMask = 0xFFFF;
}
void bgPortalOpenForCamera(i32 id, i32 cam) {
    // Clears one camera's bit and keeps the others: camera 3 masks with 0xFFF7. Cameras outside 0
    // to 15 are ignored, as the mask has no bit for them.
    if (Portal* p = bgPortalGet(id); p && cam >= 0 && cam < 16) p->closedMask &= static_cast<u16>(~(1u << cam));
}
void bgPortalCloseForCamera(i32 id, i32 cam) {
    if (Portal* p = bgPortalGet(id); p && cam >= 0 && cam < 16) p->closedMask |= static_cast<u16>(1u << cam);
}

// Matches the pair in either order and returns the first portal in the room's list, so a second
// portal between the same rooms is not reported. -1 means none.
i32 bgPortalFind(i32 room, i32 other) {
    if (!bgRoomValid(room)) return -1;
    i32 count = 0;
    const i32* ids = bgRoomPortals(g_bg.rooms[room], &count);
    for (i32 k = 0; k < count; ++k) {
        const Portal* p = g_bg.portals[ids[k]];
        if ((p->roomA == room && p->roomB == other) || (p->roomB == room && p->roomA == other)) return ids[k];
    }
    return -1;
}

// When the rooms share no portal the -1 goes on to bgPortalGet, which returns null, and nothing
// changes.
void bgPortalOpenBetween(i32 a, i32 b) { bgPortalOpen(bgPortalFind(a, b)); }
void bgPortalCloseBetween(i32 a, i32 b) { bgPortalClose(bgPortalFind(a, b)); }

i32 bgOccluderCount() { return g_bg.occluderCount; }
Occluder* bgOccluderGet(i32 id) { return id >= 1 && id <= g_bg.occluderCount ? g_bg.occluders[id] : nullptr; }

// Room 0 is accepted here, unlike in the portal lookups, because the visibility table has an entry
// for it. Null means no table or no usable list for that room.
const i32* bgRoomVisibilityList(i32 room) {
    return g_bg.visibility && room >= 0 && room <= g_bg.roomCount ? g_bg.visibility[room] : nullptr;
}

u8* bgVisibleBytes() { return g_bg.visible; }
