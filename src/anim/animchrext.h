// The character fields the animation groups, the gun pose and aiming read and write, through a
// table of accessors that the character core fills (tests install their own). Until it does,
// the neutral table answers: no target, no weapon, no heard event, no active characters.
#pragma once
#include "core/types.h"

struct PropRecord;
struct Matrix4;

struct AnimChrExtAccess {
    i32 (*targetKind)(const PropRecord* object);     // 3: investigating
    void (*lookPos)(const PropRecord* object, f32 out[3]);
    f32* (*aimHeading)(PropRecord* object);          // the smoothed aim heading, degrees; -999.0 reset
    f32* (*aimHeight)(PropRecord* object);           // the smoothed aim height
    u32* (*settled)(PropRecord* object);             // 1 once the pose angles caught up
    i32 (*weapon)(const PropRecord* object);         // held weapon 0..22
    i32 (*weapon2)(const PropRecord* object);        // the player-controlled character's held weapon
    i32 (*handB)(const PropRecord* object);          // gun id in hand slot B, -1 none
    u32 (*heardKind)(const PropRecord* object);      // kind bits of the last heard event
    Matrix4* (*aimMatrix)(PropRecord* object);       // null: aim from the object's own matrix
    i32 (*activeCount)();                            // the active character list
    PropRecord* (*active)(i32 index);
    i32 (*playerAimMode)(const PropRecord* object);  // the player's aim mode word, 0 for others
};
// Null restores the character core's own table.
void animSetChrExtAccess(const AnimChrExtAccess* access);
const AnimChrExtAccess& animChrExt();
