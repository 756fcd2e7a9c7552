// The node kinds of control transfers and asm blocks in the handler table.

#include "body_driver.h"
#include "control_transfers.h"
#include "node_dispatch.h"

namespace x86 {

void InstallExceptionBlocks() {
    SetGenProc(kNodeGotoStmt, GenGoto);
    SetGenProc(kNodeLabelStmt, GenLabel);
    SetGenProc(kNodeBreakStmt, GenBreak);
    SetGenProc(kNodeContinueStmt, GenContinue);
    SetGenProc(kNodeExitStmt, GenReturnStmt);
    SetGenProc(kNodeAsmBlockStmt, GenAsm);
    SetGenProc(kNodeRaiseStmt, GenRaise);
    SetGenProc(kNodeTryExceptStmt, GenTry);
    SetGenProc(kNodeTryFinallyStmt, GenTry);
    SetGenProc(kNodeAsmJumpStmt, GenAsmJmp);
    asmJumpHandler = GenAsmJmp;
}

}  // namespace x86
