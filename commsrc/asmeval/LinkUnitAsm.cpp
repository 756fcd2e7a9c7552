// The link unit of a module without debug information.
#include "LinkUnitAsm.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvalAsm.h"
#include "ExeFile.h"
#include "FuncEntriesAsm.h"
#include "IProc.h"

#include "PEFile.h"

LinkUnitAsm::LinkUnitAsm(EvalAsm& eval, ExeFile* file) : ILinkUnit(&eval, file, false) {
    if (dbkDebugEnabled)
        dbkOds("LinkUnitAsm::LinkUnitAsm luId %d exeFile %s", int(_linkUnitId & 0x7FFFFFFFu),
               file && file->path() ? file->path() : "");
}

LinkUnitAsm::LinkUnitAsm(EvalAsm& eval, ExeFile* file, int32_t index)
    : ILinkUnit(&eval, file, false), evalIndex(index) {
    if (dbkDebugEnabled)
        dbkOds("LinkUnitAsm::LinkUnitAsm luId %d evalIndx %d peFile %s", int(_linkUnitId & 0x7FFFFFFFu), int(index),
               file && file->path() ? file->path() : "");
}

EvalAsm& LinkUnitAsm::evalAsm() const { return *static_cast<EvalAsm*>(_ourEvaluator); }

bool LinkUnitAsm::narrow() const { return evalAsm().narrow(); }

ExeFile* LinkUnitAsm::exeFile() const { return static_cast<ExeFile*>(_ourFile); }

IDbk* LinkUnitAsm::session() const {
    return _ourEvaluator && _ourEvaluator->_ourProc ? _ourEvaluator->_ourProc->iDbk : nullptr;
}

HRESULT DBK_CALL LinkUnitAsm::entryPoint(DbkProcAddr_t* addr) {
    DBK_API_ENTER(session(), "LinkUnitAsm::entryPoint");
    dbkAssert(addr);
    if (addr) *addr = evalAsm().makeAddr(exeFile()->entryAddr());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnitAsm::baseAddress(DbkProcAddr_t* addr) {
    DBK_API_ENTER(session(), "LinkUnitAsm::baseAddress");
    dbkAssert(addr);
    if (addr) *addr = evalAsm().makeAddr(exeFile()->baseAddr());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnitAsm::findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addr) {
    DBK_API_ENTER(session(), "LinkUnitAsm::findEntryPointAddr");
    if (narrow()) {
        if (!addr) dbkAssertFct("addrPtr", __FILE__, __LINE__);
        uint64_t found = 0;
        auto* pe = dynamic_cast<PEFile*>(exeFile());
        // The hook's address was settled when the image came; the exports may no longer say it.
        if (entryName && std::strcmp(entryName, "___CPPdebugHook") == 0 && pe && pe->hookKnown) {
            found = pe->cppDebugHook;
            if (dbkDebugEnabled) dbkOds("___CPPdebugHook->0x%x", unsigned(found));
        } else if (entryName) {
            found = exeFile()->getSymAddr(entryName);
        }
        if (addr) *addr = evalAsm().makeAddr(found);
        if (dbkDebugEnabled)
            dbkOds("_indx %d entryName %s apiRet 0x%x dbkAddrForm %d dbkAddrVal 0x%x", int(evalIndex),
                   entryName ? entryName : "", 0u, int(DAF_32), unsigned(found));
        return S_OK;
    }
    dbkAssert(addr);
    if (addr) *addr = evalAsm().makeAddr(entryName ? exeFile()->getSymAddr(entryName) : 0);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnitAsm::symFileNames(LPSTR* names) {
    DBK_API_ENTER(session(), "LinkUnitAsm::symFileNames");
    static char empty[] = "";
    if (names) *names = empty;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnitAsm::getFileName(int32_t index, LPSTR* fileNamePtr) {
    if (!narrow()) return ILinkUnit::getFileName(index, fileNamePtr);
    DBK_API_ENTER(session(), "LinkUnitAsm::getFileName");
    if (fileNamePtr) *fileNamePtr = nullptr;
    return dbkNotOffered();
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnitAsm::setFileName(int32_t index, LPSTR fileName) {
    if (!narrow()) return ILinkUnit::setFileName(index, fileName);
    DBK_API_ENTER(session(), "LinkUnitAsm::setFileName");
    return dbkNotOffered();
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnitAsm::getFileIndex(LPSTR fileName, int32_t* indexPtr) {
    if (!narrow()) return ILinkUnit::getFileIndex(fileName, indexPtr);
    DBK_API_ENTER(session(), "LinkUnitAsm::getFileIndex");
    if (indexPtr) *indexPtr = 0;
    return S_OK;
    DBK_API_LEAVE
}

IDbkFuncEntries* LinkUnitAsm::getFuncEntriesInternal() { return new FuncEntriesAsm(*this); }

const char* LinkUnitAsm::imageModuleName() { return exeFile()->modName(); }

const char* LinkUnitAsm::imagePath() { return exeFile()->path(); }
