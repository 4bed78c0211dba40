// More of the small services the behaviours share: the move target, the alert event, doors met
// along a route, the sensing shortcuts, move requests filled from the character's own place,
// the weapon pose service, and the set-up after a spawn and the clean-up when one leaves.
#include "enemy/aihelpers.h"

#include "anim/anim.h"
#include "anim/gunpose.h"
#include "character/chranim.h"
#include "character/chrrecord.h"
#include "core/time.h"
#include "enemy/aichr.h"
#include "enemy/aiint.h"
#include "enemy/aimovehelp.h"
#include "enemy/aipopulation.h"
#include "enemy/aiscript.h"
#include "enemy/chrscriptreact.h"
#include "enemy/aisense.h"
#include "enemy/event.h"
#include "enemy/q7alarm.h"
#include "enemy/squad.h"
#include "game/game.h"
#include "lv/lvdesc.h"
#include "lv/lvservices.h"
#include "player/player.h"
#include "props/door.h"
#include "props/prop.h"
#include "props/switch.h"
#include "vm/vmcutscene.h"
#include "world/edges.h"
#include "world/floor.h"
#include "world/move.h"
#include "world/pad.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Character services begin with the prop object, fetch its record through chrOf and leave early
// when there is none. Requests that switch behaviour, such as using a switch or opening a door by
// hand, first save the running behaviour and then set the new one, leaving the switch or door to
// use in the record. Route checks compare the character's current and next pad with the two ends
// of a pad link. Spawn set-up enters the character's slot in the alarm zones of its definition's
// group, and the leave clean-up walks the same group to take it out, so both must use the same
// group word.
constexpr u32 KINDS_NOT_FIGHTING = 0x47b038ee;
constexpr u32 EVENT_KIND_ALERT = 16, EVENT_KIND_ALERT_FIGHTER = 0x800000, EVENT_KIND_FOLLOWED = 0x10000000;
constexpr u32 PLAYER_FLAG2_LEADS = 0x80;
constexpr f32 MOVE_TARGET_BLEND_OUT = 0.6f;
constexpr u32 AREA_ALARM_FLAG = 0x100;
constexpr u32 DEF_FLAGS_B_FLAGS3 = 0x40;  // sets third flag word 0x20
// These are word indices into the spawn definition, not byte offsets; DEF_FLAGS_B turns byte 64
// into word 16.
constexpr i32 DEF_PATROL = 21, DEF_SENSE_A = 33, DEF_SENSE_B = 34, DEF_ALARM_GROUP = 37, DEF_IGNORED_EVENTS = 42,
              DEF_FLAGS_B = 64 / 4;
constexpr f32 LEDGE_PROBE_UP = 1.8f, LEDGE_PROBE_RADIUS = 0.1f, LEDGE_DROP = 0.85f;
constexpr u32 SENSE_NOTICING = 0x47ff;
constexpr u32 KINDS_NOTICE_TO_BREAK_OFF = 0x301;
constexpr u32 FLAGS2_NO_POSE_BOOST = 0x20000000;

ChrRecord* chrOf(PropRecord* object) { return chrRecordOf(object); }
const ChrSpawnDef* defOf(const ChrRecord* chr) { return static_cast<const ChrSpawnDef*>(chr->def.get()); }

// The two words are joined into one 64-bit set, so a behaviour bit above 31 is found as well.
bool inWord(const u32 w[2], i32 bit) { return (aiWord(w) & aiBit(bit)) != 0; }

// Sets or clears one slot in a 64-bit set kept as two words: slot 37 is word 1, bit 5. Slots
// outside 0 to 63 are ignored, which keeps the index at 0 or 1.
void memberBit(AlarmZone* z, i32 slot, bool on) {
    if (!z || slot < 0 || slot >= 64) return;
    const u32 bit = 1u << (slot & 31);
    if (on) z->members[slot >> 5] |= bit;
    else z->members[slot >> 5] &= ~bit;
}

