// Commands that make characters and the loudspeaker speak, show subtitles, notices and hint
// lines, play, stop and fade sounds, drive the music, announce the sounds of a script's lines
// and ask the player a question.
#include "vm/vmspeechcmds.h"

#include "boss/boss.h"
#include "character/chr.h"
#include "character/chrrecord.h"
#include "character/chrspeech.h"
#include "character/chrspeechloudness.h"
#include "core/ctrl.h"
#include "core/lang.h"
#include "enemy/q7alarm.h"
#include "enemy/squad.h"
#include "hud/hud.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sounddefs.h"
#include "vm/vm.h"
#include "vm/vmcutscene.h"
#include "vm/vmint.h"

#include <cmath>

namespace {

constexpr u32 NONE = 0xFFFFFFFFu;
// These two radii repeat the distances that codes -1 and -2 stand for in vmSpeechRange, so a
// change here belongs there too.
constexpr f32 RANGE_NORMAL = 15.0f;
constexpr f32 RANGE_LOUD = 25.0f;
// Flag word the speaking commands here pass, vmChrSayNoFlags excepted; vmChrSayFlags adds the
// script's own bits to it.
constexpr u32 LINE_FLAGS = 16;
// Floor for the loudspeaker commands: a message priority of 1 is spoken at 6, one of 9 stays 9.
constexpr i32 ALARM_PRIORITY_MIN = 6;
// Voice argument for an announcement whose script names no voice. It is the largest i32, which
// ~body in vmAlarmSpeakAsBody cannot produce from a body number of 0 or more.
constexpr i32 ALARM_OWN_VOICE = 0x7FFFFFFF;
constexpr u32 TANNOY_COLOUR = 0x50505000;
// Takes the place of a character's handle as owner of a subtitle that has no speaker.
constexpr u32 SUBTITLE_OWNER_TANNOY = 1;
constexpr i32 QUESTION_PRIORITY = 10;
constexpr u32 QUESTION_PLACEHOLDER = static_cast<u32>(-666);
// Tied to the length of KINDS and to the five name arguments of textFormat in vmShowMessage; all
// of them have to change together.
constexpr i32 MESSAGE_ACTIONS_MAX = 5;
constexpr i32 MESSAGE_TEXT_SIZE = 512;

// The question of the game: its three prompt texts, kept until its line has been spoken.
u32 s_promptTexts[3];

// The fallback travels as u32 and back, so -1 goes in as 0xFFFFFFFF and comes out as -1.
i32 popInt(lvVm* vm, i32 fallback) { return static_cast<i32>(vmPopOr(vm, static_cast<u32>(fallback))); }
void pushBool(lvVm* vm, bool v) { vmPush(vm, v ? 1u : 0u); }

// Used to limit the reports of unprepared sounds, and the recording of voices to be stopped, to
// the script that the cutscene state names.
bool isCutsceneScript(const lvVm* vm) { return vm && vmCutsceneState()->script == vm->id; }

// The result is null for a script without a queue; vmAnnounceSounds creates one on demand.
VmSpeechQueue* queueOf(lvVm* vm) { return static_cast<VmSpeechQueue*>(vm->speechQueue.get()); }

PropRecord* activePlayerChr() {
    PlayerRecord* p = playerGetActive();
    return p ? p->chrProp.get() : nullptr;
}

// Asks the script's queue to skip to the sound. A result of -1 covers both a missing queue and a
// sound the queue does not deliver, and only the first is reported, for the cutscene script alone.
// The missingQueue text must take a name and then a number.
i32 preparedVoice(lvVm* vm, i32 soundId, const char* missingQueue) {
    VmSpeechQueue* q = queueOf(vm);
    if (!q) {
        if (isCutsceneScript(vm)) vmError(vm->id, missingQueue, soundGetName(soundId), soundId);
        return -1;
    }
    const i32 voice = vmSpeechQueueSkipTo(q, soundId);
    if (voice != -1 && isCutsceneScript(vm)) vmCutsceneAddSound(voice);
    return voice;
}

// Accepts -1 for no voice, so a caller can hand over the result of preparedVoice without testing
// it.
void stopVoice(i32 voice) {
    if (voice != -1) soundStop(voice);
}

// ---- Priority, option and the speech of characters -------------------------------------------------

void vmSetMessagePriority(lvVm* vm) { vm->messagePriority = popInt(vm, 1); }
// The option stays with the script and goes into its later character lines through chrSpeakCore.
// An empty stack sets -1, the value the question line passes as well.
void vmSetSpeechOption(lvVm* vm) { vm->speechOption = popInt(vm, -1); }

// Speaking means not idle here. vmChrSpeechBusy asks a different question and pushes its number
// unchanged instead of 0 or 1.
void vmChrIsSpeaking(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    pushBool(vm, chr && !chrSpeechIsIdle(chrSpeechBlockOf(chr)));
}
void vmChrStopSpeech(lvVm* vm) {
    if (PropRecord* chr = vmPopChrProp(vm)) chrSpeechStop(chrSpeechBlockOf(chr));
}
void vmChrSpeechBusy(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    vmPush(vm, chr ? static_cast<u32>(chrSpeechIsBusy(chrSpeechBlockOf(chr))) : 0u);
}

void vmShowSubtitle(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    const u32 text = vmPopOr(vm, 0);
    const ChrRecord* c = chrRecordOf(chr);
    // A speaker with a record is named and coloured by its body; everything else, a missing
    // character included, is shown as the tannoy.
    if (c) {
        // A body without a row takes its name from text id 0, while its colour is still looked up
        // by body number.
        const ChrBodyRow* body = chrBodyRow(c->body);
        hudSetSubtitle(text, chr->handle, chrBodyGetSubtitleColour(c->body), chr->handle, vm->messagePriority, 1,
                       textGet(body ? body->nameTextId : 0));
    } else {
        hudSetSubtitle(text, SUBTITLE_OWNER_TANNOY, TANNOY_COLOUR, 0, vm->messagePriority, 1, "Tannoy");
    }
}

// ---- The loudspeaker ---------------------------------------------------------------------------

i32 alarmPriority(const lvVm* vm) { return vm->messagePriority > ALARM_PRIORITY_MIN ? vm->messagePriority : ALARM_PRIORITY_MIN; }

// Keeps the announcement in vm->speech, the field that chrSpeakCore fills for a character's line.
void alarmSay(lvVm* vm, i32 line, i32 voice) {
    vm->speech = alarmSpeak(line, static_cast<u32>(alarmPriority(vm)), 0, 0, 0, voice);
}
void vmAlarmSpeak(lvVm* vm) { alarmSay(vm, popInt(vm, 0), ALARM_OWN_VOICE); }
void vmAlarmSpeakVoice(lvVm* vm) {
    // The line is popped in a statement of its own because C++ does not fix the order in which the
    // arguments of a call are evaluated; two pops inside one call could swap line and voice.
    const i32 line = popInt(vm, 0);
    alarmSay(vm, line, popInt(vm, 0));
}
void vmAlarmSpeechStop(lvVm*) { alarmStopSpeech(); }
void vmAlarmSpeakAsBody(lvVm* vm) {
    const i32 body = popInt(vm, 0);
    const i32 line = popInt(vm, 0);
    // The announcement under way is cut off first, a step the two other speak commands do not
    // take.
    alarmStopSpeech();
    // The complement turns body 0 into -1 and body 7 into -8, so a body number from 0 up arrives
    // as a negative voice argument, distinct from ALARM_OWN_VOICE.
    alarmSay(vm, line, ~body);
}

void vmWaitSpeech(lvVm* vm) { vmSetWait(vm, VM_WAIT_SPEECH, 0); }
void vmWaitSubtitle(lvVm* vm) { vmSetWait(vm, VM_WAIT_SUBTITLE, 0); }
void vmWaitFreeVoice(lvVm* vm) { vmSetWait(vm, VM_WAIT_VOICE, 0); }

// ---- Music ----------------------------------------------------------------------------------------

void vmMusicEndCue(lvVm*) { musicEndCue(bossIsFastForwarding()); }

void vmMusicPlay(lvVm* vm) {
    const i32 track = popInt(vm, 0);
    const u32 immediate = vmPopOr(vm, 1);
    const u32 wait = vmPopOr(vm, 0);
    // Has to be asked before the pop, which takes the word away. It tells an override of 0 that
    // the script supplied from one that is missing.
    const bool haveOverride = vmFrameWords(vm) > 0;
    const u32 override = vmPop(vm);
    // While the game fast-forwards, the track is requested as immediate whatever the script asked
    // for.
    musicRequest(track, bossIsFastForwarding() ? 1u : immediate);
    if (haveOverride) vmCutsceneSetMusicOverride(override);
    if (wait) vmWaitMusicTrack(vm, track);
}

void vmWaitMusic(lvVm* vm) { vmWaitMusicTrack(vm, popInt(vm, 0)); }

void vmMusicFade(lvVm* vm) {
    // The target is popped before the rate. An empty stack moves the script's fader to 1.0 at a
    // rate of 0.5.
    const f32 target = vmPopFloat(vm, 1.0f);
    const f32 rate = vmPopFloat(vm, 0.5f);
    musicFadeTo(MUSIC_FADER_SCRIPT, target, rate);
}

// ---- Sounds ---------------------------------------------------------------------------------------

void waitForSound(lvVm* vm, SoundHandle h) {
    // A held sound, or a handle that is not active, sets no wait and the script goes straight on.
    if (!soundIsHeld(h) && soundIsActive(h)) vmSetWait(vm, VM_WAIT_SOUND, static_cast<u32>(h));
}

void vmPlaySound(lvVm* vm) {
    const i32 id = popInt(vm, -1);
    const u32 wait = vmPopOr(vm, 0);
    // A voice the queue has prepared is just unpaused; without one the sound is requested afresh
    // by its id.
    const i32 voice = vmSoundFromQueue(vm, id);
    SoundHandle h = voice;
    if (voice == -1) {
        SoundRequest r;
        soundRequestInit(&r);
        r.soundId = id;
        h = soundRequestPlay(&r);
    } else {
        soundUnpause(voice);
    }
    vm->soundHandle = h;
    // 0 marks a sound without a position; vmPlaySoundAt stores 1 here and fills soundParams.
    vm->soundArg = 0;
    // The handle is the script's means to stop or fade the sound later, so it is pushed whether or
    // not a wait follows.
    vmPush(vm, static_cast<u32>(h));
    if (wait) waitForSound(vm, h);
}

void vmPlaySoundAt(lvVm* vm) {
    const i32 id = popInt(vm, -1);
    const f32 range = vmPopFloat(vm, 20.0f);
    f32 at[3];
    // Pops x, y and z in that order, each 0 when missing.
    for (f32& f : at) f = vmPopFloat(vm, 0.0f);
    const u32 wait = vmPopOr(vm, 0);
    SoundRequest r;
    // A positioned sound is requested afresh each time; unlike vmPlaySound, this command does not
    // ask the speech queue for a voice.
    soundRequestInit(&r);
    r.soundId = id;
    r.range = range;
    for (i32 i = 0; i < 3; ++i) r.position[i] = at[i];
    r.positional = 1;
    const SoundHandle h = soundRequestPlay(&r);
    vm->soundHandle = h;
    // Copies the bits of each float unchanged: 1.0 is kept as 0x3F800000, not converted to the
    // integer 1.
    for (i32 i = 0; i < 3; ++i) __builtin_memcpy(&vm->soundParams[i], &at[i], 4);
    vm->soundArg = 1;  // the position in the three words after it
    vmPush(vm, static_cast<u32>(h));
    if (wait) waitForSound(vm, h);
}

void vmStopSound(lvVm* vm) {
    const i32 h = popInt(vm, -1);
    // -1 is also the empty-stack default, so a script without a handle stops nothing.
    if (h != -1) soundStop(h);
}

void fadeSound(lvVm* vm, bool positioned) {
    SoundHandle h = popInt(vm, -1);
    const f32 volume = vmPopFloat(vm, 1.0f);
    const f32 rate = vmPopFloat(vm, 0.05f);
    Vector3 at{};
    if (positioned) {
        at.x = vmPopFloat(vm, 0.0f);
        at.y = vmPopFloat(vm, 0.0f);
        at.z = vmPopFloat(vm, 0.0f);
    }
    // Tested after the last pop, so a script with no sound to fade still has its words taken off
    // the stack.
    if (h == -1) return;
    // The call gets the address of this local copy; the script's own word and vm->soundHandle are
    // not written.
    soundFadeOut(&h, volume, rate, positioned ? &at : nullptr);
}
void vmFadeSound(lvVm* vm) { fadeSound(vm, false); }
void vmFadeSoundAt(lvVm* vm) { fadeSound(vm, true); }

void vmShowNotice(lvVm* vm) { hudAddNotice(0, 2, textGet(popInt(vm, 0)), 0.0f); }

void vmChrSpeechLoudness(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    const f32 range = vmSpeechRange(vmPopFloat(vm, 0.0f));
    // The routine fills these two as well, but the command hands back the loudness alone, 0.0
    // without a character.
    f32 outRange = 0.0f;
    i32 inRange = 0;
    vmPushFloat(vm, chr ? chrSpeechLoudness(chr, range, &outRange, &inRange) : 0.0f);
}

// ---- Lines through the one core routine ----------------------------------------------------------

struct SayArgs {
    PropRecord* chr;
    u32 text;
};
// The character lies above the text, so it comes off first. The vmChrSay commands begin with this
// pair and then pop what is theirs alone.
SayArgs popSay(lvVm* vm) {
    PropRecord* chr = vmPopChrProp(vm);
    return {chr, vmPopOr(vm, 0)};
}

void vmChrSay(lvVm* vm) {
    const SayArgs a = popSay(vm);
    // A missing character is passed on as null: chrSpeakCore chooses between the active player and
    // the loudspeaker.
    chrSpeakCore(vm, a.chr, a.text, RANGE_NORMAL, nullptr, LINE_FLAGS, -1.0f);
}
void vmChrSayLoud(lvVm* vm) {
    const SayArgs a = popSay(vm);
    chrSpeakCore(vm, a.chr, a.text, RANGE_LOUD, nullptr, LINE_FLAGS, -1.0f);
}
void vmChrSayRadius(lvVm* vm) {
    const SayArgs a = popSay(vm);
    // The word may be a radius code or a plain radius: -4 gives 6, 12 stays 12, and an empty stack
    // gives 15.
    chrSpeakCore(vm, a.chr, a.text, vmSpeechRange(vmPopFloat(vm, RANGE_NORMAL)), nullptr, LINE_FLAGS, -1.0f);
}
void vmChrSayExtra(lvVm* vm) {
    const SayArgs a = popSay(vm);
    // Here the script chooses the last argument, 1.0 when missing; the other line commands pass
    // -1.0.
    chrSpeakCore(vm, a.chr, a.text, RANGE_NORMAL, nullptr, LINE_FLAGS, vmPopFloat(vm, 1.0f));
}
void vmChrSayFlags(lvVm* vm) {
    const SayArgs a = popSay(vm);
    const f32 radius = vmSpeechRange(vmPopFloat(vm, RANGE_NORMAL));
    // The script can add bits but not remove the fixed one: a popped 3 becomes 19. A line with no
    // flags goes through vmChrSayNoFlags.
    chrSpeakCore(vm, a.chr, a.text, radius, nullptr, vmPopOr(vm, 0) | LINE_FLAGS, -1.0f);
}
void vmChrSayNoFlags(lvVm* vm) {
    const SayArgs a = popSay(vm);
    chrSpeakCore(vm, a.chr, a.text, vmSpeechRange(vmPopFloat(vm, RANGE_NORMAL)), nullptr, 0, -1.0f);
}
void vmChrSayTo(lvVm* vm) {
    const SayArgs a = popSay(vm);
    const f32 radius = vmSpeechRange(vmPopFloat(vm, RANGE_NORMAL));
    // The listener lies below the radius on the stack, so the radius must be popped first.
    PropRecord* listener = vmPopChrProp(vm);
    chrSpeakCore(vm, a.chr, a.text, radius, listener, LINE_FLAGS, -1.0f);
}

void vmSquadMemberSay(lvVm* vm) {
    void* squad = vmPopSquad(vm);
    const u32 tag = vmPopOr(vm, 0);
    const u32 text = vmPopOr(vm, 0);
    const f32 radius = vmSpeechRange(vmPopFloat(vm, RANGE_NORMAL));
    // A missing squad and a tag that no member carries end alike, with an error and no line. By
    // now all the words are off the stack.
    PropRecord* member = squad ? squadFindMemberByTag(static_cast<SquadRecord*>(squad), tag) : nullptr;
    if (!member) {
        // The tag holds its four characters from the high byte down, so 0x41424344 prints as ABCD.
        // The squad's four places are filled with blanks.
        vmError(vm->id, "Can't speak as can't find chr %c%c%c%c in squad %c%c%c%c\n", static_cast<char>(tag >> 24),
                static_cast<char>(tag >> 16), static_cast<char>(tag >> 8), static_cast<char>(tag), ' ', ' ', ' ', ' ');
        return;
    }
    chrSpeakCore(vm, member, text, radius, nullptr, LINE_FLAGS, -1.0f);
}

// ---- The question ---------------------------------------------------------------------------------

// The question line's progress: once it has been spoken the prompt opens with the three texts.
void questionStage(ChrSpeechBlock*, i32 code, u32) {
    // Ignores the speech's earlier stages, and any call that comes while no question is under way.
    if (g_vmPromptState == 0 || code < CHR_SPEECH_FINISHED) return;
    // The states used here are 0 for no question, 1 while the line is spoken (set by
    // vmChrAskQuestion) and 2 once the prompt is open.
    g_vmPromptState = 2;
    gameAskQuestion(textGet(static_cast<i32>(s_promptTexts[0])), textGet(static_cast<i32>(s_promptTexts[1])),
                    textGet(static_cast<i32>(s_promptTexts[2])));
    s_promptTexts[0] = 0;
}

void vmChrAskQuestion(lvVm* vm) {
    // One question at a time: a second one waits (the command runs again next frame) until the
    // first has been answered.
    if (g_vmPromptState != 0) {
        // The retry must come before the first pop: when the command runs again, it needs its
        // words still on the stack.
        vm->pc -= 2;
        // A script that is in some other state keeps that state.
        if (vmGetState(vm) == VM_STATE_RUNNING) vmSetState(vm, VM_STATE_RETRY);
        return;
    }
    PropRecord* chr = vmPopChrProp(vm);
    const u32 text = vmPopOr(vm, 0);
    // The shared texts may be overwritten now, because g_vmPromptState is 0 and no earlier
    // question still needs them.
    for (u32& t : s_promptTexts) t = vmPopOr(vm, 0);
    // The result word goes on before there is an answer. Without a character the script runs on at
    // once and finds -666 there.
    vmPush(vm, QUESTION_PLACEHOLDER);
    if (!chr) return;
    g_vmPromptState = 1;
    // Goes to chrSay directly so that questionStage can be attached. The line carries everywhere
    // and has priority 10, whatever message priority the script has set.
    chrSay(-1, chr, text, CHR_SPEECH_EVERYWHERE, QUESTION_PRIORITY, 0.0f, questionStage, 0, LINE_FLAGS,
           activePlayerChr(), -1, -1.0f);
    vmSetWait(vm, VM_WAIT_PROMPT, 0);
}

// ---- Announced sounds -----------------------------------------------------------------------------

void vmAnnounceSounds(lvVm* vm) {
    const i32 n = popInt(vm, 0);
    // Created on first use, even for a count of 0; later announcements join the same queue.
    if (!vm->speechQueue) vm->speechQueue = vmSpeechQueueAlloc(vm->id);
    VmSpeechQueue* q = queueOf(vm);
    for (i32 i = 0; i < n; ++i) {
        if (vmFrameWords(vm) <= 0) {
            // The count asks for more than the frame holds: the rest are missing.
            vmError(vm->id, "SFX_NONE\n");
            break;
        }
        const i32 id = static_cast<i32>(vmPop(vm));
        if (id < 0) {
            // A negative id is reported and passed over, and the ids after it are still read.
            vmError(vm->id, "SFX_NONE\n");
            continue;
        }
        // This is a log entry and not a failure: the sound is queued right after it.
        vmError(vm->id, "sfx %s\n", soundGetName(id));
        vmSpeechQueueAdd(vm->id, q, id);
    }
}
void vmWaitAnnouncedSounds(lvVm* vm) { vmSetWait(vm, VM_WAIT_SPEECH_QUEUE, 0); }
void vmAnnounceSoundsAndWait(lvVm* vm) {
    vmAnnounceSounds(vm);
    vmWaitAnnouncedSounds(vm);
}

void vmStopAnnouncedSounds(lvVm* vm) {
    VmSpeechQueue* q = queueOf(vm);
    if (!q) return;
    // A voice is stopped only if it is playing. The fields then go back to an empty queue with -1
    // for no voice, and the queue itself is kept so that vmAnnounceSounds can fill it again.
    if (q->playing) stopVoice(q->voice);
    q->count = q->next = q->playing = 0;
    q->voice = -1;
    q->skippedTo = -1;
}

void vmSoundLevelSample(lvVm* vm) { vmPush(vm, static_cast<u32>(soundLevelSample(popInt(vm, -1)))); }

void vmPlayExclusiveSound(lvVm* vm) {
    const i32 id = popInt(vm, -1);
    const u32 wait = vmPopOr(vm, 0);
    VmSpeechQueue* q = queueOf(vm);
    // Asks the queue directly and not through preparedVoice, so a missing queue is not reported
    // and the voice is not added to the cutscene's sounds.
    const i32 voice = q ? vmSpeechQueueSkipTo(q, id) : -1;
    musicOneOffStart(id, voice);
    // The handle is read from g_music after the start, since musicOneOffStart returns none to this
    // command.
    if (wait) waitForSound(vm, g_music.oneOff);
}

}  // namespace

