#include "EvalV5.h"

#include <cstddef>

#if defined(__i386__) || defined(_M_IX86)
// The trampolines' table of the kernel's callbacks (the current adapter's) and the trampolines,
// one per slot of the table.
extern "C" {
extern const void* evalV5Callbacks;
void evalV5TrampLineCodes();
void evalV5TrampSrcLines();
void evalV5TrampUnitNames();
void evalV5TrampFuncEntries();
void evalV5TrampCodeRanges();
void evalV5TrampCodePosRanges();
void evalV5TrampScopes();
void evalV5TrampVarInfo();
}
#endif

namespace kvn {

// The trampolines find each callback at its slot of the saved table: one pointer each, in order.
static_assert(offsetof(EvalV5::SavedCallbacks, getVariableInfo) == 7 * sizeof(void*));
static_assert(offsetof(EvalV5::SavedCallbacks, getCodePosRanges) == 5 * sizeof(void*));

namespace {
// Enumerations are serialised by their callers, so one current adapter and one register copy
// serve the whole kernel.
EvalV5* evalV5Current = nullptr;
dbeval32::REGISTERS evalV5Regs;

#if defined(__i386__) || defined(_M_IX86)
// What the version-5 evaluator is given in place of the kernel's callback: a trampoline of
// EvalV5Trampolines.asm, which calls the callback through the current adapter's table.
template <typename Kernel>
Kernel evalV5Pass(Kernel, void (*tramp)()) {
    return reinterpret_cast<Kernel>(reinterpret_cast<void*>(tramp));
}
#define EVALV5_PASS(cb, tramp) evalV5Pass(cb, &tramp)
#else
// Other targets have one calling convention: the kernel's callback is passed on as it is.
#define EVALV5_PASS(cb, tramp) (cb)
#endif
}  // namespace

dbeval32::REGISTERS* EvalV5ClntOps::getRegisters() {
    kernel.getRegisters(&evalV5Regs);
    return &evalV5Regs;
}

EvalV5* EvalV5::current() { return evalV5Current; }

void EvalV5::makeCurrent() {
    evalV5Current = this;
#if defined(__i386__) || defined(_M_IX86)
    evalV5Callbacks = &callbacks;
#endif
}

void EvalV5::destruct() {
    old.destruct();
    if (evalV5Current == this) {
        evalV5Current = nullptr;
#if defined(__i386__) || defined(_M_IX86)
        evalV5Callbacks = nullptr;
#endif
    }
    delete v5Ops;
    delete this;
}

int EvalV5::findLineCodes(CodePos pos, int (*cb)(ADDRESS)) {
    callbacks.findLineCodes = cb;
    makeCurrent();
    return old.findLineCodes(pos, EVALV5_PASS(cb, evalV5TrampLineCodes));
}

int EvalV5::getSrcLines(CodePos pos, int (*cb)(unsigned)) {
    callbacks.getSrcLines = cb;
    makeCurrent();
    return old.getSrcLines(pos, EVALV5_PASS(cb, evalV5TrampSrcLines));
}

int EvalV5::getCompUnitNames(int stab, int flag, int (*cb)(char*, int, int, int)) {
    callbacks.getCompUnitNames = cb;
    makeCurrent();
    return old.getCompUnitNames(stab, flag, EVALV5_PASS(cb, evalV5TrampUnitNames));
}

int EvalV5::getFuncEntryPoints(int stab, int (*cb)(char*, ADDRESS, unsigned long, unsigned long)) {
    callbacks.getFuncEntryPoints = cb;
    makeCurrent();
    return old.getFuncEntryPoints(stab, EVALV5_PASS(cb, evalV5TrampFuncEntries));
}

int EvalV5::getCodeRanges(int stab, int (*cb)(ADDRESS, int)) {
    callbacks.getCodeRanges = cb;
    makeCurrent();
    return old.getCodeRanges(stab, EVALV5_PASS(cb, evalV5TrampCodeRanges));
}

int EvalV5::getCodePosRanges(ADDRESS addr, int n, int (*cb)(CodePos, ADDRESS)) {
    callbacks.getCodePosRanges = cb;
    makeCurrent();
    return old.getCodePosRanges(addr, n, EVALV5_PASS(cb, evalV5TrampCodePosRanges));
}

int EvalV5::getScopes(CodePos cp, int a, int b, void* d, int (*cb)(DebugScope*, void*)) {
    callbacks.getScopes = cb;
    makeCurrent();
    return old.getScopes(cp, a, b, d, EVALV5_PASS(cb, evalV5TrampScopes));
}

int EvalV5::getVariableInfo(DebugScope* s, int a, int b, int c, void* d,
                            int (*cb)(char*, char*, char*, ADDRESS, symStgClass, int, void*)) {
    callbacks.getVariableInfo = cb;
    makeCurrent();
    return old.getVariableInfo(s, a, b, c, d, EVALV5_PASS(cb, evalV5TrampVarInfo));
}

#undef EVALV5_PASS

}  // namespace kvn