// Declared ahead because the template below passes it on; its body stands in the second unnamed
// namespace further down.
i32 alarmAreaAccept(i32, i32 group, void* ctx);

// The alarm zones of the areas of an alarm group that carry the alarm flag, at most ten.
template <class Fn>
void forEachAlarmZone(i32 group, Fn fn) {
    // A definition without a valid group ends here, so callers may pass its word unchecked.
    if (group < 0 || group >= padGroupCount()) return;
    i32 areas[AI_ALARM_AREAS];
    const i32 n = padGroupCollect(group, alarmAreaAccept, nullptr, areas, AI_ALARM_AREAS);
    // An area may have no zone record; it is skipped and fn never receives null.
    for (i32 i = 0; i < n; ++i)
        if (AlarmZone* z = alarmZoneOfGroup(areas[i])) fn(z);
}

// Whether the door sits on the pad link between two pads, either way round.
bool doorOnLink(const DoorRecord* d, i32 a, i32 b) {
    // The link index is checked against the table before use; a door with no link lies on no
    // route.
    if (!d || d->link < 0 || !g_pads.links || d->link >= g_pads.linkCount) return false;
    const PadLink& l = g_pads.links[d->link];
    return (l.padA == a && l.padB == b) || (l.padA == b && l.padB == a);
}

}  // namespace

// ---- The move target ------------------------------------------------------------------------------
void aiClearMoveTarget(PropRecord* object) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return;
    // The old kind is kept before it is zeroed, because only kind 3 needs the weapon pose blended
    // out. A second call finds kind 0 and starts no blend.
    const i32 was = chr->targetKind;
    chr->targetKind = 0;
    chr->targetTime = 0;
    if (was == 3)
        if (ModelInstance* in = object->model.get()) animBlendGunPose(in, GUNPOSE_OUT, MOVE_TARGET_BLEND_OUT);
}

void aiMoveTargetInit(AiMoveTarget* record, PropRecord*, i32 kind) {
    if (!record) return;
    record->time = 0;
    record->pad = -2;
    record->kind = kind;
}

void aiGetMoveTargetPos(PropRecord* object, f32 out[3]) {
    const ChrRecord* chr = chrOf(object);
    if (!chr) return;
    // Kinds 1 and 2 carry a stored place; with another kind the character's own position is the
    // answer. Without a record, out is left as it was, so the caller must have filled it.
    if (chr->targetKind == 1 || chr->targetKind == 2) {
        std::memcpy(out, chr->targetPos, 3 * sizeof(f32));
        // With a valid target pad the stored point is raised by the body's height: y 2.0 and
        // height 1.7 give 3.7. Without one the height stays as stored.
        if (chr->targetPad >= 0 && padGetByNumber(chr->targetPad)) out[1] += chrBodyRow(chr->body)->height;
        return;
    }
    std::memcpy(out, object->position, 3 * sizeof(f32));
}

void aiPostAlertEvent(PropRecord* object, f32 radius, u32 mode) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return;
    PropRecord* t = chr->target.get();
    // A target whose attitude is not 2 gets no alert. The one event posted for it is the followed
    // kind, and only when the move target is of kind 1 and the target is a player with the leading
    // flag.
    if (t && chrGetAttitude(chr, t) != 2) {
        const ChrRecord* tc = chrRecordOf(t);
        const PlayerRecord* p = tc && chrIsPlayer(tc) ? playerGet(tc->slot) : nullptr;
        if (chr->targetKind != 1 || !p || !(p->flags2 & PLAYER_FLAG2_LEADS)) return;
        // The handle of the earlier post is passed back in and the result stored again, so
        // successive calls hand on the same handle; zero is turned into EVENT_NONE first.
        const u32 h = aiEventHandle(chr) ? aiEventHandle(chr) : EVENT_NONE;
        const Vector3 at = {chr->targetPos[0], chr->targetPos[1], chr->targetPos[2]};
        aiEventHandle(chr) = eventPost(h, &at, chr->targetPad, EVENT_KIND_FOLLOWED, radius, -1.0f);
        return;
    }
    u32 kind = EVENT_KIND_ALERT;
    // Only the low four bits of mode count: 0x10 still posts the plain alert, while 0x1 posts the
    // fighter's one unless the character's kind is in the not-fighting mask.
    if (mode & 0xf) kind = (chr->kind & KINDS_NOT_FIGHTING) ? EVENT_KIND_ALERT : EVENT_KIND_ALERT_FIGHTER;
    aiPostEvent(object, kind, radius);
}

