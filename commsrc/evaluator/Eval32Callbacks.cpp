// The evaluator host's callback table: what the evaluator learns of the debuggee through it.
#include <cstring>

#include "DbkNames.h"
#include "EvalScope.h"
#include "Eval32.h"
#include "IProc.h"
#include "IThread.h"
#include "ITContext.h"
#include "LinkUnit32.h"

namespace {
constexpr unsigned maxPiece = 0x7FFFFFFFu;
}

unsigned Eval32::version() {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::version [%s]", evalTypeStr(int(_evalTy)));
    return dbeval32::DbEval32Version;
}

#ifdef DBEVAL32_X64
// The 64-bit contract's register block is the thread's regs64 as it stands.
void Eval32::getRegisters(REGISTERS* regs) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::getRegisters [%s]", evalTypeStr(int(_evalTy)));
    if (!regs) return;
    auto* ctx = _evalThread ? dynamic_cast<ITContext*>(_evalThread->iGetContext()) : nullptr;
    if (!ctx) {
        std::memset(regs, 0xA1, sizeof *regs);
        return;
    }
    // The floating-point and XMM values come with the general group, so the answer is not asked.
    ctx->get(RContext_FULL);
    dbkAssert(ctx->_regs.cpuTy == DbkCpu_AMD64);
    std::memcpy(regs, &ctx->_regs.r64, sizeof *regs);
}

void Eval32::setRegisters(REGISTERS* rSource) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::setRegisters [%s]", evalTypeStr(int(_evalTy)));
    dbkAssert((_evalThread));
    auto* ctx = _evalThread ? dynamic_cast<ITContext*>(_evalThread->iGetContext()) : nullptr;
    if (!ctx || !rSource) return;
    dbkAssert(ctx->_regs.cpuTy == DbkCpu_AMD64);
    regs64* rDest = &ctx->_regs.r64;
    dbkAssert((&rSource->r64 != rDest));
    if (&rSource->r64 == rDest) return;
    std::memcpy(rDest, rSource, sizeof *rSource);
}
#else
void Eval32::getRegisters(REGISTERS* regs) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::getRegisters [%s]", evalTypeStr(int(_evalTy)));
    if (!regs) return;
    auto* ctx = _evalThread ? dynamic_cast<ITContext*>(_evalThread->iGetContext()) : nullptr;
    if (!ctx) {
        std::memset(regs, 0xA1, sizeof *regs);
        return;
    }
    if ((ctx->_context & RContext_FULL) != RContext_FULL) ctx->doGet(RContext_FULL);
    if (!(ctx->_context & RContext_GP)) ctx->doGet(RContext_GP);
    dbkAssert(ctx->_regs.cpuTy == DbkCpu_IA32);
    std::memcpy(regs, &ctx->_regs.r32, sizeof *regs);
}

void Eval32::setRegisters(REGISTERS* rSource) {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::setRegisters [%s]", evalTypeStr(int(_evalTy)));
    dbkAssert((_evalThread));
    auto* ctx = _evalThread ? dynamic_cast<ITContext*>(_evalThread->iGetContext()) : nullptr;
    if (!ctx || !rSource) return;
    if (!(ctx->_context & RContext_GP)) ctx->doGet(RContext_GP);
    dbkAssert(ctx->_regs.cpuTy == DbkCpu_IA32);
    regs32* rDest = &ctx->_regs.r32;
    dbkAssert((&rSource->r32 != rDest));
    if (&rSource->r32 == rDest) return;
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "pre eip 0x%08x esp 0x%08x eax 0x%08x", rDest->eip, rDest->esp, rDest->eax);
    std::memcpy(rDest, rSource, sizeof *rSource);
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "post eip 0x%08x esp 0x%08x eax 0x%08x", rDest->eip, rDest->esp, rDest->eax);
}

#endif

int Eval32::setCurrentThread(int) {
    dbkAssert(!"DBK not implemented: Eval32::setCurrentThread");
    return 0;
}

int32_t Eval32::moveMemPiece(bool write, ADDRESS addr, void* buf, int32_t count) {
    uint32_t at = uint32_t(addr);
    return write ? _ourProc->setMemInternal(at, buf, count) : _ourProc->getMemInternal(at, buf, count);
}

unsigned Eval32::moveMem(bool write, dbeval32::ADDRESS addr, void* buf, unsigned n) {
    // Without a process nothing moves.
    if (!_ourProc) return 0;
    auto piece = [&](ADDRESS at, uint8_t* b, unsigned count, bool& ok) -> unsigned {
        int32_t moved = moveMemPiece(write, at, b, int32_t(count));
        ok = moved >= 0;
        return ok ? unsigned(moved) : 0u;
    };
    auto* b = static_cast<uint8_t*>(buf);
    ADDRESS at = addr;
    unsigned total = 0;
    while (n >= maxPiece) {
        bool ok = false;
        unsigned moved = piece(at, b, maxPiece, ok);
        if (!ok || moved < maxPiece) return total + moved;
        at += maxPiece;
        b += maxPiece;
        total += maxPiece;
        n -= maxPiece;
    }
    bool ok = false;
    unsigned moved = piece(at, b, n, ok);
    if (ok) total += moved;
    return total;
}

