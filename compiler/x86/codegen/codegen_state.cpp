// The code generator's state and its per-compile hooks.

#include "codegen_state.h"

#include "assignments.h"
#include "body_driver.h"
#include "casts.h"
#include "calls.h"
#include "concat.h"
#include "control_flow.h"
#include "code_gen_context.h"
#include "conditions.h"
#include "constant_pool.h"
#include "designator_handlers.h"
#include "diagnostics.h"
#include "control_transfers.h"
#include "frame_temporaries.h"
#include "intrinsics.h"
#include "interfaces.h"
#include "further_nodes.h"
#include "locations.h"
#include "operand_handlers.h"
#include "ordinal_operators.h"
#include "options.h"
#include "pooled_constants.h"
#include "proc_state.h"
#include "qword_operations.h"
#include "real_arithmetic.h"
#include "sets.h"
#include "register_candidates.h"
#include "statement_start.h"
#include "statements.h"
#include "stubs.h"
#include "unit.h"
#include "unit_list.h"

CgState cg;
std::array<std::int8_t, 256> lowestBit{};
std::array<std::uint8_t, 256> bitCount{};

namespace {

// Constants pooled in a compile that ended before they were written must not move the offsets of
// the next compile's constants.
void EmptyConstantPools() {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->codeGenState) CvtInitConstList(static_cast<CodeGenState*>(u->codeGenState));
}

}  // namespace

bool CgOptimizing() { return compOptions.switches['O' - 'A'] != 0; }
bool CgPicOption() { return (compOptions.codeFlags & kCodePositionIndependent) != 0; }

void CgStartRoutine(Symbol* routine, bool frameless, std::int32_t frameLow) {
    CgState fresh;
    fresh.routine = routine;
    fresh.pic = CgPicOption();
    fresh.allRegs = fresh.pic ? kAllRegsPic : kAllRegsFull;
    fresh.regsAvail = 0x3F & ~(fresh.pic ? RegBit(kEBX) : 0u);
    if (frameless) fresh.regsAvail |= RegBit(kEBP);
    fresh.freeRegs = fresh.scratchRegs = fresh.regsAvail;
    fresh.frameless = frameless;
    fresh.frameLow = frameLow;
    cg = fresh;
    ResetLeafFields();
    ResetTemps();
    x86::ResetConstPool();
    varCnt = 0;
}

void X86InitCodeGen() {
    for (int i = 0; i < 256; ++i) {
        int low = -1, count = 0;
        for (int b = 7; b >= 0; --b)
            if (i & (1 << b)) {
                low = b;
                ++count;
            }
        lowestBit[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(low);
        bitCount[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count);
    }
    x86::InstallOperandHandlers();
    x86::InstallOrdinalOperators();
    x86::InstallDesignators();
    x86::InstallConditions();
    x86::InstallSets();
    x86::InstallCasts();
    x86::InstallQWordOperations();
    x86::InstallAssignments();
    x86::InstallStatements();
    x86::InstallControlFlow();
    x86::InstallRealArithmetic();
    x86::InstallCalls();
    x86::InstallIntrinsics();
    x86::InstallExceptionBlocks();
    x86::InstallFurtherNodes();
    x86::InstallConcatenations();
    x86::InstallStubs();
    x86::InstallRegVarCandidates();
    x86::InstallBodyDriver();
    x86::InstallInterfaceTables();
    X86ResetCodeGen();
}

void X86ResetCodeGen() {
    // The routines' records lived in the code generator's zone, which a reset disposes of.
    curProc = nullptr;
    EmptyConstantPools();
    x86::ResetConstPool();
    cg = CgState{};
    ResetLeafFields();
    ResetTemps();
}

void CgInternal(int number) { InternalError("C", number); }