// ---- Behaviour requests ---------------------------------------------------------------------------
i32 aiUseSwitchById(PropRecord* object, i32 id, i32 zone) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return 0;
    // The search starts from the character's current pad. Nothing in the record has changed yet if
    // it fails, so a 0 leaves the behaviour as it was.
    SwitchRecord* sw = switchFindNearest(chr->curPad, id, nullptr);
    if (!sw) return 0;
    chr->switchProp = sw->prop.get();
    chrRouteReset(chr);
    aiSaveBehaviour(object);
    // A negative zone means the switch's own target is used.
    aiEnterSwitchUse(object, zone >= 0 ? zone : sw->target);
    return 1;
}

i32 aiIsOnLadder(PropRecord* object) {
    const ChrRecord* chr = chrOf(object);
    if (!chr || !aiBehaviourIs(chr, AIB_SPECIAL_WALL) || chr->step <= 1) return 0;
    // The first word of the use block is read as an address, so the tests of behaviour and step
    // above must pass before it is touched.
    const u32* wall = reinterpret_cast<const u32*>(static_cast<uptr>(chr->useBlock[0]));
    // The ladder's bit means a soft landing in the climbing list: only the ladders' list holds ladders.
    return wall && (wall[SPECIAL_WALL_FLAGS_WORD] & SPECIAL_WALL_LADDER) && edgeListOf(wall) == EDGE_LIST_LADDERS ? 1 : 0;
}

// ---- Doors along the route ------------------------------------------------------------------------
i32 aiDoorOpenStart(PropRecord* object, PropRecord* doorObject) {
    ChrRecord* chr = chrOf(object);
    DoorRecord* d = doorOf(doorObject);
    // Answers 0 when opening is under way, by hand, directly or through a switch; 1 when a held
    // door is still closing and the caller should ask again; 2 when this character cannot open it.
    if (!chr || !d) return 2;
    if (d->kind == DOOR_KIND_HELD) {
        if (d->state == DOOR_CLOSING) return 1;
        if (doorIsLockedFor(doorObject, object)) return 2;
        // The save must come before the new behaviour bit is set, or the door behaviour itself
        // would be what is saved.
        aiSaveBehaviour(object);
        aiUseDoorHandle(chr) = doorObject->handle;
        aiSetBehaviourBit(chr, AIB_HAND_DOOR);
        return 0;
    }
    // Other doors are tried directly first; only a refusal leads to the search for a switch, and
    // ids 0 and -1 mean the door has none.
    if (doorActivate(doorObject, object)) return 0;
    if (!(d->flags & DOOR_HASBUTTON) || d->switchId == 0 || d->switchId == -1) return 2;
    // The door's own link stays out of the search for a switch reachable from here.
    if (d->link >= 0) padLinkDisable(d->link);
    SwitchRecord* sw = switchFindNearest(chr->curPad, d->switchId, nullptr);
    // The link is enabled again before the result is looked at, so the failure return below cannot
    // leave it shut.
    if (d->link >= 0) padLinkEnable(d->link);
    if (!sw || !switchCanUse(sw, object)) return 2;
    chr->switchProp = sw->prop.get();
    aiSaveBehaviour(object);
    aiSetBehaviourBit(chr, AIB_USE_SWITCH);
    return 0;
}

