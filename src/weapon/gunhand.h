// The player's state of one gun hand, embedded twice in each player record: the first-person
// model, the gun state and its timers, the trigger pull, recoil and sway.
#pragma once
#include "core/maths.h"
#include "core/types.h"

struct PropRecord;

// Gun states of a player hand.
constexpr i32 GUN_STATE_NONE = 0;
constexpr i32 GUN_STATE_READY = 1;
constexpr i32 GUN_STATE_BUSY = 2;
constexpr i32 GUN_STATE_STOWING = 3;
constexpr i32 GUN_STATE_BUILD = 4;
constexpr i32 GUN_STATE_SINGLE_ACTION = 5;  // the settle count before the draw
constexpr i32 GUN_STATE_RAISE = 6;
constexpr i32 GUN_STATE_RELOADING = 7;
constexpr i32 GUN_STATE_LOWERED = 8;
constexpr i32 GUN_STATE_HOLSTERING = 9;
constexpr i32 GUN_STATE_DRAWING = 10;
constexpr i32 GUN_STATE_BUILT = 11;

struct PlayerGunHand {              // 217 words
    Vector3 fpMuzzle;               // first-person muzzle of the last shot
    u32 pad0;
    Vector3 fpEjectStart;
    u32 pad1;
    Vector3 fpEjectEnd;
    u32 pad2;
    i32 modelsWord;                 // cleared when the models are made
    i32 state;                      // GUN_STATE_*
    f32 timer;                      // seconds, meaning per state
    i32 reloadStep;                 // 0/1; the power-arm state in the same place
    f32 reloadTimer;                // 0..1 progress of the reload sub-state
    Ptr32<PropRecord> fpModel;      // first-person gun model, null none
    i32 fireMode;                   // of the current trigger pull
    i32 held;                       // 1 when the current pull is a held trigger
    u32 words20[2];
    i32 fired;                      // 1 in the frame a shot left the gun
    f32 recoilPitch;                // degrees
    f32 swayAmplitude;
    Vector3 kick;
    f32 recoilValue;
    u32 words29[2];
    f32 windValue;
    f32 swayKick[7];                // three cleared words, two offsets, a roll and a weight
    f32 swayGate;                   // 1.0 after a shot
    i32 triggerLatch;
    f32 dryValue;
    u32 words42[20];
    Ptr32<PropRecord> extraModelA, extraModelB;
    i32 skinSlot;
    i32 ticksSinceTrigger;          // -1 none
    i32 shotTaken;                  // 1 once the current pull has fired
    i32 handSelect;
    i32 cancelA, cancelB;
    Ptr32<PropRecord> ownerProp;    // the character prop of the player that fired
    i32 playerIndex;
    i32 shots;
    f32 modeValue;
    i32 linkHandle;                 // -1 none
    u32 words75[120];
    i32 reloadSound;                // SoundHandle
    f32 bob;                        // -0.4 lowered, 0 ready
    i32 animState;                  // hand animation state 0..5
    u32 words198[18];
    i32 reloadSound2;               // SoundHandle
};
static_assert(sizeof(PlayerGunHand) == 217 * 4);
static_assert(offsetof(PlayerGunHand, state) == 13 * 4);
static_assert(offsetof(PlayerGunHand, fpModel) == 17 * 4);
static_assert(offsetof(PlayerGunHand, reloadSound2) == 864);

// The sway kick's words.
constexpr i32 GUN_SWAY_OFFSET_A = 3, GUN_SWAY_OFFSET_B = 4, GUN_SWAY_ROLL = 5, GUN_SWAY_WEIGHT = 6;

void gunPlayerHandReset(PlayerGunHand* hand);  // all zero, linkHandle -1, bob -0.4
void gunPlayerHandFree(PlayerGunHand* hand);   // the models freed, then reset
i32 gunSetState(PlayerGunHand* hand, i32 state);
typedef void (*GunStateTraceFn)(const PlayerGunHand* hand, i32 state);
void gunSetStateTraceForTests(GunStateTraceFn fn);  // sees every state change, null none
u32 gunAnimStateIs(const PlayerGunHand* hand, i32 state);
u32 gunPlayerHandBusy(const PlayerGunHand* hand);  // states 2..6
u32 gunPlayerGunReady(const PlayerGunHand* hand);
