// Stand-in for the conversation machinery of the script cutscenes: every participant of a
// conversation joins at once, and the conversations begun are recorded for tests.
#include "vm/vm.h"

namespace {
VmConversationRecord s_last;
}  // namespace

void vmConversationJoin(lvVm* vm, VmWaitList*, PropRecord* chr, u32) {
    if (s_last.script == vm->id && s_last.joined < VM_WAIT_LIST_ENTRIES) s_last.participants[s_last.joined++] = chr;
}

// Once all joined the script goes into the conversation wait, which holds at once.
void vmConversationAllJoined(lvVm* vm, VmWaitList*, u32 success, u32) {
    if (success && !(vmGetState(vm) & VM_STATE_FAILED)) vmSetWait(vm, VM_WAIT_CONVERSATION_READY, 0);
}

void vmConversationBegun(lvVm* vm) {
    s_last = {};
    s_last.script = vm->id;
}

const VmConversationRecord* vmLastConversation() { return &s_last; }
