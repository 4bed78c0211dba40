// Around the power update: the looped power sounds with the music ducked under them, the power
// statistics, raising a power's level from a script, and the information-device pages and icon
// preloads of the chapter's powers.
#include "player/psi.h"

#include "core/gui.h"
#include "core/lang.h"
#include "core/time.h"
#include "game/stats.h"
#include "hud/hud.h"
#include "hud/pdapages.h"
#include "player/player.h"
#include "props/prop.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/soundwin32.h"
#include "vm/vmskip.h"

namespace {

constexpr u32 TARGET_CHR = 1, TARGET_OTHER = 2;
constexpr i32 MUSIC_FADER = 2;
constexpr f32 MUSIC_RATE = 0.01f;
constexpr i32 NOTICE_POWER = 2;
constexpr u32 PROP_TYPE_CHARACTER = 8;
constexpr u32 STAT_ENERGY = 51, STAT_SECONDS = 52, STAT_HEALING = 53, STAT_TK = 56, STAT_ATTACK = 58,
              STAT_BLAST = 59, STAT_CHARM = 60, STAT_PROJECTION = 61, STAT_POSSESSION = 62;

// Telekinesis has two rows, one for character targets and one for the rest; the rows with mask 3
// accept both kinds.
constexpr PsiLoopSound LOOPS[PSI_LOOP_SOUNDS] = {
    {0, 1, 145, 0.01f, 0.01f, -1, -1, 40, 55, 0.7f, -1, 0.0f},
    {0, 2, 171, 0.01f, 0.01f, -1, -1, 40, 55, 0.7f, -1, 0.0f},
    {2, 3, 163, 0.01f, 0.01f, 164, 165, 40, 55, 0.7f, -1, 0.0f},
    {5, 3, 147, 0.02f, 0.02f, -1, -1, 80, 0, 0.5f, -1, 0.0f},
    {3, 3, 149, 0.2f, 0.01f, -1, -1, 100, 0, 0.6f, -1, 0.0f},
    {4, 3, 168, 0.005f, 0.03f, 167, 170, 20, 80, 0.75f, -1, 0.0f},
};
// Working copy of the table: the steps write the voice and the current level into these rows.
PsiLoopSound s_loops[PSI_LOOP_SOUNDS] = {LOOPS[0], LOOPS[1], LOOPS[2], LOOPS[3], LOOPS[4], LOOPS[5]};
// The row the music is currently ducked for, or null when the music is at full level.
PsiLoopSound* s_active;

void setVolume(const PsiLoopSound* row, f32 energy) {
    // During a skip fade the voice's volume is left alone, while the row's level goes on moving in
    // psiLoopSoundStep.
    if (vmSkipFadeActive()) return;
    const i32 v = psiLoopSoundVolume(row, row->levelNow, energy);
    soundSetVolume(row->voice, v, v);
}

}  // namespace

// An energy driven below 0 inside a frame would raise the volume above the row's range: e stays
// within 0..1.
i32 psiLoopSoundVolume(const PsiLoopSound* row, f32 level, f32 energy) {
    const f32 e = energy < 0.0f ? 0.0f : energy > 1.0f ? 1.0f : energy;
    // The sound gets louder as the energy runs out. With base 40, range 55, level 0.5 and energy
    // 0.25 this is (0.75 * 55 + 40) * 0.5 = 40.625, cut to 40.
    return static_cast<i32>(((1.0f - e) * static_cast<f32>(row->rangeVolume) + static_cast<f32>(row->baseVolume)) *
                            level);
}

PsiLoopSound* psiLoopSoundRow(i32 index) { return index >= 0 && index < PSI_LOOP_SOUNDS ? &s_loops[index] : nullptr; }
const PsiLoopSound* psiActiveLoopSound() { return s_active; }

