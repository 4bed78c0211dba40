// The power-status effect until its drawing is built: each character's kind and stage are kept
// and nothing is drawn. An effect counts as faded in once it reached stage 5.
#include "fx/psistatus.h"

#include "character/chrrecord.h"
#include "props/prop.h"

namespace {
struct Status {
    u32 handle;
    i32 kind, stage;
};
Status s_status[CHR_RECORDS];

Status* of(const PropRecord* chr) {
    const ChrRecord* c = chrRecordOf(chr);
    if (!c || c->slot < 0 || c->slot >= CHR_RECORDS) return nullptr;
    Status* s = &s_status[c->slot];
    if (s->handle != chr->handle) *s = Status{chr->handle, 0, 0};
    return s;
}
}  // namespace

void fxPsiStatusBegin(PropRecord* chr, i32 kind, i32 stage) {
    if (Status* s = of(chr)) s->kind = kind, s->stage = stage;
}
void fxPsiStatusEnd(PropRecord* chr, i32 kind) {
    Status* s = of(chr);
    if (s && (kind == 0 || s->kind == kind)) s->kind = s->stage = 0;
}
i32 fxPsiStatusKind(const PropRecord* chr) {
    const Status* s = of(chr);
    return s ? s->kind : 0;
}
i32 fxPsiStatusStage(const PropRecord* chr) {
    const Status* s = of(chr);
    return s ? s->stage : 0;
}
void fxPsiStatusSetStage(PropRecord* chr, i32 stage) {
    if (Status* s = of(chr); s && s->kind) s->stage = stage;
}
i32 fxPsiStatusFadedIn(const PropRecord* chr) {
    const Status* s = of(chr);
    return s && s->kind && s->stage >= 5 ? 1 : 0;
}
