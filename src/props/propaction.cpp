#include "props/propaction.h"

#include "props/prop.h"

#include <cstring>

namespace {

PropActionBlock s_blocks[PROP_ACTION_BLOCKS];
PropAction s_actions[PROP_ACTIONS];
i32 s_blockCount, s_actionCount;

}  // namespace

void propActionsReset() { propActionsRestart(); }

void propActionsRestart() {
    std::memset(s_blocks, 0, sizeof s_blocks);
    std::memset(s_actions, 0, sizeof s_actions);
    s_blockCount = s_actionCount = 0;
}

PropActionBlock* propActionBlockCreate(PropRecord* prop, f32 riseRate, f32 fallRate, f32 floorLevel, u32 blockFlags) {
    if (!prop || s_blockCount >= PROP_ACTION_BLOCKS) return nullptr;
    PropActionBlock* b = &s_blocks[s_blockCount++];
    *b = PropActionBlock{};
    b->touchFrame = b->touchStartFrame = -666;
    b->riseRate = riseRate;
    b->fallRate = fallRate;
    b->floorLevel = floorLevel;
    b->blockFlags = blockFlags & 0xFFu;
    prop->actionBlock = b;
    return b;
}

PropActionBlock* propActionBlockOf(const PropRecord* prop) {
    return prop ? static_cast<PropActionBlock*>(prop->actionBlock.get()) : nullptr;
}

PropAction* propActionAdd(PropRecord* prop, PropActionFn handler) {
    PropActionBlock* b = propActionBlockOf(prop);
    if (!b || s_actionCount >= PROP_ACTIONS) return nullptr;
    PropAction* a = &s_actions[s_actionCount++];
    *a = PropAction{};
    a->handler = handler;
    a->touchTrigger = a->fullTrigger = -1.0f;
    Ptr32<PropAction>* link = &b->firstAction;
    while (*link) link = &(*link)->next;
    *link = a;
    return a;
}

void propActionAddPrerequisite(PropAction* action, PropAction* other) {
    if (!action || !other || action->prereqCount >= 3) return;
    action->prereqs[action->prereqCount++] = other;
}

void propActionSetTriggers(PropAction* action, f32 fullTrigger, f32 touchTrigger, u32 repeat) {
    if (!action) return;
    action->fullTrigger = fullTrigger;
    action->touchTrigger = touchTrigger;
    if (!repeat) action->actionFlags |= PROP_ACTION_KEEP;
}

PropAction* propActionFind(PropRecord* prop, PropActionFn handler) {
    const PropActionBlock* b = propActionBlockOf(prop);
    for (PropAction* a = b ? b->firstAction.get() : nullptr; a; a = a->next.get())
        if (a->handler.get() == handler) return a;
    return nullptr;
}

void propActionResetAll(PropRecord* prop) {
    const PropActionBlock* b = propActionBlockOf(prop);
    for (PropAction* a = b ? b->firstAction.get() : nullptr; a; a = a->next.get()) a->actionFlags = 0;
}

void propActionSetHold(PropRecord* prop, f32 seconds, PropRecord* character) {
    PropActionBlock* b = propActionBlockOf(prop);
    if (!b) return;
    const bool hold = seconds > 0.0f && character;
    b->holdTime = hold ? seconds : 0.0f;
    b->holder = hold ? character->handle : 0;
}

// Stand-in until the lists run: nothing of a list acts yet.
void propActionsRun(PropRecord*) {}

void propActionWobble(PropRecord*, PropAction*) {}
void propActionKnock(PropRecord*, PropAction*) {}
void propActionMoveTo(PropRecord*, PropAction*) {}
void propActionSwing(PropRecord*, PropAction*) {}
void propActionSoundBurst(PropRecord*, PropAction*) {}