unsigned Eval32::setDebugMem(ADDRESS addr, void* buf, unsigned n) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "Eval32::setDebugMem(0x%llx) [%s]", static_cast<unsigned long long>(addr),
               evalTypeStr(int(_evalTy)));
    return moveMem(true, addr, buf, n);
}

unsigned Eval32::getDebugMem(ADDRESS addr, void* buf, unsigned n) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "Eval32::getDebugMem(0x%llx) [%s]", static_cast<unsigned long long>(addr),
               evalTypeStr(int(_evalTy)));
    return moveMem(false, addr, buf, n);
}

Eval32::ADDRESS Eval32::startFuncCall() { return 0; }

void Eval32::doneFuncCall() { dbkAssert(!"DBK call of stub unexpected: Eval32::doneFuncCall - how did you get here?"); }

int Eval32::callFunction(ADDRESS) {
    dbkAssert(!"DBK call of stub unexpected: Eval32::callFunction - how did you get here?");
    return 0;
}

void Eval32::terminateEval() {}

Eval32::ADDRESS Eval32::reserveStackSpace(unsigned) { return ADDRESS(0xFFEEEEDDu); }

void Eval32::releaseStackSpace(ADDRESS) {}

int Eval32::getEvalThreadID() {
    if (dbkDebugEnabled) dbkOds(DbkODS_DBEVAL32, "Eval32::getEvalThreadID [%s]", evalTypeStr(int(_evalTy)));
    return _evalThread ? int(_evalThread->osThreadId()) : 0;
}

exceptRecordPtr Eval32::getExceptionRecord() { return nullptr; }

void Eval32::dbkODS(char* text) {
    if (dbkDebugEnabled)
        dbkOds(DbkODS_DBEVAL32, "Eval32::dbkOds: %s [%s]", text ? text : "", evalTypeStr(int(_evalTy)));
}

unsigned Eval32::getNamedExports(STabIndx tab) {
    EVAL_SCOPE(scope, "Eval32::getNamedExports");
    if (dbkDebugEnabled) scope.trace("Eval32(%s)::getNamedExports(%d)", evalTypeStr(int(_evalTy)), int(tab));
    LinkUnit32* lu = findEvalLinkUnit(tab);
    dbkAssert(lu);
    if (!lu || !lu->image) return 0;
    int32_t n = lu->image->getNSyms();
    return n > 0 ? unsigned(n) : 0u;
}

Eval32::ADDRESS Eval32::getNamedExportItem(STabIndx tab, unsigned index, const char** name) {
    EVAL_SCOPE(scope, "Eval32::getNamedExportItem");
    if (dbkDebugEnabled)
        scope.trace("Eval32(%s)::getNamedExportItem(%d, %u)", evalTypeStr(int(_evalTy)), int(tab), index);
    LinkUnit32* lu = findEvalLinkUnit(tab);
    if (!lu || !lu->image || index >= 0x80000000u) return 0;
    const char* sym = lu->image->getSym(int32_t(index));
    if (!sym) return 0;
    if (name) *name = sym;
    return ADDRESS(lu->image->getSymAddr(sym));
}

Eval32::ADDRESS Eval32::getExportAddress(STabIndx tab, const char* name, expCmpFunc cmp) {
    EVAL_SCOPE(scope, "Eval32::getExportAddress");
    if (dbkDebugEnabled)
        scope.trace("Eval32(%s)::getExportAddress(%d, %s, %p)", evalTypeStr(int(_evalTy)), int(tab), name ? name : "",
                    reinterpret_cast<void*>(cmp));
    LinkUnit32* lu = findEvalLinkUnit(tab);
    if (!lu || !lu->image || !name) return 0;
    if (ADDRESS a = ADDRESS(lu->image->getSymAddr(name))) return a;
    if (!cmp) return 0;
    int32_t n = lu->image->getNSyms();
    for (int32_t i = 0; i < n; ++i) {
        const char* sym = lu->image->getSym(i);
        if (sym && cmp(sym, name) == 0) return ADDRESS(lu->image->getSymAddr(sym));
    }
    return 0;
}

const char* Eval32::getExportName(STabIndx tab, ADDRESS addr) {
    LinkUnit32* lu = findEvalLinkUnit(tab);
    return lu && lu->image ? lu->image->getSymName(addr) : nullptr;
}

Eval32::ADDRESS Eval32::lookupSymbolAddress(STabIndx, const char*, STabIndx*) { return 0; }
void Eval32::mkStringLit(char*, int, unsigned*) {}
void Eval32::mkTypeRef(char*, char*, char*, unsigned*) {}
void Eval32::mkMemberRef(char*, char*, char*, char*, unsigned char*, int, unsigned*) {}
void Eval32::notifyTempVarSig(int, unsigned char*, int) {}
