#include "EvalV5.h"

namespace kvn {

namespace {
// Enumerations are serialised by their callers, so one current adapter and one register copy
// serve the whole kernel.
EvalV5* evalV5Current = nullptr;
dbeval32::REGISTERS evalV5Regs;

#if defined(__i386__) || defined(_M_IX86)
// The version-5 evaluator pushes its callbacks' arguments first to last and leaves their removal
// to the callee; a standard call with the arguments in reverse order takes exactly that stack
// (a CodePos stays one 12-byte record in memory order), then calls the kernel's callback the
// ordinary way.
#define EVALV5_TRAMPOLINE __attribute__((stdcall))
using EvAddrV5 = dbeval32::ADDRESS;
int EVALV5_TRAMPOLINE evalV5LineCodes(EvAddrV5 a) { return EvalV5::current()->saved().findLineCodes(a); }
int EVALV5_TRAMPOLINE evalV5SrcLines(unsigned line) { return EvalV5::current()->saved().getSrcLines(line); }
int EVALV5_TRAMPOLINE evalV5UnitNames(int d, int c, int b, char* a) {
    return EvalV5::current()->saved().getCompUnitNames(a, b, c, d);
}
int EVALV5_TRAMPOLINE evalV5FuncEntries(unsigned long d, unsigned long c, EvAddrV5 b, char* a) {
    return EvalV5::current()->saved().getFuncEntryPoints(a, b, c, d);
}
int EVALV5_TRAMPOLINE evalV5CodeRanges(int b, EvAddrV5 a) { return EvalV5::current()->saved().getCodeRanges(a, b); }
int EVALV5_TRAMPOLINE evalV5CodePosRanges(EvAddrV5 b, CodePos a) {
    return EvalV5::current()->saved().getCodePosRanges(a, b);
}
int EVALV5_TRAMPOLINE evalV5Scopes(void* b, dbeval32::DebugScope* a) {
    return EvalV5::current()->saved().getScopes(a, b);
}
int EVALV5_TRAMPOLINE evalV5VarInfo(void* g, int f, dbeval32::symStgClass e, EvAddrV5 d, char* c, char* b, char* a) {
    return EvalV5::current()->saved().getVariableInfo(a, b, c, d, e, f, g);
}
#undef EVALV5_TRAMPOLINE
// What the version-5 evaluator is given in place of the kernel's callback.
template <typename Kernel, typename Tramp>
Kernel evalV5Pass(Kernel, Tramp* tramp) {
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

void EvalV5::makeCurrent() { evalV5Current = this; }

void EvalV5::destruct() {
    old.destruct();
    if (evalV5Current == this) evalV5Current = nullptr;
    delete v5Ops;
    delete this;
}

int EvalV5::findLineCodes(CodePos pos, int (*cb)(ADDRESS)) {
    callbacks.findLineCodes = cb;
    makeCurrent();
    return old.findLineCodes(pos, EVALV5_PASS(cb, evalV5LineCodes));
}

int EvalV5::getSrcLines(CodePos pos, int (*cb)(unsigned)) {
    callbacks.getSrcLines = cb;
    makeCurrent();
    return old.getSrcLines(pos, EVALV5_PASS(cb, evalV5SrcLines));
}

int EvalV5::getCompUnitNames(int stab, int flag, int (*cb)(char*, int, int, int)) {
    callbacks.getCompUnitNames = cb;
    makeCurrent();
    return old.getCompUnitNames(stab, flag, EVALV5_PASS(cb, evalV5UnitNames));
}

int EvalV5::getFuncEntryPoints(int stab, int (*cb)(char*, ADDRESS, unsigned long, unsigned long)) {
    callbacks.getFuncEntryPoints = cb;
    makeCurrent();
    return old.getFuncEntryPoints(stab, EVALV5_PASS(cb, evalV5FuncEntries));
}

int EvalV5::getCodeRanges(int stab, int (*cb)(ADDRESS, int)) {
    callbacks.getCodeRanges = cb;
    makeCurrent();
    return old.getCodeRanges(stab, EVALV5_PASS(cb, evalV5CodeRanges));
}

int EvalV5::getCodePosRanges(ADDRESS addr, int n, int (*cb)(CodePos, ADDRESS)) {
    callbacks.getCodePosRanges = cb;
    makeCurrent();
    return old.getCodePosRanges(addr, n, EVALV5_PASS(cb, evalV5CodePosRanges));
}

int EvalV5::getScopes(CodePos cp, int a, int b, void* d, int (*cb)(DebugScope*, void*)) {
    callbacks.getScopes = cb;
    makeCurrent();
    return old.getScopes(cp, a, b, d, EVALV5_PASS(cb, evalV5Scopes));
}

int EvalV5::getVariableInfo(DebugScope* s, int a, int b, int c, void* d,
                            int (*cb)(char*, char*, char*, ADDRESS, symStgClass, int, void*)) {
    callbacks.getVariableInfo = cb;
    makeCurrent();
    return old.getVariableInfo(s, a, b, c, d, EVALV5_PASS(cb, evalV5VarInfo));
}

#undef EVALV5_PASS

}  // namespace kvn
