// The speech queue of characters and the other speakers.
#include "character/chrspeech.h"

#include "anim/lipsync.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "character/chrrecord.h"
#include "core/gamesetup.h"
#include "core/lang.h"
#include "core/rand.h"
#include "core/time.h"
#include "enemy/event.h"
#include "game/game.h"
#include "hud/hud.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sounddefs.h"
#include "sound/soundwin32.h"
#include "vm/vm.h"
#include "world/pad.h"

namespace {

// Plays spoken lines one after another for each ChrSpeechBlock. Requests end in
// chrSpeechQueueLine, which takes a line from a shared free list and appends it to the block.
// chrSpeechUpdate advances or ends the current line, then hands the head of the queue to
// startLine, which copies it into the block and gives it back to the list. A line's callback gets
// a code as the line waits, starts, plays and ends. Category speech first picks a row from the
// body's speech set and is spaced out by a clock that all characters share.
constexpr i32 RETRY_FRAMES = 20;
// A category word has the category in bits 0 to 12 and the attributes in bits 13 to 15: 0x2000 +
// 13 is category 13 with ATTR_A.
constexpr i32 CATEGORY_BITS = 0x1fff;
constexpr u32 ATTR_A = 0x2000, ATTR_B = 0x4000, ATTR_C = 0x8000, ATTRS = ATTR_A | ATTR_B | ATTR_C;
constexpr i32 PICK_MAX = 15;
constexpr f32 LISTENER_NEAR = 15.0f;
constexpr u32 GAMEFLAG_SPEECH_OFF = 1u << 16;
constexpr f32 RANGE_FACTOR = 1.3f;
constexpr u32 EVENT_KIND_SPOKEN_TO = 0x400000;
constexpr u32 DEF_TAG_PLAYER = 0x706c7931;  // "ply1": the player's own definition

ChrSpeechLine s_pool[CHR_SPEECH_LINES];
ChrSpeechLine* s_free = nullptr;
bool s_poolReady = false;
// The level tick at which each category was last spoken, by whichever character.
i32 s_clock[CHR_SPEECH_CATEGORIES];
ChrSpeechSubtitleFn s_subtitleWatch = nullptr;

void poolReady() {
    if (!s_poolReady) chrSpeechPoolReset();
}
// Returns null when all lines are in use.
ChrSpeechLine* takeLine() {
    poolReady();
    ChrSpeechLine* l = s_free;
    if (l) s_free = l->next.get();
    return l;
}
// Overwrites next, so the line must already be out of its queue or the rest of that queue is lost.
void giveLine(ChrSpeechLine* l) {
    l->next = s_free;
    s_free = l;
}

i32 now() { return static_cast<i32>(gameLevelTicks); }

void notify(ChrSpeechBlock* block, ChrSpeechCallback fn, i32 code, u32 arg) {
    if (fn) fn(block, code, arg);
}
void stopVoice(i32 voice) {
    if (voice != -1) soundStop(static_cast<SoundHandle>(voice));
}

// The owner is kept as a handle and looked up on each use, so callers must expect null once the
// object is gone.
PropRecord* ownerOf(const ChrSpeechBlock* b) { return b->owner ? propFindByHandle(b->owner) : nullptr; }
// The block's address, cut to 32 bits, names its subtitle. A block must not move while one is
// showing, because finish releases it by the same number.
u32 blockId(const ChrSpeechBlock* b) { return static_cast<u32>(reinterpret_cast<uptr>(b)); }

void setSubtitle(ChrSpeechBlock* b) {
    const char* name = b->nameTextId ? textGet(static_cast<i32>(b->nameTextId)) : nullptr;
    hudSetSubtitle(b->textId, blockId(b), b->colour, b->owner, static_cast<i32>(b->priority),
                   b->flags & CHR_SPEECH_SUBTITLE_FLAG, name);
    if (s_subtitleWatch) s_subtitleWatch(b->textId, blockId(b), static_cast<i32>(b->priority));
}

// Code 2 shows the subtitle once per line.
void notifyPlaying(ChrSpeechBlock* b) {
    if (!(b->flags & CHR_SPEECH_SUBTITLE_DONE)) {
        // A line without a voice shows its subtitle at once. With a voice it waits until
        // soundIsHeld is true, and the done flag stays clear so that the next update tries again.
        if (b->voice != -1 && !soundIsHeld(static_cast<SoundHandle>(b->voice))) {
            hudSubtitleLinger();
        } else {
            b->flags |= CHR_SPEECH_SUBTITLE_DONE;
            setSubtitle(b);
        }
    }
    notify(b, b->callback, CHR_SPEECH_PLAYING, b->cbArg);
}

// The callback runs while the block still has the ended line's text and voice, and these are
// cleared after it. The queue is not touched, so a callback may add lines.
void finish(ChrSpeechBlock* b, i32 code) {
    hudReleaseSubtitle(blockId(b));
    notify(b, b->callback, code, b->cbArg);
    b->timer = 0.0f;
    b->callback = nullptr;
    b->cbArg = 0;
    b->textId = 0;
    b->voice = -1;
    if (b->event != -1) eventRelease(static_cast<u32>(b->event));
    b->event = -1;
}

// The character spoken to hears of it: an event at its pad that names the speaker.
void tellAddressee(ChrSpeechBlock* b, PropRecord* chr, ChrSpeechLine* line) {
    if (!line->addressee) return;
    PropRecord* to = propFindByHandle(line->addressee);
    if (!to) {
        // Forgets an addressee that no longer exists, so that a line still waiting for its voice
        // does not look for it again.
        line->addressee = 0;
        return;
    }
    if (!chr) return;
    // A line that waits for its voice posts again next frame: the same event is moved.
    const u32 old = b->event != -1 ? static_cast<u32>(b->event) : EVENT_NONE;
    const u32 h = eventPostAtObjectPad(old, to, EVENT_KIND_SPOKEN_TO, 1.0f, FLT_MAX);
    eventSetInfo(h, 1, chr->handle);
    // The block marks no event with -1, the event system with EVENT_NONE; finish and
    // chrSpeechReset release whatever is stored here.
    b->event = h == EVENT_NONE ? -1 : static_cast<i32>(h);
}

bool isPlayerBlock(const ChrSpeechBlock* b) { return !(b->flags & CHR_SPEECH_NOT_PLAYER); }

// Starts the head line; false while it waits for its voice.
bool startLine(ChrSpeechBlock* b, PropRecord* chr, ChrSpeechLine* line) {
    // The sound request below copies speakerPos, so the position is refreshed first.
    chrSpeechTrackVoice(b, line->range);
    SoundRequest req;
    soundRequestInit(&req);
    req.soundId = line->soundId;
    req.minVolume = 0.2f;
    if (!isPlayerBlock(b) && line->range < CHR_SPEECH_EVERYWHERE) {
        req.positional = 1;
        std::memcpy(req.position, b->speakerPos, sizeof req.position);
    }
    f32 r = 0.0f;
    i32 audible = 1;
    // Two separate answers: audible decides whether a voice plays, inRange whether a subtitle may
    // show.
    const i32 inRange = chrSpeechInRange(chr, line->range, &r, &audible);
    f32 duration = 0.0f;
    bool started = true;
    if (!audible) {
        stopVoice(line->voice);
        line->voice = -1;
        // An unheard line still lasts as long as its text would, which keeps the queue and its
        // callbacks in time. With the flag it lasts no time and ends on the next update.
        duration = (line->flags & CHR_LINE_END_OUT_OF_RANGE) ? 0.0f : chrSpeechTextDuration(line->textId);
        b->flags |= CHR_SPEECH_SUBTITLE_DONE;
        b->voice = -1;
    } else {
        tellAddressee(b, chr, line);
        if (r < 0.5f) r = 0.5f;
        if (line->soundId < 1) {
            // A negative duration asks for an estimate from the length of the text.
            duration = line->duration >= 0.0f ? line->duration : chrSpeechTextDuration(line->textId);
            b->voice = -1;
        } else {
            duration = soundGetLength(line->soundId);
            if (line->voice == -1) {
                b->voice = static_cast<i32>(soundRequestPlay(&req));
            } else {
                if (isPlayerBlock(b) || line->range >= CHR_SPEECH_EVERYWHERE) {
                    soundUnpause(static_cast<SoundHandle>(line->voice));
                } else {
                    const Vector3 at = {b->speakerPos[0], b->speakerPos[1], b->speakerPos[2]};
                    soundStartHeld(static_cast<SoundHandle>(line->voice), &at, 1.0f, r, 0.2f);
                }
                b->voice = line->voice;
                // The block now owns the prepared voice, so the line must not keep it when it goes
                // back to the pool.
                line->voice = -1;
            }
            started = b->voice >= 0;
        }
        const char* text = line->textId ? textGet(static_cast<i32>(line->textId)) : nullptr;
        if (!text || !*text || !inRange || (line->flags & CHR_LINE_NO_SUBTITLE)) {
            // Marking the subtitle as done keeps notifyPlaying from showing one; the other branch
            // clears the mark so that it will.
            b->flags |= CHR_SPEECH_SUBTITLE_DONE;
        } else {
            b->flags &= ~CHR_SPEECH_SUBTITLE_DONE;
            b->flags |= CHR_SPEECH_SUBTITLE_FLAG;
            hudSubtitleLinger();
        }
    }
    // Without a voice the line stays at the head and is tried again, for 20 calls. The 21st goes
    // on without one, and the line runs its full time in silence.
    if (!started && b->retries < RETRY_FRAMES) {
        ++b->retries;
        return false;
    }
    if (!started) b->voice = -1;
    b->retries = 0;
    b->range = line->range;
    b->priority = line->priority;
    b->colour = line->colour;
    b->nameTextId = line->nameTextId;
    const ChrRecord* c = chrRecordOf(chr);
    if (b->nameTextId == 0 && c) {
        // The definition's name text, or the body's when the definition gives none.
        const u8* def = static_cast<const u8*>(c->def.get());
        u32 name = 0;
        if (def) std::memcpy(&name, def + 216, 4);
        b->nameTextId = name ? name : static_cast<u32>(chrBodyRow(c->body)->nameTextId);
    }
    if (line->flags & CHR_LINE_MARKED) b->flags |= CHR_SPEECH_MARKED;
    else b->flags &= ~CHR_SPEECH_MARKED;
    b->level = 1.0f;
    b->syncKeys = line->syncKeys.get();
    b->callback = line->callback.get();
    b->cbArg = line->cbArg;
    b->textId = line->textId;
    b->timer = duration;
    // The line leaves the queue before the callback runs, so whatever the callback appends goes
    // behind the remaining lines and not onto this one.
    b->queue = line->next.get();
    notify(b, b->callback, CHR_SPEECH_STARTED, b->cbArg);
    giveLine(line);
    return true;
}

}  // namespace

