/*
 * Lays out a cutscene twice over from one description: a blob of headers and lookup tables, and
 * the chunked frame data those tables point into. Both sides compute positions with the same
 * helpers (actorKeysAt, frameBytes, csChunkSize), so they agree only when given the same
 * CsStreamIn. A separate text writer lists the cutscene's models and animations, and the pak
 * functions bundle the results under a common root path. framesPerChunk must not be zero, as it
 * divides throughout.
 */
#include "datakit/cutscene.h"

#include "datakit/pak.h"

#include <algorithm>
#include <cstring>

namespace datakit {
namespace {
// Grows the buffer with zeros when the write passes its end. The blob writer relies on this to
// append whole tables by writing from the current size onwards.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    std::memcpy(b.data() + at, &v, 4);
}
void putF(std::vector<uint8_t>& b, size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(b, at, u);
}
constexpr uint32_t CS_KEY_BYTES = 28;
constexpr uint32_t CS_STREAMED = 2;
// The first frame decides the bone count for the whole animation, so later frames must have the
// same number of keys.
uint32_t actorBones(const CsActorAnimIn& a) {
    return a.frames.empty() ? 0u : static_cast<uint32_t>(a.frames[0].size());
}
// The byte in a frame where actor `index`'s keys start.
uint32_t actorKeysAt(const CsStreamIn& in, size_t index) {
    // Starts behind the camera frame and the light tracks. With 2 tracks and a first actor of 20
    // bones, the second actor's keys begin at 52 + 48 + 560 = 660.
    uint32_t at = 52 + 24 * in.tracksPerFrame;
    for (size_t a = 0; a < index; ++a) at += CS_KEY_BYTES * actorBones(in.actors[a]);
    return at;
}
// One index past the last actor is the end of all keys, hence the frame's length.
uint32_t frameBytes(const CsStreamIn& in) { return actorKeysAt(in, in.actors.size()); }
uint32_t chunkCount(const CsStreamIn& in) {
    const uint32_t n = static_cast<uint32_t>(in.frames.size());
    // Rounds up so a partial last chunk counts: 130 frames at 64 per chunk make 3.
    return (n + in.framesPerChunk - 1) / in.framesPerChunk;
}
}  // namespace

// Every chunk takes this size, even a partly filled last one, so a chunk's place is its index
// times the size. 64 bare 52-byte frames take 3328 bytes, rounded up to 4096.
uint32_t csChunkSize(const CsStreamIn& in) { return (in.framesPerChunk * frameBytes(in) + 2047) / 2048 * 2048; }

std::string cutsceneRoot(const std::string& name) { return "assets/q7/cutscenes/" + name + "/ps2/output/"; }

std::vector<uint8_t> writeCutsceneBlob(const CsStreamIn& in) {
    std::vector<uint8_t> b(40, 0);
    std::memcpy(b.data(), "CSB1", 4);
    const uint32_t frames = static_cast<uint32_t>(in.frames.size());
    const uint32_t chunks = chunkCount(in);
    const uint32_t entries = 1 + static_cast<uint32_t>(in.actors.size());
    put32(b, 12, entries);
    put32(b, 16, in.tracksPerFrame);
    put32(b, 20, csChunkSize(in));
    put32(b, 24, chunks);
    b.resize(40 + 72 * entries, 0);  // the stream entries, no items
    b.resize((b.size() + 7) & ~size_t(7), 0);
    const size_t rec = b.size();
    b.resize(rec + 56, 0);
    put32(b, rec + 8, CS_STREAMED);
    put32(b, rec + 12, frames);
    put32(b, rec + 16, 1);
    // The actors' records: a key every frame, each channel a full key read from the frame.
    std::vector<size_t> records;
    for (size_t a = 0; a < in.actors.size(); ++a) {
        const uint32_t bones = actorBones(in.actors[a]);
        // An odd frame count ends the previous actor's 4-byte table off an 8-byte boundary, so
        // each record is realigned before its offset is taken.
        b.resize((b.size() + 7) & ~size_t(7), 0);
        const size_t r = b.size();
        records.push_back(r);
        b.resize(r + 56 + 32 * bones + 4 * frames, 0);
        put32(b, r + 8, CS_STREAMED);
        put32(b, r + 12, frames);
        put32(b, r + 16, frames);
        put32(b, r + 20, bones);
        put32(b, r + 36, bones);
        for (uint32_t c = 0; c < bones; ++c) {
            const size_t ch = r + 56 + 32 * c;
            put32(b, ch + 4, 8);
            put32(b, ch + 12, frames);
            // Relative to the frame's start, not to the chunk or the blob; writeCutsceneStream
            // places the same key there.
            put32(b, ch + 20, actorKeysAt(in, a) + CS_KEY_BYTES * c);
        }
        for (uint32_t f = 0; f < frames; ++f) put32(b, r + 56 + 32 * bones + 4 * f, f);
    }
    for (size_t a = 0; a < in.actors.size(); ++a) {
        const CsActorAnimIn& actor = in.actors[a];
        const uint32_t bones = actorBones(actor);
        const size_t streamRecord = b.size();
        // Patched now because the resident keys follow all the records, so their position was
        // unknown when the record was written.
        put32(b, records[a] + 32, static_cast<uint32_t>(streamRecord));
        // Entry 0 is the camera, so actor a is entry a + 1.
        put32(b, streamRecord, static_cast<uint32_t>(a + 1));
        put32(b, streamRecord + 4, static_cast<uint32_t>(streamRecord + 8));
        for (uint32_t c = 0; c < bones; ++c)
            for (int k = 0; k < 7; ++k) putF(b, streamRecord + 8 + CS_KEY_BYTES * c + 4 * k, actor.frames[0][c][k]);
    }
    const uint32_t chunkTable = static_cast<uint32_t>(b.size());
    for (uint32_t c = 0; c < chunks; ++c) {
        const uint32_t first = c * in.framesPerChunk;
        put32(b, chunkTable + 8 * c, first);
        // The last chunk may be short: 130 frames at 64 per chunk give it first frame 128 and
        // count 2.
        put32(b, chunkTable + 8 * c + 4, std::min(in.framesPerChunk, frames - first));
    }
    const uint32_t frameTable = static_cast<uint32_t>(b.size());
    // Offsets restart in every chunk: with 64 frames per chunk, frame 65 lies one frame length in.
    for (uint32_t f = 0; f < frames; ++f) put32(b, frameTable + 4 * f, (f % in.framesPerChunk) * frameBytes(in));
    const uint32_t trackTable = static_cast<uint32_t>(b.size());
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t t = 0; t < in.tracksPerFrame; ++t)
            put32(b, trackTable + 4 * (f * in.tracksPerFrame + t), (f % in.framesPerChunk) * frameBytes(in) + 52 + 24 * t);
    put32(b, 28, chunkTable);
    put32(b, 32, frameTable);
    put32(b, 36, trackTable);
    return b;
}

