// The door peek: the character opens a closed door a crack, looks through it while the peek
// view is on, and closes it again. Run every tick by the upkeep while a door action is on.
#include "player/playerstation.h"

#include "player/player.h"
#include "player/playeranim.h"
#include "player/playerint.h"

#include "anim/anim.h"
#include "camera/camera.h"
#include "model/obinstance.h"
#include "props/door.h"
#include "props/prop.h"

namespace {

constexpr u32 REQ_REACH = 768, REQ_HOLD = 256, REQ_RELEASE_CLOSE = 64;
constexpr i32 CONTROLS_STYLE_WORD = 66;

struct SideAnims {
    u32 hold, close, sneak;
};
// The order is hold, close, sneak, so the numbers do not ascend. A positive side selects LEFT.
constexpr SideAnims LEFT = {506, 508, 507}, RIGHT = {510, 512, 511};

const SideAnims& anims(i32 side) { return side > 0 ? LEFT : RIGHT; }

// The animation must still be the current one, so the end of some other animation does not count.
// Number 0 never counts as finished.
bool finished(PropRecord* p, u32 anim) {
    return p && p->model && anim && animIsCurrent(p, static_cast<i32>(anim)) && animHasFinished(p->model);
}

void request(u32 anim, u32 flags) {
    if (anim) playerRequestActionAnimDefault(anim, flags, PLAYER_NO_FACING, PLAYER_NO_FACING, nullptr);
}

void zeroLookOffsets() {
    if (CameraRecord* cam = playerGetView(playerGetActive())) cam->coverLook[0] = cam->coverLook[1] = 0.0f;
}

// Clears the peek's own fields and not the door and peek-view flags; those are cleared by the
// caller.
void forgetPeek(PlayerRecord* r) {
    r->peekState = 0;
    r->peekSide = 0;
    r->peekDoor = nullptr;
    r->peekDoorHandle = 0;
}

// Only a dropped peek gives the view its look back; a peek that ends normally keeps it.
void restoreLook(PlayerRecord* r) {
    // Requires peekState 0, so it has to be called after forgetPeek.
    CameraRecord* view = r->view;
    if (r->peekState != 0 || !view || !r->controlsBlock || r->controlsBlock.get()[CONTROLS_STYLE_WORD] != 1) return;
    view->lookAtPoint = view->savedLook;
}

}  // namespace

// The usual path is 0 start, 1 reaching, 2 looking, 4 closing. If the view goes off during the
// reach, state 3 waits for the reach to end before closing. Each state waits for its own
// animation, so a replaced animation does not advance it.
void playerUpdateDoorPeek() {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    PropRecord* door = r->peekDoor;
    // A door freed and reused since the peek began counts as gone.
    if (door && (door->handle != r->peekDoorHandle || !doorOf(door))) door = nullptr;
    if (r->peekSide != 0 && door) {
        DoorRecord* d = doorOf(door);
        u32 h = d->holder;
        PropRecord* holder = h ? propResolveHandle(&h) : nullptr;
        PropRecord* p = r->chrProp;
        // Another character holding the door ends the peek at once, without a closing animation. A
        // door with no holder is fine.
        if (holder && holder != p) {
            forgetPeek(r);
            r->flags &= ~(PLAYER_FLAG_DOOR | PLAYER_FLAG_PEEK_VIEW);
            restoreLook(r);
            playerLeaveFirstPerson();
            return;
        }
        const bool view = (r->flags & PLAYER_FLAG_PEEK_VIEW) != 0;
        const SideAnims& a = anims(r->peekSide);
        switch (r->peekState) {
        case 0:
            if (view) {
                r->peekState = 1;
                request(r->peekReachAnim, REQ_REACH);
            } else {
                // Without the peek view this is an ordinary reach for the door. Clearing peekDoor
                // makes the check at the end drop the flags in the same call.
                request(r->reachAnim, REQ_REACH);
                r->peekSide = 0;
                r->peekDoor = nullptr;
            }
            break;
        case 1:
            if (!view) {
                r->peekState = 3;
            } else if (finished(p, r->peekReachAnim)) {
                zeroLookOffsets();
                r->peekState = 2;
                playerLeaveFirstPerson();
                d->state = DOOR_CLOSED;
                // Remembered so that leaving the view can put the player back on this spot.
                r->peekPos = r->pos;
            }
            break;
        case 2:
            if (view) {
                // Requested again whenever the hold is not playing, so the pose lasts as long as
                // the view does.
                if (!p || !animIsPlaying(p, static_cast<i32>(a.hold))) request(a.hold, REQ_HOLD);
            } else {
                // Position and facing are restored before the closing animation is requested, so
                // that it plays from where the reach ended.
                zeroLookOffsets();
                d->state = DOOR_CLOSING;
                playerSetPosition(r, &r->peekPos, 1);
                playerSetFacing(r, r->peekDir);
                request(a.close, REQ_RELEASE_CLOSE);
                r->peekState = 4;
                playerLeaveFirstPerson();
            }
            break;
        case 3:
            // The door's state is not touched on this path, since state 2, which starts from a
            // changed one, was never entered.
            if (finished(p, r->peekReachAnim)) {
                request(a.close, REQ_HOLD);
                r->peekState = 4;
            }
            break;
        case 4:
            if (finished(p, a.close)) forgetPeek(r);
            break;
        case 5:
            if (finished(p, a.sneak)) forgetPeek(r);
            break;
        default: break;
        }
    }
    // Tests the record's field as well as the local pointer: forgetPeek clears the field while the
    // local still holds the door. A peek that ended above therefore loses its flags in this same
    // call.
    if (!r->peekDoor || !door) {
        forgetPeek(r);
        r->flags &= ~(PLAYER_FLAG_DOOR | PLAYER_FLAG_PEEK_VIEW);
    }
}