// Links every line into the free list again, so no block may still have lines queued when this is
// called.
void chrSpeechPoolReset() {
    for (i32 i = 0; i < CHR_SPEECH_LINES; ++i) s_pool[i].next = i + 1 < CHR_SPEECH_LINES ? &s_pool[i + 1] : nullptr;
    s_free = &s_pool[0];
    s_poolReady = true;
}

void chrSpeechClockReset() {
    // With the level clock at 0, most categories may be spoken at once, since 1000 ticks is more
    // than their 300. Category 21 needs 1200 and is held back until tick 200.
    for (i32& t : s_clock) t = -1000;
}

// Event 0 counts as none as well, because a block of all zero bytes has it before its first reset.
void chrSpeechReset(ChrSpeechBlock* block, u32 ownerHandle) {
    if (!block) return;
    // The addressee event lasts as long as its line: a reset ends it with the line.
    if (block->event != -1 && block->event != 0) eventRelease(static_cast<u32>(block->event));
    std::memset(block, 0, sizeof *block);
    block->voice = -1;
    block->event = -1;
    PropRecord* owner = ownerHandle ? propFindByHandle(ownerHandle) : nullptr;
    // A block left without an owner is not marked CHR_SPEECH_NOT_PLAYER, so it is treated as the
    // player's and its lines play without a position.
    if (!owner) return;
    block->owner = ownerHandle;
    if (const ChrRecord* c = chrRecordOf(owner)) {
        block->mouthScale = chrBodyGetMouthScale(c->body);
        if (!chrIsPlayer(c)) block->flags |= CHR_SPEECH_NOT_PLAYER;
    }
}

