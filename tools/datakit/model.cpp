/*
 * Turns a model description into a binary image whose blocks refer to each other by byte offsets
 * from the image start. Data is laid down bottom up: the streams, floors, walls, emitters and
 * other blocks of the parts come first, their offsets are collected in layout structs, and the
 * part records and model header that store those offsets follow. One growing byte buffer carries
 * it all, so the code keeps offsets and not pointers, which a later allocation could invalidate.
 * Optional fault bits spoil single fields on purpose to produce damaged images. The last functions
 * fill in descriptions of lights, sprites and quads for callers.
 */
#include "datakit/model.h"

#include "datakit/collision.h"
#include "datakit/datakit.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace datakit {

// Rounds the current end up to the alignment, grows the buffer with zeros and returns the block's
// offset. With 50 bytes held and an alignment of 16, at is (50 + 15) / 16 * 16 = 64, and bytes 50
// to 63 become padding. Callers count on the zero fill: a field they do not write is 0 in the
// file. The alignment must not be 0.
uint32_t Image::alloc(size_t size, uint32_t align) {
    size_t at = (bytes.size() + align - 1) / align * align;
    bytes.resize(at + size, 0);
    return static_cast<uint32_t>(at);
}
// The put functions write only into space that alloc has already returned; they never grow the
// buffer. Copying with memcpy allows an offset of any alignment and keeps the byte order of the
// machine that runs the tool.
void Image::put32(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
void Image::putF(uint32_t at, float v) { std::memcpy(&bytes[at], &v, 4); }
void Image::put16(uint32_t at, uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
void Image::put8(uint32_t at, uint8_t v) { bytes[at] = v; }
uint32_t Image::get32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

namespace {

constexpr uint32_t PART_SIZE = 176;
constexpr uint32_t HEADER_SIZE = 72;

// Offsets of one pass's arrays in the image; 0 stands for an array that was not written.
// writeModel reserves the first bytes of its image, so no real array there starts at 0.
struct PassLayout {
    uint32_t strips = 0, positions = 0, vavs = 0, normals = 0, colours = 0, batches = 0;
};

// Writes one pass as parallel arrays that share a vertex index. The vertices and strips are
// counted first, because each array is a single allocation and needs its full length at once. A
// pass without batches adds nothing and keeps all its offsets at 0.
PassLayout appendPass(Image& img, const ModelDesc& m, const ModelPartDesc& part, const std::vector<ModelBatchDesc>& batches,
                      bool faultVertices, bool faultOffset) {
    PassLayout out;
    if (batches.empty()) return out;
    size_t nverts = 0, nstrips = 0;
    for (const ModelBatchDesc& b : batches)
        for (const auto& s : b.strips) {
            nverts += s.size();
            ++nstrips;
        }
    // The strides depend on the model's packing switches, and appendModel records the same
    // switches in the header flags. An unpacked texture coordinate takes 12 bytes and an unpacked
    // normal 16; the last 4 of each stay 0.
    const uint32_t posSize = m.packedPositions ? 8 : 16, vavSize = m.packedVavs ? 4 : 12,
                   nrmSize = m.packedNormals ? 4 : 16;
    out.strips = img.alloc(nstrips * 16);
    out.positions = img.alloc(nverts * posSize);
    out.vavs = img.alloc(nverts * vavSize);
    if (part.normals) out.normals = img.alloc(nverts * nrmSize);
    if (part.colours) out.colours = img.alloc(nverts * 4);
    out.batches = img.alloc((batches.size() + 1) * 8);
    uint32_t v = 0, s = 0;
    for (size_t bi = 0; bi < batches.size(); ++bi) {
        const ModelBatchDesc& b = batches[bi];
        // Vertices and strips are numbered through the whole pass, and a batch stores where its
        // own begin. With two batches of one four-vertex strip each, the second gets first strip
        // 1, first vertex 4 and a count of 4.
        const uint32_t firstVertex = v, firstStrip = s;
        for (size_t si = 0; si < b.strips.size(); ++si) {
            const auto& strip = b.strips[si];
            // Bit 0x8000 marks the last strip of a batch, so a final strip of four vertices is
            // stored as 0x8004 and a strip's length must stay below 0x8000. The batch record holds
            // no strip count, which makes this bit the only end mark.
            img.put32(out.strips + s * 16,
                      static_cast<uint32_t>(strip.size()) | (si + 1 == b.strips.size() ? 0x8000u : 0u));
            ++s;
            for (const ModelVertex& vx : strip) {
                if (m.packedPositions) {
                    // Packed positions are fixed point, 1024 steps to the unit, measured from the
                    // model's origin: 1.5 units away is stored as 1536. A signed 16-bit value
                    // reaches just under 32 units, so each vertex must lie that close to the
                    // origin on every axis. Only the low 16 bits of the vertex flags are kept.
                    const uint32_t at = out.positions + v * 8;
                    for (int k = 0; k < 3; ++k)
                        img.put16(at + 2 * k, static_cast<uint16_t>(static_cast<int16_t>((vx.pos[k] - m.origin[k]) * 1024.0f)));
                    img.put16(at + 6, static_cast<uint16_t>(vx.flags));
                } else {
                    const uint32_t at = out.positions + v * 16;
                    for (int k = 0; k < 3; ++k) img.putF(at + 4 * k, vx.pos[k]);
                    img.put32(at + 12, vx.flags);
                }
                if (m.packedVavs) {
                    // The same 1024 steps, but with no origin taken off: 0.5 becomes 512, and
                    // coordinates must stay between -32 and just under 32.
                    img.put16(out.vavs + v * 4, static_cast<uint16_t>(static_cast<int16_t>(vx.uv[0] * 1024.0f)));
                    img.put16(out.vavs + v * 4 + 2, static_cast<uint16_t>(static_cast<int16_t>(vx.uv[1] * 1024.0f)));
                } else {
                    img.putF(out.vavs + v * 12, vx.uv[0]);
                    img.putF(out.vavs + v * 12 + 4, vx.uv[1]);
                }
                if (part.normals) {
                    if (m.packedNormals) {
                        // A component of 1.0 becomes 127 and -1.0 becomes -127, so the components
                        // have to lie within -1 to 1. The fourth byte stays 0.
                        for (int k = 0; k < 3; ++k)
                            img.put8(out.normals + v * 4 + k, static_cast<uint8_t>(static_cast<int8_t>(vx.normal[k] * 127.0f)));
                    } else {
                        for (int k = 0; k < 3; ++k) img.putF(out.normals + v * 16 + 4 * k, vx.normal[k]);
                    }
                }
                if (part.colours) img.put32(out.colours + v * 4, vx.colour);
                ++v;
            }
        }
        const uint32_t at = out.batches + static_cast<uint32_t>(bi) * 8;
        img.put16(at, static_cast<uint16_t>(static_cast<int16_t>(b.material)));
        img.put16(at + 2, static_cast<uint16_t>(firstStrip));
        img.put16(at + 4, static_cast<uint16_t>(faultVertices && bi == 0 ? 30000 : firstVertex));
        // The vertex count has one byte, so a batch can describe at most 255 vertices over all its
        // strips.
        img.put8(at + 6, static_cast<uint8_t>(v - firstVertex));
        img.put8(at + 7, static_cast<uint8_t>(b.kind));
    }
    // An extra record with kind 0xFF ends the batch list, so no real batch may use that kind. The
    // allocation above includes room for it.
    img.put8(out.batches + static_cast<uint32_t>(batches.size()) * 8 + 7, 0xFF);
    // Spoiled only after the streams are written, because the loops above use this offset to place
    // the vertices.
    if (faultOffset) out.positions = 0x7FFFFFF0u;
    return out;
}

// Floor faces keep their inside on the side where (p - v) . (ez, -ex) is not negative.
uint32_t appendFloor(Image& img, const FloorFaceDesc& f, bool fault) {
    // Works on copies, since the outline may have to be turned round. Missing colours become
    // FLOOR_LIT and surplus ones are dropped, which leaves exactly one colour per vertex.
    std::vector<std::array<float, 3>> v = f.verts;
    std::vector<uint32_t> colour = f.colours;
    colour.resize(v.size(), FLOOR_LIT);
    const size_t n = v.size();
    float cx = 0, cz = 0;
    for (const auto& p : v) {
        cx += p[0];
        cz += p[2];
    }
    if (n) {
        cx /= static_cast<float>(n);
        cz /= static_cast<float>(n);
    }
    if (n >= 3) {
        const float ex = v[1][0] - v[0][0], ez = v[1][2] - v[0][2];
        // Tests the average of the corners against the first edge, which suits a convex outline
        // whose first edge has some horizontal length. For (0,0), (1,0), (1,1), (0,1) in x and z,
        // ex is 1, ez is 0 and the average is (0.5, 0.5), giving -0.5. The outline is turned into
        // (0,0), (0,1), (1,1), (1,0), which gives 0.5.
        if ((cx - v[0][0]) * ez - (cz - v[0][2]) * ex < 0.0f) {
            // Reverse while keeping the first vertex first.
            std::vector<std::array<float, 3>> r = {v[0]};
            std::vector<uint32_t> rc = {colour[0]};
            // Colours move together with their vertices. Stopping at 1 leaves out vertex 0, which
            // is already in place, and keeps the unsigned index from wrapping.
            for (size_t i = n - 1; i >= 1; --i) {
                r.push_back(v[i]);
                rc.push_back(colour[i]);
            }
            v = r;
            colour = rc;
        }
    }
    const uint32_t at = img.alloc(36 + n * 24, 4);
    // The fault changes only the stored count; the record still has room for n vertices.
    img.put32(at, fault ? 5000u : static_cast<uint32_t>(n));
    img.put32(at + 4, f.layerMask);
    img.put16(at + 8, f.flags);
    img.put16(at + 10, f.kind);
    // Inverted start values let the first vertex replace them all, and a face without vertices
    // keeps the inverted box. Heights are not part of the bounds.
    float mn[2] = {1e30f, 1e30f}, mx[2] = {-1e30f, -1e30f};
    for (size_t i = 0; i < n; ++i) {
        const auto& p = v[i];
        const auto& q = v[(i + 1) % n];
        // The last vertex pairs with the first, which closes the outline. The direction is
        // horizontal and scaled to length 1; an edge with no horizontal length keeps 0, 0 and so
        // avoids a division by zero.
        float ex = q[0] - p[0], ez = q[2] - p[2];
        const float l = std::sqrt(ex * ex + ez * ez);
        if (l > 0) {
            ex /= l;
            ez /= l;
        }
        const uint32_t va = at + 36 + static_cast<uint32_t>(i) * 24;
        img.putF(va, p[0]);
        img.putF(va + 4, p[1]);
        img.putF(va + 8, p[2]);
        img.putF(va + 12, ex);
        img.putF(va + 16, ez);
        img.put32(va + 20, colour[i]);
        mn[0] = std::fmin(mn[0], p[0]);
        mn[1] = std::fmin(mn[1], p[2]);
        mx[0] = std::fmax(mx[0], p[0]);
        mx[1] = std::fmax(mx[1], p[2]);
    }
    img.putF(at + 0x14, mn[0]);
    img.putF(at + 0x18, mn[1]);
    img.putF(at + 0x1C, mx[0]);
    img.putF(at + 0x20, mx[1]);
    return at;
}

// Writes one wall edge as a 60-byte record. The bounds take the smaller and larger x and z of the
// two ends, so the ends may come in either order. The first word and the last 12 bytes keep the
// zeros from alloc.
uint32_t appendWall(Image& img, const WallEdgeDesc& w) {
    const uint32_t at = img.alloc(60, 4);
    img.put32(at + 4, w.flags | w.byte4);
    for (int k = 0; k < 3; ++k) {
        img.putF(at + 8 + 4 * k, w.a[k]);
        img.putF(at + 20 + 4 * k, w.b[k]);
    }
    img.putF(at + 32, std::fmin(w.a[0], w.b[0]));
    img.putF(at + 36, std::fmin(w.a[2], w.b[2]));
    img.putF(at + 40, std::fmax(w.a[0], w.b[0]));
    img.putF(at + 44, std::fmax(w.a[2], w.b[2]));
    return at;
}

// Remembers where one part's data landed until appendModel writes the part record. listA to listD
// are tables of offsets, to floors, walls, panes and particle emitters in that order, while listE,
// points, shapes and emitters lead straight to records stored back to back. 0 means the part has
// none.
struct PartLayout {
    PassLayout pass[3];
    uint32_t listA = 0, listB = 0, points = 0, shapes = 0, collision = 0, emitters = 0, segment = 0;
    uint32_t listC = 0, listD = 0, listE = 0;
};

constexpr uint32_t EMITTER_SIZE = 176;

void putVec(Image& img, uint32_t at, const std::array<float, 3>& v) {
    for (int k = 0; k < 3; ++k) img.putF(at + 4 * k, v[k]);
}

uint32_t appendEmitters(Image& img, const std::vector<EmitterDesc>& emitters) {
    if (emitters.empty()) return 0;
    // The part record keeps this count in a single byte. The check comes before the allocation, so
    // a refused list adds nothing to the image.
    if (emitters.size() > 127) throw std::invalid_argument("a model part holds at most 127 emitters");
    const uint32_t base = img.alloc(emitters.size() * EMITTER_SIZE, 16);
    for (size_t i = 0; i < emitters.size(); ++i) {
        const EmitterDesc& e = emitters[i];
        const uint32_t at = base + static_cast<uint32_t>(i) * EMITTER_SIZE;
        img.put32(at, e.kind);
        img.put8(at + 4, e.flags);
        img.put32(at + 8, static_cast<uint32_t>(e.textureRow));
        img.put16(at + 12, static_cast<uint16_t>(e.style));
        img.put16(at + 14, e.directional ? 1 : 0);
        putVec(img, at + 76, e.centre);
        for (int c = 0; c < 4; ++c) putVec(img, at + 88 + 12 * c, e.corners[c]);
        putVec(img, at + 136, e.direction);
        img.put32(at + 148, e.colour);
        img.putF(at + 152, e.sizeFactor);
        img.putF(at + 156, e.coneCos);
        img.putF(at + 160, e.innerRadius);
        img.putF(at + 164, e.radius);
        img.put8(at + 168, e.intensity);
        img.put8(at + 169, e.intensity);
    }
    return base;
}

// Appends for each emitter its look, then its glow if it has one, then the 132-byte record that
// refers to both, and at the end a table of the record offsets. A record can only name blocks that
// are already placed, which fixes this order. Looks are not shared: each emitter gets its own,
// even when two are equal.
uint32_t appendParticleEmitters(Image& img, const std::vector<ParticleEmitterDesc>& emitters) {
    if (emitters.empty()) return 0;
    std::vector<uint32_t> recs;
    for (const ParticleEmitterDesc& e : emitters) {
        const ParticleLookDesc& l = e.particles;
        // Each key takes 8 bytes from byte 56 on, so four of them end at byte 88, ahead of the
        // floats that start at 96.
        if (l.alphaKeys.size() > 4) throw std::invalid_argument("a particle look holds at most 4 alpha keys");
        const uint32_t look = img.alloc(204, 4);
        img.put32(look, l.look);
        img.putF(look + 4, l.lifetime);
        img.putF(look + 8, l.lifetimeRandom);
        img.put32(look + 12, static_cast<uint32_t>(l.kind));
        img.put32(look + 16, static_cast<uint32_t>(l.texture));
        img.put32(look + 20, l.additive);
        img.put32(look + 32, l.startColour);
        img.put32(look + 36, l.midColour);
        img.putF(look + 40, l.midTime);
        img.put32(look + 44, l.endColour);
        img.put32(look + 48, l.randomColour);
        img.put32(look + 52, static_cast<uint32_t>(l.alphaKeys.size()));
        for (size_t k = 0; k < l.alphaKeys.size(); ++k) {
            img.putF(look + 56 + 8 * static_cast<uint32_t>(k), l.alphaKeys[k][0]);
            img.putF(look + 60 + 8 * static_cast<uint32_t>(k), l.alphaKeys[k][1]);
        }
        // The order of this array is the file order, 4 bytes each from byte 96. The 0.0f holds the
        // place at byte 116, so that angle lands at 96 + 4 * 6 = 120. Adding or removing an entry
        // would shift all that follow.
        const float words[] = {l.startSize, l.startSizeRandom, l.endSize, l.endSizeRandom, l.widthFactor, 0.0f,
                               l.angle,     l.angleRandom,     l.spin,    l.spinRandom,    l.drag,        l.bounceLoss,
                               l.gravity,   l.gravityRandom,   l.turbulence};
        for (size_t k = 0; k < std::size(words); ++k) img.putF(look + 96 + 4 * static_cast<uint32_t>(k), words[k]);
        // Stays 0 for an emitter without a glow, and the record then stores 0 as its glow offset.
        uint32_t glow = 0;
        if (e.glow) {
            const ParticleGlowDesc& g = e.glowDesc;
            glow = img.alloc(56, 4);
            putVec(img, glow, g.offset);
            img.putF(glow + 12, g.spriteDuration);
            img.putF(glow + 16, static_cast<float>(g.spriteRow));
            img.put32(glow + 20, g.startColour);
            img.put32(glow + 24, g.endColour);
            img.putF(glow + 28, g.startHalfWidth);
            img.putF(glow + 32, g.endHalfWidth);
            img.putF(glow + 36, g.startAspect);
            img.putF(glow + 40, g.endAspect);
            img.putF(glow + 44, g.tintDuration);
            img.put32(glow + 48, g.tint);
            img.put32(glow + 52, g.flash);
        }
        const uint32_t at = img.alloc(132, 4);
        img.put32(at, static_cast<uint32_t>(e.shape));
        img.put32(at + 4, e.flags);
        putVec(img, at + 8, e.position);
        putVec(img, at + 20, e.direction);
        // Eleven floats from byte 32 end at byte 76, exactly where the look's offset goes, so this
        // list cannot grow without moving later fields.
        const float emission[] = {e.speed, e.speedRandom, e.coneCorrelation, e.sizeCorrelation, e.cone, e.cycle,
                                  e.cycleRandom, e.duration, e.durationRandom, e.rate, e.rateDecay};
        for (size_t k = 0; k < std::size(emission); ++k) img.putF(at + 32 + 4 * static_cast<uint32_t>(k), emission[k]);
        img.put32(at + 76, look);
        img.put32(at + 80, glow);
        img.put32(at + 84, static_cast<uint32_t>(e.cutsceneBit));
        putVec(img, at + 88, e.radii);
        putVec(img, at + 100, e.rotation);
        // Five floats from byte 112 end at byte 132, the full size of the record.
        const float source[] = {e.sourceGravity, e.sourceSpeed, e.sourceSpeedRandom, e.sourceJitter,
                                e.sourceJitterRandom};
        for (size_t k = 0; k < std::size(source); ++k) img.putF(at + 112 + 4 * static_cast<uint32_t>(k), source[k]);
        recs.push_back(at);
    }
    const uint32_t table = img.alloc(recs.size() * 4, 4);
    for (size_t i = 0; i < recs.size(); ++i) img.put32(table + static_cast<uint32_t>(i) * 4, recs[i]);
    return table;
}

// A pane record: 64 bytes (state, texture index, blend, portal, two crack slots, four crack
// decals, texture offset, flags, vertex count, part mask, then the words the game fills), then
// 28 bytes a vertex.
uint32_t appendPane(Image& img, const GlassPaneDesc& g) {
    // The count is stored in 16 bits, hence the upper limit, and fewer than three corners enclose
    // no area.
    if (g.vertices.size() < 3 || g.vertices.size() > 0xFFFF)
        throw std::invalid_argument("a glass pane needs 3 to 65535 vertices");
    const uint32_t at = img.alloc(64 + g.vertices.size() * 28, 4);
    img.putF(at, 0.0f);
    img.put32(at + 4, g.textureIndex);
    img.put32(at + 8, g.blend);
    img.put16(at + 12, static_cast<uint16_t>(g.portal));
    img.putF(at + 32, g.textureOffset[0]);
    img.putF(at + 36, g.textureOffset[1]);
    img.put16(at + 40, g.flags);
    img.put16(at + 42, static_cast<uint16_t>(g.vertices.size()));
    img.put32(at + 44, g.partMask);
    for (size_t i = 0; i < g.vertices.size(); ++i) {
        const GlassVertexDesc& v = g.vertices[i];
        // The word at byte 20 of each vertex, between v and the colour, is not written and stays
        // 0.
        const uint32_t w = at + 64 + static_cast<uint32_t>(i) * 28;
        putVec(img, w, v.position);
        img.putF(w + 12, v.u);
        img.putF(w + 16, v.v);
        img.put32(w + 24, v.colour);
    }
    return at;
}

// Appends everything of variable length that belongs to one part and returns the offsets. Faults
// reach only the first part, and in it only pass 0 or the first floor, so each one damages a
// single known place.
PartLayout appendPartData(Image& img, const ModelDesc& m, const ModelPartDesc& p, bool first, uint32_t faults) {
    PartLayout out;
    for (int k = 0; k < 3; ++k)
        out.pass[k] = appendPass(img, m, p, p.passes[k], first && k == 0 && (faults & MODEL_FAULT_BATCH_VERTICES),
                                 first && k == 0 && (faults & MODEL_FAULT_STREAM_OFFSET));
    if (!p.floors.empty()) {
        std::vector<uint32_t> recs;
        // The records are placed first and their offsets gathered, because floors differ in length
        // and the table can only be filled once all of them have a place. Walls and panes follow
        // the same pattern.
        for (size_t i = 0; i < p.floors.size(); ++i)
            recs.push_back(appendFloor(img, p.floors[i], first && i == 0 && (faults & MODEL_FAULT_FLOOR_VERTICES)));
        out.listA = img.alloc(recs.size() * 4, 4);
        for (size_t i = 0; i < recs.size(); ++i) img.put32(out.listA + static_cast<uint32_t>(i) * 4, recs[i]);
    }
    if (!p.walls.empty()) {
        std::vector<uint32_t> recs;
        for (const WallEdgeDesc& w : p.walls) recs.push_back(appendWall(img, w));
        out.listB = img.alloc(recs.size() * 4, 4);
        for (size_t i = 0; i < recs.size(); ++i) img.put32(out.listB + static_cast<uint32_t>(i) * 4, recs[i]);
    }
    if (!p.points.empty()) {
        // A point takes 24 bytes; its position fills the first 12 and the rest stay 0.
        out.points = img.alloc(p.points.size() * 24, 4);
        for (size_t i = 0; i < p.points.size(); ++i)
            for (int k = 0; k < 3; ++k) img.putF(out.points + static_cast<uint32_t>(i) * 24 + 4 * k, p.points[i][k]);
    }
    if (!p.shapes.empty()) {
        out.shapes = img.alloc(p.shapes.size() * 28, 4);
        for (size_t i = 0; i < p.shapes.size(); ++i) {
            const uint32_t at = out.shapes + static_cast<uint32_t>(i) * 28;
            img.put32(at, p.shapes[i].kind);
            for (int k = 0; k < 3; ++k) {
                img.putF(at + 4 + 4 * k, p.shapes[i].centre[k]);
                img.putF(at + 16 + 4 * k, p.shapes[i].size[k]);
            }
        }
    }
    if (!p.panes.empty()) {
        std::vector<uint32_t> recs;
        for (const GlassPaneDesc& g : p.panes) recs.push_back(appendPane(img, g));
        out.listC = img.alloc(recs.size() * 4, 4);
        for (size_t i = 0; i < recs.size(); ++i) img.put32(out.listC + static_cast<uint32_t>(i) * 4, recs[i]);
    }
    out.collision = appendCollision(img, p, m.collisionLeafSize);
    out.emitters = appendEmitters(img, p.emitters);
    out.listD = appendParticleEmitters(img, p.particleEmitters);
    if (!p.lightBeams.empty()) {
        out.listE = img.alloc(p.lightBeams.size() * 48, 4);
        for (size_t i = 0; i < p.lightBeams.size(); ++i) {
            const LightBeamDesc& b = p.lightBeams[i];
            const uint32_t at = out.listE + static_cast<uint32_t>(i) * 48;
            img.put32(at, 0);
            img.put32(at + 4, 0xFFFFFFFFu);  // no texture row
            putVec(img, at + 8, b.position);
            putVec(img, at + 20, b.direction);
            img.putF(at + 32, b.length);
            img.putF(at + 36, b.width);
            img.put32(at + 40, b.colours[0]);
            img.put32(at + 44, b.colours[1]);
        }
    }
    // A squared radius of 0 or less means the part has no segment, and its record then holds
    // offset 0. Otherwise the block's 32 bytes are the two ends, the squared radius and a 16-bit
    // bone for each end.
    if (p.segmentRadiusSq > 0.0f) {
        out.segment = img.alloc(32);
        putVec(img, out.segment, p.segmentA);
        putVec(img, out.segment + 12, p.segmentB);
        img.putF(out.segment + 0x18, p.segmentRadiusSq);
        img.put16(out.segment + 0x1c, p.segmentBoneA);
        img.put16(out.segment + 0x1e, p.segmentBoneB);
    }
    return out;
}

}  // namespace

// Writes the texture rows and then the materials, each table with one extra entry as its end mark,
// because no length is stored beside them. With empty lists the tables hold just their end marks.
// Both result pointers must be valid.
void appendModelRows(Image& img, const std::vector<TextureRowDesc>& rows, const std::vector<MaterialDesc>& mats,
                     uint32_t* rowsAt, uint32_t* matsAt) {
    *rowsAt = img.alloc((rows.size() + 1) * 16);
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint32_t at = *rowsAt + static_cast<uint32_t>(i) * 16;
        // Real rows start with 0, which tells them from the end row, whose first word is
        // 0xFFFFFFFF.
        img.put32(at, 0);
        img.put32(at + 4, rows[i].id);
        img.put32(at + 12, rows[i].flags);
    }
    img.put32(*rowsAt + static_cast<uint32_t>(rows.size()) * 16, 0xFFFFFFFFu);
    *matsAt = img.alloc((mats.size() + 1) * 48);
    for (size_t i = 0; i < mats.size(); ++i) {
        const uint32_t at = *matsAt + static_cast<uint32_t>(i) * 48;
        img.put32(at, static_cast<uint32_t>(mats[i].stage0));
        // Stages 1 to 3 get 0xFFFFFFFF, the same bits that a stage0 of -1 leaves in the first
        // word.
        for (int k = 1; k < 4; ++k) img.put32(at + 4 * k, 0xFFFFFFFFu);
        img.put8(at + 0x18, mats[i].type);
        img.put32(at + 0x1c, mats[i].flags);
    }
    // This end mark sits at byte 16 and not at byte 0, where it would look like a material whose
    // stage0 is -1. Real materials keep the 0 from alloc at byte 16.
    img.put32(*matsAt + static_cast<uint32_t>(mats.size()) * 48 + 16, 0xFFFFFFFFu);
}

// Writes the data of all parts, the optional work block, the part records and, directly behind
// them, the model header, whose offset it returns. The header stores the number of parts but no
// offset to their records, so these must stay right in front of it: with 3 parts they begin 3 *
// 176 = 528 bytes before the header.
uint32_t appendModel(Image& img, const ModelDesc& m, uint32_t faults) {
    std::vector<PartLayout> layouts;
    for (size_t i = 0; i < m.parts.size(); ++i) layouts.push_back(appendPartData(img, m, m.parts[i], i == 0, faults));
    uint32_t work = 0;
    // The block opens with its own size, so a size other than 0 has to be at least 4.
    if (m.skeletonWorkSize) {
        work = img.alloc(m.skeletonWorkSize, 16);
        img.put32(work, m.skeletonWorkSize);
    }
    const uint32_t parts = img.alloc(m.parts.size() * PART_SIZE + HEADER_SIZE, 16);
    const uint32_t header = parts + static_cast<uint32_t>(m.parts.size()) * PART_SIZE;
    for (size_t i = 0; i < m.parts.size(); ++i) {
        const ModelPartDesc& p = m.parts[i];
        const PartLayout& l = layouts[i];
        const uint32_t at = parts + static_cast<uint32_t>(i) * PART_SIZE;
        // A pass has five stream offsets in 20 bytes, so three passes fill bytes 0 to 59 and the
        // kind follows at 0x3c = 60. The batch offsets are kept apart, from 0x54 on.
        for (int k = 0; k < 3; ++k) {
            const uint32_t s = at + 20 * k;
            img.put32(s, l.pass[k].strips);
            img.put32(s + 4, l.pass[k].positions);
            img.put32(s + 8, l.pass[k].vavs);
            img.put32(s + 12, l.pass[k].normals);
            img.put32(s + 16, l.pass[k].colours);
            img.put32(at + 0x54 + 4 * k, l.pass[k].batches);
        }
        img.put8(at + 0x3c, p.kind);
        // The casts keep the low byte, so a link of -1 is stored as 0xFF.
        img.put8(at + 0x3d, static_cast<uint8_t>(p.bone));
        img.put8(at + 0x3e, static_cast<uint8_t>(p.parent));
        img.put8(at + 0x3f, static_cast<uint8_t>(p.child));
        img.put8(at + 0x40, static_cast<uint8_t>(p.sibling));
        img.put8(at + 0x41, p.zone);
        img.put32(at + 0xa0, l.segment);
        // This fault claims 127 emitters however many were written.
        const bool countFault = i == 0 && (faults & MODEL_FAULT_EMITTER_COUNT);
        img.put8(at + 0x42, countFault ? 127 : static_cast<uint8_t>(p.emitters.size()));
        // The point count has one byte and the list counts below have two, so a part can hold at
        // most 255 points and 65535 of each of those kinds.
        img.put8(at + 0x43, static_cast<uint8_t>(p.points.size()));
        img.put16(at + 0x44, static_cast<uint16_t>(p.floors.size()));
        img.put16(at + 0x46, static_cast<uint16_t>(p.walls.size()));
        img.put16(at + 0x48, static_cast<uint16_t>(p.panes.size()));
        img.put16(at + 0x4a, static_cast<uint16_t>(p.particleEmitters.size()));
        img.put16(at + 0x4c, static_cast<uint16_t>(p.shapes.size()));
        img.put16(at + 0x4e, static_cast<uint16_t>(p.lightBeams.size()));
        img.put32(at + 0x50, p.partMask);
        img.put32(at + 0x60, l.emitters);
        img.put8(at + 0x68, p.blendOverride);
        img.put8(at + 0x69, p.depthOverride);
        img.put8(at + 0x6a, p.blendValue);
        img.put32(at + 0x6c, l.points);
        img.put32(at + 0x70, l.listA);
        img.put32(at + 0x74, l.listB);
        img.put32(at + 0x78, l.listC);
        img.put32(at + 0x7c, l.listD);
        img.put32(at + 0x80, l.shapes);
        for (int k = 0; k < 3; ++k) {
            img.putF(at + 0x84 + 4 * k, p.centre[k]);
            img.putF(at + 0x90 + 4 * k, p.halfExtents[k]);
        }
        img.put32(at + 0x9c, l.collision);
        img.put32(at + 0xa8, l.listE);
    }
    // These bits are added to the caller's flags and never cleared. The packing bits have to agree
    // with the strides appendPass used, or a reader would step through the streams at the wrong
    // pace.
    uint32_t flags = m.flags;
    if (m.collisionLeafSize > 0) flags |= 0x80;
    if (m.packedPositions) flags |= 0x10;
    if (m.packedVavs) flags |= 0x20;
    if (m.packedNormals) flags |= 0x40;
    img.put32(header, static_cast<uint32_t>(m.parts.size()) + ((faults & MODEL_FAULT_PART_COUNT) ? 1000u : 0u));
    img.put32(header + 4, static_cast<uint32_t>(m.skin));
    img.put32(header + 8, m.lit);
    img.put32(header + 0x0c, flags);
    img.putF(header + 0x30, m.scale);
    for (int k = 0; k < 3; ++k) img.putF(header + 0x38 + 4 * k, m.origin[k]);
    img.put32(header + 0x44, work);
    return header;
}

// Builds a whole file: 0x30 bytes for the file header, the texture rows and materials, then the
// model. The header space is taken first so that it sits at offset 0, and its three offsets are
// filled in at the end, once they are known.
std::vector<uint8_t> writeModel(const ModelDesc& m, uint32_t faults) {
    Image img;
    img.alloc(0x30);
    uint32_t rows = 0, mats = 0;
    appendModelRows(img, m.textureRows, m.materials, &rows, &mats);
    const uint32_t header = appendModel(img, m, faults);
    img.put32(0x00, rows);
    // The size is read before the final padding, which adds at most 15 bytes, so an offset 100
    // beyond it still lies past the end of the finished file.
    img.put32(0x04, (faults & MODEL_FAULT_HEADER_PAST_END) ? static_cast<uint32_t>(img.bytes.size()) + 100 : header);
    img.put32(0x08, mats);
    // A block of size 0 adds only the padding, which rounds the file up to a multiple of 16 bytes.
    img.alloc(0, 16);
    return img.bytes;
}

bool writeModelFile(const std::string& path, const ModelDesc& m) {
    const std::vector<uint8_t> bytes = writeModel(m);
    return writeFile(path, bytes.data(), bytes.size());
}

// Red goes into the top byte and the lowest byte stays 0: (255, 128, 0) gives 0xFF800000. Widening
// before the shift keeps a red of 128 or more out of the sign bit of an int.
uint32_t emitterColour(uint8_t r, uint8_t g, uint8_t b) {
    return (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) | (static_cast<uint32_t>(b) << 8);
}

// All four corners are set to the centre, so the emitter covers no area.
EmitterDesc pointLightEmitter(uint32_t kind, const std::array<float, 3>& centre, uint32_t colour, float inner,
                              float radius) {
    EmitterDesc e;
    e.kind = kind;
    e.centre = centre;
    e.corners = {centre, centre, centre, centre};
    e.colour = colour;
    e.innerRadius = inner;
    e.radius = radius;
    return e;
}

// Starts from a point light of kind 1 and adds the cone. coneCos is a cosine and not an angle, and
// the direction is stored as given, without being scaled to length 1.
EmitterDesc coneLightEmitter(const std::array<float, 3>& centre, const std::array<float, 3>& direction,
                             float coneCos, uint32_t colour, float inner, float radius) {
    EmitterDesc e = pointLightEmitter(1, centre, colour, inner, radius);
    e.directional = true;
    e.direction = direction;
    e.coneCos = coneCos;
    return e;
}

EmitterDesc spriteEmitter(uint32_t kind, const std::array<float, 3>& centre, const std::array<float, 3>& direction,
                          float half, uint32_t colour, int32_t textureRow, int16_t style, float sizeFactor) {
    EmitterDesc e;
    e.kind = kind;
    e.centre = centre;
    e.direction = direction;
    e.colour = colour;
    e.textureRow = textureRow;
    e.style = style;
    e.sizeFactor = sizeFactor;
    // Two axes across the facing direction: up (or x when it faces up or down) and their cross.
    const bool vertical = std::fabs(direction[1]) > 0.9f;
    // An axis almost parallel to the direction would make the cross product vanish, so x takes
    // over from up beyond 0.9. For the direction (0, 0, 1), a is (0, 1, 0) and b comes out as (-1,
    // 0, 0).
    std::array<float, 3> a = vertical ? std::array<float, 3>{1, 0, 0} : std::array<float, 3>{0, 1, 0};
    std::array<float, 3> b = {direction[1] * a[2] - direction[2] * a[1], direction[2] * a[0] - direction[0] * a[2],
                              direction[0] * a[1] - direction[1] * a[0]};
    const float bl = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    // A zero direction gives a cross product of length 0; b then stays 0 and nothing is divided by
    // zero.
    for (float& c : b) c = bl > 0 ? c / bl : 0;
    // The signs go round the square in order. With the axes of the example above and a half of 2,
    // the first corner is the centre plus (2, -2, 0) and the second the centre plus (-2, -2, 0).
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k) e.corners[c][k] = centre[k] + half * (su[c] * b[k] + sv[c] * a[k]);
    return e;
}

