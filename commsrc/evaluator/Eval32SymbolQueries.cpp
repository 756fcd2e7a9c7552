// The evaluator host's answers to the process's symbol queries, and its inspector and
// source-line factories.
#include <cstdlib>
#include <cstring>

#include "Eval32.h"
#include "EvalProcAddr.h"
#include "EvalScope.h"
#include "IProc.h"
#include "IThread.h"
#include "Inspect32.h"
#include "LinkUnit32.h"
#include "SrcLines32.h"

namespace {
// The line-address search in progress; the evaluator's callback has no context of its own.
struct LineCodes {
    DbkProcAddr_t* buf;
    int32_t max;
    int32_t stored;
};
LineCodes* lineCodesThis = nullptr;

int storeLineCode(dbeval32::ADDRESS a) {
    LineCodes* lc = lineCodesThis;
    if (lc->stored < lc->max) lc->buf[lc->stored++] = evalProcAddr(a);
    return 1;
}

const char* evalOptStr(uint32_t kind) {
    switch (kind) {
        case 0: return "EOK_SEARCH_PATH";
        case 1: return "EOK_SRC_PATH";
        default: return "EOK_UNKNOWN";
    }
}
}  // namespace

IInspect* Eval32::newInsp(IThread* thread, const char* expr, const CodePos& sp, int32_t frame) {
    auto* insp = new Inspect32(*thread, *this);
    insp->inspect(expr, sp, frame);
    return insp;
}

IInspect* Eval32::newInspLocals(IThread* thread, const CodePos& sp, int32_t frame) {
    auto* insp = new Inspect32(*thread, *this);
    insp->inspectLocals(sp, frame);
    return insp;
}

void Eval32::reset() {
    EVAL_SCOPE(scope, "Eval32::reset");
    if (_compEval) compEval(nullptr)->resetEvalInit();
}

int32_t Eval32::findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp) {
    dbkAssert(addr.form == evalAddrForm);
    if (dbkDebugEnabled) dbkOds("Eval32::findSourceLine 0x%llx", static_cast<unsigned long long>(evalAddrOff(addr)));
    dbeval32::ADDRESS start = 0;
    int result = 0;
    CodePos pos{0, 0, 0};
    if (_compEval) pos = compEval(nullptr)->findSourceLine(evalAddrOff(addr), &start, &result);
    if (lineStart) *lineStart = evalProcAddr(start);
    if (cp) *cp = pos;
    return result;
}

int32_t Eval32::getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t size) {
    dbkAssert(addr.form == evalAddrForm);
    if (dbkDebugEnabled) dbkOds("Eval32::getNearestSymName 0x%llx", static_cast<unsigned long long>(evalAddrOff(addr)));
    if (!_compEval) return 0;
    int r = compEval(nullptr)->getNearestSymName(evalAddrOff(addr), buf, size);
    // A bare number is no name.
    if (buf && size > 0 && std::strlen(buf) <= 10 && buf[0] && std::strtoul(buf, nullptr, 0) != 0) {
        buf[0] = '\0';
        return 0;
    }
    return r;
}

DbkProcAddr_t Eval32::addrOfEnclosingProcedure(const DbkProcAddr_t& addr) {
    dbkAssert(addr.form == evalAddrForm);
    return evalProcAddr(_compEval ? compEval(nullptr)->getFunctionAddress(evalAddrOff(addr)) : 0);
}

bool Eval32::getLinkName(const DbkProcAddr_t& addr, char* buf, int32_t size) {
    dbkAssert(addr.form == evalAddrForm);
    return _compEval && compEval(nullptr)->getLinkName(evalAddrOff(addr), buf, size) != 0;
}

void Eval32::setOpt(const EvaluatorOption& opt) {
    if (dbkDebugEnabled) dbkOds("Eval32::setOpt %s", evalOptStr(uint32_t(opt.kind)));
    // The contract's record is packed: its text lies at offset 4, not where the kernel's has it.
    dbeval32::EvaluatorOption copy{};
    copy.kind = opt.kind;
    copy.searchPath = opt.searchPath;
    if (_compEval) compEval(nullptr)->setOption(&copy);
}

IDbkSrcLines* Eval32::getSrcLines(const CodePos& cp) {
    LinkUnit32* lu = findDbkLinkUnit(cp.symtab_no);
    dbkAssert(lu);
    if (!lu) return nullptr;
    return new SrcLines32(*lu, cp.file_index);
}

int32_t Eval32::findLineCodes(const CodePos& cp, DbkProcAddr_t* addrs, int32_t size, int32_t) {
    if (!_compEval) return 0;
    LineCodes lc{addrs, addrs ? size : 0, 0};
    LineCodes* saved = lineCodesThis;
    lineCodesThis = &lc;
    int r = compEval(nullptr)->findLineCodes(cp, storeLineCode);
    lineCodesThis = saved;
    return r;
}