f32 vmSpeechRange(f32 code) {
    struct Code {
        f32 code, range;
    };
    static constexpr Code codes[] = {{-1.0f, 15.0f}, {-4.0f, 6.0f}, {-2.0f, 25.0f}, {-5.0f, 50.0f},
                                     {-3.0f, CHR_SPEECH_EVERYWHERE}};
    // The codes lie 1 apart and the tolerance is 0.01, so at most one can match and their order is
    // free. For example, -3.995 is taken as -4 and gives 6, while -0.5 is returned unchanged.
    for (const Code& c : codes)
        if (std::fabs(code - c.code) <= 0.01f) return c.range;
    return code;
}

i32 vmSoundFromQueue(lvVm* vm, i32 soundId) {
    return preparedVoice(vm, soundId, "ERROR: Sound %s (%d) not precached - FIX THIS");
}

void vmWaitMusicTrack(lvVm* vm, i32 track) {
    if (!musicIsTrackReady(track)) vmSetWait(vm, VM_WAIT_MUSIC, static_cast<u32>(track));
}

void vmShowMessage(lvVm* vm) {
    // Counts the words that follow, the text included: 1 is a bare text, 3 is a text with two
    // actions.
    const i32 n = static_cast<i32>(vmPop(vm));
    const u32 text = vmPop(vm);
    if (n == 1) {
        hudShowMessage(textGet(static_cast<i32>(text)), 0);
        return;
    }
    // The actions (one word each after the text); never more than the frame holds.
    const i32 words = n > 1 ? n - 1 : 0;
    const char* names[MESSAGE_ACTIONS_MAX] = {"", "", "", "", ""};
    for (i32 i = 0; i < words && vmFrameWords(vm) > 0; ++i) {
        const i32 action = static_cast<i32>(vmPop(vm));
        // Words past the fifth are still popped, so they are not left on the stack, but their
        // names are dropped.
        if (i < MESSAGE_ACTIONS_MAX) names[i] = ctrlActionBindingText(action);
    }
    // Keeps words within 1 to 5 for the offset into KINDS below. A count of 0, a negative one or
    // one above 6 shows an empty line.
    if (n < 2 || n > MESSAGE_ACTIONS_MAX + 1) {
        hudShowMessage("", 0);
        return;
    }
    static constexpr const char KINDS[] = "sssss";
    char out[MESSAGE_TEXT_SIZE];
    // The offset leaves one letter for each action: two actions skip three letters and leave "ss",
    // so the empty names after the second are not described to the formatter.
    textFormat(out, sizeof out, textGet(static_cast<i32>(text)), KINDS + (MESSAGE_ACTIONS_MAX - words), names[0],
               names[1], names[2], names[3], names[4]);
    hudShowMessage(out, 0);
}

