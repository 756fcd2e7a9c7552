// The process's source questions, answered by the evaluator that owns the position.
#include <cstdlib>

#include "ApiLock.h"
#include "DbkTrace.h"
#include "IEvaluator.h"
#include "NatProc.h"

namespace kvn {

HRESULT DBK_CALL NatProc::findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) {
    DBK_API_ENTER(iDbk, "W32Proc::findLineCodes");
    if (n) *n = 0;
    IEvaluator* eval = nullptr;
    STabIndx stab = 0;
    codePosMap.lookupLinkUnitId(cp.symtab_no, &eval, &stab);
    // A client's symbol table number that no link unit of this process was given.
    if (!eval) {
        if (dbkDebugEnabled) dbkOds("findLineCodes: no link unit %u", unsigned(cp.symtab_no));
        return HRESULT(0xE0000000u | DbkErr_INVALID_REQUEST);
    }
    CodePos pos{cp.file_index, cp.line_no, uint32_t(stab)};
    int32_t count = eval->findLineCodes(pos, buf, size, 1);
    if (n) *n = count;
    if (dbkDebugEnabled)
        dbkOds("findLineCodes(%d %d %d)->%d addrs", int(cp.file_index), int(cp.line_no), int(cp.symtab_no), int(count));
    return S_OK;
    DBK_API_LEAVE
}

bool NatProc::isSymName(const char* text) { return std::strtol(text, nullptr, 0) == 0; }

}  // namespace kvn
