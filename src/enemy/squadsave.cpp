// The squads' section of the checkpoint. References between the pools (a member's squad, a
// squad's members) are written as the records' 32-bit addresses: a checkpoint is restored only
// within the run that took it, where the pools keep their places. The battle map, the sides and
// the chatter table are not kept by this build's squads: their words are written as zeros.
#include "enemy/squad.h"

#include "character/chrrecord.h"
#include "game/save.h"
#include "props/prop.h"

#include <cstring>

namespace {

bool saving(const SaveContext* ctx) { return ctx->mode != 0; }
void word(SaveContext* ctx, u32* w) { saveField(ctx, w); }
void words(SaveContext* ctx, void* p, u32 bytes) { ctx->cursor = saveSync(ctx, p, bytes, p, bytes); }
// A word that this build keeps nowhere: written as `value`, read and dropped.
void spare(SaveContext* ctx, u32 value) { word(ctx, &value); }

template <class T> u32 refOf(const T* p) { return static_cast<u32>(reinterpret_cast<uptr>(p)); }
// A saved reference back to its record: only the address of a record of the pool counts.
template <class T> T* recordOf(u32 ref, T* pool, i32 count) {
    const uptr base = reinterpret_cast<uptr>(pool), at = ref;
    if (at < base || at >= base + sizeof(T) * static_cast<uptr>(count) || (at - base) % sizeof(T)) return nullptr;
    return pool + (at - base) / sizeof(T);
}

void syncMember(SaveContext* ctx, SquadMember* m) {
    SquadRecord* squads = squadRecords();
    u32 squad = refOf(m->squad), role = static_cast<u32>(m->role);
    word(ctx, &squad);
    word(ctx, &role);
    word(ctx, &m->orderId);
    const u32 point[3] = {};
    for (u32 w : point) spare(ctx, w);
    saveField(ctx, &m->animRequest);
    saveField(ctx, &m->animPlaying);
    saveField(ctx, &m->animBlend);
    spare(ctx, 0);  // claim frame
    spare(ctx, 0);  // crouch
    word(ctx, &m->arrived);
    spare(ctx, static_cast<u32>(-1));  // claimed pad
    saveField(ctx, &m->animSpeed);
    word(ctx, &m->release);
    if (saving(ctx)) return;
    m->squad = recordOf(squad, squads, SQUAD_RECORDS);
    m->role = static_cast<i32>(role);
}

void syncSquad(SaveContext* ctx, SquadRecord* s) {
    SquadMember* members = squadMemberRecords();
    saveField(ctx, &s->state);
    spare(ctx, 0);  // sub-state
    saveField(ctx, &s->group);
    saveField(ctx, &s->combatMode);
    saveField(ctx, &s->tuning);
    saveField(ctx, &s->damageFactor);
    words(ctx, &s->order, sizeof s->order);
    u32 current = s->currentOrder ? 1 : 0;
    word(ctx, &current);
    spare(ctx, 0);  // planner mode
    for (i32 i = 0; i < 3; ++i) spare(ctx, 0);  // goal point
    spare(ctx, static_cast<u32>(-1));           // goal pad
    SquadTargetList& t = s->targets;
    words(ctx, t.targets, sizeof t.targets);
    saveField(ctx, &t.targetCount);
    words(ctx, t.squads, sizeof t.squads);
    saveField(ctx, &t.squadCount);
    spare(ctx, 0);  // target filter
    spare(ctx, 0);  // watch mode
    saveField(ctx, &t.zoneCount);
    words(ctx, t.zones, sizeof t.zones);
    u32 refs[SQUAD_MAX_MEMBERS];
    for (i32 i = 0; i < SQUAD_MAX_MEMBERS; ++i) refs[i] = saving(ctx) ? refOf(s->members[i]) : 0;
    words(ctx, refs, sizeof refs);
    saveField(ctx, &s->memberCount);
    saveField(ctx, &s->fireMode);
    saveField(ctx, &s->fireA);
    saveField(ctx, &s->fireB);
    saveField(ctx, &s->burstCount);
    saveField(ctx, &s->burstValue);
    word(ctx, &s->attackTarget);
    words(ctx, s->attackCounters, sizeof s->attackCounters);
    if (saving(ctx)) return;
    // Counts of a damaged stream stay inside their tables; members that did not come back drop out.
    auto clamp = [](i32* n, i32 max) { *n = *n < 0 ? 0 : *n > max ? max : *n; };
    clamp(&t.targetCount, SQUAD_MAX_TARGETS);
    clamp(&t.squadCount, SQUAD_MAX_TARGET_SQUADS);
    clamp(&t.zoneCount, SQUAD_MAX_ZONES);
    clamp(&s->memberCount, SQUAD_MAX_MEMBERS);
    i32 kept = 0;
    for (i32 i = 0; i < s->memberCount; ++i) {
        SquadMember* m = recordOf(refs[i], members, SQUAD_MEMBER_RECORDS);
        if (m && m->character && m->squad == s) s->members[kept++] = m;
    }
    for (i32 i = kept; i < SQUAD_MAX_MEMBERS; ++i) s->members[i] = nullptr;
    s->memberCount = kept;
    s->currentOrder = current ? &s->order : nullptr;
}

}  // namespace

