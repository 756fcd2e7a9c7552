#include "LinkUnit32.h"

#include <cstring>

#include "ApiLock.h"
#include "Eval32.h"
#include "EvalProcAddr.h"
#include "IDbk.h"
#include "IProc.h"
#include "SrcLines32.h"

LinkUnit32::LinkUnit32(Eval32& e, dbeval32::STabIndx index, bool hasDbgInfo, dbeval32::ADDRESS entryPt, ExeFile* img)
    : ILinkUnit(&e, img, hasDbgInfo), eval(&e), stabIndex(index), _entryPt(entryPt), image(img) {
    if (e._ourProc) e._ourProc->codePosMap.addLinkUnitMapping(&e, index, _linkUnitId);
}

void LinkUnit32::DbkRelease() {
    if (eval) {
        if (eval->_ourProc) eval->_ourProc->codePosMap.delLinkUnitMapping(eval, stabIndex);
        // A unit without a symbol table of the evaluator has none to remove.
        if (eval->bound() && stabIndex >= 0) eval->compEval(nullptr)->delSymTab(stabIndex, 1);
        // The lookups must not answer a unit that is gone.
        if (eval->_lastEvalLinkUnit == this) eval->_lastEvalLinkUnit = nullptr;
    }
    ILinkUnit::DbkRelease();
}

const char* LinkUnit32::symFileNamesInternal() {
    char* path = nullptr;
    if (eval && eval->bound()) eval->compEval(nullptr)->symTabPath(stabIndex, &path);
    if (!path) path = const_cast<char*>("");
    if (dbkDebugEnabled) dbkOds("LinkUnit32(%d)::symTabPath->%s", int(stabIndex), path);
    return path;
}

IDbkFuncEntries* LinkUnit32::getFuncEntriesInternal() { return new FuncEntries32(*this); }

IDbkCompUnits* LinkUnit32::getCompUnitsInternal() { return new CompUnits32(*this); }

#define LU_ENTER(name) DBK_API_ENTER(eval && eval->_ourProc ? eval->_ourProc->iDbk : &eval->_iDbk, name)

HRESULT DBK_CALL LinkUnit32::entryPoint(DbkProcAddr_t* entryPtPtr) {
    LU_ENTER("LinkUnit32::entryPoint");
    dbkAssert(entryPtPtr);
    if (entryPtPtr) *entryPtPtr = evalProcAddr(_entryPt);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnit32::baseAddress(DbkProcAddr_t* baseAddrPtr) {
    LU_ENTER("LinkUnit32::baseAddress");
    dbkAssert(baseAddrPtr);
    if (baseAddrPtr) *baseAddrPtr = evalProcAddr(image ? dbeval32::ADDRESS(image->baseAddress) : 0);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnit32::getFileCnt(int32_t* cntPtr) {
    LU_ENTER("LinkUnit32::getFileCnt");
    int32_t n = eval->bound() ? eval->compEval(nullptr)->getFileCnt(stabIndex) : 0;
    if (cntPtr) *cntPtr = n;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnit32::getFileName(int32_t index, LPSTR* fileNamePtr) {
    LU_ENTER("LinkUnit32::getFileName");
    const char* name = eval->bound() ? eval->compEval(nullptr)->getFileName(stabIndex, unsigned(index)) : nullptr;
    if (fileNamePtr) *fileNamePtr = const_cast<LPSTR>(name);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnit32::setFileName(int32_t index, LPSTR fileName) {
    LU_ENTER("LinkUnit32::setFileName");
    if (eval->bound()) eval->compEval(nullptr)->setFileName(stabIndex, unsigned(index), fileName);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnit32::getFileIndex(LPSTR fileName, int32_t* indexPtr) {
    LU_ENTER("LinkUnit32::getFileIndex");
    int32_t i = eval->bound() ? eval->compEval(nullptr)->getFileIndex(stabIndex, fileName) : -1;
    if (indexPtr) *indexPtr = i;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnit32::getCompUnitIndex(const DbkProcAddr_t*, int32_t* nIndexPtr) {
    LU_ENTER("LinkUnit32::getCompUnitIndex");
    // Compilation units are not indexed by address here: the client reads an error, with index 0.
    if (nIndexPtr) *nIndexPtr = 0;
    return dbkNotOffered();
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnit32::findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addrPtr) {
    LU_ENTER("LinkUnit32::findEntryPointAddr");
    dbeval32::ADDRESS a = eval->bound() ? eval->compEval(nullptr)->findStaticSymAddress(stabIndex, entryName) : 0;
    if (addrPtr) *addrPtr = evalProcAddr(a);
    return S_OK;
    DBK_API_LEAVE
}

#ifdef DBEVAL32_X64
// The evaluator's listings of compilation units and function entries are not gathered through
// these callbacks in this kernel: each answers that it is not offered, and the listing stops.
HRESULT LinkUnit32::getCompUnitNamesCallback(char*, int, int, int) { return dbkNotOffered(); }

int LinkUnit32::getFuncEntryPointsCallback(char*, uint64_t, unsigned long, unsigned long) { return -1; }
#endif
