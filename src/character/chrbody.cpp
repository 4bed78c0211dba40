// Character bodies: the body and tuning tables (program data), the speech sets, the accuracy
// tables and their readers, the level preload of bodies, the warm-up and the attachment stubs.
#include "character/chrrecord.h"

#include "anim/lipsync.h"
#include "core/gui.h"
#include "core/lang.h"
#include "core/mem.h"
#include "game/game.h"
#include "hud/hud.h"
#include "lv/lvdesc.h"
#include "lv/lvplace.h"
#include "platform/win32_log.h"
#include "props/prop.h"
#include "sound/sound.h"
#include "sound/sounddefs.h"

#include <cstring>

namespace {

// Fills the body table while the program starts, deriving each row from the body's number and its
// kind bits, and keeps a constant tuning table beside it. The readers further down index both
// tables through one range check, so a bad body number gets row 0. At level start
// chrPreloadLevelBodies picks the bodies the level will use and passes each to chrPreloadBody,
// which requests its models, speech and portrait. Several bodies share one speech set, so a level
// stamp makes sure a set's lip-sync array is built once per level. Health and accuracy also depend
// on the current game setup.
constexpr u16 NO_PORTRAIT = 0xffff;
constexpr i32 LEVEL_NO_BODY_PRELOAD = 100;
constexpr u32 OPTION_BODY_FLAGS = 1u << 19;

// ---- Speech sets ------------------------------------------------------------------------------
// The category word is read by the speech queue; sound -1 is looked up from the text id.
// Categories: 1 surprise, 5 idle remark, 9 hit, 10 alert, 12 sighting, 14 pain, 16 call.
ChrSpeechRow s_linesGuard[] = {
    {1, 1200, -1}, {10, 1201, -1}, {12, 1202, 3100}, {9, 1203, -1}, {5, 1204, -1},
};
ChrSpeechRow s_linesCivilian[] = {
    {1, 1220, -1}, {5, 1221, -1}, {16, 1222, 3120},
};
ChrSpeechRow s_linesSmall[] = {
    {1, 1240, -1}, {5, 1241, -1},
};

// The rows stand in the order of SpeechSetId, which indexes them. A sound list ends at its first
// 0, and the line count must match the length of the line array it stands beside.
ChrSpeechSet s_speechSets[] = {
    {{3000, 3001, 3002, 3003, 3004, 3005, 0}, {3010, 3011, 0}, s_linesGuard, 5, nullptr},
    {{3020, 3021, 3022, 0}, {3030, 0}, s_linesCivilian, 3, nullptr},
    {{3040, 3041, 0}, {0}, s_linesSmall, 2, nullptr},
    {{0}, {0}, nullptr, 0, nullptr},  // silent bodies
};
enum SpeechSetId { SPEECH_GUARD, SPEECH_CIVILIAN, SPEECH_SMALL, SPEECH_NONE };
constexpr i32 SPEECH_SETS = sizeof s_speechSets / sizeof s_speechSets[0];
// The level whose memory holds each set's lip-sync array (0: not made yet).
u32 s_speechSetLevelStamp[SPEECH_SETS];
// Starts at 1 so that a zero stamp in s_speechSetLevelStamp can never look current.
u32 s_levelStamp = 1;

// ---- The body table ---------------------------------------------------------------------------
// Kind bits by body: 27 of the common kind, ten small bodies (0x4 and 0x8), the companions
// and the creatures.
constexpr u32 BODY_KINDS[CHR_BODIES] = {
    0x1,      0x1,     0x1,      0x1,     0x1,      0x1,      0x2,      0x2,     0x10,     0x20,     // 0..9
    0x40,     0x80,    0x80,     0x1,     0x1,      0x1,      0x100,    0x200,   0x400,    0x800,    // 10..19
    0x800,    0x1000,  0x2000,   0x4,     0x4,      0x4,      0x8,      0x8,     0x8,      0x4,      // 20..29
    0x8,      0x4,     0x8,      0x1,     0x1,      0x1,      0x1,      0x80,    0x8000,   0x8000,   // 30..39
    0x10000,  0x20000, 0x40000,  0x1,     0x1,      0x1,      0x1,      0x1,     0x80000,  0x100000, // 40..49
    0x200000, 0x1,     0x1,      0x1,     0x800000, 0x1,      0x8000,   0x1,     0x1,      0x80,     // 50..59
    0x4000,   0x4000,  0x4000,   0x4000,  0x4000000, 0x4000,  0x8000000, 0x1,    0x1,      0x2,      // 60..69
    0x1,      0x10,    0x20,     0x40,    0x100,    0x200,    0x400,    0x1000,  0x2000,   0x10000,  // 70..79
    0x20000,                                                                                          // 80
};

// Compares whole words rather than masking, which works because each entry of BODY_KINDS holds a
// single bit.
bool isSmall(u32 kind) { return kind == 0x4 || kind == 0x8; }

// The order of the tests matters: small bodies are taken out first, then the two highest kinds
// (bodies 64 and 66) go silent, and the body number splits the rest. Body 13 leaves 1 when divided
// by 3 and speaks as a civilian; body 12 leaves 0 and speaks as a guard.
SpeechSetId speechSetOf(i32 body, u32 kind) {
    if (isSmall(kind)) return SPEECH_SMALL;
    if (kind >= 0x4000000) return SPEECH_NONE;
    return (body % 3 == 1) ? SPEECH_CIVILIAN : SPEECH_GUARD;
}

// Companion portraits: sprite rows 500..516.
u16 portraitOf(i32 body) {
    // A body that isn't listed gets NO_PORTRAIT, which chrPreloadBody tests before it loads any
    // sprite.
    switch (body) {
    case 11: return 501;
    case 12: return 502;
    case 37: return 503;
    case 38: return 504;
    case 60: return 505;
    case 61: return 506;
    case 62: return 507;
    case 63: return 508;
    case 65: return 509;
    default: return NO_PORTRAIT;
    }
}

bool farLods(i32 body) { return body == 60 || body == 61 || body == 62 || body == 63 || body == 65 || body == 11 || body == 12; }

// The row starts zeroed, so a field not set here reads as 0. This runs during static
// initialisation and may rely only on tables that are constant by then.
ChrBodyRow makeBody(i32 b) {
    ChrBodyRow r{};
    const u32 kind = BODY_KINDS[b];
    const bool small = isSmall(kind);
    // Name texts lie in body order from 517, so body 10 is text 527 and a new body needs its text
    // at the matching place.
    r.nameTextId = static_cast<i16>(517 + b);
    r.portraitSprite = portraitOf(b);
    r.speechSet = &s_speechSets[speechSetOf(b, kind)];
    r.model = 0;
    r.lodModel1 = r.lodModel2 = -1;
    r.lodDist1 = farLods(b) ? 100.0f : 36.0f;
    r.lodDist2 = farLods(b) ? 400.0f : 256.0f;
    r.kindBits = kind;
    // Kind 0x1 is tested before the body number: body 5 is of that kind and gets 2 variants
    // although 5 divides by five, body 10 (kind 0x40) gets 3, and body 6 (kind 0x2) gets 1.
    r.variantCount = kind == 0x1 ? 2 : (b % 5 == 0 ? 3 : 1);
    r.height = small ? 1.08f : 1.8f;
    r.crouchHeight = small ? 0.7f : 1.0f;
    r.crawlHeight = 0.5f;
    r.radius = small ? 0.25f : 0.5f;
    r.size2 = r.size3 = 1.0f;
    r.groupWord = b == 54 ? 0 : -1;
    r.word16 = 0;
    if (b == 0) r.variantCount = 2;
    // Body 60 is the one row with lower-detail models; the others keep -1, which ends the model
    // loop in chrPreloadBody.
    if (b == 60) {
        r.lodModel1 = 1;
        r.lodModel2 = 2;
    }
    return r;
}


// ---- The tuning table ---------------------------------------------------------------------------
constexpr ChrTuningRow tuning(i32 accuracy, f32 health, f32 run, f32 walk, f32 sense, i32 t24, u32 flags, f32 a,
                              f32 b, i32 block, u32 colour, f32 mouth, f32 resist) {
    // The values fill ChrTuningRow by position, so reordering its fields would silently shift the
    // whole table. The 1.5 is the same in each row and therefore is no parameter.
    return {accuracy, health, run, walk, 1.5f, sense, t24, flags, a, b, block, colour, mouth, resist};
}
constexpr u32 GREY = 0x7f7f7f00u, WARM = 0x7f6e5a00u, COOL = 0x5a6e7f00u;
// The first number is an accuracy class, an index into the two accuracy tables, not a factor:
// class 8 reads 0.95 in the story and 0.12 elsewhere.
constexpr ChrTuningRow GUARD = tuning(8, 1.0f, 3.9f, 1.4f, 10.0f, 0, 0x1, 0.2f, 0.5f, 1, GREY, 0.5f, 0.8f);
constexpr ChrTuningRow TOUGH = tuning(10, 1.5f, 3.9f, 1.4f, 12.0f, 1, 0x2000, 0.2f, 0.5f, 2, COOL, 0.5f, 1.2f);
constexpr ChrTuningRow CIVILIAN = tuning(2, 0.5f, 3.6f, 1.4f, 8.0f, 0, 0, 0.2f, 0.5f, 0, WARM, 0.6f, 0.5f);
constexpr ChrTuningRow SMALL = tuning(1, 1.0f, 4.0f, 1.4f, 9.0f, 2, 0, 0.0f, 0.0f, 0, GREY, 0.4f, 0.4f);
constexpr ChrTuningRow COMPANION = tuning(12, 2.0f, 4.1f, 2.0f, 15.0f, 1, 0x2001, 0.2f, 0.5f, 2, WARM, 0.7f, 1.8f);

}  // namespace