// Drops the voice handles without stopping the voices and without touching the music fader, so a
// voice still playing can no longer be reached from here.
void psiForgetLoopSounds() {
    s_active = nullptr;
    for (PsiLoopSound& row : s_loops) {
        row.voice = -1;
        row.levelNow = 0.0f;
    }
}

void psiUpdateLoopSounds(i32 power, f32 energy) {
    const PropRecord* t = playerGetActivePowerTarget();
    // Having no target counts as a non-character target.
    const u32 mask = t && t->type == PROP_TYPE_CHARACTER ? TARGET_CHR : TARGET_OTHER;
    PsiLoopSound* candidate = nullptr;
    for (PsiLoopSound& row : s_loops) {
        const u32 on = row.power == power && (row.targetMask & mask) ? 1u : 0u;
        // Every row is stepped on each call, not just the matching one, so that the previous sound
        // can fade out while the new one fades in.
        psiLoopSoundStep(&row, on, energy);
        if (on) candidate = &row;
    }
    // The music fade is requested only when the matching row changes, not each frame. With no
    // matching row the fader goes back to 1.0.
    if (candidate == s_active) return;
    s_active = candidate;
    musicFadeTo(MUSIC_FADER, candidate ? candidate->musicLevel : 1.0f, MUSIC_RATE);
}

// A voice below 0 means the row is silent. Switching on starts the voice at volume 0 and the fade
// begins on the next call. Switching on again during a fade-out finds the voice still open, so the
// level climbs from where it was and the start sound is not repeated.
void psiLoopSoundStep(PsiLoopSound* row, u32 on, f32 energy) {
    if (!row) return;
    const f32 ticks = static_cast<f32>(gameTicks);
    if (on) {
        if (row->voice < 0) {
            SoundRequest r;
            soundRequestInit(&r);
            r.soundId = row->sound;
            r.volumeFactor = 0.0f;
            row->voice = soundRequestPlay(&r);
            row->levelNow = 0.001f;
            if (row->startSound != 0) soundPlayVol(row->startSound, 0.5f);
            return;
        }
        row->levelNow += ticks * row->fadeIn;
        if (row->levelNow > 1.0f) row->levelNow = 1.0f;
        setVolume(row, energy);
        return;
    }
    if (row->voice < 0) return;
    // Tested before the level drops, so the stop sound plays only on leaving full level. With a
    // fade-out of 0.01 the limit is 0.995; one tick later the level is 0.99 and the test fails. A
    // sound released while still fading in ends without it.
    if (row->stopSound > 0 && row->levelNow > 1.0f - row->fadeOut * 0.5f) soundPlayVol(row->stopSound, 0.5f);
    row->levelNow -= ticks * row->fadeOut;
    if (row->levelNow <= 0.0f) {
        soundStop(row->voice);
        row->voice = -1;
        row->levelNow = 0.0f;
        return;
    }
    setVolume(row, energy);
}

// Records only a fall in energy since lastEnergy, so it has to run before lastEnergy is brought up
// to date. A fall from 0.80 to 0.78 adds 0.02 to the energy total and to the power's own
// statistic, and the frame's time to the seconds. A frame that gains energy records nothing.
void psiAddStats(PsiState* psi) {
    if (!psi || !(psi->energy < psi->lastEnergy)) return;
    const PlayerRecord* owner = psi->owner.get();
    // A state with no owner is counted for player 0.
    const u32 player = owner ? owner->controller : 0;
    const f32 spent = psi->lastEnergy - psi->energy;
    statsAdd(STAT_ENERGY, player, spent);
    statsAdd(STAT_SECONDS, player, static_cast<f32>(gameTicks) / 60.0f);
    u32 stat = 0;
    switch (psi->power) {
    case PSI_TELEKINESIS: stat = STAT_TK; break;
    case PSI_CHARM: stat = STAT_CHARM; break;
    case PSI_HEALING: stat = STAT_HEALING; break;
    case PSI_PROJECTION: stat = psi->state == 1 ? STAT_POSSESSION : STAT_PROJECTION; break;
    // Statistic 0 stands for none: an alternate other than 0 or 1 still counts in the energy and
    // seconds totals.
    case PSI_ATTACK: stat = psi->alternate == 0 ? STAT_ATTACK : psi->alternate == 1 ? STAT_BLAST : 0; break;
    default: break;
    }
    if (stat) statsAdd(stat, player, spent);
}

