// Which characters take part in the AI and for how long: slots, freezing, the cap on active
// characters, the kill and removal, and the story tuning tables.
#pragma once
#include "core/types.h"
#include "lv/lvdesc.h"

struct PropRecord;
struct ChrRecord;
struct DamageRecord;

// The story tuning: five curves of 11 points and four rows of 7 values.
struct AiTuningTables {
    f32 curveA[11], curveB[11], curveC[11], curveD[11], curveE[11];
    f32 rows[4][7];
};
const AiTuningTables& aiTuning();

i32 aiActiveCap();  // AI characters allowed on the active list: 16 on level 63, 12 on 78, else 8
// The level's choice of a character to evict when all 50 AI slots are used (level 52 only).
typedef PropRecord* (*AiEvictFn)();
void aiSetEvictChooser(AiEvictFn fn);
// A new AI character from a definition in the last free AI slot (the count grows up to 50);
// -1 when none is free.
i32 aiAllocSlot(const ChrSpawnDef* def, i32 pad, u32 body, u32 type, u32 spare, i32 variant, u32 extra);

i32 aiSuspend(PropRecord* object);   // 1 when it left the active list
i32 aiResume(PropRecord* object);    // 1 when it rejoined it
void aiSuspendAll();
void aiFreezeForScript();  // every character but the spared ones, for a script
void aiThawForScript();
// Options: 0x1 every player and AI slot (else the active list), 0x2 dead ones too, 0x4 from
// slot 0 (else from the player count).
PropRecord* chrFindByTagEx(u32 tag, u32 options);

i32 aiKill(DamageRecord* damage);    // message 7's answer
i32 aiCanBeCulled(const ChrRecord* chr);
f32 aiCullScore(PropRecord* object);
void aiCullActive();
void aiMakeDormant(PropRecord* object);
void chrDespawnRefund(PropRecord* object);  // removal that gives the spawn back to its generator
void aiForgetTarget(PropRecord* object);
void aiRetargetAway(PropRecord* object);
void aiRetargetAwayIfAlive(PropRecord* object);  // only chasers alive and not climbing
i32 aiDropDeadTarget(PropRecord* object);         // answers 0
void aiTargetPrimaryPlayer(PropRecord* object);
void aiStandDownAll();
i32 aiEnterNoRoute(PropRecord* object);
u32 chrRemove(PropRecord* object);
// Behaviour 3: the first AI frame of a new character; answers nothing of note.
void aiSpawnFirstFrame(PropRecord* object);
