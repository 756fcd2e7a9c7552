#include "LinkUnit32.h"

#include <cstring>

#include "Eval32.h"

LinkUnit32::LinkUnit32(Eval32* e, ExeFile* img, dbeval32::STabIndx stab, bool hasDbgInfo)
    : ILinkUnit(e, img, hasDbgInfo), eval(e), image(img), stabIndex(stab) {}

HRESULT DBK_CALL LinkUnit32::entryPoint(DbkProcAddr_t* addr) {
    if (addr) {
        std::memset(addr, 0, sizeof *addr);
        addr->form = DAF_32;
    }
    return S_OK;
}

HRESULT DBK_CALL LinkUnit32::baseAddress(DbkProcAddr_t* addr) {
    if (addr) {
        std::memset(addr, 0, sizeof *addr);
        addr->form = DAF_32;
        addr->u.a32.off = image ? image->baseAddress : 0;
    }
    return S_OK;
}

void LinkUnit32::DbkRelease() {
    if (eval) {
        // The evaluator forgets the symbol table, and the lookups forget this unit.
        if (eval->bound()) eval->compEval(nullptr)->delSymTab(stabIndex, 1);
        if (eval->_lastEvalLinkUnit == this) eval->_lastEvalLinkUnit = nullptr;
    }
    ILinkUnit::DbkRelease();
}
