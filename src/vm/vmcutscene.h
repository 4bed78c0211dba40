// Script cutscenes, conversations, the skip sequence and the script speech queues: what the
// rest of the game asks of them.
#pragma once
#include "core/types.h"

struct PropRecord;
struct PlayerRecord;
struct lvVm;

constexpr i32 VM_CUTSCENE_PARTICIPANTS = 20;
constexpr i32 VM_CONVERSATION_CHRS = 20;
constexpr i32 VM_CUTSCENE_SOUNDS = 10;
constexpr i32 VM_SPEECH_QUEUES = 2;
constexpr i32 VM_SPEECH_QUEUE_LINES = 20;
constexpr i32 VM_SEEN_CUTSCENES = 118;
constexpr u32 VM_CUTSCENE_SKIP_AT_ONCE = 0x1;
constexpr u32 VM_CUTSCENE_FLAG_2 = 0x2;
constexpr u32 VM_CUTSCENE_SKIPPED = 0x4;
constexpr u32 VM_CUTSCENE_CAMERA = 0x8;
constexpr u32 VM_CUTSCENE_SKIP_BUTTONS = 0x40000;  // the enter key; the shoulder buttons 0xC00 always count
constexpr i32 VM_SKIP_ICON_SPRITE = 587;
constexpr i32 VM_SEEN_WORD = 1260;                   // of the main profile's statistics

struct VmCutsceneParticipant {  // 20 bytes
    u32 tag;
    u32 taken;     // taken by the script before the cutscene: not held again
    u32 required;  // the cutscene fails without it
    u32 settled;   // it must have settled into the scripts
    u32 handle;    // 0 until held
};
static_assert(sizeof(VmCutsceneParticipant) == 20);

struct VmConversationRow {  // 8 bytes
    u32 script;
    u32 placeholder;  // the participant's held script
};
static_assert(sizeof(VmConversationRow) == 8);

struct VmSpeechQueue {  // 27 words
    u32 owner;          // script id, 0 free
    i32 sounds[VM_SPEECH_QUEUE_LINES];
    i32 count;
    i32 voice;          // the playing line's voice
    i32 voiceSound;
    i32 playing;        // 0 or 1
    i32 skippedTo;      // -1 none
    i32 next;           // the next line to play
};
static_assert(sizeof(VmSpeechQueue) == 108);

struct VmCutsceneState {
    u32 script;
    u32 flags;
    VmCutsceneParticipant rows[VM_CUTSCENE_PARTICIPANTS];
    i32 count;
    i32 deadline;
    u32 doubleHandle;
    u32 doubleStandAnim;
    u32 wasFirstPerson;
    u32 musicOverride;
    i32 sounds[VM_CUTSCENE_SOUNDS];
    i32 soundCount;
    i32 lastEnd;
    i32 skipState;      // 0 none, 1 running, 2 fading out, 3 skipping, 4 fading in
    f32 fade;
    f32 iconAlpha;
    f32 iconAngle;
    i32 iconStep;       // real ticks of the last icon step
    i32 lastRealTicks;
};

const VmCutsceneState* vmCutsceneState();
extern const u32 g_vmSeenCutscenes[VM_SEEN_CUTSCENES];

u32 vmIsScriptCutsceneSkipping(u32 id);
u32 vmCutsceneStarting();
u32 vmCutsceneNotPlaying();
u32 vmCutsceneCameraActive();
void vmSetCutsceneCameraActive(u32 on);
f32 vmCutsceneProgress();
u32 vmCutsceneMusicOverride();
void vmCutsceneSetMusicOverride(u32 value);
u32 vmSinceLastCutscene(f32 seconds);
u32 vmIsCutsceneDouble(const PropRecord* prop);
PropRecord* vmGetPlayerProp(PlayerRecord* player);
u32 vmChrIsInertPlayer(const PropRecord* chrProp);
// The first live character with the tag; while a double stands in for the active player, the
// double in place of the player's own character.
PropRecord* vmFindChrByTag(u32 tag);
void vmCutsceneAddSound(i32 voice);
u32 vmSkipIconStepDue();
void vmDrawSkipOverlay();
void vmSkipUpdate();
void vmCutsceneEnd();          // the end sequence of the running cutscene
u32 vmCutsceneSeenIndex(i32 scriptRow);  // its place in the seen list, VM_SEEN_CUTSCENES when absent

// Conversations
const VmConversationRow* vmConversationRows(i32* count);
void vmConversationWatchdog();

// Speech queues
VmSpeechQueue* vmSpeechQueueAlloc(u32 id);
i32 vmSpeechQueueAdd(u32 id, VmSpeechQueue* queue, i32 soundId);  // 1 queued
u32 vmSpeechQueueDone(const VmSpeechQueue* queue);
i32 vmSpeechQueueSkipTo(VmSpeechQueue* queue, i32 soundId);
void vmSpeechQueuesTick();