// Finds the first eligible door on the link the character is about to cross. With start set it
// also tries to open it, which may change the character's behaviour; with start 0 it only looks.
PropRecord* aiDoorOnRoute(PropRecord* object, i32 start) {
    ChrRecord* chr = chrOf(object);
    if (!chr || chr->curPad < 0 || chr->nextPad < 0 || chr->nextPad == chr->curPad) return nullptr;
    for (i32 i = 0; i < doorCount(); ++i) {
        DoorRecord* d = doorGetByIndex(i);
        if (!doorOnLink(d, chr->curPad, chr->nextPad)) continue;
        PropRecord* o = doorGetObject(d);
        if (!o) continue;
        const f32 dx = o->position[0] - object->position[0], dz = o->position[2] - object->position[2];
        const f32 yaw = object->yaw * 0.017453292f;  // degrees, 0 along +z
        // The dot product with the facing direction tells front from back: at yaw 90 the facing is
        // +x, so a door at dx 2 counts as ahead and one at dx -2 does not.
        const bool ahead = dx * std::sin(yaw) + dz * std::cos(yaw) > 0.0f;
        // Squares are compared to spare a root: dx 2, dz 2 and a range of 3 give 8 <= 9, so the
        // door is near.
        const bool near = dx * dx + dz * dz <= d->autoRange * d->autoRange;
        // A door with a button is accepted at any distance and direction, as its switch may be
        // elsewhere.
        if (!(ahead && near) && !(d->flags & DOOR_HASBUTTON)) continue;
        if (start && aiDoorOpenStart(object, o) == 2) {
            // A door the character cannot open blocks its link for it.
            for (u32& h : chr->linkHandles)
                if (!h) {
                    // Zero marks a free entry, and the break keeps the handle from filling the
                    // remaining ones.
                    h = o->handle;
                    break;
                }
            padLinkDisable(d->link);
        }
        // The door is returned whatever the attempt to open it answered, so a result does not mean
        // that it will open.
        return o;
    }
    return nullptr;
}

// Answers 1 when an active character has the link's two ends as its current and next pad, in
// either direction. The asking character is not left out if it is on that link itself.
i32 aiRouteBlockedByLink(const PadLink* link) {
    if (!link) return 0;
    for (i32 i = 0; i < aiActiveCount(); ++i) {
        const ChrRecord* c = aiActiveAt(i);
        if (!c) continue;
        const i32 a = c->curPad, b = c->nextPad;
        if ((a == link->padA && b == link->padB) || (a == link->padB && b == link->padA)) return 1;
    }
    return 0;
}

// ---- Search areas ---------------------------------------------------------------------------------
// A character searches within the zone group its definition names (the same group word as its
// alarm zones; unset or outside the table: everywhere). A zone listed by a closed (disabled)
// group is closed to searches unless the character's own pad or next pad lies in that group.
i32 aiPadOutsideSearchArea(PropRecord* object, i32 pad) {
    const ChrRecord* chr = chrOf(object);
    const PadRecord* p = padGetByNumber(pad);
    if (!chr || !p) return 0;
    const i32 zone = padGetZone(p);
    // A pad that belongs to no zone is never outside; below, 1 means outside the character's own
    // group and 2 means closed.
    if (zone < 0) return 0;
    const i32 group = padFindGroupOf(zone);
    auto groupOfPad = [](i32 number) {
        const PadRecord* q = number >= 0 ? padGetByNumber(number) : nullptr;
        const i32 z = q ? padGetZone(q) : -1;
        return z >= 0 ? padFindGroupOf(z) : -1;
    };
    // The closed test comes first, so 2 wins over 1. Standing in the zone's group or heading into
    // it lifts the closure, which lets a character already there go on searching.
    if (group != groupOfPad(chr->curPad) && group != groupOfPad(chr->nextPad) &&
        padZoneInFlaggedGroup(zone, PAD_GROUP_DISABLED))
        return 2;
    const ChrSpawnDef* def = defOf(chr);
    if (!def) return 0;
    return padGroupContains(zone, def->i(DEF_ALARM_GROUP)) ? 0 : 1;
}

