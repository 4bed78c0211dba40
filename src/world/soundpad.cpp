/*
 * Reads a level's pad text into fixed arrays, then on each tick tests the active player's position
 * against them to start, fade or stop voices. The loader resolves the links between pads to array
 * indexes as it reads them, so in the text the pads must come before the links and stand in
 * ascending extref order. An update walks the switch pads first, because the sound pads after them
 * ask for the inside masks of this tick. A mask holds one bit per player and spreads through
 * switch-to-switch links. Voices must be stopped before the counts are cleared, since the stop
 * loop runs over the counted pads.
 */
#include "world/soundpad.h"

#include "core/maths.h"
#include "core/packfile.h"
#include "core/time.h"
#include "core/token.h"
#include "game/game.h"
#include "platform/win32_log.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "sound/sounddefs.h"
#include "sound/soundwin32.h"
#include "vm/vm.h"
#include "world/floor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Static arrays, reused by every reset and restart.
SoundPad s_sound[SOUNDPAD_MAX_SOUND];
SwitchPad s_switch[SOUNDPAD_MAX_SWITCH];
SoundPadLink s_s2s[SOUNDPAD_MAX_SWITCH2SOUND];
SoundPadLink s_w2w[SOUNDPAD_MAX_SWITCH2SWITCH];
// Only entries below these counts are valid; slots past them keep whatever an earlier level left
// there.
i32 s_nSound, s_nSwitch, s_nS2S, s_nW2W;

// Takes the token after the current keyword; text that is not a number gives 0.
i32 tokInt(Tokenizer* t) { return static_cast<i32>(std::strtol(tokNext(t), nullptr, 10)); }
f32 tokReal(Tokenizer* t) { return std::strtof(tokNext(t), nullptr); }

// Zeroes the counts only. No voice is stopped here, which is why soundPadLevelEnd calls
// soundPadStopAll first.
void clearAll() { s_nSound = s_nSwitch = s_nS2S = s_nW2W = 0; }

// Skips to the end keyword of a section that is not kept.
void skipSection(Tokenizer* t, const char* end) {
    while (!tokAtEnd(t) && !tokIs(t, end)) tokNext(t);
}

// Reads keywords and their values until soundPadEnd or the end of the text. Unknown words are
// passed over one token at a time, and keys that do not occur keep the zeros set here.
void readSoundPad(Tokenizer* t, SoundPad* p) {
    *p = SoundPad{};
    // Zero would pass the voice >= 0 tests as a playing voice.
    p->voice = -1;
    while (!tokAtEnd(t)) {
        tokNext(t);
        if (tokIs(t, "soundPadEnd")) break;
        if (tokIs(t, "extref")) p->extref = tokInt(t);
        else if (tokIs(t, "room")) p->room = static_cast<i16>(tokInt(t));
        else if (tokIs(t, "sound")) p->sound = static_cast<i16>(tokInt(t));
        else if (tokIs(t, "env"))
            for (i16& e : p->env) {
                // Environment values beyond an i16 are held at its limits.
                const f32 v = tokReal(t);
                // NaN fails both comparisons and v == v, so it becomes 0, and 40000 becomes 32767.
                // Casting either one directly to i16 would be undefined.
                e = static_cast<i16>(v >= 32767.0f ? 32767.0f : v <= -32768.0f ? -32768.0f : v == v ? v : 0.0f);
            }
        else if (tokIs(t, "pitch")) p->pitch = tokReal(t);
        else if (tokIs(t, "pos")) p->x = tokReal(t), p->y = tokReal(t), p->z = tokReal(t);
        else if (tokIs(t, "rect")) p->minU = tokReal(t), p->maxU = tokReal(t), p->minV = tokReal(t), p->maxV = tokReal(t);
        else if (tokIs(t, "floor")) p->floor = tokReal(t);
        else if (tokIs(t, "roof")) p->roof = tokReal(t);
        else if (tokIs(t, "radius")) p->radius = tokReal(t);
        else if (tokIs(t, "roty")) p->roty = tokReal(t);
        else if (tokIs(t, "falloff")) p->falloff = tokReal(t);
        else if (tokIs(t, "falloffxz"))
            for (f32& m : p->falloffxz) m = tokReal(t);
        else if (tokIs(t, "minvol")) p->minVolume = static_cast<u8>(tokInt(t));
        else if (tokIs(t, "maxvol")) p->maxVolume = static_cast<u8>(tokInt(t));
        else if (tokIs(t, "flags")) p->flags = static_cast<u32>(tokInt(t));
    }
}

