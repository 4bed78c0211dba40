// Effect files: every effect is loaded by name from "win32\fx\<name>.fx" into one map at
// device creation; all share one effect pool, so a shared parameter set on "_default"
// reaches every effect. "_startup" runs once to put the device into a known state.
#pragma once
#include "core/types.h"

class GfxxEffect;
struct Matrix4;

constexpr int FX_LIST_COUNT = 24;
extern const char* const FX_LIST[FX_LIST_COUNT];  // in load order

void fxInit();                 // creates the pool, loads the list, runs "_startup"
void fxLoad(const char* name); // loads and registers one effect file
GfxxEffect* fxfileFind(const char* name);  // null when not loaded
// Changes whenever an effect is loaded or all are released; every draw asks.
extern u32 g_fxfileGeneration;
inline u32 fxfileGeneration() { return g_fxfileGeneration; }
void fxRunStartup();
void fxOnLostDevice();
void fxOnResetDevice();        // and runs "_startup" again
void fxReleaseAll();           // device destroyed
void fxSetDefaultVector(const char* name, f32 x, f32 y, f32 z, f32 w);
void fxSetDefaultMatrix(const char* name, const Matrix4* m);
void fxSetVector(GfxxEffect* effect, const char* name, const f32* v);  // four floats
i32 fxCount();                 // effects in the map