// Both refusals, 1 and 2, become 0 here.
i32 aiPadInSearchArea(PropRecord* object, i32 pad) { return aiPadOutsideSearchArea(object, pad) == 0 ? 1 : 0; }

i32 aiTargetPadInSearchArea(PropRecord* object) {
    const ChrRecord* chr = chrOf(object);
    // Having no move target counts as inside, so there is nothing to refuse.
    if (!chr || chr->targetKind == 0) return 1;
    return aiPadInSearchArea(object, chr->targetPad);
}

// ---- Sensing shortcuts ----------------------------------------------------------------------------
i32 aiBreakOffTest(PropRecord* object) {
    ChrRecord* chr = chrOf(object);
    if (!chr || (object->frameFlags & PROP_FRAME_POWER_HELD)) return 0;
    // A hunting character breaks off at once, without the sensing or the timer below.
    if (alarmChrHunts(object)) return 1;
    u64 saved = aiWord(chr->savedBehaviour);
    // An empty saved word is treated as running scripts, so it can take the delayed path below.
    if (!saved) saved = aiBit(AIB_RUN_SCRIPTS);
    i32 answer;
    // Delayed noticing needs both a listed kind and a saved word holding exactly one of the two
    // script bits; a further bit in it leads to the plain test.
    if ((chr->kind & KINDS_NOTICE_TO_BREAK_OFF) && (saved == aiBit(AIB_TO_SCRIPTS) || saved == aiBit(AIB_RUN_SCRIPTS)))
        answer = aiSenseWithDelay(object, SENSE_NOTICING);
    else
        answer = aiSenseCurrentTarget(object, 0);
    if (answer != AI_SENSE_KNOWN) return 0;
    // Seconds since the target was seen, less the current frame's ticks: now 1000, seen at 876 and
    // 4 ticks give 120 / 60 = 2.0, which passes a timer of 1.5.
    const f32 since = static_cast<f32>(aiLevelNow() - *aiTargetSeenTick(chr) - gameTicks) * (1.0f / 60.0f);
    return since >= chr->timers[0] ? 1 : 0;
}

i32 aiSenseWithPlayerTarget(PropRecord* object) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return 0;
    const ChrRecord* tc = chrRecordOf(chr->target.get());
    // A target that is already a player's character is kept, even if it is not the primary player.
    // Otherwise the target is replaced for good, not just for this test.
    if (!tc || !chrIsPlayer(tc)) {
        const PlayerRecord* p = playerGetPrimary();
        if (p && p->chrProp) chr->target = p->chrProp.get();
    }
    return aiSenseCurrentTarget(object, 0);
}

i32 aiAreaAlarmFilter(void*, i32 area) { return (padGroupFlags(area) & AREA_ALARM_FLAG) ? 1 : 0; }
namespace {
// Fits the filter to the callback padGroupCollect takes: the first argument is dropped and the
// offered group is the area tested.
i32 alarmAreaAccept(i32, i32 group, void* ctx) { return aiAreaAlarmFilter(ctx, group); }
}  // namespace

i32 aiSeesTarget(PropRecord* object, i32 flag) {
    ChrRecord* chr = chrOf(object);
    return chr ? aiCanSeeTarget(chr, flag ? 1u : 0u) : 0;
}

void aiUpdateNearestPad(PropRecord* object) { chrUpdateNearestPad(object, nullptr); }

// ---- Move requests from here ----------------------------------------------------------------------
AiMoveRequest* aiMoveRequestHere(PropRecord* object, i32 kind, i32 parameter, AiMoveRequest* block, f32 speed,
                                 u32 options) {
    const ChrRecord* chr = chrOf(object);
    if (!chr || !block) return block;
    aiMoveRequestInit(block, kind, parameter, chr->curPad, object->position, -1.0f, speed, options);
    // Set after the init so that it stands: the destination is where the character already is, and
    // the request starts out finished.
    block->step = AI_MOVE_STEP_DONE;
    if (kind == AI_MOVE_KEEP_BAND) {
        std::memcpy(block->best, object->position, sizeof block->best);
        // FLT_MAX is no real position, so the asked place cannot match one a caller later
        // supplies.
        block->asked[0] = block->asked[1] = block->asked[2] = FLT_MAX;
    }
    return block;
}

