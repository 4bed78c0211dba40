// The speech queue: lines said by characters, the alarm speaker and the player, each speaker
// with a queue in its speech block, started when due, heard within their range and shown as
// subtitles; a callback of the caller follows each line's progress.
#pragma once
#include "anim/lipsync.h"
#include "character/chr.h"
#include "sound/sound.h"

struct ChrRecord;
struct Vector3;

// Line flags.
constexpr u32 CHR_LINE_END_OUT_OF_RANGE = 0x1 | 0x2;  // out of range: ends at once
constexpr u32 CHR_LINE_WAIT_SUBTITLE = 0x8;
constexpr u32 CHR_LINE_STOP_FIRST = 0x10;
constexpr u32 CHR_LINE_KNOCKED_OUT = 0x20;
constexpr u32 CHR_LINE_DYING = 0x40;
constexpr u32 CHR_LINE_MARKED = 0x80;
constexpr u32 CHR_LINE_NO_SUBTITLE = 0x100;
// Block flags.
constexpr u32 CHR_SPEECH_NOT_PLAYER = 0x2;
constexpr u32 CHR_SPEECH_SUBTITLE_DONE = 0x4;
constexpr u32 CHR_SPEECH_SUBTITLE_FLAG = 0x8;
constexpr u32 CHR_SPEECH_MARKED = 0x10;

constexpr i32 CHR_SPEECH_LINES = 64;
constexpr i32 CHR_SPEECH_CATEGORIES = 23;
constexpr f32 CHR_SPEECH_EVERYWHERE = 3.4028235e38f;

enum ChrSpeechCode { CHR_SPEECH_WAITING, CHR_SPEECH_STARTED, CHR_SPEECH_PLAYING, CHR_SPEECH_FINISHED,
                     CHR_SPEECH_STOPPED, CHR_SPEECH_DROPPED, CHR_SPEECH_REFUSED };

void chrSpeechPoolReset();
void chrSpeechClockReset();          // every category's last tick -1000
ChrSpeechLine* chrSpeechQueueLine(ChrSpeechBlock* block, u32 flags, u32 textId, i32 soundId, f32 range, u32 priority,
                                  f32 delay, ChrSpeechCallback callback, u32 cbArg, const void* syncKeys,
                                  PropRecord* addressee, i32 voice, u32 nameTextId, u32 colour, f32 duration);
void chrSpeechQueue(PropRecord* chr, u32 flags, u32 textId, i32 soundId, f32 range, u32 priority, f32 delay,
                    ChrSpeechCallback callback, u32 cbArg, const void* syncKeys, PropRecord* addressee, i32 voice,
                    f32 duration);
void chrSay(i32 place, PropRecord* chr, u32 textId, f32 range, u32 priority, f32 delay, ChrSpeechCallback callback,
            u32 cbArg, u32 flags, PropRecord* addressee, i32 voice, f32 duration);
void chrSpeakCategory(PropRecord* chr, u32 word, PropRecord* addressee, u32 flags);
void chrSpeakReaction(PropRecord* chr, i32 code, i32 interrupt);
void chrSpeakReactionNow(PropRecord* chr, i32 code, i32 ignored);
void chrSpeakSituation(PropRecord* chr, i32 situation, PropRecord* addressee, i32 interrupt);
i32 chrSpeechIsCategoryAlarm(u32 category);
void chrSpeechStop(ChrSpeechBlock* block);
i32 chrSpeechIsIdle(const ChrSpeechBlock* block);
// Idle, or saying only sound lines without text (cries), which another cry may cut short.
i32 chrSpeechIsInterruptible(const ChrSpeechBlock* block);
i32 chrSpeechHasFlag(const ChrSpeechBlock* block, u32 mask);
// Busy while its voice sounds, a due line waits at the head of its queue or its timer runs;
// with an empty queue only the voice and the timer count. In line: the pose pass asks it of
// every character seen, every frame.
inline i32 chrSpeechIsBusy(const ChrSpeechBlock* b) {
    if (!b) return 0;
    if (b->voice != -1 && soundIsActive(static_cast<SoundHandle>(b->voice))) return 1;
    if (b->queue && b->queue->delay <= 0.0f) return 1;
    return b->timer > 0.0f;
}
// The line's lip-sync curve at its level (1 at the start, 0 at the end); the block's key
// pointer is the curve's cursor and moves on with the line.
inline f32 chrSpeechMouth(ChrSpeechBlock* b) {
    if (!chrSpeechIsBusy(b) || !b->syncKeys) return 0.0f;
    const LipSyncKey* cursor = static_cast<const LipSyncKey*>(b->syncKeys.get());
    const f32 value = animLipSyncEval(&cursor, b->level);
    b->syncKeys = cursor;
    return value;
}
ChrSpeechLine* chrSpeechFindQueued(ChrSpeechBlock* block, u32 textId);
i32 chrSpeechHasText(const ChrSpeechBlock* block, u32 textId);
i32 chrSpeechInRange(PropRecord* chr, f32 range, f32* outRange, i32* outAudible);
void chrSpeechAdjustRange(PropRecord* chr, f32* range);
void chrSpeechTrackVoice(ChrSpeechBlock* block, f32 range);
// The text duration of a text id: (characters + 15) x 0.06 seconds.
f32 chrSpeechTextDuration(u32 textId);
// A row's cost against a wanted category word; -1 no match.
i32 chrSpeechRowCost(u32 wanted, u32 row);

// The speech of a character's object (its record's block).
ChrSpeechBlock* chrSpeechBlockOf(const PropRecord* chr);
void chrSpeechStop(PropRecord* chr);
bool chrSpeechIsIdle(const PropRecord* chr);  // true without a record
// The player's lines: the sound (looked up as a line) queued on the speaker with range 15
// and the given priority word; a, b, c are the delay ticks, callback-less argument and flags.
void chrSay(PropRecord* speaker, i32 textId, i32 place, f32 range, u32 priority, u32 a, u32 b, u32 c);
void chrSayQueued(PropRecord* speaker, i32 soundId, f32 range, u32 priority, i32 delay);

// Test hooks: the HUD's subtitle calls seen by the speech.
typedef void (*ChrSpeechSubtitleFn)(u32 textId, u32 owner, i32 priority);
void chrSpeechSetSubtitleWatchForTests(ChrSpeechSubtitleFn fn);
