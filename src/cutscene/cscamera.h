// The cutscene record, the information file that fills it, the camera frames and the tracks
// of the cutscene animation stream.
#pragma once
#include "core/ptr32.h"
#include "core/types.h"

constexpr i32 CS_MAX_ACTORS = 50;        // room in the record
constexpr i32 CS_MAX_ANIM_ACTORS = 30;   // ids 5..34: the ids above belong to the bind poses
constexpr i32 CS_MAX_MODELS = 50;
constexpr i32 CS_PRELOAD_NAMES = 30;
constexpr i32 CS_NAME_SIZE = 80;
constexpr i32 CS_RING_SLOTS = 12;
constexpr f32 CS_FRAME_SECONDS = 0.01665f;
constexpr f32 CS_FRAMES_PER_SECOND = 60.06006f;
constexpr i32 CS_PROP_SLOT_FIRST = 944;

struct CsModelActor;
struct PropRecord;

struct CsActor {               // 10 words
    u32 animId;
    f32 start;                 // seconds
    f32 end;
    u32 frameData[2];
    Ptr32<const u8> tracks;    // the animation's track data
    Ptr32<PropRecord> prop;
    Ptr32<CsModelActor> model;
    u32 started;
    i32 lightSource;           // the actor whose light tracks apply, -1 its own
};
static_assert(sizeof(CsActor) == 40);

// The cutscene record: 11 words, then the actors.
struct CsInfo {
    i32 frames;                // from "FRAMES"
    u32 startClock;
    f32 time;                  // seconds
    i32 frame;
    f32 fadeLength;            // 0.5 s
    f32 endMargin;             // 0.5 s
    f32 fadeTimer;             // 0.5 s
    u32 spare;
    u32 state;                 // 0 running, 1 ending, 2 ended by request
    u32 actorCount;
    u32 streamed;
    CsActor actors[CS_MAX_ACTORS];
};
static_assert(sizeof(CsInfo) == 2044);
static_assert(offsetof(CsInfo, time) == 8);
static_assert(offsetof(CsInfo, actors) == 44);

// One camera frame of the stream.
struct CsCameraFrame {         // 13 words
    f32 rotation[4];           // quaternion x, y, z, w
    f32 position[3];           // hundredths of a unit
    f32 lens;
    f32 fade1;                 // blur screen effect level
    f32 fade2;                 // second screen effect level
    u32 colour;                // full-screen colour (0 none)
    u32 colour2;               // additive full-screen colour (0 none)
    f32 effect;                // zoom blur level
};
static_assert(sizeof(CsCameraFrame) == 52);

struct CsTrackRecord {         // one light track of one frame
    f32 direction[3];
    f32 value[3];              // intensity, then two values the draw effect does not need
};
static_assert(sizeof(CsTrackRecord) == 24);

struct CsChunkEntry {
    i32 firstFrame;
    i32 frameCount;
};
static_assert(sizeof(CsChunkEntry) == 8);

// The blob header's stream words (words 4..9 of its 40 bytes).
struct CsStreamHeader {
    u32 tracksPerFrame;        // word 4
    u32 chunkSize;             // word 5: bytes
    u32 chunkCount;
    u32 chunkTable;            // offsets from the blob start
    u32 frameTable;            // per frame: offset of its data in its chunk
    u32 trackTable;            // per frame and track: offset in the chunk
};
static_assert(sizeof(CsStreamHeader) == 24);

constexpr u32 CS_MODEL_CHR = 1;
constexpr u32 CS_MODEL_PROP = 2;
constexpr u32 CS_MODELFLAG_ANIMATED = 1;  // a character's first animation is set up
constexpr u32 CS_MODELFLAG_PROP = 2;      // the prop exists

struct CsModelEntry {
    u32 kind;                  // CS_MODEL_*
    Ptr32<const u8> model;
    u32 instance;
    char name[CS_NAME_SIZE];   // the model file as csinfo.txt gives it
    u32 flags;
    i32 firstActor;
    u32 propSlot;
};
static_assert(sizeof(CsModelEntry) == 104);