void aiMoveRequestSetSpeed(PropRecord*, AiMoveRequest* block, f32 speed) {
    if (block) block->speed = speed;
}

void aiMoveRequestRestartBand(PropRecord* object, AiMoveRequest* block) {
    ChrRecord* chr = chrOf(object);
    if (!chr || !block) return;
    // The request and the character's band state go back together; resetting one alone would pair
    // a restarted step with an old tick.
    block->step = 1;
    AiBandState* band = aiBandOf(chr);
    band->tick = aiLevelNow();
    band->mode = 1;
}

// ---- The weapon pose and neighbours ---------------------------------------------------------------
void aiGunPoseService(PropRecord* object) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return;
    u32 mode = animCurrentClassIs(object, 1) ? 3u : 1u;
    // The saved word is searched too, so a cower or a heard noise still counts while another
    // behaviour runs over it.
    const bool cowerOrHear = inWord(chr->behaviour, AIB_COWER) || inWord(chr->behaviour, AIB_HEAR_NOISE) ||
                             inWord(chr->savedBehaviour, AIB_COWER) || inWord(chr->savedBehaviour, AIB_HEAR_NOISE);
    const bool held = (cowerOrHear || aiBehaviourIs(chr, AIB_RUN_SCRIPTS)) && !(chr->flags2 & FLAGS2_NO_POSE_BOOST) &&
                      !squadOfChr(object) && !vmIsCutsceneDouble(object);
    // The base is 1 or 3, so adding 4 sets a separate bit: the mode ends as 1 or 3 when held and 5
    // or 7 otherwise.
    if (!held) mode += 4;
    chrUpdateGunPose(object, mode);
}

i32 aiShoveNeighbours(PropRecord* object, i32 targetOnly, i32 shoulder) {
    // The two choices are separate bits, so both together pass 9.
    return aiPushNeighbours(object, (targetOnly ? 1u : 0u) + (shoulder ? 8u : 0u), 0.0f);
}

i32 aiProbe(PropRecord* object, f32 forward, f32 up, f32 side, i32 mirror, Vector3* outHit, f32* outDist) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return 0;
    Vector3 from, to;
    chrProbePoints(object, forward, mirror ? -side : side, 0.0f, &from, &to);
    // Both ends are raised by the same amount, which moves the probe up without tilting it.
    from.y += up, to.y += up;
    ChrProbeResult r{};
    chrProbeMove(object, object->room, &from, &to, forward, 0, nullptr, 0, &r);
    // The result gives only x and z for the stop, so the height is taken from the raised start.
    if (outHit) *outHit = {r.stopX, from.y, r.stopZ};
    if (outDist) *outDist = std::sqrt(r.distSq > 0.0f ? r.distSq : 0.0f);
    return r.clearance > 0.0f ? 1 : 0;
}