std::vector<uint8_t> writeCutsceneStream(const CsStreamIn& in) {
    std::vector<uint8_t> s(static_cast<size_t>(chunkCount(in)) * csChunkSize(in), 0);
    for (size_t f = 0; f < in.frames.size(); ++f) {
        const CsFrameIn& fr = in.frames[f];
        // Whole chunks first, then the slot within the chunk: frame 130 at 64 per chunk is slot 2
        // of chunk 2.
        const size_t at = (f / in.framesPerChunk) * csChunkSize(in) + (f % in.framesPerChunk) * frameBytes(in);
        for (int k = 0; k < 4; ++k) putF(s, at + 4 * k, fr.rotation[k]);
        for (int k = 0; k < 3; ++k) putF(s, at + 16 + 4 * k, fr.position[k]);
        putF(s, at + 28, fr.lens);
        putF(s, at + 32, fr.fade1);
        putF(s, at + 36, fr.fade2);
        put32(s, at + 40, fr.colour);
        put32(s, at + 44, fr.colour2);
        putF(s, at + 48, fr.effect);
        // A frame with fewer tracks leaves the rest zero, and extra ones are dropped so they
        // cannot run into the actors' keys.
        for (uint32_t t = 0; t < in.tracksPerFrame && t < fr.tracks.size(); ++t)
            for (int k = 0; k < 6; ++k) putF(s, at + 52 + 24 * t + 4 * k, fr.tracks[t][k]);
        for (size_t a = 0; a < in.actors.size(); ++a) {
            const CsActorAnimIn& actor = in.actors[a];
            // An actor whose animation ends early keeps zero keys from here on; its space in the
            // frame stays reserved.
            if (f >= actor.frames.size()) continue;
            const size_t keys = at + actorKeysAt(in, a);
            for (size_t c = 0; c < actor.frames[f].size(); ++c)
                for (int k = 0; k < 7; ++k) putF(s, keys + CS_KEY_BYTES * c + 4 * k, actor.frames[f][c][k]);
        }
    }
    return s;
}

std::string writeCsInfoText(const CsInfoIn& in) {
    std::string t;
    if (!in.stream.empty()) t += "STREAM 1 " + in.stream + "\n";
    t += "FRAMES " + std::to_string(in.frames) + "\n";
    if (!in.camera.empty()) t += "CAMERA " + in.camera + "\n";
    for (const CsInfoModel& m : in.models) t += std::string(m.character ? "CHR " : "PROP ") + m.file + " " + m.name + "\n";
    for (size_t i = 0; i < in.anims.size(); ++i) {
        const CsInfoAnim& a = in.anims[i];
        t += "ANIM " + a.file + " " + a.target + " " + a.light + "\n";
        if (i >= in.animFrames.size()) continue;
        const CsAnimFrames& f = in.animFrames[i];
        if (!f.ranges.empty()) {
            // The count comes first: (0, 9) and (20, 29) give "RANGES 2 0 9 20 29".
            t += "RANGES " + std::to_string(f.ranges.size());
            for (const auto& r : f.ranges) t += " " + std::to_string(r.first) + " " + std::to_string(r.second);
            t += "\n";
        }
        if (f.loopFrames > 0) t += "LOOP " + std::to_string(f.loopFrames) + "\n";
    }
    return t;
}

std::vector<uint8_t> writeCutscenePak(const std::string& name, const CsInfoIn& in, const CsStreamIn* stream,
                                      const CsFiles& files) {
    const std::string root = cutsceneRoot(name);
    PakWriter pak;
    pak.addText(root + "csinfo.txt", writeCsInfoText(in));
    // Without a stream name the blob is left out even if a stream is given, matching the text,
    // which then has no STREAM line.
    if (stream && !in.stream.empty()) pak.add(root + in.stream, writeCutsceneBlob(*stream));
    for (const auto& f : files) pak.add(root + f.first, f.second);
    return pak.build();
}

std::vector<uint8_t> writeCutsceneStreamPak(const std::string& name, const CsInfoIn& in, const CsStreamIn& stream) {
    PakWriter pak;
    pak.add(cutsceneRoot(name) + in.stream, writeCutsceneStream(stream), true);
    return pak.build();
}

std::string cutscenePakPath(const std::string& folder, const std::string& name) { return folder + "/" + name + ".pak"; }
std::string cutsceneStreamPakPath(const std::string& folder, const std::string& file) {
    return folder + "/" + file + ".pak";
}

}  // namespace datakit
