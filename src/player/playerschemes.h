// The built-in control schemes 0 and 1 as (entry, value) pairs; every other entry is 0.
// Scheme 3 is scheme 0 with entries 48 and 50 exchanged. The profile writer of the data kit
// fills its default custom map from scheme 0.
#pragma once
#include "core/ctrl.h"
#include "core/types.h"

constexpr u32 PLAYER_AXIS_X1 = 1, PLAYER_AXIS_Y1 = 2, PLAYER_AXIS_X2 = 3, PLAYER_AXIS_Y2 = 4;

struct PlayerSchemeEntry {
    u8 entry;
    u32 value;
};
inline constexpr PlayerSchemeEntry PLAYER_SCHEME_0[] = {
    {0, JOY_R},       {2, JOY_DOWN2},   {3, JOY_UP2},     {4, JOY_L},        {5, JOY_L1},       {14, JOY_UP1},
    {15, JOY_DOWN1},  {16, JOY_LEFT1},  {17, JOY_RIGHT1}, {26, JOY_UP1},     {27, JOY_DOWN1},   {28, JOY_LEFT1},
    {29, JOY_RIGHT1}, {30, JOY_R1},     {31, JOY_RIGHT2}, {48, PLAYER_AXIS_Y1},     {49, PLAYER_AXIS_X1},     {50, PLAYER_AXIS_Y2},
    {51, PLAYER_AXIS_X2},    {54, PLAYER_AXIS_Y1},    {55, PLAYER_AXIS_X1},    {56, PLAYER_AXIS_Y2},     {57, PLAYER_AXIS_X2},
};
inline constexpr PlayerSchemeEntry PLAYER_SCHEME_1[] = {
    {0, JOY_L},       {1, JOY_UP2},     {2, JOY_DOWN2},   {3, JOY_UP2},      {4, JOY_UP2},      {5, JOY_LEFT2},
    {14, JOY_UP1},    {15, JOY_DOWN1},  {26, JOY_UP1},    {27, JOY_DOWN1},   {28, JOY_LEFT1},   {29, JOY_RIGHT1},
    {30, JOY_L1},     {31, JOY_RIGHT2}, {32, JOY_R1},     {33, JOY_R},       {34, JOY_L1},      {35, PLAYER_AXIS_Y2},
    {36, PLAYER_AXIS_Y1},    {37, JOY_DOWN2},  {38, JOY_R1},     {39, JOY_LEFT2},   {40, JOY_RIGHT2},  {43, JOY_L},
    {44, JOY_R},      {46, JOY_PRESS1}, {47, JOY_UP2},    {48, PLAYER_AXIS_Y1},     {49, PLAYER_AXIS_X1},     {50, PLAYER_AXIS_Y2},
    {51, PLAYER_AXIS_X2},    {54, PLAYER_AXIS_Y1},    {55, PLAYER_AXIS_X1},    {56, PLAYER_AXIS_Y2},     {57, PLAYER_AXIS_X2},
};

