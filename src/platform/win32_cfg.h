// Configuration store ("orvane.cfg": key=value lines) and the settings words.
#pragma once
#include "core/types.h"

// Each key holds a list of values; getters insert the caller's default for a missing key,
// so that the next save writes every key the program knows.
void cfgLoad(const char* path);
void cfgSave(const char* path);
void cfgClear();
const char* cfgGet(const char* key, const char* defaultText);
void cfgSetInt(const char* key, i32 value);
void cfgSetBool(const char* key, bool value);
i32 cfgCount(const char* key);
const char* cfgGetNth(const char* key, const char* defaultText, i32 n);
i32 cfgParseBool(const char* text);

// Settings words, read by winLoadSettings and written back by winSaveSettings.
extern i32 g_hwBrightness;   // "hw_brightness", 8 = neutral
extern i32 g_fxParticles;    // "fx_particles"
extern i32 g_scrWidth;       // the wanted display mode
extern i32 g_scrHeight;
extern i32 g_scrHz;
extern i32 g_fxDecals;
extern i32 g_fxShadows;
extern i32 g_fxSpecular;
extern i32 g_fxDynlmap;
extern i32 g_fxGunmodel;

void winLoadSettings();
void winSaveSettings();
