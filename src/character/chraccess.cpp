// The character fields other modules read, answered from the records: the animation core's
// two accessor tables, the cameras' list of characters and the statistics' hooks.
#include "character/chrrecord.h"

#include "anim/animchrext.h"
#include "anim/animobj.h"
#include "camera/camplayer.h"
#include "game/game.h"
#include "enemy/aisense.h"
#include "enemy/event.h"
#include "game/statshooks.h"
#include "player/playeraim.h"
#include "props/prop.h"

namespace {

// Lets the animation code, the cameras and the statistics read character state without knowing the
// record's layout. The readers look up the record behind a prop and fall back to a neutral value
// when there is none. chrInstallAccessors hands over the two tables and the hooks, and from then
// on values are pulled through them on demand. The camera list goes the other way: chrFeedCamera
// builds it from the active list and pushes it whenever chrCopyPoseMatrices runs.
ChrRecord* rec(const PropRecord* object) { return chrRecordOf(object); }

// A record field, or `none` for an object without a record.
template <auto Field, auto None>
auto field(const PropRecord* o) {
    const ChrRecord* c = rec(o);
    // None sets the type as well as the default: auto deduces the common type of both arms, and
    // the function must match its table slot exactly. Hence 0u for the unsigned fields and 0 for
    // the signed ones.
    return c ? c->*Field : None;
}
constexpr auto flags1 = field<&ChrRecord::flags1, 0u>;
constexpr auto flags2 = field<&ChrRecord::flags2, 0u>;
constexpr auto moveMode = field<&ChrRecord::moveMode, 0u>;
u64 behaviourMask(const PropRecord* o) {
    const ChrRecord* c = rec(o);
    // The cast comes before the shift because shifting a 32-bit word by 32 is undefined. Bit 0 of
    // behaviour[1] becomes bit 32 of the mask.
    return c ? (static_cast<u64>(c->behaviour[1]) << 32 | c->behaviour[0]) : 0;
}
f32 modelScale(const PropRecord* o) {
    const ChrRecord* c = rec(o);
    // A scale of 0 counts as unset and reads as 1.
    return c && c->modelScale != 0.0f ? c->modelScale : 1.0f;
}
f32 carryScale(const PropRecord* o) {
    const ChrRecord* c = rec(o);
    return c && c->carryScale != 0.0f ? c->carryScale : 1.0f;
}
i32 playerIndex(const PropRecord* o) {
    const ChrRecord* c = rec(o);
    return c && chrIsPlayer(c) ? c->slot : -1;
}

const AnimChrAccess CHR_ACCESS = {flags1, flags2, moveMode, behaviourMask, modelScale, carryScale, playerIndex};

// Scratch words for objects without a record, so the pose code always has somewhere to write.
f32 s_scratchHeading = -999.0f, s_scratchHeight = 0.0f;
u32 s_scratchSettled = 0;

constexpr auto targetKind = field<&ChrRecord::targetKind, 0>;
void lookPos(const PropRecord* o, f32 out[3]) {
    const ChrRecord* c = rec(o);
    for (i32 i = 0; i < 3; ++i) out[i] = c ? c->lookPos[i] : 0.0f;
}
f32* aimHeading(PropRecord* o) {
    ChrRecord* c = rec(o);
    // The caller gets the field itself, so a write changes the record at once. Objects without a
    // record share one scratch word and may read back what was written for another.
    return c ? &c->aimHeading : &s_scratchHeading;
}
f32* aimHeight(PropRecord* o) {
    ChrRecord* c = rec(o);
    return c ? &c->aimHeight : &s_scratchHeight;
}
u32* settled(PropRecord* o) {
    ChrRecord* c = rec(o);
    return c ? &c->aimSettled : &s_scratchSettled;
}
constexpr auto weapon = field<&ChrRecord::weapon, 0>;
constexpr auto weapon2 = field<&ChrRecord::weapon2, 0>;
i32 handB(const PropRecord* o) {
    const ChrRecord* c = rec(o);
    return c ? c->handB.gun : -1;
}
// The kind bits of the event the character last took, as the event service wrote them.
u32 heardKind(const PropRecord* o) {
    const EventChrState* s = eventChrState(rec(o));
    return s ? s->curEventKind : 0;
}
Matrix4* aimMatrix(PropRecord*) { return nullptr; }
i32 activeCount() { return aiActiveCount(); }
PropRecord* active(i32 index) {
    const ChrRecord* c = aiActiveAt(index);
    return c ? c->obj.get() : nullptr;
}
i32 playerAimMode(const PropRecord* o) { return playerRequestedPoseOf(o); }

// The order must follow the members of AnimChrExtAccess: aimHeading and aimHeight, or weapon and
// weapon2, share a type and would swap without a compile error.
const AnimChrExtAccess CHR_EXT = {targetKind, lookPos,   aimHeading, aimHeight, settled,
                                  weapon,     weapon2,   handB,      heardKind, aimMatrix,
                                  activeCount, active,   playerAimMode};

i32 statsRow(const ChrRecord* chr) { return chr ? chr->slot : -1; }
bool statsTestFlags(const ChrRecord* chr, u32 word, u32 flags) {
    return chrTestFlags(const_cast<ChrRecord*>(chr), static_cast<i32>(word), flags) != 0;
}
bool statsSenseTarget(const ChrRecord* chr, const ChrRecord* target, u32 flags) {
    // A null record on either side answers false before its obj is read.
    return chr && target && aiSenseTarget(chr->obj.get(), target->obj.get(), flags, nullptr) != 0;
}

}  // namespace

u32 chrGetFlagsWord(const ChrRecord* chr, i32 word) {
    if (!chr) return 0;
    switch (word) {
    case 1: return chr->flags1;
    case 2: return chr->flags2;
    case 3: return chr->flags3;
    default: return 0;
    }
}

void chrInstallAccessors() {
    animSetChrAccess(&CHR_ACCESS);
    animSetChrExtAccess(&CHR_EXT);
    g_statsHooks.chrRow = statsRow;
    g_statsHooks.chrTestFlags = statsTestFlags;
    g_statsHooks.senseTarget = statsSenseTarget;
}

// The cameras keep out of every active character: its feet, its body's height, and whether
// a player owns it.
void chrFeedCamera() {
    CamCharacter list[CAM_CHARACTERS_MAX];
    i32 n = 0, players = 0;
    // Players go in on the first pass and the others on the second, so a full list drops
    // non-players first and the players' entries lead it. With two players and one other
    // character, the players take entries 0 and 1 and the other takes entry 2.
    for (i32 pass = 0; pass < 2; ++pass)
        for (i32 i = 0; i < aiActiveCount() && n < CAM_CHARACTERS_MAX; ++i) {
            const ChrRecord* c = aiActiveAt(i);
            const PropRecord* o = c->obj.get();
            if (!o || chrIsPlayer(c) != (pass == 0)) continue;
            list[n].foot = {o->position[0], o->position[1], o->position[2]};
            list[n].height = chrBodyRow(c->body)->height;
            list[n].player = chrIsPlayer(c);
            players += list[n].player ? 1 : 0;
            ++n;
        }
    camCharactersSet(list, n, players);
}

PropRecord* chrHeldProp(const PropRecord* chrProp, i32 slot) {
    const ChrRecord* c = rec(chrProp);
    if (!c) return nullptr;
    switch (slot) {
        case 0: return c->handA.gunProp.get();
        case 1: return c->handB.gunProp.get();
        case 2: return c->attachment.get();
        default: return nullptr;
    }
}
