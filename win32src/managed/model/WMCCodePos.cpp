#include "WMCCodePos.h"

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCPCntrlReply.h"
#include "WMCSourceFile.h"
#include "WMCSrcLines.h"

namespace {

constexpr int32_t codePosPrologIL = -2;
constexpr int32_t codePosEpilogIL = -3;

DbkProcAddr_t codePosAddr(uint32_t modId, uint32_t token, uint32_t offset) {
    DbkProcAddr_t a{};
    a.form = DAF_WMCIL;
    a.u.wmcil = {modId, token, offset};
    return a;
}

bool codePosHasNative(const WMCFunction* f) {
    return f->auxInfo && f->auxInfo->funcInfo && f->auxInfo->funcInfo->nativeSize > 0;
}

}  // namespace

bool loadNativeCode(WMCFunction* f) {
    if (!codePosHasNative(f)) f->loadAuxInfo();
    return codePosHasNative(f);
}

const WMCNamedWords* searchNatMapItem(const WMCFuncAuxInfo* aux, uint32_t natOffset) {
    const std::vector<WMCNamedWords>& map = aux->funcInfo->map;
    size_t lo = 0, hi = map.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = matchNatOffset(natOffset, &map[mid]);
        if (c == 0) return &map[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

WMCFunction* findFunctionAt(WMCEvaluator* eval, const DbkProcAddr_t& addr) {
    // A client's address of another form names no managed function.
    if (addr.form != DAF_WMCIL) {
        if (dbkDebugEnabled) dbkOds("findFunctionAt: address of form %u", unsigned(addr.form));
        return nullptr;
    }
    WMCModule* mod = eval ? eval->findModule(addr.u.wmcil.modId) : nullptr;
    return mod ? mod->findFunctionByToken(addr.u.wmcil.funcTok) : nullptr;
}

int matchNatOffset(uint32_t natOffset, const WMCNamedWords* item) {
    dbkAssert(item);
    if (!item) return 0;
    if (natOffset < item->w[1]) return -1;
    if (natOffset >= item->w[2]) return 1;
    return 0;
}

const WMCNamedWords* natToILMapItem(const WMCFuncAuxInfo* aux, uint32_t natOffset) {
    const WMCNamedWords* best = nullptr;
    if (aux && aux->funcInfo) {
        for (const WMCNamedWords& item : aux->funcInfo->map) {
            if (item.w[1] > natOffset || item.w[2] <= natOffset) continue;
            if (!best || item.w[1] > best->w[1] || item.w[2] < best->w[2]) best = &item;
        }
    }
    const char* name = aux && aux->func ? aux->func->name : "";
    if (dbkDebugEnabled) {
        if (best)
            dbkOds("nat off %d in %s-> ilOff %d natRng %d-%d", int(natOffset), name, int(int32_t(best->w[0])),
                   int(best->w[1]), int(best->w[2]));
        else
            dbkOds("ERROR nat off %d in %s-> NULL", int(natOffset), name);
    }
    return best;
}

const WMCNamedWords* findILMapItem(const WMCFuncAuxInfo* aux, int32_t ilOffset) {
    if (!aux || !aux->funcInfo) return nullptr;
    for (const WMCNamedWords& item : aux->funcInfo->map)
        if (int32_t(item.w[0]) == ilOffset) return &item;
    return nullptr;
}

bool offStartsILrange(const WMCFuncSymInfo* info, uint32_t ilOffset) {
    bool starts = false;
    if (info)
        for (const WMCLineRec& r : info->lines)
            if (r.ilOffset == ilOffset) starts = true;
    if (dbkDebugEnabled)
        dbkOds("offStartsILrange func %s ilOff %d -> %d", info && info->func ? info->func->name : "", int(ilOffset),
               int(starts));
    return starts;
}

bool wmcFindSourceLine(WMCEvaluator* eval, const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, uint32_t* lineLength,
                       CodePos* cp) {
    if (dbkDebugEnabled) {
        dbkOds("WMCEvaluator::wmcFindSourceLine");
        dbkOds("WMCEvaluator::findSourceLine(%u:0x%x:0x%x)", unsigned(addr.u.wmcil.modId),
               unsigned(addr.u.wmcil.funcTok), unsigned(addr.u.wmcil.off));
    }
    if (!cp) {
        if (dbkDebugEnabled) dbkOds("ERROR: null code pos");
        return false;
    }
    *cp = CodePos{0, 0, 0};
    WMCFunction* f = findFunctionAt(eval, addr);
    if (!f) return false;
    if (dbkDebugEnabled) dbkOds("func %s", f->name);
    uint32_t linkUnitId = addr.u.wmcil.modId | 0x80000000u;
    cp->symtab_no = linkUnitId;
    WMCFuncSymInfo* info = f->symInfo;
    if (!info || info->lines.empty()) return false;

    bool ilForm = (addr.u.wmcil.off & wmcILOffsetFlag) != 0;
    uint32_t offset = addr.u.wmcil.off & ~wmcILOffsetFlag;
    int32_t target = int32_t(offset);
    if (!ilForm) {
        if (!loadNativeCode(f)) return false;
        const WMCNamedWords* item = searchNatMapItem(f->auxInfo, offset);
        if (!item) return false;
        if (dbkDebugEnabled)
            dbkOds("found mapItem  : ilOff %d nat %d-%d", int(int32_t(item->w[0])), int(item->w[1]), int(item->w[2]));
        target = int32_t(item->w[0]);
        if (target == codePosPrologIL)
            target = 0;
        else if (target == codePosEpilogIL)
            target = info->maxILOffset;
    }

    const std::vector<WMCLineRec>& lines = info->lines;
    const WMCLineRec* rec = nullptr;
    const WMCLineRec* next = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (int32_t(lines[i].ilOffset) <= target) {
            rec = &lines[i];
            next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
        }
    }
    if (!rec && int32_t(lines.front().ilOffset) > target) rec = next = &lines.front();
    if (!rec) return false;

    uint32_t modId = addr.u.wmcil.modId;
    DbkProcAddr_t start{};
    uint32_t length = 1;
    if (ilForm) {
        start = codePosAddr(modId, f->token, rec->ilOffset | wmcILOffsetFlag);
        if (next) length = next->ilOffset - rec->ilOffset;
    } else {
        dbkAssert(f->auxInfo && f->auxInfo->funcInfo);
        const WMCNamedWords* recItem = findILMapItem(f->auxInfo, int32_t(rec->ilOffset));
        if (!recItem) return false;
        start = codePosAddr(modId, f->token, recItem->w[1]);
        const WMCNamedWords* nextItem = next ? findILMapItem(f->auxInfo, int32_t(next->ilOffset)) : nullptr;
        if (nextItem) length = nextItem->w[1] - recItem->w[1];
    }
    if (lineStart) *lineStart = start;
    if (lineLength) *lineLength = length;
    cp->file_index = info->sourceFile ? uint32_t(info->sourceFile->index) : 0;
    cp->line_no = rec->line;
    if (dbkDebugEnabled)
        dbkOds("codepos->(0x%x,%d,%d)", unsigned(cp->symtab_no), int(cp->file_index), int(cp->line_no));
    return true;
}

int32_t findLineCodes(WMCEvaluator* eval, const CodePos& cp, DbkProcAddr_t* addrs, int32_t maxAddrs, bool native) {
    if (maxAddrs <= 0 || !addrs || !eval) return 0;
    WMCModule* mod = eval->findModule(cp.symtab_no & ~0x80000000u);
    if (!mod || !mod->hasSymbols || cp.file_index == 0 || int32_t(cp.file_index) >= mod->sourceFileCount) return 0;
    WMCSourceFile* file = mod->sourceFile(int32_t(cp.file_index));
    if (!file) return 0;
    for (WMCFuncSymInfo* info : file->funcs) {
        for (const WMCLineRec& r : info->lines) {
            if (r.line != cp.line_no) continue;
            WMCFunction* f = info->func;
            if (!native) {
                addrs[0] = codePosAddr(mod->moduleId, f->token, r.ilOffset | wmcILOffsetFlag);
                return 1;
            }
            const WMCNamedWords* item = loadNativeCode(f) ? findILMapItem(f->auxInfo, int32_t(r.ilOffset)) : nullptr;
            if (!item) return 0;
            addrs[0] = codePosAddr(mod->moduleId, f->token, item->w[1]);
            return 1;
        }
    }
    return 0;
}

WMCSrcLines* getSrcLines(WMCEvaluator* eval, const CodePos& cp) {
    if (dbkDebugEnabled)
        dbkOds("WMCEvaluator::getSrcLines(%d, %d, %d)", int(cp.symtab_no), int(cp.file_index), int(cp.line_no));
    WMCModule* mod = eval ? eval->findModule(cp.symtab_no) : nullptr;
    if (!mod || cp.file_index == 0 || int32_t(cp.file_index) >= mod->sourceFileCount) return nullptr;
    return new WMCSrcLines(mod->sourceFile(int32_t(cp.file_index)), cp.line_no);
}
