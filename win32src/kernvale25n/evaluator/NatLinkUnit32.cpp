#include "NatLinkUnit32.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvalProcAddr.h"
#include "IProc.h"
#include "NatEval32.h"
#include "PEFile.h"

namespace kvn {

NatLinkUnit32::NatLinkUnit32(NatEval32& e, dbeval32::STabIndx index, bool hasDbgInfo, dbeval32::ADDRESS entryPt,
                             ExeFile* img)
    : LinkUnit32(e, index, hasDbgInfo, entryPt, img) {
    if (dbkDebugEnabled)
        dbkOds("LinkUnit32::LinkUnit32 luId %d evalIndx %d peFile %s", int(_linkUnitId & 0x7FFFFFFFu), int(index),
               img ? img->path() : "");
}

HRESULT DBK_CALL NatLinkUnit32::findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addrPtr) {
    DBK_API_ENTER(eval && eval->_ourProc ? eval->_ourProc->iDbk : &eval->_iDbk, "LinkUnit32::findEntryPointAddr");
    if (!addrPtr) dbkAssertFct("addrPtr", __FILE__, __LINE__);
    dbeval32::ADDRESS a = 0;
    auto* pe = dynamic_cast<PEFile*>(image);
    if (entryName && std::strcmp(entryName, "___CPPdebugHook") == 0 && pe && pe->hookKnown) {
        a = pe->cppDebugHook;
        if (dbkDebugEnabled) dbkOds("___CPPdebugHook->0x%x", unsigned(a));
    } else if (DbEval32* ev = eval->compEval(nullptr)) {
        a = ev->findStaticSymAddress(stabIndex, entryName);
    }
    if (addrPtr) *addrPtr = evalProcAddr(a);
    if (dbkDebugEnabled)
        dbkOds("_indx %d entryName %s apiRet 0x%x dbkAddrForm %d dbkAddrVal 0x%x", int(stabIndex),
               entryName ? entryName : "", 0u, int(DAF_32), unsigned(a));
    return S_OK;
    DBK_API_LEAVE
}

void NatLinkUnit32::DbkRelease() {
    if (dbkDebugEnabled)
        dbkOds("SymTab32::DbkRelease() index %d %s remotelyLoaded %d", int(stabIndex), image ? image->path() : "", 0);
    LinkUnit32::DbkRelease();
}

}  // namespace kvn