// Filled by the initialiser below, not by constant data, so a static initialiser in another source
// file could run earlier and read zeroed rows.
ChrBodyRow g_chrBodies[CHR_BODIES];

namespace {
// The flag exists only so that its initialiser runs the loop before the game starts.
const bool s_bodiesMade = [] {
    for (i32 b = 0; b < CHR_BODIES; ++b) g_chrBodies[b] = makeBody(b);
    return true;
}();
}  // namespace

// The tuning rows: guards, tough guards (flag 0x2000), civilians, the small bodies and the
// companions; bodies 0, 22 and 26 as the game has them.
const ChrTuningRow g_chrTuning[CHR_BODIES] = {
    tuning(14, 0.55f, 3.9f, 1.4f, 7.0f, 0, 0, 0.2f, 0.5f, 1, WARM, 0.7f, 0.4f),                         // 0
    CIVILIAN, GUARD, GUARD, TOUGH, GUARD, GUARD, CIVILIAN, GUARD, GUARD,                                // 1..9
    GUARD, COMPANION, COMPANION, TOUGH, GUARD, CIVILIAN, GUARD, TOUGH, GUARD, CIVILIAN,                 // 10..19
    GUARD, TOUGH,                                                                                       // 20, 21
    tuning(9, 2.5f, 3.2f, 1.4f, 14.0f, 1, 0x4000, 0.2f, 0.5f, 2, COOL, 0.5f, 1.0f),                    // 22
    SMALL, SMALL, SMALL,                                                                                // 23..25
    tuning(1, 1.0f, 4.0f, 1.4f, 9.0f, 2, 0, 0.0f, 0.0f, 0, GREY, 0.4f, 0.4f),                          // 26
    SMALL, SMALL, SMALL, SMALL, SMALL, SMALL,                                                           // 27..32
    GUARD, TOUGH, GUARD, CIVILIAN, COMPANION, COMPANION, COMPANION, TOUGH,                              // 33..40
    TOUGH, TOUGH, GUARD, GUARD, CIVILIAN, GUARD, TOUGH, GUARD, TOUGH, TOUGH,                            // 41..50
    GUARD, CIVILIAN, GUARD, GUARD, GUARD, COMPANION, GUARD, TOUGH, COMPANION,                           // 51..59
    COMPANION, COMPANION, COMPANION, COMPANION, TOUGH, COMPANION, TOUGH, GUARD, CIVILIAN, GUARD,        // 60..69
    GUARD, GUARD, CIVILIAN, GUARD, GUARD, TOUGH, GUARD, GUARD, CIVILIAN, TOUGH,                         // 70..79
    TOUGH,                                                                                              // 80
};