// Null means there was no block or no free line, and the voice is then still the caller's to stop.
// Otherwise the line owns it until startLine or chrSpeechStop takes over.
ChrSpeechLine* chrSpeechQueueLine(ChrSpeechBlock* block, u32 flags, u32 textId, i32 soundId, f32 range, u32 priority,
                                  f32 delay, ChrSpeechCallback callback, u32 cbArg, const void* syncKeys,
                                  PropRecord* addressee, i32 voice, u32 nameTextId, u32 colour, f32 duration) {
    if (!block) return nullptr;
    ChrSpeechLine* l = takeLine();
    if (!l) return nullptr;
    l->textId = textId, l->soundId = soundId, l->priority = priority, l->flags = flags, l->voice = voice;
    l->range = range, l->delay = delay, l->callback = callback, l->cbArg = cbArg, l->syncKeys = syncKeys;
    l->next = nullptr;
    // Kept as a handle, since the addressee may be gone by the time the line starts.
    l->addressee = addressee ? addressee->handle : 0;
    l->nameTextId = nameTextId, l->colour = colour, l->duration = duration;
    ChrSpeechLine** tail = reinterpret_cast<ChrSpeechLine**>(&block->queue);
    ChrSpeechLine* at = block->queue.get();
    if (!at) block->queue = l;
    else {
        while (at->next) at = at->next.get();
        at->next = l;
    }
    (void)tail;
    return l;
}

