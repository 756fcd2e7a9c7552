// The walk of the static links.

#include "outer_frames.h"

#include "codegen_state.h"
#include "locations.h"
#include "operand_encoding.h"
#include "proc_state.h"
#include "register_allocator.h"
#include "stack_operations.h"
#include "symbol.h"

namespace x86 {

// Reaches the frames of enclosing routines through their static links and hands such a frame to a
// nested routine. A routine's locals lie one level above its own symbol, so CurrentLevel adds 1,
// and the difference of two levels is the number of links to load.
int CurrentLevel() {
    const Symbol* routine = curProc && curProc->routine ? curProc->routine : cg.routine;
    if (!routine || routine->kind == kSymUnit) return 0;
    return routine->level + 1;
}

int LoadOuterFrame(int level) {
    int hops = CurrentLevel() - level;
    if (hops <= 0) return kEBP;
    int r = AllocReg(cg.allRegs);
    int base = kEBP;
    ProcState* left = curProc;
    for (int i = 0; i < hops; ++i) {
        // A routine's static link lies just above its stack parameters.
        std::int32_t link = left ? left->paramEnd : kFirstParamOffset;
        // The first load goes through EBP, later ones through r itself, so one register serves the
        // whole walk.
        GenModRMBaseDisp(0x8B, RegField(r), base, link);
        if (left) {
            // The routine whose link is read is marked, not the one finally reached.
            left->frameFlags |= kFrameForced;
            left = left->outer;
        }
        base = r;
    }
    return r;
}

void PushStaticLink(int level) {
    if (curProc) curProc->frameFlags |= kFrameForced;
    if (level < CurrentLevel()) {
        int r = LoadOuterFrame(level);
        PushReg(r);
        FreeLoc(r);
    } else {
        PushReg(kEBP);
    }
}

}  // namespace x86