// ---- Spawn and leave ------------------------------------------------------------------------------
void aiPostSpawnSetup(PropRecord* object) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return;
    const ChrSpawnDef* def = defOf(chr);
    // Both 0 and negative values in the patrol word mean no patrol.
    if (def && def->i(DEF_PATROL) >= 0 && def->w[DEF_PATROL] != 0) aiSetPatrol(object, def->i(DEF_PATROL));
    object->health = object->maxHealth = chrBodyGetHealth(chr->body);
    // Home is wherever the character stands now, so this must run after it has been placed and its
    // current pad found.
    chr->homePadIdx = chr->curPad;
    std::memcpy(chr->homePos, object->position, sizeof chr->homePos);
    chr->homeYaw = object->yaw;
    if (def) {
        // The two sensing floats of the definition; a negative one takes the body's.
        const ChrTuningRow* row = chrTuningRow(chr->body);
        f32 a, b;
        // The words hold the bits of floats, so they are copied rather than converted.
        std::memcpy(&a, &def->w[DEF_SENSE_A], sizeof a);
        std::memcpy(&b, &def->w[DEF_SENSE_B], sizeof b);
        // Only a negative value falls back to the body's row: -1.0 takes the row's figure, while
        // 0.0 is kept as a real setting.
        chr->senseParamA = a < 0.0f ? row->senseParamA : a;
        chr->senseParamB = b < 0.0f ? row->senseParamB : b;
        chr->word2708 = def->w[DEF_IGNORED_EVENTS];
        if (def->w[CHR_DEF_MESSAGE_HOOK_WORD]) chr->msgHandler = lvChrDefMessageHook;
    }
    // A cutscene double joins no alarm zone, so its slot is not entered as a member.
    if (!vmIsCutsceneDouble(object) && def) aiChooseAlarmZone(object, def->i(DEF_ALARM_GROUP));
    chrPlayStandAnim(object, 0.0f, 1.0f);
    if (def && (def->w[DEF_FLAGS_B] & DEF_FLAGS_B_FLAGS3)) chr->flags3 |= 0x20;
}

i32 aiSpawnOnLedge(PropRecord* object) {
    ChrRecord* chr = chrOf(object);
    if (!chr || chr->spawnPad < 0) return 0;
    const PadRecord* pad = padGetByNumber(chr->spawnPad);
    if (!pad || !(pad->flags & PAD_NOSNAP_SPAWNTOFLOOR)) return 0;
    const Vector3 at = {pad->x, pad->y, pad->z};
    const f32 floor = floorGetHeight(&at, LEDGE_PROBE_UP, LEDGE_PROBE_RADIUS, nullptr, nullptr, 0, 1);
    // A height near -FLT_MAX means no floor was found. With the pad at 3.0, a floor at 2.0 leaves
    // a drop of 1.0 and starts a fall; one at 2.5 leaves 0.5 and the character just stands.
    if (!(floor > -FLT_MAX * 0.5f) || pad->y - floor <= LEDGE_DROP) return 0;
    chr->fallSpeed = 0.0f;
    chr->moveMode |= CHR_MOVE_FALLING;
    // Fall speed and velocity are cleared so that the drop starts from rest.
    object->velocity[0] = object->velocity[1] = object->velocity[2] = 0.0f;
    chrPlayFallAnim(object, 0.0f, 1.0f);
    return 1;
}

void aiLeaveCleanup(PropRecord* object) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return;
    chr->ragdoll = nullptr;  // the body lets go of its ragdoll with the record
    aiScriptClearLists(chr);
    if (squadMemberOf(object)) squadRemoveMember(object, 0);
    const ChrSpawnDef* def = defOf(chr);
    // The slot's bit must go from the zones joined at spawn, or a later character given the same
    // slot would be counted as a member.
    if (def) forEachAlarmZone(def->i(DEF_ALARM_GROUP), [&](AlarmZone* z) { memberBit(z, chr->slot, false); });
}

void aiChooseAlarmZone(PropRecord* object, i32 group) {
    ChrRecord* chr = chrOf(object);
    if (!chr) return;
    // The present zone is read before alarmZone is overwritten below.
    AlarmZone* own = alarmGetChrZone(object);
    AlarmZone* chosen = nullptr;
    forEachAlarmZone(group, [&](AlarmZone* z) {
        memberBit(z, chr->slot, true);
        // The first zone is taken unless the character's own turns up: with A, B, C and own B, the
        // choice goes A, then B, and C does not replace it. The slot joins them all regardless.
        if (!chosen || z == own) chosen = z;
    });
    // With no zone in the group, the earlier alarmZone value stays.
    if (chosen) chr->alarmZone = chosen->group;
}