namespace {
// The player's own body says nothing while the player is out of it.
bool possessedPlayerBody(const ChrRecord* c) {
    u32 tag = 0;
    if (c->def) std::memcpy(&tag, c->def.get(), sizeof tag);
    return tag == DEF_TAG_PLAYER && playerIsProjectingSpirit();
}
}  // namespace

void chrSpeechQueue(PropRecord* chr, u32 flags, u32 textId, i32 soundId, f32 range, u32 priority, f32 delay,
                    ChrSpeechCallback callback, u32 cbArg, const void* syncKeys, PropRecord* addressee, i32 voice,
                    f32 duration) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) {
        stopVoice(voice);
        return;
    }
    // The first behaviour test wants exactly 0x80 and nothing else, while the second looks at bit
    // 24 alone. Lines flagged for the knocked out or the dying pass their own test only.
    const bool refused = (g_gameSetupCurrent.flags & GAMEFLAG_SPEECH_OFF) ||
                         (c->behaviour[0] == 0x80 && c->behaviour[1] == 0) ||
                         ((c->behaviour[0] & (1u << 24)) && !(flags & CHR_LINE_KNOCKED_OUT)) ||
                         ((c->moveMode & CHR_MOVE_DYING) && !(flags & CHR_LINE_DYING)) || possessedPlayerBody(c);
    if (refused) {
        // The callback hears of the refusal before this call returns, and the line never enters
        // the queue.
        notify(&c->speech, callback, CHR_SPEECH_REFUSED, cbArg);
        stopVoice(voice);
        return;
    }
    // Comes after the refusal test, so that a refused line does not cut off the one being spoken.
    if (flags & CHR_LINE_STOP_FIRST) chrSpeechStop(&c->speech);
    // A full pool refuses the line; its prepared voice is stopped so that it does not leak.
    if (!chrSpeechQueueLine(&c->speech, flags, textId, soundId, range, priority, delay, callback, cbArg, syncKeys,
                            addressee, voice, 0, chrBodyGetSubtitleColour(c->body), duration))
        stopVoice(voice);
}

