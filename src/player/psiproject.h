// Projection and possession: the steps of power 4 between the player's body in record 0 and the
// spirit or possessed copy in the partner record 1, and what others ask of them.
#pragma once
#include "core/types.h"
#include "player/psi.h"

struct PlayerRecord;
struct PropRecord;

u32 psiProjectionIdleStep(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiPossessStep(PsiState* psi, i32 event, const PsiPowerDef* row);
u32 psiProjectionLeaving(PsiState* psi, i32 event, const PsiPowerDef* row);
// Each start answers false when it refused (then nothing has changed).
bool psiProjectionStart(PlayerRecord* body, PlayerRecord* spirit);
void psiProjectionEnd(PlayerRecord* body, PlayerRecord* spirit);
bool psiPossessStart(PlayerRecord* body, PlayerRecord* copy);
void psiPossessLeave(PlayerRecord* body, PlayerRecord* copy);
void psiPossessBeginReturn(PlayerRecord* body, PlayerRecord* copy);
void psiPartnerPrepare(PlayerRecord* body, PlayerRecord* partner);
void psiProjectionReleasePartner(PlayerRecord* body, PlayerRecord* partner);
void psiPossessTakeTarget(PlayerRecord* body, PropRecord* target);
void psiPossessRestoreTarget(PlayerRecord* body, PlayerRecord* copy);