// Works like readSoundPad, but has no branch for flags: insideMask and flags start at 0, so no
// player is on the forward side after a load.
void readSwitchPad(Tokenizer* t, SwitchPad* p) {
    *p = SwitchPad{};
    while (!tokAtEnd(t)) {
        tokNext(t);
        if (tokIs(t, "switchPadEnd")) break;
        if (tokIs(t, "extref")) p->extref = tokInt(t);
        else if (tokIs(t, "room")) p->room = static_cast<i16>(tokInt(t));
        else if (tokIs(t, "pos")) p->x = tokReal(t), p->y = tokReal(t), p->z = tokReal(t);
        else if (tokIs(t, "floor")) p->floor = tokReal(t);
        else if (tokIs(t, "roof")) p->roof = tokReal(t);
        else if (tokIs(t, "radius")) p->radius = tokReal(t);
        else if (tokIs(t, "roty")) p->roty = tokReal(t);
    }
}

// Index of the record with this extref (ascending extrefs), -1 when absent.
template <class T>
i16 findExtref(const T* list, i32 n, i32 extref) {
    // Binary search. For extrefs 3, 7, 12 and a search for 12, mid is 1, then lo becomes 2 and
    // index 2 is returned. With n = 0, hi is -1 and the loop never runs. The array limits keep
    // each index within an i16.
    i32 lo = 0, hi = n - 1;
    while (lo <= hi) {
        const i32 mid = (lo + hi) / 2;
        if (list[mid].extref == extref) return static_cast<i16>(mid);
        if (list[mid].extref < extref) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

// Looks each reference up among the pads read so far, so a link placed before its pad keeps -1 at
// that end. Such links stay in the array, and the code that walks links skips them.
void readLink(Tokenizer* t, const char* end, const char* k1, const char* k2, bool switchToSound, SoundPadLink* l) {
    *l = SoundPadLink{-1, -1, 0, {0, 0, 0}};
    while (!tokAtEnd(t)) {
        tokNext(t);
        if (tokIs(t, end)) break;
        if (tokIs(t, k1)) l->first = findExtref(s_switch, s_nSwitch, tokInt(t));
        else if (tokIs(t, k2))
            l->second = switchToSound ? findExtref(s_sound, s_nSound, tokInt(t)) : findExtref(s_switch, s_nSwitch, tokInt(t));
    }
}

// Drops everything read so far and returns 0, so that the loader can return its result directly.
i32 refuse(const char* what, i32 value, i32 limit) {
    logPrintf("soundPadLoad: %s %d (at most %d): no sound pads\n", what, value, limit);
    clearAll();
    return 0;
}

// The mask wraps indexes beyond a full turn, negative ones too; this needs a table size that is a
// power of two.
f32 sineAt(i32 index) { return sineTable[index & (SINE_TABLE_SIZE - 1)]; }
// Cosine is the sine a quarter turn further on.
f32 cosineAt(i32 index) { return sineTable[(index + SINE_TABLE_SIZE / 4) & (SINE_TABLE_SIZE - 1)]; }
i32 sineIndexOfDegrees(f32 degrees) { return static_cast<i32>(degrees * 0.0174533f * 325.9493f + 0.5f); }

// Both bounds are exclusive, and the height is relative to the pad's own y.
bool inBand(f32 height, f32 floor, f32 roof) { return height > floor && height < roof; }

void switchEnter(i32 i, u32 bit);
void switchLeave(i32 i, u32 bit);

// Sets the bit on this pad and on every pad reachable through links, which work in both
// directions. The bit is set before the links are walked, so a loop of links ends at a pad that
// already has it.
void switchEnter(i32 i, u32 bit) {
    s_switch[i].insideMask |= bit;
    for (i32 k = s_nW2W - 1; k >= 0; --k) {
        const SoundPadLink& l = s_w2w[k];
        if (l.first < 0 || l.second < 0) continue;
        const i32 other = l.first == i ? l.second : (l.second == i ? l.first : -1);
        if (other >= 0 && !(s_switch[other].insideMask & bit)) switchEnter(other, bit);
    }
}

// The reverse of switchEnter: it also clears linked pads the player entered directly, and stops
// spreading at pads whose bit is already clear.
void switchLeave(i32 i, u32 bit) {
    s_switch[i].insideMask &= ~bit;
    for (i32 k = s_nW2W - 1; k >= 0; --k) {
        const SoundPadLink& l = s_w2w[k];
        if (l.first < 0 || l.second < 0) continue;
        const i32 other = l.first == i ? l.second : (l.second == i ? l.first : -1);
        if (other >= 0 && (s_switch[other].insideMask & bit)) switchLeave(other, bit);
    }
}

// One linked switch with any player's bit set is enough to turn the pad on.
bool switchedOn(i32 pad) {
    for (i32 k = 0; k < s_nS2S; ++k) {
        const SoundPadLink& l = s_s2s[k];
        if (l.second == pad && l.first >= 0 && s_switch[l.first].insideMask) return true;
    }
    return false;
}

// Voices: the sound pads keep their volume; playing it through the sound core joins here.
void soundPadPlay(SoundPad& p, f32 fraction) {
    // Mixes the two percentages: minimum 20, maximum 80 and fraction 0.5 give (20 + 60 * 0.5) *
    // 0.01 = 0.5.
    p.volume = (static_cast<f32>(p.minVolume) + static_cast<f32>(p.maxVolume - p.minVolume) * fraction) * 0.01f;
    // A pad that already has a voice only gets a new level; a second request would start the sound
    // over itself. During a cutscene skip the level is remembered in the pad but not sent.
    if (p.voice >= 0) {
        if (!vmCutsceneSkipping()) {
            const i32 percent = static_cast<i32>(static_cast<f32>(soundDefVolume(p.sound)) * p.volume);
            soundSetVolume(p.voice, percent, percent);
        }
        return;
    }
    SoundRequest r;
    soundRequestInit(&r);
    r.soundId = p.sound;
    r.minVolume = static_cast<f32>(p.minVolume) * 0.01f;
    // The two bytes after the minimum volume: the low bytes of the first and last env values.
    r.word = static_cast<u32>(p.env[0] & 0xFF) | static_cast<u32>(p.env[4] & 0xFF) << 8;
    r.pitch = p.pitch;
    r.volumeFactor = p.volume;
    r.position[0] = p.x;
    r.position[1] = p.y;
    r.position[2] = p.z;
    const SoundHandle h = soundRequestPlay(&r);
    // Any failure is stored as -1, so the next tick in which the pad plays asks again.
    p.voice = h < 0 ? -1 : h;
}

void soundPadStop(SoundPad& p) {
    if (p.voice >= 0) soundStop(p.voice);
    p.voice = -1;
    p.volume = 0.0f;
}

}  // namespace

// Returns 1 once the text has been read, even when it holds no pads, and 0 for empty text or a
// count out of range. Blocks before the header, or beyond the number it announced, are skipped.
i32 soundPadLoadText(const char* text, u32 length) {
    clearAll();
    if (!text || !length) return 0;
    Tokenizer t;
    tokInit(&t, text, length);
    bool header = false;
    // A count the header leaves out stays 0, so no block of that kind is kept.
    i32 want[4] = {0, 0, 0, 0};
    while (!tokAtEnd(&t)) {
        tokNext(&t);
        if (tokIs(&t, "headerBegin")) {
            while (!tokAtEnd(&t)) {
                tokNext(&t);
                if (tokIs(&t, "headerEnd")) break;
                if (tokIs(&t, "numSoundPads")) want[0] = tokInt(&t);
                else if (tokIs(&t, "numSwitchPads")) want[1] = tokInt(&t);
                else if (tokIs(&t, "numSwitch2SoundLinks")) want[2] = tokInt(&t);
                else if (tokIs(&t, "numSwitch2SwitchLinks")) want[3] = tokInt(&t);
            }
            const char* names[4] = {"sound pads", "switch pads", "switch-to-sound links", "switch-to-switch links"};
            const i32 limits[4] = {SOUNDPAD_MAX_SOUND, SOUNDPAD_MAX_SWITCH, SOUNDPAD_MAX_SWITCH2SOUND, SOUNDPAD_MAX_SWITCH2SWITCH};
            // Checked before the blocks that follow are stored; the comparisons with want below
            // then also keep the writes inside the static arrays.
            for (i32 k = 0; k < 4; ++k)
                if (want[k] < 0 || want[k] > limits[k]) return refuse(names[k], want[k], limits[k]);
            header = true;
        } else if (tokIs(&t, "soundPadBegin")) {
            if (header && s_nSound < want[0]) readSoundPad(&t, &s_sound[s_nSound++]);
            else skipSection(&t, "soundPadEnd");
        } else if (tokIs(&t, "switchPadBegin")) {
            if (header && s_nSwitch < want[1]) readSwitchPad(&t, &s_switch[s_nSwitch++]);
            else skipSection(&t, "switchPadEnd");
        } else if (tokIs(&t, "switch2SoundLinkBegin")) {
            if (header && s_nS2S < want[2])
                readLink(&t, "switch2SoundLinkEnd", "switchref", "soundref", true, &s_s2s[s_nS2S++]);
            else skipSection(&t, "switch2SoundLinkEnd");
        } else if (tokIs(&t, "switch2SwitchLinkBegin")) {
            if (header && s_nW2W < want[3])
                readLink(&t, "switch2SwitchLinkEnd", "switchref1", "switchref2", false, &s_w2w[s_nW2W++]);
            else skipSection(&t, "switch2SwitchLinkEnd");
        }
    }
    // Pads for which no room is found are marked so that updates pass over them. The switched flag
    // is derived from the links, so a value from the text is cleared before the link pass sets it.
    for (i32 i = 0; i < s_nSound; ++i) {
        SoundPad& p = s_sound[i];
        const Vector3 pos = {p.x, p.y, p.z};
        if (!floorFindRoom(&pos, 1.25f, 0.0f)) p.flags |= SOUNDPAD_OUTSIDE;
        p.voice = -1;
        p.flags &= ~SOUNDPAD_SWITCHED;
    }
    for (i32 i = 0; i < s_nSwitch; ++i) {
        SwitchPad& p = s_switch[i];
        const Vector3 pos = {p.x, p.y, p.z};
        if (!floorFindRoom(&pos, 1.25f, 0.0f)) p.flags |= SOUNDPAD_OUTSIDE;
    }
    // Only a link with both ends found and bit 3 clear makes a sound pad depend on switches. A pad
    // without such a link plays by position alone.
    for (i32 k = 0; k < s_nS2S; ++k) {
        const SoundPadLink& l = s_s2s[k];
        if (l.first >= 0 && l.second >= 0 && !(l.flags & 8)) s_sound[l.second].flags |= SOUNDPAD_SWITCHED;
    }
    return 1;
}

// Clears the pads before looking for the file, so a level without one has none. The text can be
// freed after parsing because the records hold numbers and indexes, not pointers into it.
void soundPadReset() {
    char name[48];
    std::snprintf(name, sizeof name, "host0:pad/soundpaddata/level%d.s", g_gameRunningLevel);
    clearAll();
    if (packfileGetSize(name) <= 0) return;
    i32 size = 0;
    void* text = packfileLoad(name, MEM_LOCAL, &size);
    if (text && size > 0) soundPadLoadText(static_cast<const char*>(text), static_cast<u32>(size));
    if (text) memFree(text);
}

void soundPadUpdateAt(const f32* pos, i32 player) {
    // The mask keeps the shift below 32, where it is defined.
    const u32 bit = 1u << (player & 31);
    for (i32 i = s_nSwitch - 1; i >= 0; --i) {
        SwitchPad& s = s_switch[i];
        if (s.flags & (SOUNDPAD_DISABLED | SOUNDPAD_OUTSIDE)) continue;
        const f32 dx = pos[0] - s.x, dz = pos[2] - s.z;
        // Outside the circle or height band the mask is left as it was, so a sound switched on
        // stays on after the player walks away from the switch.
        if (dx * dx + dz * dz > s.radius * s.radius || !inBand(pos[1] - s.y, s.floor, s.roof)) continue;
        const i32 a = sineIndexOfDegrees(s.roty);
        // Projects the offset onto the pad's facing direction (sine, cosine). At roty 0 this is
        // simply dz, so a larger z is the forward side; exactly on the line counts as leaving.
        const f32 side = dz * cosineAt(a) + dx * sineAt(a);
        if (side > 0.0f) switchEnter(i, bit);
        else switchLeave(i, bit);
    }
    for (i32 i = s_nSound - 1; i >= 0; --i) {
        SoundPad& p = s_sound[i];
        if (p.flags & (SOUNDPAD_DISABLED | SOUNDPAD_OUTSIDE)) continue;
        // The old state is saved before the flag is cleared, so the stop below happens only on the
        // tick the pad falls silent.
        const bool was = (p.flags & SOUNDPAD_PLAYING) != 0;
        p.flags &= ~SOUNDPAD_PLAYING;
        bool plays = false;
        f32 distance = 0.0f, margin = 0.0f;
        const f32 dx = pos[0] - p.x, dz = pos[2] - p.z, h = pos[1] - p.y;
        if (!(p.flags & SOUNDPAD_SWITCHED) || switchedOn(i)) {
            if (!(p.flags & SOUNDPAD_RECT)) {
                // The falloff lies outside the radius. With radius 4, falloff 2 and a player 5
                // away, distance is 1 and the fraction below is 1 - 1 / 2 = 0.5.
                const f32 d2 = dx * dx + dz * dz, r = p.radius + p.falloff;
                if (d2 <= r * r && inBand(h, p.floor, p.roof)) {
                    plays = true;
                    distance = std::fmax(std::sqrt(d2) - p.radius, 0.0f);
                }
            } else {
                // Rotates the offset back by roty, so that u and v can be compared with the
                // unrotated rectangle.
                const i32 a = sineIndexOfDegrees(360.0f - p.roty);
                const f32 c = cosineAt(a), s = sineAt(a);
                const f32 u = dx * c + dz * s, v = dz * c - dx * s;
                const f32* m = p.falloffxz;
                // Each side has its own extra margin on top of the shared falloff: m[0] and m[1]
                // for the two u sides, m[2] and m[3] for the v sides.
                if (p.minU - p.falloff - m[0] < u && u < p.maxU + p.falloff + m[1] && p.minV - p.falloff - m[2] < v &&
                    v < p.maxV + p.falloff + m[3] && inBand(h, p.floor, p.roof)) {
                    plays = true;
                    if (p.falloff + m[0] + m[1] + m[2] + m[3] > 0.01f) {
                        // The side overshot furthest sets both distance and margin. With maxU 5,
                        // falloff 1, m[1] = 3 and u = 7, distance is 2 and the total 4, so the
                        // fraction is 0.5. Inside the rectangle all four are at most 0 and
                        // distance stays 0.
                        const f32 over[4] = {p.minU - u, u - p.maxU, p.minV - v, v - p.maxV};
                        for (i32 k = 0; k < 4; ++k)
                            if (over[k] > distance) distance = over[k], margin = m[k];
                    }
                }
            }
        }
        if (plays) {
            p.flags |= SOUNDPAD_PLAYING;
            const f32 total = p.falloff + margin;
            // A pad with practically no margin plays at full level, which also avoids a division
            // by zero.
            const f32 fraction = total >= 0.01f ? 1.0f - distance / total : 1.0f;
            soundPadPlay(p, fraction < 0.0f ? 0.0f : fraction);
        } else if (was) {
            soundPadStop(p);
        }
    }
}

// While paused, or without a body for the active player, nothing is updated and voices keep their
// last level. A negative player number uses bit 0.
void soundPadUpdate() {
    if (timePause) return;
    const PlayerRecord* player = playerGetActive();
    const PropRecord* body = player ? player->chrProp.get() : nullptr;
    if (!body) return;
    soundPadUpdateAt(body->position, player->playerNum < 0 ? 0 : player->playerNum);
}

// Leaves the playing flags set; a later update still starts a new voice, because that depends on
// the handle alone.
void soundPadStopAll() {
    for (i32 i = 0; i < s_nSound; ++i) soundPadStop(s_sound[i]);
}

// On a restart the pads, with their switch masks, stay in the arrays until the next load replaces
// them.
void soundPadLevelEnd() {
    soundPadStopAll();
    if (!g_gameRestart) clearAll();
}

i32 soundPadCount() { return s_nSound; }
i32 switchPadCount() { return s_nSwitch; }
// The pointer refers to a static slot, which the next load overwrites.
SoundPad* soundPadGet(i32 i) { return i >= 0 && i < s_nSound ? &s_sound[i] : nullptr; }
SwitchPad* switchPadGet(i32 i) { return i >= 0 && i < s_nSwitch ? &s_switch[i] : nullptr; }
