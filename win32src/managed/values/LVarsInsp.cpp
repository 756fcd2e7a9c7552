#include "LVarsInsp.h"

#include <memory>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "KernelResStrings.h"
#include "SigFormat.h"
#include "WMCCodePos.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCPCntrlReply.h"
#include "WMCProcServices.h"
#include "WMCSingleVals.h"
#include "WMCTContext.h"
#include "WMCThread.h"

namespace {

const WMCFuncReply* lvarsFuncInfo(WMCFunction* f) { return f && f->auxInfo ? f->auxInfo->funcInfo : nullptr; }

// The locals the compiler made are counted apart and come after the named ones.
int32_t lvarsNamedLocals(const WMCFuncReply& info) {
    int32_t n = int32_t(info.locals.size()) - int32_t(info.localWord);
    return n > 0 ? n : 0;
}

std::string lvarsBlockText(const PcBlock& b) {
    const auto* data = static_cast<const char*>(b.data);
    return data && b.size > 0 ? std::string(data, strnlen(data, size_t(b.size))) : std::string();
}

}  // namespace

LVarsInsp::LVarsInsp(WMCThread* t, WMCEvaluator* eval, const CodePos& scope, int32_t frame)
    : ObjInsp(t, eval, kernelResString(wmcInspLocalVarsRes), scope, static_cast<const AggrVal*>(nullptr)), frIx(frame) {
    if (dbkDebugEnabled) dbkOds("LVarsInsp::LVarsInsp frIx %d", int(frIx));
}

LVarsInsp::~LVarsInsp() {
    if (dbkDebugEnabled) dbkOds("LVarsInsp::~LVarsInsp frIx %d", int(frIx));
}

void LVarsInsp::valRefresh() {
    nVars = 0;
    recDepth = 0;
    cp = CodePos{0, 0, 0};
    func = nullptr;
    WMCProcServices* services = evaluator ? evaluator->services : nullptr;
    std::vector<WMCFunction*> frames = services ? services->frameFunctions(thread()) : std::vector<WMCFunction*>();
    if (frIx >= 0 && size_t(frIx) < frames.size()) {
        func = frames[size_t(frIx)];
        if (func && !func->auxInfo) func->loadAuxInfo();
    }
    const WMCFuncReply* info = lvarsFuncInfo(func);
    if (info) {
        nVars = lvarsNamedLocals(*info) + int32_t(info->args.size());
        for (int32_t i = 0; i <= frIx; ++i)
            if (frames[size_t(i)] == func) ++recDepth;
        WMCTContext* context = thread() ? thread()->context : nullptr;
        WMCTContext::StackInfo* stack = context ? context->stackInfo : nullptr;
        WMCEvaluator* cs = services ? services->defaultEvaluator() : nullptr;
        if (stack && size_t(frIx) < stack->addrs.size() && cs) {
            DbkProcAddr_t lineStart{};
            uint32_t lineLength = 0;
            wmcFindSourceLine(cs, stack->addrs[size_t(frIx)], &lineStart, &lineLength, &cp);
        }
    }
    if (dbkDebugEnabled)
        dbkOds("LVarsInsp::valRefresh func %s frIx %d nVars %d recDepth %d cp (%d,%d, %d)",
               func && func->name ? func->name : "no function", int(frIx), int(nVars), int(recDepth),
               int(cp.file_index), int(cp.line_no), int(cp.symtab_no));
    setEvalScope(cp, recDepth);
    titleFromExpr();
    inspKind = IK_OBJECT;
    _methodCount = 0;
    _propertyCount = 0;
    if (!info) {
        inspFlags = IF_BLANK;
        nVars = 0;
    }
    _memberCount = nVars;
}

bool LVarsInsp::frameInScope() {
    WMCProcServices* services = evaluator ? evaluator->services : nullptr;
    std::vector<WMCFunction*> frames = services ? services->frameFunctions(thread()) : std::vector<WMCFunction*>();
    bool in = frIx >= 0 && size_t(frIx) < frames.size() && frames[size_t(frIx)] == func;
    if (dbkDebugEnabled)
        dbkOds(" LVarsInsp::frameInScope() frIx %d nFrames %d ->%d", int(frIx), int(frames.size()), int(in));
    return in;
}

HRESULT LVarsInsp::doTypeName(LPSTR* typeNamePtr) {
    putText(typeNamePtr, pooled(kernelResString(wmcInspLocalVarsRes)));
    return S_OK;
}

HRESULT LVarsInsp::doInspRc(int32_t* rcPtr) {
    put(rcPtr, 0);
    return S_OK;
}

const WMCNamedWords* LVarsInsp::varRecord(int32_t index, bool* isLocal) {
    const WMCFuncReply* info = lvarsFuncInfo(func);
    if (!info || index < 0 || index >= nVars) return nullptr;
    int32_t named = lvarsNamedLocals(*info);
    *isLocal = index < named;
    if (*isLocal) return &info->locals[size_t(index)];
    int32_t varIx = index - named;
    if (varIx >= int32_t(info->args.size())) {
        dbkAssertFct("varIx>= 0 && varIx < funcInfo->nParams", __FILE__, __LINE__);
        return nullptr;
    }
    return &info->args[size_t(varIx)];
}

AutoVal* LVarsInsp::autoVal(int32_t index) {
    bool isLocal = false;
    const WMCNamedWords* rec = varRecord(index, &isLocal);
    if (!rec) return nullptr;
    WMCVarInfo var;
    var.varNum = rec->w[0];
    var.name = lvarsBlockText(rec->name);
    const auto* sig = static_cast<const uint8_t*>(rec->sig.data);
    if (sig && rec->sig.size > 0) var.sig.assign(sig, sig + rec->sig.size);
    int32_t varIx = isLocal ? index : index - lvarsNamedLocals(*lvarsFuncInfo(func));
    return new AutoVal(evaluator, thread(), func, varIx, var, frIx, recDepth, isLocal);
}

HRESULT LVarsInsp::doGetMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                               InspectItemFlags_t* itemFlags, int32_t* rc) {
    put(addr, wmcInspAddr(0, 0, 0));
    put(rc, 0);
    setEvalScope(cp, recDepth);
    std::unique_ptr<AutoVal> v(autoVal(index));
    if (!v) {
        putText(name, pooled(""));
        putText(type, pooled(""));
        putText(value, pooled(kernelResString(wmcInspNoVariableRes)));
        put(itemFlags, InspectItemFlags_t(0));
        return S_OK;
    }
    putText(name, pooled(v->varInfo.name.c_str()));
    putText(type, pooled(v->sigFormat ? v->sigText() : ""));
    bool read = v->getValue();
    putText(value, pooled(v->valueStr(512, true)));
    put(itemFlags, InspectItemFlags_t(read ? uint32_t(IIF_CAN_INSPECT) : 0u));
    return S_OK;
}

HRESULT LVarsInsp::doSubInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) {
    put(inspPtr, static_cast<IDbkInspect*>(nullptr));
    if (membMethFlag != 0) return S_OK;
    setEvalScope(cp, recDepth);
    std::unique_ptr<AutoVal> v(autoVal(index));
    if (!v) return S_OK;
    const uint8_t* ty = v->typeSig();
    WMCModule* mod = v->sigFormat ? v->sigFormat->module() : nullptr;
    CLRInspect* child = wmcMakeSubInsp(*this, *v, v->varInfo.name.c_str(), SubInspScope{cp, recDepth}, ty,
                                       ty ? ty + v->typeSigLen() : nullptr, mod, true);
    put(inspPtr, static_cast<IDbkInspect*>(child));
    return S_OK;
}
