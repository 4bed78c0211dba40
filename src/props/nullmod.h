// The empty object module and the debug drawing calls: entry points that keep their places
// in the fixed lists and in gameplay code, and return at once.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Vector3;

void nullmodMake();
void nullmodReset();
void nullmodRestart();
i32 nullmodPoke(PropRecord* object, const Vector3* vector, f32 value, i32 kind);   // 0
void nullmodLevelRestartBefore();
void nullmodLevelResetBefore();
void nullmodEarlyTick();
void nullmodDraw();
i32 nullmodExplosionQuery(const Vector3* position, f32 value);                     // 0
i32 nullmodEffectQuery(const Vector3* position, f32 value, u8 byte);               // 0
void nullmodWeaponHook(u32 weapon);

void dbgSphere(const Vector3* position, f32 radius, u32 colour, u32 colour2);
i32 dbgText(const char* label, const void* table, i32 kind, const PropRecord* object, const Vector3* position,
            u32 colour, i32 limit);                                                 // 0
// The point in the active camera's clip space; true only inside +/-w on x, y and z. The
// outputs (screen x, y and depth z / w) are optional.
bool dbgWorldToScreen(const Vector3* point, f32* outX, f32* outY, f32* outDepth);