// The story table climbs with the class, and chrGetAccuracy adds a skill bonus on top of it.
const f32 g_chrAccuracyStory[CHR_ACCURACY_CLASSES] = {0.0f,  0.05f, 0.15f, 0.2f, 0.35f, 0.45f, 0.75f, 0.85f,
                                                      0.95f, 1.0f,  1.1f,  1.5f, 1.75f, 2.0f,  2.5f,  3.75f};
// Class 0 breaks the climb here: it holds 3.75 while classes 1 to 15 run from 0.01 to 0.2. Since
// class 0 is also the fallback for a missing record, such an object reads 3.75.
const f32 g_chrAccuracyOther[CHR_ACCURACY_CLASSES] = {3.75f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.1f, 0.11f,
                                                      0.12f, 0.13f, 0.14f, 0.15f, 0.16f, 0.17f, 0.18f, 0.2f};

namespace {
// Keeps each table read in range. The log flag is shared by all callers, so only the first bad
// number of a run is reported and later ones quietly get row 0.
i32 checkedBody(i32 body) {
    if (body >= 0 && body < CHR_BODIES) return body;
    static bool logged = false;
    if (!logged) logPrintf("chr: body %d is outside the body table; row 0 answers\n", body);
    logged = true;
    return 0;
}

// One word per type, with bit n standing for attachment slot n.
u32 s_attachLoaded[CHR_BODIES];

// The game's option word.
u32 optionWord() { return static_cast<u32>(g_gameSetupCurrent.word19); }
bool storyGame() { return g_gameSetupCurrent.gameMode == 2; }

// Spawn pairs keep the factor as raw float bits in an integer word. Copying the bytes keeps the
// bits, so 0x3f000000 reads as 0.5, where a cast would convert the integer's value.
f32 factorOf(u32 word) {
    f32 f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// Stops at the first entry that isn't positive or after n entries, so a completely full list needs
// no closing 0.
void markSounds(const i16* list, i32 n) {
    for (i32 i = 0; i < n && list[i] > 0; ++i) soundForgetId(list[i]);
}

// Works in two passes over the lines: the first resolves sound ids and totals the lip-sync keys,
// the second writes the keys into one buffer of that size. Later bodies with the same set in the
// same level only repeat the sound calls.
void preloadSpeech(ChrSpeechSet* set) {
    if (!set) return;
    markSounds(set->sounds, 18);
    markSounds(set->sounds2, 6);
    // The subtraction gives a valid index only for a set that lies inside s_speechSets.
    const i32 index = static_cast<i32>(set - s_speechSets);
    const bool makeKeys = s_speechSetLevelStamp[index] != s_levelStamp;
    if (makeKeys) {
        // Stamped before the allocation, so a failed one isn't tried again until the next level.
        s_speechSetLevelStamp[index] = s_levelStamp;
        // A set without lines gets a null array, which also drops the pointer left from the level
        // before.
        set->lipSync = set->lineCount > 0
                           ? static_cast<Ptr32<void>*>(memAlloc(sizeof(Ptr32<void>) * static_cast<u32>(set->lineCount), MEM_LEVEL))
                           : nullptr;
    }
    i32 keys = 0;
    for (i32 i = 0; i < set->lineCount; ++i) {
        ChrSpeechRow& line = set->lines[i];
        // The id found replaces the -1 in the static row, so later preloads take the other branch
        // instead of looking it up again.
        if (line.soundId == -1) line.soundId = static_cast<i16>(soundLineLookup(line.textId));
        else soundForgetId(line.soundId);
        if (!makeKeys) continue;
        const char* text = textGet(line.textId);
        // No buffer is passed in this pass; the call serves to add the line's share to keys.
        if (text && *text) animLipSyncFromText(text, &keys, nullptr);
        // Level memory isn't assumed to be zeroed. A line without text, or a buffer that can't be
        // had, leaves this null in place.
        if (set->lipSync) set->lipSync[i] = nullptr;
    }
    if (!makeKeys || !set->lipSync || keys == 0) return;
    void* buffer = animLipSyncAlloc(&keys);
    if (!buffer) return;
    for (i32 i = 0; i < set->lineCount; ++i) {
        const char* text = textGet(set->lines[i].textId);
        // Must be the same test as in the first pass, or the lines written would differ from the
        // lines counted.
        if (!text || !*text) continue;
        set->lipSync[i] = animLipSyncFromText(text, &keys, buffer);  // the keys of one line follow the line before
    }
}

// Bounds of the bodies listed in noticeRow; a new case outside them would never be reached.
constexpr i32 NOTICE_FIRST = 11, NOTICE_LAST = 65;

i32 noticeRow(i32 body) {
    switch (body) {
    case 11: case 12: case 37: case 59: return 0;
    case 38: case 39: case 56: return 1;
    case 61: return 2;
    case 62: return 3;
    case 63: return 4;
    case 60: return 5;
    case 65: return 6;
    default: return -1;
    }
}

// Returns the text id shown, or -1 when the body has no notice. The callers' bases 680 and 687 lie
// seven apart and the rows run from 0 to 6, so an eighth row would run into the second block: 680
// + 7 is 687.
i32 showNotice(i32 body, i32 base) {
    if (body < NOTICE_FIRST || body > NOTICE_LAST) return -1;
    const i32 row = noticeRow(body);
    if (row < 0) return -1;
    const i32 text = base + row;
    hudAddNotice(0, 0, textGet(text), 0.0f);
    return text;
}
}  // namespace

// Never null, but the row is shared and writable: a change made through it reaches every character
// with that body.
ChrBodyRow* chrBodyRow(i32 body) { return &g_chrBodies[checkedBody(body)]; }
const ChrTuningRow* chrTuningRow(i32 body) { return &g_chrTuning[checkedBody(body)]; }

i32 chrBodyGetAccuracyClass(i32 body) { return chrTuningRow(body)->accuracyClass; }
// The value returned is the run speed column.
f32 chrBodyGetRating(i32 body) { return chrTuningRow(body)->runSpeed; }
f32 chrBodyGetWalkSpeed(i32 body) { return chrTuningRow(body)->walkSpeed; }
f32 chrBodyGetSenseRange(i32 body) { return chrTuningRow(body)->senseRange; }
i32 chrBodyGetTuning24(i32 body) { return chrTuningRow(body)->tuning24; }
u32 chrBodyGetFlags(i32 body) { return chrTuningRow(body)->flags; }
i32 chrBodyGetBlockClass(i32 body) { return chrTuningRow(body)->blockClass; }
u32 chrBodyGetSubtitleColour(i32 body) { return chrTuningRow(body)->subtitleColour; }
f32 chrBodyGetMouthScale(i32 body) { return chrTuningRow(body)->mouthScale; }
f32 chrBodyGetTkResistTime(i32 body) { return chrTuningRow(body)->tkResistTime; }

// Bit 0 is answered whatever the options say; other bits count only while the option bit is set.
// For a companion (0x2001), asking for 0x2000 gives 0 with the option off and 0x2000 with it on.
// Callers should test for nonzero, not for 1.
u32 chrBodyHasFlag(i32 body, u32 bits) {
    const u32 flags = chrBodyGetFlags(body);
    if ((bits & 1) && (flags & 1)) return 1;
    return (optionWord() & OPTION_BODY_FLAGS) ? flags & bits : 0;
}

f32 chrBodyGetHealth(i32 body) {
    const f32 health = chrTuningRow(body)->health;
    const LevelDescriptor* d = lvGetDescriptor(g_gameSetupCurrent.level);
    const LvSpawnTypeList* list = d ? d->spawnTypes.get() : nullptr;
    if (!list || !list->pairs) return health;
    for (i32 i = 0; i < list->pairCount; ++i) {
        if (list->pairs[i].chrType != body) continue;
        const f32 factor = factorOf(list->pairs[i].second);
        if (factor != -1.0f && factor <= 1.0f) return factor * health;
    }
    return health;
}

// A missing record or a class out of range counts as class 0. In the story the skill adds to the
// table: class 8 gives 1.95 at skill 0, 1.45 at skill 1 and 0.95 at any other.
f32 chrGetAccuracy(const PropRecord* object) {
    const ChrRecord* chr = chrRecordOf(object);
    i32 c = chr ? chr->accuracyClass : 0;
    if (c < 0 || c >= CHR_ACCURACY_CLASSES) c = 0;
    if (!storyGame()) return g_chrAccuracyOther[c];
    const f32 bonus = g_gameSetupCurrent.skill == 0 ? 1.0f : (g_gameSetupCurrent.skill == 1 ? 0.5f : 0.0f);
    return g_chrAccuracyStory[c] + bonus;
}

// The level descriptor carries no streamed body groups yet: every body may be preloaded with
// its models.
i32 chrBodyAllowed(i32) { return 1; }

// Without models the speech and the portrait are still loaded. The second argument is ignored.
void chrPreloadBody(i32 body, i32, i32 withModels) {
    const ChrBodyRow* row = chrBodyRow(body);
    if (withModels) {
        propPreloadDef(row->model);
        for (i32 lod : {row->lodModel1, row->lodModel2}) {
            // Detail models are filled from the first slot on, so an empty first slot means the
            // second is empty too.
            if (lod == -1) break;
            propPreloadDef(lod);
        }
    }
    preloadSpeech(row->speechSet.get());
    if (row->portraitSprite != NO_PORTRAIT) {
        guiLoadSprite(row->portraitSprite);
        // The portrait of body 11 brings two further sprites with it.
        if (row->portraitSprite == 501) {
            guiLoadSprite(500);
            guiLoadSprite(517);
        }
        if (row->portraitSprite == 515) guiLoadSprite(512);
    }
}

void chrPreloadLevelBodies() {
    // Each new level makes the lip-sync arrays again: the old ones lay in level memory.
    ++s_levelStamp;
    if (storyGame()) {
        // Returns after the stamp has moved on, so this level still counts as a new one for the
        // speech sets.
        if (g_gameSetupCurrent.level == LEVEL_NO_BODY_PRELOAD) return;
        for (i32 i = 0, n = lvGetSpawnPairCount(); i < n; ++i) {
            i32 body = 0, type = 0;
            lvGetSpawnCharType(i, &body, &type);
            chrPreloadBody(body, type, chrBodyAllowed(body));
        }
        return;
    }
    // Outside the story the count comes from the character records, so chrAllocRecords has to run
    // first; without records it is 0 and no bot body is preloaded.
    if (chrAiSlotCount() <= 0) return;
    for (i32 k = 0; k < g_gameSetupCurrent.botCount; ++k) {
        // Bots take the slots straight after the players: with 2 players, the second bot (k = 1)
        // is in slot 3.
        const i32 slot = g_gameSetupCurrent.playerCount + k;
        if (slot < 0 || slot >= GAMESETUP_MAX_SLOTS) break;
        const i32 body = g_gameSetupCurrent.charType[slot];
        chrPreloadBody(body, body, 1);
    }
}

// Creates one object from the body's model and frees it at once, so the caller gets nothing to
// own.
void chrWarmBody(i32 body, i32 type) {
    static const f32 ORIGIN[3] = {0.0f, 0.0f, 0.0f};
    PropRecord* object = propCreateOfType(1, chrBodyRow(body)->model, ORIGIN, ORIGIN, nullptr, 0, 0);
    // No type has attachments, so no attachment slot is ever set up here.
    for (i32 slot = 0; slot < 6; ++slot)
        if (chrTypeAttachment(type, slot) != -1 && type >= 0 && type < CHR_BODIES) s_attachLoaded[type] |= 1u << slot;
    propFree(object);
}

// -1 means no attachment; slots 0 to 4 answer it without asking further.
i32 chrTypeAttachment(i32 type, i32 slot) { return slot == 5 ? chrTypeAttachment5(type) : -1; }
i32 chrTypeAttachment5(i32) { return -1; }
i32 chrTypeIsSpecial(i32) { return 0; }
// Hands out the array itself, CHR_BODIES words long, so that chrAllocRecords can clear it for a
// new level.
u32* chrAttachLoadedWords() { return s_attachLoaded; }

i32 chrNoticeCompanionA(i32 body) { return showNotice(body, 680); }
i32 chrNoticeCompanionB(i32 body) { return showNotice(body, 687); }