// A character actor: its model, its animation and its three lights.
struct CsModelActor {
    Ptr32<const u8> model;
    i32 animId;
    f32 animTime;
    f32 blend[2];
    Ptr32<f32> bones;
    f32 lights[3][7];          // direction x, y, z; colour r, g, b, a
    f32 ambient[4];
    u8 blendMode;              // 255 none
    u8 depthMode;              // 255 none
    u8 castShadow;
    u8 visible;
    i32 shadowTexture;
    u32 paint;
};
static_assert(sizeof(CsModelActor) == 136);

// ---- The record ---------------------------------------------------------------------------
// The record of the cutscene in play, read from csinfo.txt first when `load` is 1 and none
// is; null when no cutscene information is loaded.
CsInfo* csinfoCurrent(u32 load);
// Reads a csinfo.txt text into the record (both passes). `name` is the cutscene's name,
// `root` its directory inside the paks with a trailing "/".
void csinfoRead(CsInfo* info, const char* text, u32 length, const char* name, const char* root);
void csinfoForget();           // level end: the record is read again next time
// An actor's frame ranges and loop length, from the "RANGES" and "LOOP" lines that follow its
// "ANIM" line. Visible at an animation frame inside a range widened by one frame on each
// side, or always without ranges.
constexpr i32 CS_MAX_FRAME_RANGES = 8;
bool csinfoActorShownAt(i32 actor, i32 frame);
// The animation time wrapped into 0..loop length; as given without a loop length.
f32 csinfoActorLoopTime(i32 actor, f32 seconds);
const CsModelEntry* csinfoModels(i32* count);
i32 csinfoModelLookup(const CsModelEntry* table, i32 count, const char* name);  // -1 none
// Whole blank-separated tokens; 0 at the end.
i32 csinfoNextToken(const char** cursor, const char* end, char* out, u32 size);
i32 csinfoPreloadCount();
const char* csinfoPreloadName(i32 index);
void csinfoPreload(const char* text, u32 length, const char* root);
const char* csinfoStreamPak();  // the stream pak named by STREAM, "" none
i32 csinfoStreamPakSlot();

// ---- Flow rows ----------------------------------------------------------------------------
i32 csFlowKind(i32 row);       // -1 outside the table
const char* csFlowName();      // of the current row, null none
const char* csFlowFolder();
i32 csFlowTitle(i32 row);
i32 csFlowFindRow(const char* name);  // 10000 when none
i32 csTrolleyRow(i32 level);

// ---- Stream and camera frames -------------------------------------------------------------
u32 csCameraHasChannel();
// The camera key of a frame: rotation quaternion, position in hundredths of a unit, lens;
// any out may be null; nothing is written without camera data.
void csCameraKey(i32 frame, f32 quaternion[4], f32 position[3], f32* lens);
u32 csCameraIsCut(const CsInfo* info);
const CsCameraFrame* csCameraFrame(i32 frame);
void csCameraSample(f32 time, f32* fade1, f32* fade2, u32* colour, u32* colour2, f32* effect);
const CsTrackRecord* csTrackRecord(const CsInfo* info, i32 actor, i32 frame, i32 track);
void csanimStreamService();    // each time the cutscene time moves
i32 csanimStreamFrames();      // frames the stream holds, 0 none
i32 csanimRingChunk(i32 slot); // the chunk a ring slot holds (tests)

// Animation camera tracks by number: each is an animation record with a camera channel (type
// 10), whose key of a frame is 32 bytes: position (3 floats), rotation quaternion (4 floats)
// and lens. The level's tracks are its listed animations that carry a camera channel, in the
// order of their ids, set up with the level's cutscenes.
constexpr i32 CS_CAMERA_TRACKS = 8;
constexpr u32 CS_CAMERA_CHANNEL_TYPE = 10;
struct AnimData;
i32 csCameraTrackFrames(i32 track);                    // 0 when the track holds nothing
void csCameraTrackSample(i32 track, i32 frame, f32 out[8]);  // frame held within the track
i32 csCameraTrackSet(i32 track, const AnimData* anim);  // 1 when the record has a camera channel
const AnimData* csCameraTrackAnim(i32 track);
i32 csCameraTracksLevelSetup();                        // the tracks found
