// Spawn waves: the list of a wave's characters in play and its budget. The alarm and
// reinforcement waves themselves (their set-up from the level's rows, their update and their
// checkpoint words) stand in: no level sets up a wave, so no generator belongs to one.
#include "enemy/spawngen.h"

#include "character/chrrecord.h"

void spawnWavesLevelStart() {}
i32 spawnWavesUpdate() { return 0; }
void spawnWavesSync(SaveContext*) {}

void spawnWaveAddMember(SpawnWave* wave, PropRecord* object) {
    if (!wave || !object || wave->aliveCount >= SPAWN_WAVE_ALIVE) return;
    wave->alive[wave->aliveCount++] = object;
    const ChrRecord* c = chrRecordOf(object);
    const ChrSpawnDef* def = c ? static_cast<const ChrSpawnDef*>(c->def.get()) : nullptr;
    if (def && spawnTestOfDef(def) && !(def->w[GEN_FLAGS_B] & GEN_B_OUTSIDE_BUDGET)) --wave->budget;
}

void spawnWaveRemoveMember(SpawnWave* wave, PropRecord* object) {
    if (!wave || !object) return;
    for (i32 i = 0; i < wave->aliveCount && i < SPAWN_WAVE_ALIVE; ++i) {
        if (wave->alive[i].get() != object) continue;
        wave->alive[i] = wave->alive[--wave->aliveCount];
        wave->alive[wave->aliveCount] = nullptr;
        return;
    }
}
