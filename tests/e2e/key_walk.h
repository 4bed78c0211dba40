// Player 0 walked by the move keys of the sample configuration (W, S, A and D), as a player at
// the keyboard steers: each frame the keys of the one of eight directions on screen nearest
// the way to the goal (W away from the camera, D to the screen's right) are held, and what
// changed since the frame before is pressed or let go.
#pragma once
#include "boss/flow_fixture.h"

#include "camera/camera.h"
#include "player/player.h"
#include "player/playerview.h"
#include "props/prop.h"

#include <cmath>
#include <functional>
#include <string>

class KeyWalk {
public:
    static constexpr u8 KEY_W = 0x11, KEY_S = 0x1F, KEY_A = 0x1E, KEY_D = 0x20;

    // `frame` runs one frame with the given input.
    explicit KeyWalk(std::function<void(const FlowInput&)> frame) : frame_(std::move(frame)) {}

    // One frame with the move keys of `want` held (W, S, A, D in that order).
    void hold(const bool (&want)[4]) {
        static constexpr u8 KEYS[4] = {KEY_W, KEY_S, KEY_A, KEY_D};
        FlowInput in;
        for (i32 k = 0; k < 4; ++k) {
            if (want[k] && !held_[k]) in.down.push_back(KEYS[k]);
            if (!want[k] && held_[k]) in.up.push_back(KEYS[k]);
            held_[k] = want[k];
        }
        frame_(in);
        if (everyFrame) everyFrame();
    }
    void letGo() {
        const bool none[4] = {};
        hold(none);
    }
    // The walk to (x, z): true once within `reach`, the keys then let go; false after `limit`
    // frames.
    bool walkTo(f32 x, f32 z, f32 reach = 0.5f, i32 limit = 1200) {
        for (i32 f = 0; f < limit; ++f) {
            const PlayerRecord* p = playerGet(0);
            const PropRecord* body = p ? p->chrProp.get() : nullptr;
            const CameraRecord* v = p ? playerGetView(p) : nullptr;
            if (!body || !v || !v->cameraToWorld) break;
            const f32 dx = x - body->position[0], dz = z - body->position[2], d = std::hypot(dx, dz);
            if (d <= reach) {
                letGo();
                return true;
            }
            const f32* m = v->cameraToWorld.get()->m;
            const f32 ll = std::hypot(v->lookDirection.x, v->lookDirection.z), rl = std::hypot(m[0], m[2]);
            const f32 ahead = ll > 0.0f ? (dx * v->lookDirection.x + dz * v->lookDirection.z) / (d * ll) : 0.0f;
            const f32 right = rl > 0.0f ? (dx * m[0] + dz * m[2]) / (d * rl) : 0.0f;
            const bool want[4] = {ahead > 0.38f, ahead < -0.38f, right < -0.38f, right > 0.38f};
            hold(want);
        }
        letGo();
        return false;
    }
    // Where the player is, for the messages.
    static std::string at() {
        const PlayerRecord* p = playerGet(0);
        const PropRecord* b = p ? p->chrProp.get() : nullptr;
        return b ? " (the player at " + std::to_string(b->position[0]) + ", " + std::to_string(b->position[1]) + ", " +
                       std::to_string(b->position[2]) + ")"
                 : " (no player)";
    }

    std::function<void()> everyFrame;  // a look at the game after each frame of a walk

private:
    std::function<void(const FlowInput&)> frame_;
    bool held_[4] = {};
};
