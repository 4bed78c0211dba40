// Doors and cupboards among the characters: which characters they look at, who is a player,
// and the keys characters carry.
#include "props/doorint.h"

#include "anim/anim.h"
#include "character/chrrecord.h"
#include "model/obinstance.h"
#include "player/player.h"
#include "props/prop.h"

namespace {
constexpr u32 SPAWN_FLAG_OPENS_DOORS = 0x40000;
}  // namespace

bool doorHasKey(PropRecord* prop, PropRecord* chrProp) {
    const DoorRecord* d = doorOf(prop);
    if (!d || !chrProp) return false;
    if (doorChrIsPlayer(chrProp) && g_doorDebugOpenAll) return true;
    ChrRecord* chr = chrRecordOf(chrProp);
    if (!chr) return false;
    if (!(d->flags & DOOR_HASBUTTON) && chr->def) {
        const u32* def = reinterpret_cast<const u32*>(chr->def.get());
        if (def[1] & SPAWN_FLAG_OPENS_DOORS) return true;
    }
    if (d->keyId <= 0) return false;
    for (const ChrInventoryEntry* e = chr->inventory.usedHead.get(); e; e = e->next.get())
        if (e->id == static_cast<u32>(d->keyId)) return true;
    return false;
}

// ---- Characters -------------------------------------------------------------------------------

PlayerRecord* doorChrPlayer(const PropRecord* chrProp) {
    if (!chrProp) return nullptr;
    for (i32 i = 0; i < playerGetCount(); ++i) {
        PlayerRecord* p = playerGet(i);
        if (p && p->chrProp.get() == chrProp) return p;
    }
    return nullptr;
}

bool doorChrIsPlayer(const PropRecord* chrProp) { return doorChrPlayer(chrProp) != nullptr; }

PropRecord* doorChrNext(i32* cursor, bool playersOnly) {
    // Cursor values below the player count walk the players, then 1000 + the active index.
    const i32 players = playerGetCount();
    while (*cursor < players) {
        PlayerRecord* p = playerGet((*cursor)++);
        PropRecord* c = p ? p->chrProp.get() : nullptr;
        if (c && propIsLive(c)) return c;
    }
    if (playersOnly) return nullptr;
    if (*cursor < 1000) *cursor = 1000;
    for (;;) {
        const ChrRecord* chr = aiActiveAt((*cursor)++ - 1000);
        if (!chr) return nullptr;
        PropRecord* c = chr->obj.get();
        // Players' records come first; their characters were walked above.
        if (c && (chr->slot >= players || !doorChrIsPlayer(c))) return c;
    }
}

// Until the characters say so: nobody is inert or a cutscene double.
bool doorChrIsInert(const PropRecord*) { return false; }
bool doorChrIsCutsceneDouble(const PropRecord*) { return false; }
bool doorChrIsDrawn(const PropRecord* chrProp) { return chrProp && !(chrProp->flags & PROP_FLAG_HIDDEN); }

bool doorChrOutOfBody(const PropRecord* chrProp) {
    const PlayerRecord* p = doorChrPlayer(chrProp);
    return p && p->moveMode == PLAYER_MOVE_REMOTE;
}

u32 doorChrPeekState(const PropRecord* chrProp) {
    const PlayerRecord* p = doorChrPlayer(chrProp);
    return p ? p->peekState : 0;
}

i32 doorChrCurrentAnim(PropRecord* chrProp) {
    const AnimTrack* t = chrProp ? animCurrentTrack(chrProp) : nullptr;
    return t ? static_cast<i32>(t->animId) : 0;
}
