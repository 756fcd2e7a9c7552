#include "WMCFunction.h"

#include <algorithm>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "StringPool.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCSourceFile.h"

WMCFuncSymInfo::WMCFuncSymInfo(WMCFunction* f, WMCSourceFile* file, const WMCMethodRec& rec, DbkEvalTy_t ty)
    : evalTy(ty), func(f), sourceFile(file) {
    dbkAssert(int32_t(rec.w[2]) >= 0);
    if (sourceFile) sourceFile->funcs.push_back(this);
    int32_t n = int32_t(rec.entries.size() / 3);
    if (dbkDebugEnabled)
        dbkOds("WMCFuncSymInfo::WMCFuncSymInfo func %s source %s lines %d ", f->name,
               sourceFile ? sourceFile->name : "", n);
    lineCount = n;
    // A function without lines sorts after those with lines.
    minLineNum = 0x7FFFFFFF;
    if (n == 0) return;
    maxLineNum = -1;
    maxILOffset = -1;
    for (int32_t i = 0; i < n; ++i) {
        WMCLineRec r{rec.entries[size_t(i) * 3], rec.entries[size_t(i) * 3 + 1], rec.entries[size_t(i) * 3 + 2]};
        // Line 0 names no line of the source (symbols may say so of generated code): it goes with
        // the hidden lines.
        if (r.line == 0 || r.line >= WMCHiddenLineStart) {
            if (dbkDebugEnabled) dbkOds("line %d IGNORED ", int(r.line));
            --lineCount;
            continue;
        }
        if (int32_t(r.line) < minLineNum) minLineNum = int32_t(r.line);
        if (int32_t(r.line) > maxLineNum) maxLineNum = int32_t(r.line);
        if (int32_t(r.ilOffset) > maxILOffset) maxILOffset = int32_t(r.ilOffset);
        lines.push_back(r);
        if (dbkDebugEnabled) dbkOds("line %d ilOff %d", int(r.line), int(r.ilOffset));
    }
    if (sourceFile && maxLineNum > sourceFile->maxLineNum) sourceFile->maxLineNum = maxLineNum;
}

WMCFuncAuxInfo::WMCFuncAuxInfo(WMCFunction* f) : funcInfoPool(new StringPool), ilDisPool(new StringPool), func(f) {
    WMCModule* mod = f->cls ? f->cls->module : nullptr;
    WMCProcServices* ps = mod ? mod->evaluator()->services : nullptr;
    WMCPCntrl* pc = ps ? ps->pcntrlClient() : nullptr;
    if (!pc) return;
    funcInfo = pc->funcInfo(ps->kernelProcId(), mod->moduleId, f->token, funcInfoPool);
    if (funcInfo && !funcInfo->rc.isOk()) {
        delete funcInfo;
        funcInfo = nullptr;
    }
    if (funcInfo) {
        if (dbkDebugEnabled)
            dbkOds("WMCFuncAuxInfo %s -> %d auto %d parm, exeSize %d ilSize %d nMapItems %d", f->name,
                   int(funcInfo->locals.size()), int(funcInfo->args.size()), int(funcInfo->nativeSize),
                   int(funcInfo->ilSize), int(funcInfo->map.size()));
        std::vector<WMCNamedWords>& map = funcInfo->map;
        std::stable_sort(map.begin(), map.end(),
                         [](const WMCNamedWords& a, const WMCNamedWords& b) { return compareNatStart(a.w, b.w) < 0; });
        for (size_t i = 0; i < map.size(); ++i)
            if (dbkDebugEnabled)
                dbkOds("mapItem[%d] nat start %d end %d il %d", int(i), int(map[i].w[1]), int(map[i].w[2]),
                       int(int32_t(map[i].w[0])));
    }
    ilDis = pc->funcILDis(ps->kernelProcId(), mod->moduleId, f->token, ilDisPool);
    if (ilDis && dbkDebugEnabled) dbkOds("ilDis nInstr %d  ", int(ilDis->lines.size()));
}

WMCFuncAuxInfo::~WMCFuncAuxInfo() {
    if (dbkDebugEnabled) dbkOds("WMCFuncAuxInfo::~WMCFuncAuxInfo() func %s", func ? func->name : "");
    delete funcInfo;
    delete ilDis;
    delete funcInfoPool;
    delete ilDisPool;
}

WMCFunction::~WMCFunction() {
    if (dbkDebugEnabled) dbkOds("WMCFunction::~WMCFunction() 0x%x", unsigned(uintptr_t(this)));
    delete auxInfo;
}

void WMCFunction::loadAuxInfo() {
    delete auxInfo;
    auxInfo = new WMCFuncAuxInfo(this);
}

int compareNatStart(const void* a, const void* b) {
    const auto* x = static_cast<const uint32_t*>(a);
    const auto* y = static_cast<const uint32_t*>(b);
    if (x[1] != y[1]) return x[1] < y[1] ? -1 : 1;
    int32_t ix = int32_t(x[0]), iy = int32_t(y[0]);
    if (ix == iy) return 0;
    if (ix == -2 || iy == -3) return -1;
    if (iy == -2 || ix == -3) return 1;
    return 0;
}

int compareMinLine(const void* a, const void* b) {
    auto* f1 = static_cast<WMCFuncSymInfo* const*>(a);
    auto* f2 = static_cast<WMCFuncSymInfo* const*>(b);
    dbkAssert(f1 && f2 && *f1 && *f2);
    if (!f1 || !f2 || !*f1 || !*f2) return 0;
    const WMCFuncSymInfo* p1 = *f1;
    const WMCFuncSymInfo* p2 = *f2;
    dbkAssert(p1->minLineNum > 0 && p2->minLineNum > 0);
    return p1->minLineNum < p2->minLineNum ? -1 : p1->minLineNum > p2->minLineNum ? 1 : 0;
}