// A script's power number outside the table is ignored (no level, notice or page).
void psiRaiseLevel(PsiState* psi, i32 power) {
    const PsiPowerDef* row = psiPowerDef(power);
    if (!psi || !row) return;
    // The level goes 0, 1, 2 and then back to 1, so raising it never takes the power away.
    if (++psi->level[power] > 2) psi->level[power] = 1;
    const PlayerRecord* primary = playerGetPrimary();
    // Notice and pages follow the primary player's level as psiGetLevel gives it; the raised
    // state's own level serves only when there is no primary player.
    const i32 level = primary ? psiGetLevel(&primary->psi, power) : psi->level[power];
    // There are two texts: level 1 uses index 0, and level 2 or more uses index 1. A text of 0
    // means no notice, but the pages are still enabled.
    if (level >= 1 && row->noticeText[level > 2 ? 1 : level - 1] != 0)
        hudAddNotice(primary ? (primary->playerNum < 0 ? 0 : primary->playerNum) : 0, NOTICE_POWER,
                     textGet(static_cast<i32>(row->noticeText[level > 2 ? 1 : level - 1])), 0.0f);
    psiEnablePowerPages(level, power);
}

// Pages add up: level 2 of projection or attack enables the first page as well as the second.
void psiEnablePowerPages(i32 level, i32 power) {
    if (level < 1) return;
    switch (power) {
    case PSI_TELEKINESIS: pdaEnablePage("tk"); break;
    case PSI_CHARM: pdaEnablePage("charm"); break;
    case PSI_HEALING: pdaEnablePage("healing"); break;
    case PSI_PROJECTION:
        pdaEnablePage("projection");
        if (level >= 2) pdaEnablePage("possession");
        break;
    case PSI_ATTACK:
        pdaEnablePage("attack");
        if (level >= 2) pdaEnablePage("blast");
        break;
    default: break;
    }
}

void psiEnableChapterPages() {
    const i32 chapter = psiCurrentChapter();
    for (i32 i = 0; i < PSI_POWERS; ++i) {
        // The chapter's entry is passed on as the level, so an entry of 2 also opens the second
        // page. Zero and negative entries open nothing.
        const i32 entry = psiChapterEntry(chapter, i);
        if (entry > 0) psiEnablePowerPages(entry, i);
    }
}

// Answers 0 when the primary player lacks the power or the number has no row; levels above 2 share
// the level 2 name.
u32 psiGetPowerNameText(i32 power) {
    const PsiPowerDef* row = psiPowerDef(power);
    const PlayerRecord* p = playerGetPrimary();
    const i32 level = p ? psiGetLevel(&p->psi, power) : 0;
    if (!row || level <= 0) return 0;
    return row->nameText[level > 2 ? 1 : level - 1];
}

void psiPreloadIcons() {
    const i32 chapter = psiCurrentChapter();
    // Chapter 0 and numbers past the table load nothing. Unlike the pages, icons are loaded for
    // any nonzero entry, negative ones included.
    if (chapter < 1 || chapter >= PSI_CHAPTERS) return;
    for (i32 i = 0; i < PSI_POWERS; ++i)
        if (psiChapterEntry(chapter, i) != 0) guiLoadSprite(psiPowerIcon(i));
}

u32 psiChapterHasPower(i32 power) {
    const i32 chapter = psiCurrentChapter();
    if (chapter < 1 || chapter >= PSI_CHAPTERS) return 0;
    return psiChapterEntry(chapter, power) != 0 ? 1u : 0u;
}
