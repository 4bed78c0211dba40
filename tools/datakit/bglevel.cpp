/*
 * Writes level geometry as one byte image in which blocks refer to each other by offset from the
 * image's start. Blocks are appended first and their offsets then stored in the header or in the
 * tables that point at them, so a block must exist before its reference is written. Requested
 * faults are patched in at the end, over a complete level. A second writer makes the smaller files
 * of room models, and two helpers build quads and a whole box room with drawing, floor, wall and
 * collision data.
 */
#include "datakit/bglevel.h"

#include <cmath>
#include <cstring>

namespace datakit {

namespace {

// The record ends right after the 16-bit flags at 0xB2: 0xB2 + 2 = 180.
constexpr uint32_t ROOM_SIZE = 180;

// Writes 24 bytes; bgBoxRoom fills a box as the minimum corner and then the maximum.
void putBox(Image& img, uint32_t at, const Box6& b) {
    for (int k = 0; k < 6; ++k) img.putF(at + 4 * k, b[k]);
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Portal and occluder polygons are walked so that their right-hand normal is the plane's
// normal (the inside tests of the walker and the occluder planes rely on it); the first
// vertex stays first.
std::vector<Vec3> windAlong(const std::vector<Vec3>& v, const Vec3& normal) {
    // Adds up the edges by Newell's method, so the sum is the normal of the whole polygon and
    // collinear points at its start do no harm. The square (0,0), (1,0), (1,1), (0,1) at z = 0
    // gives (0, 0, 2), twice its area along +z.
    Vec3 n = {0, 0, 0};
    for (size_t i = 0; i < v.size(); ++i) {
        const Vec3& a = v[i];
        const Vec3& b = v[(i + 1) % v.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    // Fewer than three points have no facing and are returned as given, as is a polygon whose sum
    // is square to the normal.
    if (v.size() < 3 || dot(n, normal) >= 0.0f) return v;
    std::vector<Vec3> r = {v[0]};
    // Stops at 1 because v[0] is already in place, which also keeps the unsigned index from
    // wrapping: a, b, c, d becomes a, d, c, b.
    for (size_t i = v.size() - 1; i >= 1; --i) r.push_back(v[i]);
    return r;
}

}  // namespace

// Many lists and tables here leave their first or last word unwritten as an empty slot or end
// mark, so the layout relies on alloc handing out zeroed bytes. Optional sections that are absent
// leave their header word unwritten as well.
std::vector<uint8_t> writeBgLevel(const BgLevelDesc& level, uint32_t faults) {
    Image img;
    // The header has to be the first allocation, since the code addresses it by fixed offsets from
    // 0.
    img.alloc(48);
    uint32_t rows = 0, mats = 0;
    uint32_t tile = 0;
    if (level.textured) appendTexturedRows(img, level.texturedRows, &rows, &mats, &tile);
    else appendModelRows(img, level.textureRows, level.materials, &rows, &mats);
    img.put32(0x00, rows);
    img.put32(0x28, mats);
    img.put32(0x14, level.flare0);
    img.put32(0x18, level.flare1);

    const uint32_t n = static_cast<uint32_t>(level.rooms.size());
    // Offsets of the per-room data, collected in room order because the room table is allocated
    // only after all of it.
    std::vector<uint32_t> models, portalLists, boxLists;
    for (const BgRoomDesc& r : level.rooms) {
        // A room without parts stores offset 0 in place of a model.
        models.push_back(r.model.parts.empty() ? 0 : appendModel(img, r.model));
        // This list starts with its count, whereas the box list below has none and ends at a zero
        // word. Two portals take 12 bytes.
        const uint32_t pl = img.alloc(4 + r.portals.size() * 4, 4);
        img.put32(pl, static_cast<uint32_t>(r.portals.size()));
        for (size_t i = 0; i < r.portals.size(); ++i) img.put32(pl + 4 + static_cast<uint32_t>(i) * 4, static_cast<uint32_t>(r.portals[i]));
        portalLists.push_back(pl);
        std::vector<uint32_t> boxes;
        for (const Box6& b : r.boxes) {
            const uint32_t at = img.alloc(24, 4);
            putBox(img, at, b);
            boxes.push_back(at);
        }
        // One word more than there are boxes: the extra one ends the list.
        const uint32_t bl = img.alloc((boxes.size() + 1) * 4, 4);
        for (size_t i = 0; i < boxes.size(); ++i) img.put32(bl + static_cast<uint32_t>(i) * 4, boxes[i]);
        boxLists.push_back(bl);
    }
    // Record 0 stays empty, rooms take 1 to n and one more record ends the table. Three rooms need
    // 5 x 180 = 900 bytes, with the first room 180 bytes in.
    const uint32_t table = img.alloc((n + 2) * ROOM_SIZE, 16);
    img.put32(0x04, table);
    for (uint32_t i = 0; i < n; ++i) {
        const BgRoomDesc& r = level.rooms[i];
        const uint32_t at = table + (i + 1) * ROOM_SIZE;
        img.put32(at, models[i]);
        img.put32(at + 0x04, portalLists[i]);
        img.put32(at + 0x0C, boxLists[i]);
        // The boxes are not stored in the order of their letters, and the 24 bytes from 0x58 to
        // 0x6F between the third and the last are not written.
        putBox(img, at + 0x10, r.boxA);
        putBox(img, at + 0x28, r.boxC);
        putBox(img, at + 0x40, r.boxD);
        putBox(img, at + 0x70, r.boxB);
        img.put16(at + 0xB2, r.flags);
    }

    // Builds a table of record offsets with an empty slot 0 and an end word, so the first record
    // has id 1: two records give 0, a, b, 0. All records are written before the table is
    // allocated, and its offset is returned for the header.
    auto idTable = [&](size_t count, auto record) {
        std::vector<uint32_t> recs;
        for (size_t i = 0; i < count; ++i) recs.push_back(record(i));
        const uint32_t t = img.alloc((recs.size() + 2) * 4, 4);
        for (size_t i = 0; i < recs.size(); ++i) img.put32(t + 4 + static_cast<uint32_t>(i) * 4, recs[i]);
        return t;
    };
    std::vector<uint32_t> portalAt;
    img.put32(0x08, idTable(level.portals.size(), [&](size_t i) {
        // A copy, so that the winding can change while the caller's description stays as it was.
        // Four vertices make a record of 24 + 48 = 72 bytes.
        BgPortalDesc p = level.portals[i];
        p.verts = windAlong(p.verts, p.normal);
        const uint32_t at = img.alloc(24 + p.verts.size() * 12, 4);
        img.put32(at, static_cast<uint32_t>(p.roomA));
        img.put32(at + 4, static_cast<uint32_t>(p.roomB));
        for (int k = 0; k < 3; ++k) img.putF(at + 8 + 4 * k, p.normal[k]);
        img.put16(at + 0x14, static_cast<uint16_t>(p.verts.size()));
        for (size_t v = 0; v < p.verts.size(); ++v)
            for (int k = 0; k < 3; ++k) img.putF(at + 24 + static_cast<uint32_t>(v) * 12 + 4 * k, p.verts[v][k]);
        // Kept for the portal faults below, which patch the first record directly.
        portalAt.push_back(at);
        return at;
    }));
    if (!level.occluders.empty())
        img.put32(0x2C, idTable(level.occluders.size(), [&](size_t i) {
            BgOccluderDesc o = level.occluders[i];
            // Only the order of the vertices can change, so the plane written from normal and d
            // still holds.
            o.verts = windAlong(o.verts, o.normal);
            const uint32_t at = img.alloc(20 + o.verts.size() * 12, 4);
            for (int k = 0; k < 3; ++k) img.putF(at + 4 * k, o.normal[k]);
            img.putF(at + 12, o.d);
            img.put16(at + 0x10, static_cast<uint16_t>(o.verts.size()));
            for (size_t v = 0; v < o.verts.size(); ++v)
                for (int k = 0; k < 3; ++k) img.putF(at + 20 + static_cast<uint32_t>(v) * 12 + 4 * k, o.verts[v][k]);
            return at;
        }));

    if (!level.zones.empty()) {
        const uint32_t c = static_cast<uint32_t>(level.zones.size());
        // One allocation holds the count, the 188-byte zones and a word for each room number from
        // 0 to n. Two zones and three rooms take 4 + 376 + 16 = 396 bytes.
        const uint32_t block = img.alloc(4 + c * 188 + (n + 1) * 4, 4);
        img.put32(block, c);
        for (uint32_t i = 0; i < c; ++i) {
            const BgCameraZoneDesc& z = level.zones[i];
            const uint32_t at = block + 4 + i * 188;
            img.put32(at, z.mode);
            img.put32(at + 4, z.flags);
            for (int k = 0; k < 3; ++k) {
                img.putF(at + 0x08 + 4 * k, z.point0[k]);
                img.putF(at + 0x38 + 4 * k, z.look0[k]);
            }
        }
        for (uint32_t r = 0; r <= n; ++r) {
            // A room with no zones keeps a zero word and gets no list of its own.
            if (r >= level.zoneRooms.size() || level.zoneRooms[r].empty()) continue;
            const auto& list = level.zoneRooms[r];
            const uint32_t l = img.alloc((list.size() + 1) * 4, 4);
            // Zone numbers count from 0 here and are turned into offsets in the image: zone 1 lies
            // at block + 192.
            for (size_t i = 0; i < list.size(); ++i)
                img.put32(l + static_cast<uint32_t>(i) * 4, block + 4 + static_cast<uint32_t>(list[i]) * 188);
            img.put32(block + 4 + c * 188 + r * 4, l);
        }
        img.put32(0x10, block);
    }

    if (level.hasVisibility) {
        const uint32_t t = img.alloc((n + 1) * 4, 4);
        for (uint32_t r = 0; r <= n; ++r) {
            const std::vector<int> empty;
            // Unlike the zones, a room without an entry still gets a list, made up of the end word
            // alone. A 0 inside a list could not be told from that end.
            const auto& list = r < level.visibility.size() ? level.visibility[r] : empty;
            const uint32_t l = img.alloc((list.size() + 1) * 4, 4);
            for (size_t i = 0; i < list.size(); ++i) img.put32(l + static_cast<uint32_t>(i) * 4, static_cast<uint32_t>(list[i]));
            img.put32(t + r * 4, l);
        }
        img.put32(0x1C, t);
    }

    if (level.hasBlocks) {
        const BgBlockTableDesc& bt = level.blockTable;
        const uint32_t b = static_cast<uint32_t>(bt.blocks), r = static_cast<uint32_t>(bt.home.size());
        // Four parts in a row: two counts, 8 bytes per block that are not filled in here, one home
        // word per room entry, and six words per block. Two blocks and five homes take 8 + 16 + 20
        // + 48 = 92 bytes.
        const uint32_t at = img.alloc(8 + b * 8 + r * 4 + b * 24, 4);
        // The fault changes the stored number only; the parts behind it are still placed by the
        // real b.
        img.put32(at, (faults & BG_FAULT_BLOCK_COUNT) ? 500u : b);
        img.put32(at + 4, r);
        for (uint32_t i = 0; i < r; ++i) img.put32(at + 8 + b * 8 + i * 4, bt.home[i]);
        for (uint32_t i = 0; i < b; ++i)
            for (int k = 0; k < 6; ++k) {
                // A block without a row gets -1 in all six words.
                const int32_t v = i < bt.rows.size() ? bt.rows[i][k] : -1;
                img.put32(at + 8 + b * 8 + r * 4 + i * 24 + static_cast<uint32_t>(k) * 4, static_cast<uint32_t>(v));
            }
        img.put32(0x24, at);
    }

    if (!level.tagged.empty()) {
        // A count, then 11 words per entry, copied as they are.
        const uint32_t at = img.alloc(4 + level.tagged.size() * 44, 4);
        img.put32(at, static_cast<uint32_t>(level.tagged.size()));
        for (size_t i = 0; i < level.tagged.size(); ++i)
            for (int k = 0; k < 11; ++k) img.put32(at + 4 + static_cast<uint32_t>(i) * 44 + static_cast<uint32_t>(k) * 4, level.tagged[i][k]);
        img.put32(0x0C, at);
    }

    // The room faults all hit room 1, the first real record, and need at least one room.
    if (n > 0) {
        const uint32_t room1 = table + ROOM_SIZE;
        if (faults & BG_FAULT_ROOM_MODEL_PAST_END) img.put32(room1, static_cast<uint32_t>(img.bytes.size()) + 64);
        if (faults & BG_FAULT_ROOM_PORTAL_ID) {
            const uint32_t pl = img.get32(room1 + 4);
            // The real count is read here, so this has to run before the fault below overwrites
            // it; otherwise a room without portals would have the word behind its list changed.
            if (img.get32(pl) > 0) img.put32(pl + 4, 99);
        }
        if (faults & BG_FAULT_PORTAL_LIST_COUNT) img.put32(img.get32(room1 + 4), 1000000);
        if (faults & BG_FAULT_BOX_LIST_UNENDED) {
            // Point the list at the last word of the file, which is not 0.
            const uint32_t at = img.alloc(4, 4);
            img.put32(at, 0x1234);
            img.put32(room1 + 0x0C, at);
        }
    }
    if (!portalAt.empty()) {
        // Only the count is raised; no vertices are added behind it.
        if (faults & BG_FAULT_PORTAL_VERTICES) img.put16(portalAt[0] + 0x14, 20);
        if (faults & BG_FAULT_PORTAL_ROOM) img.put32(portalAt[0] + 4, 300);
    }
    // Runs after the room faults so that the copied records include them. The copy holds the empty
    // record 0 and the n rooms.
    if (faults & BG_FAULT_ROOM_TABLE_UNENDED) {
        // A copy of the table without its end record, at the very end of the file.
        const std::vector<uint8_t> copy(img.bytes.begin() + table, img.bytes.begin() + table + (n + 1) * ROOM_SIZE);
        const uint32_t at = img.alloc(copy.size(), 16);
        std::memcpy(&img.bytes[at], copy.data(), copy.size());
        img.put32(0x04, at);
    }
    return img.bytes;
}

// The file starts with the offset of the texture rows and the model count, followed by a pair per
// model: its offset and its room. Three models make a head of 8 + 24 = 32 bytes, reserved first so
// that it lies at offset 0.
std::vector<uint8_t> writeBgBlock(const std::vector<BgBlockModel>& models, const std::vector<TextureRowDesc>& rows) {
    Image img;
    img.alloc(8 + models.size() * 8);
    if (!rows.empty()) {
        uint32_t rowsAt = 0, matsAt = 0;
        // Both outputs must be supplied, but only the row offset goes into this head.
        appendModelRows(img, rows, {}, &rowsAt, &matsAt);
        img.put32(0, rowsAt);
    }
    img.put32(4, static_cast<uint32_t>(models.size()));
    for (size_t i = 0; i < models.size(); ++i) {
        const uint32_t h = appendModel(img, models[i].model);
        img.put32(8 + static_cast<uint32_t>(i) * 8, h);
        img.put32(12 + static_cast<uint32_t>(i) * 8, static_cast<uint32_t>(models[i].room));
    }
    // Asks for no bytes of its own, just for the end to be aligned to 16.
    img.alloc(0, 16);
    return img.bytes;
}

// The corners must go around a flat convex quad, as only the turn at a is tested. For a floor
// (0,0,0), (1,0,0), (1,0,1), (0,0,1) the cross product is (0, -1, 0), against a facing of +y, so b
// and d change places and the walk is reversed.
ModelBatchDesc bgFacingQuad(int material, Vec3 a, Vec3 b, Vec3 c, Vec3 d, const Vec3& facing) {
    if (dot(cross(sub(b, a), sub(d, a)), facing) < 0.0f) std::swap(b, d);
    return quadBatch(material, a, b, c, d);
}

// Builds a closed room whose faces all point inward. Walls 0 and 1 lie at the minimum and maximum
// x, 2 and 3 at the minimum and maximum z. Openings are given in the same coordinates as the box,
// not relative to the wall. The box needs a real extent along x and z, or the floor's normal below
// has length 0.
BgRoomDesc bgBoxRoom(const Vec3& mn, const Vec3& mx, int floorMaterial, int wallMaterial,
                     const std::vector<BgOpening>& openings) {
    BgRoomDesc room;
    ModelPartDesc part;
    auto& batches = part.passes[0];
    const float y0 = mn[1], y1 = mx[1];
    batches.push_back(bgFacingQuad(floorMaterial, {mn[0], y0, mn[2]}, {mx[0], y0, mn[2]}, {mx[0], y0, mx[2]},
                                   {mn[0], y0, mx[2]}, {0, 1, 0}));
    batches.push_back(bgFacingQuad(wallMaterial, {mn[0], y1, mn[2]}, {mx[0], y1, mn[2]}, {mx[0], y1, mx[2]},
                                   {mn[0], y1, mx[2]}, {0, -1, 0}));
    FloorFaceDesc floor;
    floor.verts = {{mn[0], y0, mn[2]}, {mx[0], y0, mn[2]}, {mx[0], y0, mx[2]}, {mn[0], y0, mx[2]}};
    floor.flags = 0x10;
    part.floors.push_back(floor);
    // Each wall: its fixed coordinate, the axis it runs along and the way it faces.
    for (int wall = 0; wall < 4; ++wall) {
        const bool alongZ = wall < 2;
        const float fixed = wall == 0 ? mn[0] : wall == 1 ? mx[0] : wall == 2 ? mn[2] : mx[2];
        const float u0 = alongZ ? mn[2] : mn[0], u1 = alongZ ? mx[2] : mx[0];
        const Vec3 facing = wall == 0 ? Vec3{1, 0, 0} : wall == 1 ? Vec3{-1, 0, 0} : wall == 2 ? Vec3{0, 0, 1} : Vec3{0, 0, -1};
        auto at = [&](float u, float y) { return alongZ ? Vec3{fixed, y, u} : Vec3{u, y, fixed}; };
        auto rect = [&](float ua, float ub, float ya, float yb) {
            // Drops pieces without area, such as the sill of an opening that starts at the floor;
            // they would also give a zero length in the collision step.
            if (ub - ua <= 0.0f || yb - ya <= 0.0f) return;
            batches.push_back(bgFacingQuad(wallMaterial, at(ua, ya), at(ub, ya), at(ub, yb), at(ua, yb), facing));
        };
        const BgOpening* open = nullptr;
        for (const BgOpening& o : openings)
            if (o.wall == wall) open = &o;
        if (!open) {
            rect(u0, u1, y0, y1);
        } else {
            // The wall is split into left, right, above and below. For a wall 0..8 long and 3 high
            // with an opening 3..5 from the floor to 2.2, that leaves 0..3, 5..8 and a lintel from
            // 2.2 to 3.
            rect(u0, open->a, y0, y1);
            rect(open->b, u1, y0, y1);
            rect(open->a, open->b, open->y1, y1);
            rect(open->a, open->b, y0, open->y0);
        }
        // Wall edges run with the room on their left (their inner side) and span the solid
        // height: beside an opening the whole wall, under and over it the sill and the lintel.
        const bool forward = wall == 0 || wall == 3;
        auto edge = [&](float ua, float ub, float ya, float yb) {
            if (ub - ua <= 0.0f || yb - ya <= 0.0f) return;
            WallEdgeDesc e;
            // The two ends also carry the two heights: a has the lower, b the upper. Wall 1 along
            // z 0..8 runs backwards, from (x, y0, 8) to (x, y1, 0).
            e.a = at(forward ? ua : ub, ya);
            e.b = at(forward ? ub : ua, yb);
            part.walls.push_back(e);
        };
        if (!open) {
            edge(u0, u1, y0, y1);
        } else {
            edge(u0, open->a, y0, y1);
            edge(open->b, u1, y0, y1);
            edge(open->a, open->b, y0, open->y0);
            edge(open->a, open->b, open->y1, y1);
        }
    }
    // One collision polygon per quad (strip a, b, d, c walks the quad as 0, 1, 3, 2),
    // projected along its dominant axis.
    for (size_t i = 0; i < batches.size(); ++i) {
        const auto& v = batches[i].strips[0];
        // These are the edges b - a and d - a, the same ones bgFacingQuad tested, so the normal
        // points into the room.
        const Vec3 n = cross(sub(v[1].pos, v[0].pos), sub(v[2].pos, v[0].pos));
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
        // The two axes left over, in rising order: 1 and 2 for x, 0 and 2 for y, 0 and 1 for z.
        const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
        const float len = std::sqrt(dot(n, n));
        CollisionPolyDesc poly;
        poly.batch = static_cast<int>(i);
        poly.indices = {0, 1, 3, 2};
        // A unit component becomes 127, the largest int8_t value; the floor gives (0, 127, 0).
        for (int k = 0; k < 3; ++k) poly.normal[k] = static_cast<int8_t>(n[k] / len * 127.0f);
        // Two bits for each of the plane's axes, then the dropped one: for the floor 0 + (2 << 2)
        // + (1 << 4) = 0x18.
        poly.axes = static_cast<uint8_t>(u | (w << 2) | (axis << 4));
        poly.derive = true;  // the axes then follow the quad's winding for one-sided tests
        part.collision.push_back(poly);
    }
    part.centre = {(mn[0] + mx[0]) / 2, (mn[1] + mx[1]) / 2, (mn[2] + mx[2]) / 2};
    part.halfExtents = {(mx[0] - mn[0]) / 2, (mx[1] - mn[1]) / 2, (mx[2] - mn[2]) / 2};
    // Stores a copy of the part, so anything added to part or batches after this line would be
    // lost.
    room.model.parts.push_back(part);
    room.model.collisionLeafSize = 2;
    const Box6 box = {mn[0], mn[1], mn[2], mx[0], mx[1], mx[2]};
    room.boxA = room.boxB = room.boxC = room.boxD = box;
    room.boxes = {box};
    return room;
}

}  // namespace datakit
