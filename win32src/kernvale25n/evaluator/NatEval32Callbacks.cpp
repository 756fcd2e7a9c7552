// The native host's callbacks that differ from the root's: registers only with a thread, no
// thread switch, the thread as its creation event named it and the first-chance exception it
// stopped at, and the export questions answered by the image behind a symbol table.
#include <cstring>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "ITContext.h"
#include "IThread.h"
#include "LinkUnit32.h"
#include "NatEval32.h"
#include "PEFile.h"
#include "W32EvThread.h"
#include "W32Thread.h"

namespace kvn {

void NatEval32::getRegisters(REGISTERS* dst) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::getRegisters [%s]", evalTypeStr(int(_evalTy)));
    regs32* regs = getDebugRegs();
    if (regs && dst) std::memcpy(dst, regs, sizeof *dst);
}

void NatEval32::setRegisters(REGISTERS* src) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::setRegisters [%s]", evalTypeStr(int(_evalTy)));
    if (!_evalThread) dbkAssertFct("(_evalThread)", __FILE__, __LINE__);
    regs32* regs = getDebugRegs();
    if (regs && src && static_cast<void*>(regs) != static_cast<void*>(src)) std::memcpy(regs, src, sizeof *src);
}

int NatEval32::setCurrentThread(int thread) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "Eval32::setCurrentThread: %d [%s]: not supported", thread, evalTypeStr(int(_evalTy)));
    return 0;
}

int NatEval32::getEvalThreadID() {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::getEvalThreadID [%s]", evalTypeStr(int(_evalTy)));
    // The handle of the thread's creation event: a debugger may use it, the thread's id it may not.
    auto* t = dynamic_cast<W32Thread*>(_evalThread);
    return t ? int(uint32_t(uintptr_t(t->threadHandle))) : 0;
}

exceptRecordPtr NatEval32::getExceptionRecord() {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::getExceptionRecord [%s]", evalTypeStr(int(_evalTy)));
    auto* t = dynamic_cast<W32Thread*>(_evalThread);
    // Only the exception the thread stopped at, as the client chose to see it: a record of an
    // earlier event describes no state the evaluator could look at.
    if (!t || !t->lastExRecSet || t->lastExRecEvNum != natDbgEventSerial() || !(t->_stopMask & DbkTStop_1STCHANCE))
        return nullptr;
    return reinterpret_cast<exceptRecordPtr>(&t->lastExRec.ExceptionRecord);
}

PEFile* NatEval32::imageOf(STabIndx tab) {
    LinkUnit32* lu = findEvalLinkUnit(tab);
    return lu ? dynamic_cast<PEFile*>(lu->image) : nullptr;
}

unsigned NatEval32::getNamedExports(STabIndx tab) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "Eval32::getNamedExports(%d) [%s]", int(tab), evalTypeStr(int(_evalTy)));
    PEFile* pe = imageOf(tab);
    return pe ? pe->namedExportCount() : 0u;
}

NatEval32::ADDRESS NatEval32::getNamedExportItem(STabIndx tab, unsigned index, const char** name) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "Eval32::getNamedExportItem(%d, %u) [%s]", int(tab), index, evalTypeStr(int(_evalTy)));
    PEFile* pe = imageOf(tab);
    return pe ? pe->namedExportItem(index, name) : 0u;
}

NatEval32::ADDRESS NatEval32::getExportAddress(STabIndx tab, const char* name, expCmpFunc cmp) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "Eval32::getExportAddress(%d, %s) [%s]", int(tab), name ? name : "",
               evalTypeStr(int(_evalTy)));
    PEFile* pe = imageOf(tab);
    return pe && name ? pe->exportAddress(name, cmp) : 0u;
}

const char* NatEval32::getExportName(STabIndx tab, ADDRESS addr) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "Eval32::getExportName(%d, 0x%x) [%s]", int(tab), unsigned(addr),
               evalTypeStr(int(_evalTy)));
    PEFile* pe = imageOf(tab);
    return pe ? pe->exportName(uint32_t(addr)) : nullptr;
}

// Not offered by this kernel's form of the table.
NatEval32::ADDRESS NatEval32::lookupSymbolAddress(STabIndx, const char*, STabIndx* foundIn) {
    if (foundIn) *foundIn = -1;
    return 0;
}

int32_t NatEval32::getCallCount(IThread& thd) {
    DbEval32* ev = compEval(&thd);
    int32_t n = ev ? int32_t(ev->getCallCount()) : 0;
    if (dbkDebugEnabled) dbkOds("Eval32::getCallCount() -> %d", int(n));
    return n;
}

uint64_t NatEval32::getCallHeader(IThread& thd, uint32_t index, char* hdr, int32_t hdrSize) {
    DbEval32* ev = compEval(&thd);
    if (!ev) return 0;
    ADDRESS retAddr = 0;
    ev->getCallHeader(index, hdr, unsigned(hdrSize), &retAddr, 0);
    if (dbkDebugEnabled) dbkOds(" hdr %s", hdr ? hdr : "");
    return uint64_t(retAddr);
}

}  // namespace kvn