void chrSay(i32 place, PropRecord* chr, u32 textId, f32 range, u32 priority, f32 delay, ChrSpeechCallback callback,
            u32 cbArg, u32 flags, PropRecord* addressee, i32 voice, f32 duration) {
    void* keys = nullptr;
    const i32 sound = soundLineLipSync(static_cast<i32>(textId), &keys);
    if (place != -1) {
        const ChrRecord* pc = currentPlayer ? chrRecordOf(currentPlayer->chrProp.get()) : nullptr;
        const PadRecord* pad = pc ? static_cast<const PadRecord*>(pc->curPadRec.get()) : nullptr;
        // A line tied to a place is still queued when the player is elsewhere, or has no pad, but
        // with priority 0.
        if (!pad || !padGroupContains(padGetZone(pad), place)) priority = 0;
    }
    chrSpeechQueue(chr, flags, textId, sound, range, priority, delay, callback, cbArg, keys, addressee, voice, duration);
}

// How badly a row fits the wanted word: 0 is exact, each wanted attribute the row lacks adds 1,
// and -1 rules it out. For 0x200d, row 0x000d costs 1; the other way round the row has an
// attribute nobody asked for and gives -1.
i32 chrSpeechRowCost(u32 w, u32 r) {
    w &= 0xffff, r &= 0xffff;
    if (r == w) return 0;
    if ((r & CATEGORY_BITS) != (w & CATEGORY_BITS)) return -1;
    if ((r & ATTRS) & ~(w & ATTRS)) return -1;
    // The row's attributes are already within the wanted ones here, so this applies when the word
    // asks for both A and B: 0x6005 refuses row 0x2005 but accepts row 0x0005 at cost 2.
    if (((r & ATTR_A) && (w & ATTR_B)) || ((r & ATTR_B) && (w & ATTR_A))) return -1;
    i32 cost = 0;
    for (u32 bit : {ATTR_A, ATTR_B, ATTR_C})
        if ((w & bit) && !(r & bit)) ++cost;
    return cost;
}

void chrSpeakCategory(PropRecord* chr, u32 word, PropRecord* addressee, u32 flags) {
    ChrRecord* c = chrRecordOf(chr);
    if (!c) return;
    const i32 cat = static_cast<i32>(word & CATEGORY_BITS);
    // Bit 0 of flags interrupts the current speech; without it a busy character stays silent. Bit
    // 1 skips the clock.
    if (!(flags & 1)) {
        if (!chrSpeechIsIdle(&c->speech)) return;
    } else {
        chrSpeechStop(&c->speech);
    }
    // The clock is shared by every character; categories beyond it are never held back.
    const bool clocked = cat < CHR_SPEECH_CATEGORIES;
    // The wait is 20 seconds for category 21 and 5 for the others, and it holds only when a
    // listener is near enough to notice the repetition.
    if (!(flags & 2) && clocked && chrSpeechInRange(chr, LISTENER_NEAR, nullptr, nullptr)) {
        const i32 wait = (cat == 21 ? 20 : 5) * 60;
        if (now() - s_clock[cat] < wait) return;
    }
    // Stamped before a row is looked for, so a category for which the body has no line starts its
    // wait too.
    if (clocked) s_clock[cat] = now();
    c->lastSpeechCat = static_cast<u16>(cat);
    c->lastSpeechTick = now();
    const ChrSpeechSet* set = chrBodyRow(c->body)->speechSet.get();
    if (!set || !set->lines) return;
    i32 picks[PICK_MAX], n = 0, best = -1;
    for (i32 i = 0; i < set->lineCount; ++i) {
        const i32 cost = chrSpeechRowCost(word, set->lines.get()[i].category);
        if (cost < 0 || (best >= 0 && cost > best)) continue;
        // A better row throws away those collected so far: costs 1, 0, 0 leave the second and
        // third row to choose from.
        if (cost < best || best < 0) n = 0, best = cost;
        if (n < PICK_MAX) picks[n++] = i;
    }
    if (n == 0) return;
    const f32 r = static_cast<f32>(randNext() * (1.0 / 4294967296.0));
    // Rounding over n - 1 keeps the index inside the list even when r rounds up to 1.0. The end
    // rows get half a share: with 3 picks, r below 0.25 gives the first.
    const i32 row = picks[static_cast<i32>(std::lround(r * static_cast<f32>(n - 1)))];
    const ChrSpeechRow& line = set->lines.get()[row];
    const void* keys = set->lipSync ? set->lipSync.get()[row].get() : nullptr;
    chrSpeechQueue(chr, 0x11, static_cast<u32>(line.textId), line.soundId, LISTENER_NEAR, 3, 0.0f, nullptr, 0, keys,
                   addressee, -1, -1.0f);
}