// Sets a direction and a colour but no place: the centre, corners and radii keep their defaults.
EmitterDesc skyEmitter(const std::array<float, 3>& direction, uint32_t colour) {
    EmitterDesc e;
    e.flags = 0x4;
    e.direction = direction;
    e.colour = colour;
    return e;
}

ModelBatchDesc quadBatch(int material, const std::array<float, 3>& a, const std::array<float, 3>& b,
                         const std::array<float, 3>& c, const std::array<float, 3>& d, float uvScale) {
    // Texture coordinates from the quad's own edges: a to b along u, a to d along v.
    auto len = [](const std::array<float, 3>& p, const std::array<float, 3>& q) {
        const float x = q[0] - p[0], y = q[1] - p[1], z = q[2] - p[2];
        return std::sqrt(x * x + y * y + z * z);
    };
    // uvScale is the length that one texture repeat covers and must not be 0: an edge 6 long with
    // a scale of 2 gets 3 repeats. Corner c receives (u, v), which suits quads whose opposite
    // sides are equally long.
    const float u = len(a, b) / uvScale, v = len(a, d) / uvScale;
    auto vert = [](const std::array<float, 3>& p, float uu, float vv) {
        ModelVertex x;
        x.pos = p;
        x.uv = {uu, vv};
        return x;
    };
    ModelBatchDesc batch;
    batch.material = material;
    // Strip order a, b, d, c draws the quad as two triangles.
    batch.strips.push_back({vert(a, 0, 0), vert(b, u, 0), vert(d, 0, v), vert(c, u, v)});
    return batch;
}

}  // namespace datakit
