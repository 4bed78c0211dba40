// The move step of the player tick and the dispatcher of the move modes above 0x400: which
// handler moves the body this tick, with which arguments, and in which order when a mode
// shares the tick with on-foot movement.
#include "player/player.h"
#include "player/playerint.h"

#include "character/chrrecord.h"
#include "props/prop.h"

namespace {

// Runs one tick of body movement. playerMoveStep holds the handlers back while an action request
// waits. Otherwise it tries playerMovemodeDispatch and serves the remaining modes itself when that
// answers 0. Root motion follows on either path. The listener is the only state kept here.
PlayerHandlerFn s_handlerListener;

}  // namespace

// Without a listener the answer is 0.
i32 playerHandlerRan(i32 handler) { return s_handlerListener ? s_handlerListener(handler) : 0; }
void playerSetHandlerListener(PlayerHandlerFn fn) { s_handlerListener = fn; }

i32 playerMovemodeDispatch(Vector3* newPos, const f32 stick[2], const f32 look[2], f32, f32, f32 sideSpeed,
                           const f32 sideDir[2], const f32 fwdDir[2], f32 fwdSpeed) {
    PlayerRecord* r = currentPlayer;
    if (!r) return 0;
    // Shared by the modes that walk as well, so they pass on the same arguments.
    auto normal = [&] { playerMovemodeNormal(newPos, stick, sideSpeed, sideDir, fwdDir, fwdSpeed); };
    switch (r->moveMode) {
    case PLAYER_MOVE_WALK_TO: playerMovemodeWalkToPoint(newPos, stick); return 1;
    case PLAYER_MOVE_LADDER:
    case PLAYER_MOVE_HANG: playerMovemodeLadderHang(newPos, stick, sideSpeed); return 1;
    case PLAYER_MOVE_CUPBOARD:
        playerMovemodeCupboard(stick, look, newPos);
        // The mode is read again because the cupboard handler may have ended it. Walking then
        // starts in this tick instead of the next.
        if (r->moveMode == PLAYER_MOVE_NORMAL) normal();
        return 1;
    case PLAYER_MOVE_MELEE:
        normal();
        playerMovemodeMelee(stick);
        return 1;
    case PLAYER_MOVE_FIRST_PERSON: playerMovemodeFirstPerson(stick, newPos); return 1;
    case PLAYER_MOVE_KNIFE:
        normal();
        playerKnifeThrowTick();
        return 1;
    case PLAYER_MOVE_TERMINAL: playerTerminalModeTick(); return 1;
    case PLAYER_MOVE_READING: playerReadingModeTick(); return 1;
    case PLAYER_MOVE_ON_GROUND: playerMovemodeOnGround(); return 1;
    // Answering 1 without a handler leaves the body still and keeps playerMoveStep from looking
    // further.
    case PLAYER_MOVE_REMOTE: return 1;
    case PLAYER_MOVE_BODY_LEFT: normal(); return 1;
    case PLAYER_MOVE_CHANNEL: {
        normal();
        const i32 again = playerMovemodeChannel();
        // Normal movement can run twice in a tick: once before the channel handler, and again if
        // that handler returned to normal mode with a nonzero answer.
        if (r->moveMode == PLAYER_MOVE_NORMAL && again != 0) normal();
        return 1;
    }
    default: return 0;
    }
}

void playerMoveStep(Vector3* newPos, const f32 stick[2], const f32 look[2], f32 rawX, f32 rawY, f32 sideSpeed,
                    const f32 sideDir[2], const f32 fwdDir[2], f32 fwdSpeed) {
    PlayerRecord* r = currentPlayer;
    if (!r) return;
    if (playerActionRequestPending() && r->moveMode != PLAYER_MOVE_WALK_TO) {
        // The fall handler is skipped here, but the flag still tells the animation driver that the
        // player is in the air.
        if (r->moveMode == PLAYER_MOVE_FALL) r->flags |= PLAYER_FLAG_FALLING;
    } else if (!playerMovemodeDispatch(newPos, stick, look, rawX, rawY, sideSpeed, sideDir, fwdDir, fwdSpeed)) {
        switch (r->moveMode) {
        case PLAYER_MOVE_NORMAL: playerMovemodeNormal(newPos, stick, sideSpeed, sideDir, fwdDir, fwdSpeed); break;
        case PLAYER_MOVE_FALL: playerMovemodeFall(newPos); break;
        case PLAYER_MOVE_DEAD: playerMovemodeDead(newPos); break;
        case PLAYER_MOVE_CONSOLE: playerWatcherConsoleTick(stick[0], stick[1]); break;
        default: break;
        }
    }
    const ChrRecord* c = chrRecordOf(r->chrProp);
    if (c && c->target && (r->flags & PLAYER_FLAG_SHIELD) && c->obj) {
        playerHandlerRan(PLAYER_HANDLER_SHIELD);
        playerShieldUpkeep(c->obj->position);
    }
    // This comes after the handlers and also runs while a request is pending.
    playerApplyRootMotion(stick, sideSpeed, sideDir, fwdDir, fwdSpeed);
}