void chrSpeakReaction(PropRecord* chr, i32 code, i32 interrupt) {
    static const u32 CATEGORY[8] = {0, 1, 10, 9, 9, 9, 14, 11};
    if (code < 1 || code > 7) return;
    // The comparison turns any nonzero interrupt into bit 0. Passed on as it is, a 2 would skip
    // the clock instead.
    chrSpeakCategory(chr, CATEGORY[code], nullptr, interrupt != 0);
}
void chrSpeakReactionNow(PropRecord* chr, i32 code, i32) { chrSpeakReaction(chr, code, 0); }

void chrSpeakSituation(PropRecord* chr, i32 situation, PropRecord* addressee, i32 interrupt) {
    static const u32 WORD[19] = {5, 6, 0, 0, 15, 16, 17, 14, 13, 0x2000 + 13, 18, 0x8000 + 19, 19, 0x8000 + 20, 20,
                                 12, 2, 8, 4};
    // Situations 2 and 3 have only a filler 0 in the table, which would otherwise be spoken as
    // category 0.
    if (situation < 0 || situation > 18 || situation == 2 || situation == 3) return;
    chrSpeakCategory(chr, WORD[situation], addressee, interrupt != 0);
}

i32 chrSpeechIsCategoryAlarm(u32 category) {
    // Expects the bare category: a word with attribute bits matches none of these.
    return category == 2 || category == 3 || category == 7 || category == 8;
}

void chrSpeechStop(ChrSpeechBlock* b) {
    if (!b) return;
    while (ChrSpeechLine* l = b->queue.get()) {
        // Unlinked before its callback runs. A line that the callback queues is dropped by this
        // same loop.
        b->queue = l->next.get();
        stopVoice(l->voice);
        notify(b, l->callback.get(), CHR_SPEECH_DROPPED, l->cbArg);
        giveLine(l);
    }
    if (b->voice != -1) {
        SoundHandle v = static_cast<SoundHandle>(b->voice);
        const Vector3 at = {b->speakerPos[0], b->speakerPos[1], b->speakerPos[2]};
        soundFadeOut(&v, 1.0f, 0.1f, &at);
    }
    // Runs for an idle block too, where no callback is set and it just clears the fields. The
    // fading voice is no longer tracked after this.
    finish(b, CHR_SPEECH_STOPPED);
}

