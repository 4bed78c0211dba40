// What the gun module's files share among themselves.
#pragma once
#include "core/types.h"

struct ChrGunHand;
struct ChrRecord;
struct ModelInstance;
struct PlayerRecord;
struct ProjectileRecord;
struct PropRecord;
struct Vector3;
typedef i32 SoundHandle;

ChrRecord* gunHandOwner(ChrGunHand* hand);  // the hand's owner, else the current player's character
void gunModelClearDrawFlags(ModelInstance* instance);
// Not frozen, seen in some view, with bone matrices and parts: its muzzle can be posed.
bool gunModelPosed(const PropRecord* gun);
u32 gunViewMaskOf(const PlayerRecord* player);  // the view bit of the player's own view
void gunPlayRecoil(PropRecord* chrProp, i32 anim, f32 blend);
void gunCaseEject(ChrGunHand* hand, i32 mode);  // the shell case of the last shot
// Plays a sound of the guns (noted in the sound record); the handle.
SoundHandle gunSoundAt(i32 id, const Vector3* position, i32 delay, f32 range, f32 pitch);
f32 gunSkillSpreadFactor();
f32 gunSkillEnemyAccuracy();
f32 gunSkillSniperRate();
// The character's shot bookkeeping and its remote-device word.
void gunChrNoteShot(ChrRecord* chr, i32 source);
void gunChrClearRemoteWord(ChrRecord* chr);
