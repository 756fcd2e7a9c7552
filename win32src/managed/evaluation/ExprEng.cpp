#include "ExprEng.h"

#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCClass.h"
#include "WMCCodePos.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

namespace {

char* exprEngCopy(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

const char* exprEngCallPermName(uint32_t perm) {
    if (perm & exprEngOnlyPropCalls) return "only prop calls";
    return (perm & exprEngAllCalls) ? "all calls" : "no calls";
}

ExprEng::ExprEng(const char* engName) : name(exprEngCopy(engName ? engName : "")) {
    if (dbkDebugEnabled) dbkOds("ExprEng::ExprEng(%s)", name);
}

ExprEng::~ExprEng() {
    if (dbkDebugEnabled) dbkOds("ExprEng::~ExprEng(%s)", name);
    std::free(name);
    std::free(optStr);
}

void ExprEng::reset() {
    if (dbkDebugEnabled) dbkOds("ExprEng::reset()");
    resultValId = 0;
    byException = 0;
    callAborted = false;
    callPerm = exprEngAllCalls;
    std::free(optStr);
    optStr = nullptr;
    if (fEvalAllocated) {
        dbkAssert(haveCurrScope);
        WMCEvaluator* eval = evaluator();
        WMCProcServices* proc = eval ? eval->services : nullptr;
        if (proc && thread) {
            // -1 deletes every function-evaluation object of the thread; the answer does not matter.
            delete proc->pcntrlClient()->threadDelFEval(proc->kernelProcId(), thread->osThreadId(), -1);
        }
    }
    fEvalAllocated = false;
    fEvalId = 0;
    haveCurrScope = false;
}

void ExprEng::setCurrScope(const CodePos& cp, WMCThread* scopeThread, int32_t depth, const char* options) {
    reset();
    optStr = exprEngCopy(options);
    if (dbkDebugEnabled) dbkOds("ExprEng::setCurrScope(%s), optStr \"%s\"", name, optStr ? optStr : "");
    codePos = cp;
    thread = scopeThread;
    module = nullptr;
    function = nullptr;
    frameIndex = -1;
    usedDefaultScope = false;
    DbkProcAddr_t addr{};
    addr.form = DAF_WMCIL;
    WMCEvaluator* eval = evaluator();
    WMCProcServices* proc = eval ? eval->services : nullptr;
    WMCEvaluator* cs = proc ? proc->defaultEvaluator() : nullptr;
    if (cp.symtab_no && cp.file_index && cp.line_no) {
        if (cs) findLineCodes(cs, cp, &addr, 1, false);
    } else if (thread) {
        addr = thread->currentAddr();
        DbkProcAddr_t lineStart{};
        uint32_t lineLength = 0;
        if (cs) wmcFindSourceLine(cs, addr, &lineStart, &lineLength, &codePos);
    }
    WMCFunction* f = cs ? findFunctionAt(cs, addr) : nullptr;
    if (!f && proc) {
        f = proc->firstFunction();
        usedDefaultScope = f != nullptr;
    }
    if (f) {
        if (dbkDebugEnabled) dbkOds("using %s scope %s", usedDefaultScope ? "default" : "", f->name);
        if (!f->auxInfo) f->loadAuxInfo();
        if (f->auxInfo) {
            function = f;
            module = f->cls ? f->cls->module : nullptr;
            frameIndex = thread && cs ? cs->frameOfFunction(thread, f, depth) : -1;
            recurseDepth = depth;
        }
    }
    haveCurrScope = module && function;
}

uint32_t ExprEng::getNewFEvalId() {
    dbkAssert(haveCurrScope);
    WMCEvaluator* eval = evaluator();
    WMCProcServices* proc = eval ? eval->services : nullptr;
    if (!proc || !thread) return 0;
    WMCGenericReply* reply = proc->pcntrlClient()->threadCreateFEval(proc->kernelProcId(), thread->osThreadId());
    if (!reply || !reply->rc.isOk()) {
        // No object on the server: the call that needed it fails.
        if (dbkDebugEnabled) dbkOds("ExprEng::getNewFEvalId(): THREAD_CREATE_FEVAL refused");
        delete reply;
        return 0;
    }
    fEvalId = reply->val1;
    delete reply;
    if (dbkDebugEnabled) dbkOds("ExprEng::getNewFEvalId() new fEval id %d", int(fEvalId));
    fEvalAllocated = true;
    return fEvalId;
}

void ExprEng::setErr(const char* text) {
    if (dbkDebugEnabled) dbkOds("ExprEng::setErr(%s", text ? text : "");
    if (errText[0] || !text) return;
    std::strncpy(errText, text, sizeof errText - 1);
    errText[sizeof errText - 1] = '\0';
}