void chrSpeechUpdate(ChrSpeechBlock* b, PropRecord* chr) {
    // No ticks have passed, so there is no time to take off timers or delays.
    if (!b || gameTicks == 0) return;
    // Most blocks are idle: no voice, no line timing, nothing to finish and nothing queued.
    if (b->voice == -1 && !(b->timer > 0.0f) && !b->callback && !b->textId && !b->queue) return;
    const f32 dt = static_cast<f32>(gameTicks) / 60.0f;
    if (b->voice != -1) {
        chrSpeechTrackVoice(b, b->range);
        const SoundHandle v = static_cast<SoundHandle>(b->voice);
        if (!soundIsActive(v)) {
            // The sound ended before its time. The negative timer skips the countdown, and the
            // voice test further down finishes the line in this same update.
            if (b->timer > 0.0f) b->timer = -1.0f;
        } else {
            f32 r = b->range;
            if (!isPlayerBlock(b) && r < CHR_SPEECH_EVERYWHERE) chrSpeechAdjustRange(ownerOf(b), &r);
            if (r > 0.0f) {
                soundSetRange(v, r > 0.5f ? r : 0.5f);
                const Vector3 at = {b->speakerPos[0], b->speakerPos[1], b->speakerPos[2]};
                soundSetPosition(v, &at);
            } else {
                // The way to the player has used up the whole range. The voice number is kept, so
                // the soundIsActive tests decide when the line ends.
                soundStop(v);
            }
        }
    }
    bool busy = false;
    if (b->timer > 0.0f) {
        const f32 t0 = b->timer;
        b->timer -= dt;
        if (b->timer > 0.0f) {
            // Takes off the same share of level as of the remaining time, which makes a straight
            // fall to 0: from 2.0 seconds and level 1.0, steps of 0.5 seconds give 0.75, then 0.5.
            if (!(b->voice != -1 && !soundIsHeld(static_cast<SoundHandle>(b->voice)))) b->level -= (dt / t0) * b->level;
            notifyPlaying(b);
            busy = true;
        } else {
            b->level = 0.0f;
            // Time alone ends a line without a voice; one with a voice goes on below until its
            // sound stops.
            if (b->voice == -1) finish(b, CHR_SPEECH_FINISHED);
        }
    }
    if (b->voice != -1 && !busy) {
        b->level = 0.0f;
        if (soundIsActive(static_cast<SoundHandle>(b->voice))) {
            notifyPlaying(b);
            busy = true;
        } else {
            finish(b, CHR_SPEECH_FINISHED);
        }
    }
    if (busy) return;
    // A line that lasts no time (a silent one that ends at once) finishes on its first update.
    if (b->voice == -1 && b->timer <= 0.0f && (b->callback || b->textId)) finish(b, CHR_SPEECH_FINISHED);
    // Also reached when a line has just finished, so the next one can start in the same update.
    ChrSpeechLine* head = b->queue.get();
    if (!head) return;
    if (head->delay > 0.0f) {
        // Only the head counts down: the delay of a line further back begins when it gets there,
        // in seconds.
        head->delay -= dt;
        notify(b, head->callback.get(), CHR_SPEECH_WAITING, head->cbArg);
    } else if ((head->flags & CHR_LINE_WAIT_SUBTITLE) && hudIsSubtitleShowing(true)) {
        notify(b, head->callback.get(), CHR_SPEECH_WAITING, head->cbArg);
    } else {
        // If it returns false the line is still the head, and the next update tries it again.
        startLine(b, chr, head);
    }
}

i32 chrSpeechIsIdle(const ChrSpeechBlock* b) {
    if (!b) return 1;
    // A sound that outlasts its timer still keeps the block busy.
    if (b->voice != -1 && soundIsActive(static_cast<SoundHandle>(b->voice))) return 0;
    return b->timer <= 0.0f && !b->queue;
}

i32 chrSpeechIsInterruptible(const ChrSpeechBlock* b) {
    if (chrSpeechIsIdle(b)) return 1;
    // Only lines without text may be cut off, so one with text, current or queued, protects the
    // whole queue.
    if (b->textId != 0) return 0;
    for (const ChrSpeechLine* l = b->queue.get(); l; l = l->next.get())
        if (l->textId != 0) return 0;
    return 1;
}

i32 chrSpeechHasFlag(const ChrSpeechBlock* b, u32 mask) { return b && (b->flags & mask) ? 1 : 0; }

ChrSpeechLine* chrSpeechFindQueued(ChrSpeechBlock* b, u32 textId) {
    for (ChrSpeechLine* l = b ? b->queue.get() : nullptr; l; l = l->next.get())
        if (l->textId == textId) return l;
    return nullptr;
}

i32 chrSpeechHasText(const ChrSpeechBlock* b, u32 textId) {
    if (!b) return 0;
    // An ended block has text 0, which must not count as a match for a search for 0.
    if (b->textId == textId && textId != 0) return 1;
    return chrSpeechFindQueued(const_cast<ChrSpeechBlock*>(b), textId) ? 1 : 0;
}

