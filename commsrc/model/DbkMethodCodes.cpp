#include "DbkMethodCodes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "DbkAssert.h"
#include "DbkInterfaceTable.h"

namespace {

// The groups, in the protocol's order.
const char* const groupOrder[] = {
    "IDbkAddrBkPt",        "IDbkBkPt",          "IDbkBkPt70",         "IDbkBkPtClntOps",    "IDbkHLEvBkPt",
    "IDbkCompUnitEntries", "IDbkCompUnits",     "IDbkDisasm",         "IDbkEvaluator",      "IDbkEvaluatorClntOps",
    "IDbkFuncEntries",     "IDbkInspect",       "IDbkIterator",       "IDbkLinkUnit",       "IDbkLinkUnitClntOps",
    "IDbkOrbEvBkPt",       "IDbkOsProcInfo",    "IDbkProc",           "IDbkProcClntOps",    "IDbkRemote",
    "IDbkScopeInfo",       "IDbkScopeItemIter", "IDbkSession",        "IDbkSessionClntOps", "IDbkSrcBkPt",
    "IDbkSrcBkPtClntOps",  "IDbkSrcLines",      "IDbkStackCallSites", "IDbkTContext",       "IDbkTContextIA32",
    "IDbkTContextIA64",    "IDbkThread",        "IDbkThreadClntOps",  "IDbkXEvBkPt",
};

std::vector<DbkMethodCode> build() {
    std::vector<DbkMethodCode> codes;
    for (const char* name : groupOrder) {
        const DbkInterfaceInfo* itf = dbkFindInterface(name);
        dbkAssert(itf != nullptr);
        if (!itf) continue;
        size_t groupStart = codes.size();
        for (uint32_t i = 0; i < itf->nMethods; ++i)
            codes.push_back({0, itf->name, itf->methods[i], itf->firstSlot + i});
        std::sort(codes.begin() + ptrdiff_t(groupStart), codes.end(),
                  [](const DbkMethodCode& a, const DbkMethodCode& b) { return std::strcmp(a.method, b.method) < 0; });
        // The process group was numbered with setHLEvBkPt ahead of setClntOps; the codes are
        // fixed on the wire, so that order stays.
        if (std::strcmp(name, "IDbkProc") == 0) {
            auto find = [&](const char* m) {
                return std::find_if(codes.begin() + ptrdiff_t(groupStart), codes.end(),
                                    [m](const DbkMethodCode& c) { return std::strcmp(c.method, m) == 0; });
            };
            auto clnt = find("setClntOps");
            auto hlev = find("setHLEvBkPt");
            if (clnt != codes.end() && hlev != codes.end()) std::rotate(clnt, hlev, hlev + 1);
        }
        for (const DbkInterfaceInfo* b = itf->base(); b; b = b->base())
            for (uint32_t i = 0; i < b->nMethods; ++i) codes.push_back({0, itf->name, b->methods[i], b->firstSlot + i});
    }
    for (size_t i = 0; i < codes.size(); ++i) codes[i].code = uint32_t(i + 1);
    dbkAssert(codes.size() == DBK_METHOD_CODE_COUNT);
    return codes;
}

const std::vector<DbkMethodCode>& methodCodeTable() {
    static const std::vector<DbkMethodCode> codes = build();
    return codes;
}

}  // namespace

const DbkMethodCode* dbkMethodCodes() { return methodCodeTable().data(); }

uint32_t dbkMethodCode(const char* interfaceName, const char* method) {
    for (const DbkMethodCode& c : methodCodeTable())
        if (std::strcmp(c.interfaceName, interfaceName) == 0 && std::strcmp(c.method, method) == 0) return c.code;
    return 0;
}

const DbkMethodCode* dbkMethodByCode(uint32_t code) {
    const auto& codes = methodCodeTable();
    if (code == 0 || code > codes.size()) return nullptr;
    return &codes[code - 1];
}
