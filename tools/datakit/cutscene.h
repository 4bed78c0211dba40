// Writers of a cutscene's files: the animation blob with its stream header and tables, and
// the stream of chunks it refers to (the member of the stream pak under the blob's name).
//
// Blob: a 40-byte header (word 0 "CSB1", word 3 the entry count E, word 4 the light tracks
// per frame, words 5..9 chunk size, chunk count, chunk table, frame table and track table
// offsets from the blob start); E stream entries of 72 bytes (word 5 = 0 extra items, word 6
// = 0); the E animation records, 8-aligned: the camera's, its 56-byte header only, then one per
// streamed actor (header, channel table, key frame table: a key every frame); each actor's
// stream record {entry, offset of its resident frame-0 keys} and those keys (28 bytes a
// channel); then the three tables. Chunk c holds frames firstFrame..firstFrame + count - 1,
// each frame a 52-byte camera frame followed by its light tracks (24 bytes each) and the
// actors' keys (28 bytes a channel: position, rotation x, y, z, w); the frame table gives each
// frame's offset in its chunk, the track table each track's. Track 1's third value holds the frame's light
// flags: bit 0 makes track 1 the ambient colour (direction = colour, first value the
// intensity), the directional lights then start at track 2.
//
// csinfo.txt is written one keyword a line: STREAM, FRAMES, CAMERA, the models (CHR, PROP),
// then the actors (ANIM). The cutscene pak "<folder>/<name>.pak" holds csinfo.txt, the blob
// and the cutscene's files under cutsceneRoot(name); the stream pak "<folder>/<file>.pak"
// holds the stream under the blob's member name, 2048-aligned.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datakit {

struct CsFrameIn {
    float rotation[4] = {0, 0, 0, 1};
    float position[3] = {0, 0, 0};  // hundredths of a unit
    float lens = 35.0f;
    float fade1 = 0, fade2 = 0;
    uint32_t colour = 0, colour2 = 0;
    float effect = 0;
    std::vector<std::array<float, 6>> tracks;
};

// An actor's animation carried by the stream: per frame, each bone's local key (position,
// then rotation x, y, z, w). Every actor has as many frames as the stream.
struct CsActorAnimIn {
    std::vector<std::vector<std::array<float, 7>>> frames;
};

struct CsStreamIn {
    std::vector<CsFrameIn> frames;
    std::vector<CsActorAnimIn> actors;  // animations 1.. of the blob, in csinfo.txt's ANIM order
    uint32_t framesPerChunk = 64;
    uint32_t tracksPerFrame = 0;
};

struct CsInfoModel {
    bool character = true;  // CHR, else PROP
    std::string file;       // "<name>_<model>_chr.raw" / "_prop.raw"
    std::string name;
};
struct CsInfoAnim {
    std::string file;
    std::string target = "NONE";  // a model file, or NONE
    std::string light = "THIS";   // a model name, or THIS
};
// An ANIM actor's frames (first, last) in which it is shown, none: always; its animation's
// loop length in frames, 0 none. Written as "RANGES" and "LOOP" lines after its "ANIM" line.
struct CsAnimFrames {
    std::vector<std::pair<int, int>> ranges;
    int loopFrames = 0;
};
struct CsInfoIn {
    std::string stream;  // the STREAM file, "" none
    int frames = 0;
    std::string camera;  // the CAMERA file, "" none
    std::vector<CsInfoModel> models;
    std::vector<CsInfoAnim> anims;
    std::vector<CsAnimFrames> animFrames;  // of anims in order; those past its end have none
};
std::string writeCsInfoText(const CsInfoIn& in);

typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> CsFiles;  // name in the root, bytes
// The cutscene pak image: csinfo.txt, the blob under in.stream when `stream` is given, and
// the files.
std::vector<uint8_t> writeCutscenePak(const std::string& name, const CsInfoIn& in, const CsStreamIn* stream,
                                      const CsFiles& files = {});
// The stream pak image for in.stream.
std::vector<uint8_t> writeCutsceneStreamPak(const std::string& name, const CsInfoIn& in, const CsStreamIn& stream);
std::string cutscenePakPath(const std::string& folder, const std::string& name);
std::string cutsceneStreamPakPath(const std::string& folder, const std::string& file);

uint32_t csChunkSize(const CsStreamIn& in);
std::vector<uint8_t> writeCutsceneBlob(const CsStreamIn& in);
std::vector<uint8_t> writeCutsceneStream(const CsStreamIn& in);
std::string cutsceneRoot(const std::string& name);  // "assets/q7/cutscenes/<name>/ps2/output/"

}  // namespace datakit