void chrSpeakCore(lvVm* vm, PropRecord* chr, u32 textId, f32 radius, PropRecord* listener, u32 lineFlags, f32 extra) {
    const i32 sample = soundLevelSample(static_cast<i32>(textId));
    i32 voice = -1;
    // A text with a negative sample leaves the queue untouched and goes on with voice -1.
    if (sample >= 0) {
        voice = preparedVoice(vm, sample, "ERROR: Sound %s (%d) not precached - FIX THIS\n");
        // Also reports a queue that exists but does not deliver the sound, a case that
        // preparedVoice passes over in silence.
        if (voice == -1 && isCutsceneScript(vm))
            vmError(vm->id, "[MT] chrSpeakCore() - str %d sfx %d (%s) not in cache\n", textId, sample,
                    soundGetName(sample));
    }
    if (!chr && (vm->flags & VM_FLAG_CONVERSATION)) chr = activePlayerChr();
    // A line met while fast-forwarding is dropped. Its voice has already been taken from the queue
    // above, so it has to be stopped here.
    if (bossIsFastForwarding()) {
        vm->speech = nullptr;
        stopVoice(voice);
        return;
    }
    if (chr) {
        chrSay(vm->speechOption, chr, textId, radius, static_cast<u32>(vm->messagePriority), 0.0f, nullptr, 0,
               lineFlags, listener, voice, extra);
        vm->speech = chrSpeechBlockOf(chr);
        return;
    }
    // Speaks at the script's plain priority, without the floor of 6 that alarmPriority applies.
    // The prepared voice is not handed over, so it is stopped.
    vm->speech = alarmSpeak(static_cast<i32>(textId), static_cast<u32>(vm->messagePriority), 0, 0, 0, 0);
    stopVoice(voice);
}

