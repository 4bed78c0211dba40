// Full-screen movies: "%s.raw" holds run-length packed frames of 4-bit luma and chroma
// deltas, drawn over the whole screen through a dynamic texture, with "%s.ogg" decoded
// whole and played beside it. One blocking call plays a movie to its end.
#pragma once
#include "core/types.h"

struct MovieHeader {  // at the start of the file
    u32 width;        // a multiple of 4
    u32 height;
    u32 frames;
    f32 fps;
};
static_assert(sizeof(MovieHeader) == 16);

constexpr u32 MOVIE_FRAME_TABLES = 48;  // 16 unused bytes, 16 luma steps, 16 chroma steps

// Plays the movie and its sound to the end; 1. A missing, empty or malformed ".raw" file
// returns at once (a malformed one with a log line).
i32 moviePlay(const char* name);

// Bytes an unpacked frame of this size needs.
u32 movieFrameBytes(u32 width, u32 height);
// Unpacks `size` packed bytes (FF v n is n copies of v) into at most `capacity` bytes;
// the bytes written.
u32 movieUnpack(const u8* packed, u32 size, u8* out, u32 capacity);
// Decodes an unpacked frame into 32-bit texels, rows `pitch` bytes apart (a multiple of 4).
void movieDecode(const u8* frame, u32 width, u32 height, u32* texels, u32 pitch);
u32 movieTexel(i32 y, i32 u, i32 v);  // 0xFF000000 | R << 16 | G << 8 | B

// What frame i does `seconds` after the start.
constexpr i32 MOVIE_WAIT = 0;  // not due yet
constexpr i32 MOVIE_SHOW = 1;
constexpr i32 MOVIE_SKIP = 2;  // late: dropped
i32 movieFrameDue(f32 fps, f64 seconds, i32 i, i32 count);