void squadSyncCheckpoint(SaveContext* ctx) {
    SquadRecord* squads = squadRecords();
    SquadMember* members = squadMemberRecords();
    spare(ctx, refOf(members));                 // the member pool, for presence
    for (i32 i = 0; i < 2; ++i) spare(ctx, 0);  // the two sides
    spare(ctx, static_cast<u32>(-1));           // the battle map's zone group
    for (i32 i = 0; i < 3; ++i) spare(ctx, 0);  // chatter table, rows, filter

    // What the stream does not bring back does not exist: the pools start empty.
    if (!saving(ctx))
        for (i32 i = 0; i < SQUAD_RECORDS; ++i) squads[i] = SquadRecord{};
    for (i32 i = 0; i < SQUAD_MEMBER_RECORDS; ++i) {
        SquadMember* m = &members[i];
        if (!saving(ctx)) *m = SquadMember{};
        word(ctx, &m->character);
        if (!m->character) continue;
        syncMember(ctx, m);
        if (saving(ctx)) continue;
        // The member's character came back under its saved handle; without it the member is free.
        ChrRecord* c = chrRecordOf(propFindByHandle(m->character));
        if (c && c->obj && c->obj->type == PROP_TYPE_CHR) c->squad = m;
        else *m = SquadMember{};
    }

    if (saving(ctx)) {
        u8* reserved = saveReserveCount(ctx);
        u32 n = 0;
        for (i32 i = 0; i < SQUAD_RECORDS; ++i) {
            SquadRecord* s = &squads[i];
            if (!s->state) continue;
            word(ctx, &s->handle);
            word(ctx, &s->id);
            word(ctx, &s->flags);
            word(ctx, &s->side);
            syncSquad(ctx, s);
            ++n;
        }
        saveWriteCount(reserved, n);
    } else {
        const u32 n = saveReadCount(ctx, 16);
        for (u32 k = 0; k < n && !saveExhausted(ctx); ++k) {
            u32 head[4] = {};
            words(ctx, head, sizeof head);
            const u32 index = head[0] >> 25;
            // A squad whose handle names no record is read to its end into a spare record.
            SquadRecord spareRecord{};
            SquadRecord* s = head[0] && index < static_cast<u32>(SQUAD_RECORDS) ? &squads[index] : &spareRecord;
            *s = SquadRecord{};
            s->handle = head[0];
            s->id = head[1];
            s->flags = head[2];
            s->side = head[3];
            syncSquad(ctx, s);
            if (s == &spareRecord) continue;
            if (!s->state) *s = SquadRecord{};
            else squadSerialPast(s->handle);
        }
        // Members whose squad did not come back are free again.
        for (i32 i = 0; i < SQUAD_MEMBER_RECORDS; ++i) {
            SquadMember* m = &members[i];
            if (!m->character || (m->squad && m->squad->state)) continue;
            if (ChrRecord* c = chrRecordOf(propFindByHandle(m->character)); c && c->squad.get() == m) c->squad = nullptr;
            *m = SquadMember{};
        }
    }
    word(ctx, squadOrderCounter());
    if (!saving(ctx) && *squadOrderCounter() == 0) *squadOrderCounter() = 1;
    for (i32 i = 0; i < 3; ++i) {
        spare(ctx, 0);  // side in use
        spare(ctx, 0);  // side flags
    }
}