i32 chrSpeechInRange(PropRecord* chr, f32 range, f32* outRange, i32* outAudible) {
    if (outAudible) *outAudible = 1;
    const ChrRecord* c = chrRecordOf(chr);
    // The player's own lines and those heard everywhere skip the distance test and count as both
    // audible and in range.
    if (!c || chrIsPlayer(c) || range >= CHR_SPEECH_EVERYWHERE) {
        if (outRange) *outRange = range * RANGE_FACTOR;
        return 1;
    }
    Vector3 s, l;
    soundGetObjPos(chr, &s);
    soundNearestListenerPos(&s, &l);
    const f32 dx = s.x - l.x, dy = s.y - l.y, dz = s.z - l.z;
    const f32 d2 = dx * dx + dy * dy + dz * dz;
    f32 r = range;
    chrSpeechAdjustRange(chr, &r);
    if (outRange) *outRange = r;
    // The sign is tested first because squaring would hide it: a range of -4 would reach as far as
    // 4.
    if (outAudible) *outAudible = r >= 0.0f && r * r > d2;
    // Takes the factor out again, so the subtitle range is shorter than the audible one. With
    // range 15 and no shortening, a speaker 17 away is heard, since 19.5 is the limit, but gets no
    // subtitle.
    const f32 nominal = r / RANGE_FACTOR;
    return nominal >= 0.0f && nominal * nominal > d2;
}

void chrSpeechAdjustRange(PropRecord* chr, f32* range) {
    if (!range) return;
    // Only while the view shows the player does the way to the player shorten the range.
    PropRecord* listener = currentPlayer ? currentPlayer->chrProp.get() : nullptr;
    if (chr && listener && !vmIsCutsceneRunning() && camIsViewing(playerGetView(currentPlayer), listener)) {
        const f32 d = padRouteDistance(chr, listener, 30.0f, PAD_ROUTE_LENGTH);
        // A distance of 0 or less, or FLT_MAX, leaves the range alone. Otherwise range 15 with a
        // way of 5 becomes 10, then 13 after the factor; a longer way can make it negative, which
        // callers have to test for.
        if (d > 0.0f && d < FLT_MAX) *range -= d;
    }
    *range *= RANGE_FACTOR;
}

void chrSpeechTrackVoice(ChrSpeechBlock* b, f32 range) {
    if (!b || isPlayerBlock(b) || range >= CHR_SPEECH_EVERYWHERE) return;
    PropRecord* owner = ownerOf(b);
    if (!owner) {
        // Once the owner is gone the last speakerPos stays, so the voice goes on from where the
        // speaker was.
        b->owner = 0;
        return;
    }
    Vector3 p;
    soundGetObjPos(owner, &p);
    b->speakerPos[0] = p.x, b->speakerPos[1] = p.y, b->speakerPos[2] = p.z;
}

f32 chrSpeechTextDuration(u32 textId) {
    const char* t = textId ? textGet(static_cast<i32>(textId)) : nullptr;
    // Seconds of reading time, counted in bytes: 35 give 3.0, and a missing text still gives 0.9.
    return static_cast<f32>((t ? std::strlen(t) : 0) + 15) * 0.06f;
}

ChrSpeechBlock* chrSpeechBlockOf(const PropRecord* chr) {
    ChrRecord* c = chrRecordOf(chr);
    return c ? &c->speech : nullptr;
}
void chrSpeechStop(PropRecord* chr) { chrSpeechStop(chrSpeechBlockOf(chr)); }
bool chrSpeechIsIdle(const PropRecord* chr) { return chrSpeechIsIdle(chrSpeechBlockOf(chr)) != 0; }

void chrSay(PropRecord* speaker, i32 textId, i32 place, f32 range, u32 priority, u32 a, u32, u32 c) {
    // Here a is the delay in whole seconds and c is the callback argument, passed on although no
    // callback is given.
    chrSay(place, speaker, static_cast<u32>(textId), range, priority, static_cast<f32>(a), nullptr, c, 0, nullptr, -1,
           -1.0f);
}

void chrSayQueued(PropRecord* speaker, i32 soundId, f32 range, u32 priority, i32 delay) {
    // With text 0 the line has no subtitle, and chrSpeechIsInterruptible lets it be cut off.
    chrSpeechQueue(speaker, 0, 0, soundId, range, priority, static_cast<f32>(delay), nullptr, 0, nullptr, nullptr, -1,
                   -1.0f);
}

void chrSpeechSetSubtitleWatchForTests(ChrSpeechSubtitleFn fn) { s_subtitleWatch = fn; }