void vmSpeechCommandsInstall() {
    struct Row {
        i32 index;
        VmCommandFn fn;
    };
    static const Row rows[] = {
        {101, vmSetMessagePriority}, {102, vmSetSpeechOption},   {103, vmChrIsSpeaking},     {104, vmChrStopSpeech},
        {111, vmShowSubtitle},       {112, vmAlarmSpeak},        {113, vmAlarmSpeakVoice},   {114, vmAlarmSpeechStop},
        {115, vmAlarmSpeakAsBody},   {117, vmWaitSpeech},        {118, vmWaitSubtitle},      {119, vmChrSpeechBusy},
        {162, vmMusicEndCue},        {163, vmMusicPlay},         {164, vmWaitMusic},         {165, vmMusicFade},
        {166, vmPlaySound},          {167, vmPlaySoundAt},       {168, vmStopSound},         {169, vmFadeSound},
        {170, vmFadeSoundAt},        {257, vmWaitFreeVoice},     {335, vmShowNotice},        {336, vmShowMessage},
        {488, vmChrSpeechLoudness},  {105, vmChrSay},            {106, vmChrSayExtra},       {107, vmChrSayRadius},
        {108, vmChrSayFlags},        {109, vmChrSayNoFlags},     {110, vmChrSayTo},          {116, vmChrSayLoud},
        {293, vmSquadMemberSay},     {438, vmChrAskQuestion},    {424, vmAnnounceSoundsAndWait}, {425, vmAnnounceSounds},
        {426, vmWaitAnnouncedSounds}, {427, vmStopAnnouncedSounds}, {428, vmSoundLevelSample}, {161, vmPlayExclusiveSound},
    };
    // Goes through vmCommandInstall, and the rows need no order: the command number alone decides
    // the slot.
    for (const Row& r : rows) vmCommandInstall(r.index, r.fn);
}
