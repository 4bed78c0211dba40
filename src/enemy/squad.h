// Squads in their least form: the records, members and target lists that level code and scripts
// create, fill, order and ask, a go-to-pad order that the members walk, and the busy test.
// Cover pads, the battle map, engaging and radio chatter are not part of it.
#pragma once
#include "core/types.h"

struct PropRecord;

constexpr i32 SQUAD_RECORDS = 20;
constexpr i32 SQUAD_MEMBER_RECORDS = 25;
constexpr i32 SQUAD_MAX_MEMBERS = 15;
constexpr i32 SQUAD_MAX_TARGETS = 16;
constexpr i32 SQUAD_MAX_ZONES = 25;
constexpr i32 SQUAD_MAX_TARGET_SQUADS = 6;
constexpr u32 SQUAD_SIDE_ENEMY = 0x454E434D;   // "ENCM"
constexpr u32 SQUAD_SIDE_FRIEND = 0x524F4441;  // "RODA"

// States.
constexpr i32 SQUAD_IDLE = 1, SQUAD_FOLLOW = 2, SQUAD_ENGAGE_START = 4, SQUAD_ENGAGING = 8, SQUAD_ORDER = 16;
// Order kinds, statuses and flags.
constexpr i32 SQUAD_ORDER_ENGAGE = 1, SQUAD_ORDER_GOTO_PAD = 4;
constexpr i32 SQUAD_ORDER_NEW = 1, SQUAD_ORDER_RUNNING = 2, SQUAD_ORDER_DONE = 4;
constexpr u32 SQUAD_ORDER_RUN = 4, SQUAD_ORDER_TELEPORT = 8;

struct SquadRecord;

struct SquadOrder {
    i32 kind;
    u32 id;          // from the shared counter
    i32 status;      // SQUAD_ORDER_NEW / RUNNING / DONE
    i32 argument;
    i32 pad;         // pad index, -1 none
    u32 flags;
};

struct SquadTargetList {
    u32 targets[SQUAD_MAX_TARGETS];
    i32 targetCount;
    u32 squads[SQUAD_MAX_TARGET_SQUADS];  // handles of target squads
    i32 squadCount;
    i32 zones[SQUAD_MAX_ZONES];
    i32 zoneCount;
};

struct SquadMember {
    u32 character;   // object handle, 0 free
    SquadRecord* squad;
    i32 role;
    u32 orderId;     // the last order whose part this member completed
    i32 animRequest; // an animation a script asked for, 0 none
    i32 animPlaying;
    f32 animBlend, animSpeed;
    u32 release;     // the member may be let go by the squad
    u32 arrived;
};

struct SquadRecord {
    u32 id;          // four-character tag
    u32 handle;      // index << 25 | serial; 0 free
    u32 flags;
    u32 side;        // side tag
    i32 state;       // 0 free
    i32 group;       // zone group, -1 none
    SquadMember* members[SQUAD_MAX_MEMBERS];
    i32 memberCount;
    i32 combatMode;
    i32 tuning;
    SquadTargetList targets;
    f32 damageFactor;
    i32 fireMode;
    f32 fireA, fireB;
    i32 burstCount;
    f32 burstValue;
    SquadOrder order;
    SquadOrder* currentOrder;  // the order block while an order runs
    u32 attackTarget;
    i32 attackCounters[2];
};

void squadReset();
SquadRecord* squadCreateOnSide(u32 sideTag, u32 id);  // null for an unknown side or no free record
SquadRecord* squadFindById(u32 id);
SquadRecord* squadFind(u32 handle);                  // live and active, else null
SquadRecord* squadOfChr(const PropRecord* chr);
SquadMember* squadMemberOf(const PropRecord* chr);
PropRecord* squadMemberChr(const SquadMember* m);   // null once the member's character is gone
PropRecord* squadFindMemberByTag(SquadRecord* squad, u32 tag);
void squadAddMember(PropRecord* chr, SquadRecord* squad, i32 role);
void squadRemoveMember(PropRecord* chr, i32 toDefault);
void squadRemoveAll(SquadRecord* squad);
void squadIssueOrder(SquadRecord* squad, i32 argument);
void squadGoToPad(SquadRecord* squad, i32 padIndex, u32 orderFlags);
void squadSetCombatMode(SquadRecord* squad, i32 mode);
void squadSetFlags(SquadRecord* squad, u32 bits);
void squadClearFlags(SquadRecord* squad, u32 bits);
void squadSetMembersParam(SquadRecord* squad, f32 value);
void squadSetMembersFireBurst(SquadRecord* squad, i32 count, f32 value, i32 store);
void squadSetMembersFireMode(SquadRecord* squad, i32 mode, f32 a, f32 b, i32 store);
void squadAddTarget(SquadTargetList* list, PropRecord* object);
void squadTargetListClear(SquadTargetList* list);
void squadTargetListAddSquad(SquadTargetList* list, u32 handle);
i32 squadIsBusy(const SquadRecord* squad);
i32 squadTakePosition(PropRecord* chr, i32 padIndex);  // 1 when the position was free or its own
void squadMemberSetAnim(PropRecord* chr, i32 anim, f32 blend, f32 speed);
// The character's firing settings as scripts set them: the burst override and the mode.
void chrSetFireBurst(PropRecord* chr, i32 count, f32 value);
void chrSetFireMode(PropRecord* chr, i32 mode, f32 a, f32 b);
// One frame of a member in the squad behaviour: it walks the squad's go-to-pad order.
void squadMemberUpdate(PropRecord* chr);

// ---- Checkpoints ---------------------------------------------------------------------------------
struct SaveContext;
// The squads' section of the checkpoint: members, squads and the order counter, one field list
// for both directions. Restored once the characters are back, so members find their people.
void squadSyncCheckpoint(SaveContext* ctx);
SquadRecord* squadRecords();              // SQUAD_RECORDS
SquadMember* squadMemberRecords();        // SQUAD_MEMBER_RECORDS
u32* squadOrderCounter();
void squadSerialPast(u32 handle);         // the next handle's serial lies past this one's
