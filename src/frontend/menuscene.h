// The front end's menu styles and the menu scene object: a world object whose model shows
// the menu texture, drawn in place of the texture's flat presentation.
#pragma once
#include "core/types.h"

struct Widget;
struct PropRecord;

constexpr u32 FRONTEND_SCENE_HIDDEN = 0x200;   // the scene object's pass-hide bit
constexpr u32 FRONTEND_PRESENT_COLOUR = 0x7f7f7f7fu;

extern Ptr32<PropRecord>* g_frontendSceneCell;  // level memory; null before the styles exist

void frontendSceneObjectPreload();
void frontendMenuStylesCreate();
void frontendSceneObjectHide();
void frontendSceneObjectDrawEnd();
PropRecord* frontendSceneObject();              // null without one
void menuBackgroundFill(Widget* w);
void menuSceneDraw(Widget* w, const f32* textureRect, const f32* screenRect, u32 spare);
