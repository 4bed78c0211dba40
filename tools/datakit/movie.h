// Writer of the game's movies: "%s.raw" (a 16-byte header {width, height, frames, fps},
// then frames {u32 packed size, u32 unused, packed bytes}) and the sound "%s.ogg".
//
// A frame unpacks to 16 unused bytes, a 16-step luma table, a 16-step chroma table and
// 3 bytes per 4 pixels (rows bottom-up). The encoder codes every nibble against the value
// the decoder will hold at that point, so the decoded picture is the closest the tables
// allow. Packing writes runs of 4 or more as FF v n and a literal 0xFF as FF FF 01.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/vorbis.h"

namespace datakit {

// A frame to encode: one luma value per pixel, one chroma pair per group of 4 pixels,
// rows bottom-up (row 0 is the bottom of the picture).
struct MovieFrame {
    std::vector<uint8_t> y;  // width x height
    std::vector<uint8_t> u;  // width / 4 x height
    std::vector<uint8_t> v;
    // The frame's step tables (16 each); empty: movieDefaultSteps.
    std::vector<uint8_t> lumaSteps;
    std::vector<uint8_t> chromaSteps;
};

struct MovieDesc {
    uint32_t width = 16;
    uint32_t height = 8;
    float fps = 10.0f;
    std::vector<MovieFrame> frames;
    // Raw mode: unpacked frames written as given (packed), in place of `frames`.
    std::vector<std::vector<uint8_t>> unpackedFrames;
    bool sound = false;
    VorbisTone tone;
};

enum MovieFault : uint32_t {
    MOVIE_FAULT_NONE = 0,
    MOVIE_FAULT_PACKED_PAST_END = 1u << 0,  // the last frame's packed size runs past the file
    MOVIE_FAULT_SHORT_HEADER = 1u << 1,     // a file of 12 bytes
    MOVIE_FAULT_WIDTH = 1u << 2,            // width + 2 in the header (not a multiple of 4)
    MOVIE_FAULT_RUN_PAST_FRAME = 1u << 3,   // a run of 255 zeros after every frame's data
    MOVIE_FAULT_FPS_ZERO = 1u << 4,
};

// The default step tables: 0, +-1, +-2, +-4 ... +-64 and 128.
std::vector<uint8_t> movieDefaultSteps();
// The unpacked bytes of one frame.
std::vector<uint8_t> movieEncodeFrame(const MovieFrame& frame, uint32_t width, uint32_t height);
std::vector<uint8_t> moviePack(const std::vector<uint8_t>& unpacked);
// The unpacked frames the file will hold (encoded or raw).
std::vector<std::vector<uint8_t>> movieUnpackedFrames(const MovieDesc& desc);
std::vector<uint8_t> movieFile(const MovieDesc& desc, uint32_t faults = MOVIE_FAULT_NONE);
// Writes base + ".raw" and, with a sound, base + ".ogg".
bool writeMovie(const std::string& base, const MovieDesc& desc, uint32_t faults = MOVIE_FAULT_NONE);

// A test picture: luma ramps across and up with the frame number, chroma bands, and step
// tables of its own on odd frames.
MovieFrame movieTestFrame(uint32_t width, uint32_t height, uint32_t n);

}  // namespace datakit
