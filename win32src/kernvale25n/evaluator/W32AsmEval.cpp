#include "W32AsmEval.h"

#include "DbkTrace.h"
#include "EvalAsm.h"
#include "NatSession.h"
#include "W32Proc.h"
#include "X86Crawler.h"

namespace kvn {

ExeFile* W32Proc::asmImageAt(uint64_t address) {
    if (address > UINT32_MAX) return nullptr;
    PEFile* pe = peFileMap(uint32_t(address));
    return pe && pe->dbgInfoTy() == DbkEval_ASM ? pe : nullptr;
}

void W32Proc::asmPrintImageMap() { peItems.print(); }

StackSource* W32Proc::newAsmStackWalker() { return new X86Crawler(*this); }

X86Crawler* w32StackWalker(W32Proc& proc) {
    auto* e = dynamic_cast<EvalAsm*>(proc.loadEvaluator(DbkEval_ASM));
    return e ? dynamic_cast<X86Crawler*>(e->stackCrawler) : nullptr;
}

namespace {

W32Proc* w32ProcOf(NatSession& session, DbkProcId_t dbkPid) { return dynamic_cast<W32Proc*>(session.getProc(dbkPid)); }

uint32_t natStackWalk(NatSession& session, DbkProcId_t dbkPid, DbkThreadId_t dbkTid) {
    W32Proc* proc = w32ProcOf(session, dbkPid);
    IThread* thread = proc ? proc->getThread(dbkTid) : nullptr;
    X86Crawler* walker = proc ? w32StackWalker(*proc) : nullptr;
    if (!thread || !walker) return kNatNotImplemented;
    walker->crawlStack(*thread);
    return 0;
}

uint32_t natAsmEvaluator(NatSession& session, DbkProcId_t dbkPid, IDbkEvaluator** out) {
    if (out) *out = nullptr;
    W32Proc* proc = w32ProcOf(session, dbkPid);
    IEvaluator* e = proc ? proc->loadEvaluator(DbkEval_ASM) : nullptr;
    if (!e) return kNatNotImplemented;
    if (out) {
        e->AddRef();
        *out = e;
    }
    return 0;
}

}  // namespace

void fillAsmEvalHooks(NatBackEnd& b) {
    b.stackWalk = natStackWalk;
    b.asmEvaluator = natAsmEvaluator;
}

}  // namespace kvn
