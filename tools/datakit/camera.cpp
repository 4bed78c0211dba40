/*
 * Turns camera setups described in memory into the zone block of a level image. The builders each
 * fill one description for a zone kind. appendCameraZoneBlock reserves the count, the fixed-size
 * records and the per-room offset table in one piece, then appends the tables and lists they point
 * to and fills in those offsets. setCameraZones runs the same path on a finished level file and
 * redirects its header word.
 */
#include "datakit/camera.h"

namespace datakit {

namespace {

// The last field, four two-byte part pairs from 0xB4, ends exactly at 0xBC = 188.
constexpr uint32_t SETUP_SIZE = 188;
constexpr uint32_t SEGMENT_SIZE = 20;
constexpr uint32_t KEY_SIZE = 28;

void putVec(Image& img, uint32_t at, const Vec3& v) {
    for (int k = 0; k < 3; ++k) img.putF(at + 4 * k, v[k]);
}

Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Returns the offset for the record's word at 0xA8, or 0 for a setup without a table, including a
// track with no segments.
uint32_t appendTable(Image& img, const CameraZoneRecordDesc& z, uint32_t faults) {
    if (z.mode == 28) {
        const uint32_t n = static_cast<uint32_t>(z.netPoints.size());
        // Room is reserved from the position count alone, so netLooks must not hold more entries
        // than netPoints. Twelve of each take 12 + 288 = 300 bytes, with the looks starting at 12
        // + 144 = 156.
        const uint32_t at = img.alloc(12 + n * 24, 4);
        img.put32(at, 1);
        img.put32(at + 4, z.netRows);
        img.put32(at + 8, z.netCols);
        for (uint32_t i = 0; i < n; ++i) putVec(img, at + 12 + i * 12, z.netPoints[i]);
        for (uint32_t i = 0; i < z.netLooks.size(); ++i) putVec(img, at + 12 + n * 12 + i * 12, z.netLooks[i]);
        if (faults & CAMZONE_FAULT_NET_PAST_END) img.put32(at, 0x00FFFFFFu);
        return at;
    }
    if (z.mode == 17 && !z.segments.empty()) {
        std::vector<uint32_t> keys;
        for (const CameraTrackSegmentDesc& s : z.segments) {
            // Keys are placed before the segment table because each table row stores the offset of
            // its segment's keys.
            const uint32_t k = img.alloc(s.keys.size() * KEY_SIZE, 4);
            for (size_t i = 0; i < s.keys.size(); ++i) {
                const uint32_t at = k + static_cast<uint32_t>(i) * KEY_SIZE;
                putVec(img, at, s.keys[i].position);
                putVec(img, at + 12, s.keys[i].look);
                img.putF(at + 24, s.keys[i].rate);
            }
            keys.push_back(k);
        }
        const uint32_t t = img.alloc(z.segments.size() * SEGMENT_SIZE, 4);
        for (size_t i = 0; i < z.segments.size(); ++i) {
            const uint32_t at = t + static_cast<uint32_t>(i) * SEGMENT_SIZE;
            img.put32(at, keys[i]);
            img.put32(at + 4, static_cast<uint32_t>(z.segments[i].keys.size()));
            img.putF(at + 8, z.segments[i].holdSeconds);
            img.put32(at + 12, static_cast<uint32_t>(z.segments[i].captionText));
        }
        if (z.holdAtEnd) img.put32(t + 16, 1);
        if (faults & CAMZONE_FAULT_KEYS_PAST_END) img.put32(t, 0x7FFFFFF0u);
        return t;
    }
    return 0;
}

}  // namespace

uint32_t appendCameraZoneBlock(Image& img, const std::vector<CameraZoneRecordDesc>& zones,
                               const std::vector<std::vector<int>>& zoneRooms, uint32_t roomCount, uint32_t faults) {
    const uint32_t c = static_cast<uint32_t>(zones.size());
    // Room 0 has a word too: two zones and three rooms take 4 + 376 + 16 = 396 bytes.
    const uint32_t block = img.alloc(4 + c * SETUP_SIZE + (roomCount + 1) * 4, 4);
    img.put32(block, c);
    for (uint32_t i = 0; i < c; ++i) {
        const CameraZoneRecordDesc& z = zones[i];
        const uint32_t at = block + 4 + i * SETUP_SIZE;
        img.put32(at, z.mode);
        img.put32(at + 4, z.flags);
        for (int k = 0; k < 4; ++k) {
            putVec(img, at + 0x08 + 12 * k, z.point[k]);
            putVec(img, at + 0x38 + 12 * k, z.look[k]);
            putVec(img, at + 0x68 + 12 * k, z.zone[k]);
            img.put32(at + 0x98 + 4 * k, z.tint[k]);
        }
        img.put32(at + 0xAC, static_cast<uint32_t>(z.segments.size()));
        if ((faults & CAMZONE_FAULT_SEGMENT_COUNT) && z.mode == 17) img.put32(at + 0xAC, 5000);
        // The record has space for four pairs; further ones are dropped, and the normal count is
        // the clamped one.
        const size_t parts = z.parts.size() < 4 ? z.parts.size() : 4;
        img.put32(at + 0xB0, (faults & CAMZONE_FAULT_PART_COUNT) ? 200u : static_cast<uint32_t>(parts));
        for (size_t p = 0; p < parts; ++p) {
            img.put8(at + 0xB4 + static_cast<uint32_t>(p) * 2, z.parts[p][0]);
            img.put8(at + 0xB5 + static_cast<uint32_t>(p) * 2, z.parts[p][1]);
        }
    }
    // Tables after the records, so that a record's offsets point forward into the file.
    for (uint32_t i = 0; i < c; ++i) {
        const uint32_t t = appendTable(img, zones[i], faults);
        img.put32(block + 4 + i * SETUP_SIZE + 0xA8, t);
    }
    for (uint32_t r = 0; r <= roomCount; ++r) {
        if (r >= zoneRooms.size() || zoneRooms[r].empty()) continue;
        const auto& list = zoneRooms[r];
        // One word more than the entries is reserved and not written here. Entries are record
        // offsets, not indices: zone 2 becomes block + 4 + 376.
        const uint32_t l = img.alloc((list.size() + 1) * 4, 4);
        for (size_t i = 0; i < list.size(); ++i)
            img.put32(l + static_cast<uint32_t>(i) * 4, block + 4 + static_cast<uint32_t>(list[i]) * SETUP_SIZE);
        img.put32(block + 4 + c * SETUP_SIZE + r * 4, l);
    }
    return block;
}

void setCameraZones(std::vector<uint8_t>& level, const std::vector<CameraZoneRecordDesc>& zones,
                    const std::vector<std::vector<int>>& zoneRooms, uint32_t roomCount, uint32_t faults) {
    Image img;
    img.bytes = level;
    const uint32_t block = appendCameraZoneBlock(img, zones, zoneRooms, roomCount, faults);
    // Among the old bytes only this word changes: the previous block stays in the file, so
    // repeated calls make it grow. level must already hold its header up to this word.
    img.put32(0x10, block);
    level = img.bytes;
}

// Edge 0 to 1 runs along z, edge 0 to 3 along x. Swapping just one pair of limits reverses the
// walk, so pass x0 < x1 and z0 < z1.
std::array<Vec3, 4> cameraZoneOutline(float x0, float z0, float x1, float z1, float y) {
    return {Vec3{x0, y, z0}, Vec3{x0, y, z1}, Vec3{x1, y, z1}, Vec3{x1, y, z0}};
}

CameraZoneRecordDesc cameraFixedZone(const std::array<Vec3, 4>& outline, Vec3 eye, Vec3 lookAt) {
    CameraZoneRecordDesc z;
    z.mode = 13;
    z.zone = outline;
    z.point[0] = eye;
    z.look[0] = lookAt;
    return z;
}

CameraZoneRecordDesc cameraRailZone(const std::array<Vec3, 4>& outline, Vec3 a, Vec3 b, Vec3 eye0, Vec3 eye1,
                                    Vec3 look0, Vec3 look1, bool lookAtTarget) {
    CameraZoneRecordDesc z;
    z.mode = 14;
    z.flags = lookAtTarget ? 0x80 : 0;
    z.zone = outline;
    // The four slots are shared: rail ends in 0 and 1, eye positions in 2 and 3.
    z.point = {a, b, eye0, eye1};
    z.look[0] = look0;
    z.look[1] = look1;
    return z;
}

CameraZoneRecordDesc cameraQuadZone(const std::array<Vec3, 4>& outline, const std::array<Vec3, 4>& eyes,
                                    const std::array<Vec3, 4>& looks) {
    CameraZoneRecordDesc z;
    z.mode = 15;
    z.zone = outline;
    z.point = eyes;
    z.look = looks;
    return z;
}

CameraZoneRecordDesc cameraBezierZone(const std::array<Vec3, 4>& outline, const std::array<Vec3, 4>& eyes,
                                      const std::array<Vec3, 4>& looks, float bulge) {
    CameraZoneRecordDesc z;
    z.mode = 28;
    z.zone = outline;
    // Net row i runs with the target along the first edge (corner 0 to 1), column j along
    // the second (corner 0 to 3); the net's corners (0, 1, 2, 3) are its points at rows and
    // columns (0, 0), (0, 3), (3, 3), (3, 0), so outline corners 0, 3, 2, 1.
    z.point = {eyes[0], eyes[3], eyes[2], eyes[1]};
    z.look = {looks[0], looks[3], looks[2], looks[1]};
    // Bilinear blend over corners in outline order: a moves from corner 0 towards 1, b from 0
    // towards 3. Row 0, column 3 gives a = 0, b = 1, which is corner 3, as in z.point[1].
    auto at = [](const std::array<Vec3, 4>& c, float a, float b) { return lerp(lerp(c[0], c[3], b), lerp(c[1], c[2], b), a); };
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            if ((row == 0 || row == 3) && (col == 0 || col == 3)) continue;
            const float a = row / 3.0f, b = col / 3.0f;
            Vec3 p = at(eyes, a, b);
            // Only the four points off the net's border are lifted, so its edges stay straight. On
            // a cubic Bezier net the middle rises by 0.75 x 0.75 = 0.5625 of bulge.
            if (row > 0 && row < 3 && col > 0 && col < 3) p[1] += bulge;
            z.netPoints.push_back(p);
            z.netLooks.push_back(at(looks, a, b));
        }
    return z;
}

CameraZoneRecordDesc cameraFollowZone(const std::array<Vec3, 4>& outline) {
    CameraZoneRecordDesc z;
    z.mode = 24;
    z.zone = outline;
    return z;
}

CameraZoneRecordDesc cameraTrack(const std::vector<CameraTrackSegmentDesc>& segments, bool holdAtEnd) {
    CameraZoneRecordDesc z;
    z.mode = 17;
    z.flags = 0x1000;  // played by level code, never found by the zone search
    z.segments = segments;
    z.holdAtEnd = holdAtEnd;
    return z;
}

}  // namespace datakit
