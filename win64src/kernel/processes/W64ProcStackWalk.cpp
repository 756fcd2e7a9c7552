// The Win64 process as its stack walker and its evaluator without debug information see it:
// debuggee memory with the kernel's breakpoint bytes hidden, the module of an address with its
// exception directory, a stopped thread's registers; and the lookup of runtime-function entries.
#include "EvalAsm.h"
#include "PE64File.h"
#include "W64EvaluatorMakers.h"
#include "W64Proc.h"
#include "W64TContext.h"
#include "W64Thread.h"
#include "X64Crawler.h"
#include "X64Unwind.h"

namespace w64 {

namespace {
IEvaluator* makeEvalAsm(W64Proc& proc, DbkEvalTy_t) { return new EvalAsm(&proc); }
// Every Win64 process may load the evaluator without debug information.
const bool evalAsmMakerSet = (w64EvaluatorMakers().noDebugInfo = makeEvalAsm, true);
}  // namespace

int32_t W64Proc::walkReadMem(uint64_t address, void* buf, int32_t count) {
    int32_t got = 0;
    getMem(address, count, static_cast<uint8_t*>(buf), &got);
    return got;
}

bool W64Proc::walkImageAt(uint64_t address, X64UnwindImage& image) {
    ExeFile* exe = exeFileMap.findExe(address);
    if (!exe) return false;
    image = X64UnwindImage{};
    image.base = exe->baseAddr();
    auto* pe = dynamic_cast<PE64File*>(exe);
    image.isPE64 = pe != nullptr;
    if (pe) {
        image.exceptionDirRVA = pe->exceptionDirRVA();
        image.nRunFuncs = pe->getNRunFuncEntries();
    }
    return true;
}

int32_t W64Proc::walkNearestSymName(uint64_t address, char* buf, int32_t size) {
    DbkProcAddr_t a{};
    a.form = DAF_64;
    a.u.a64.off = address;
    return getNearestSymName(a, buf, size);
}

const char* W64Proc::walkModulePathAt(uint64_t address) {
    ExeFile* exe = exeFileMap.findExe(address);
    if (!exe) return nullptr;
    const char* path = exe->path();
    return path && *path ? path : exe->uiName();
}

bool W64Proc::walkThreadRegs(IThread& thread, X64Regs& regs) {
    auto* t = dynamic_cast<W64Thread*>(&thread);
    if (!t) return false;
    W64TContext& tc = t->tcontext();
    tc.get(RContext_GP);
    const CONTEXT rec = tc.getCONTEXTrecord();
    const DWORD64* gp = &rec.Rax;  // the integer registers follow one another in x64 order
    for (int i = 0; i < 16; ++i) regs.r[i] = gp[i];
    regs.rip = rec.Rip;
    return true;
}

ExeFile* W64Proc::asmImageAt(uint64_t address) { return exeFileMap.findExe(address); }

void W64Proc::asmPrintImageMap() { exeFileMap.print(); }

StackSource* W64Proc::newAsmStackWalker() { return new X64Crawler; }

bool W64Proc::funcInfoAtAddr(uint64_t queryAddr, uint64_t& rfAddr, uint64_t& rfBase, RuntimeFunction& rf) {
    return ::funcInfoAtAddr(*this, queryAddr, rfAddr, rfBase, rf);
}

}  // namespace w64
