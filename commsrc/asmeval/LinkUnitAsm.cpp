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

namespace {
void setAddr64(DbkProcAddr_t* a, uint64_t off) {
    std::memset(a, 0, sizeof *a);
    a->form = DAF_64;
    a->u.a64.off = off;
}
}  // namespace

LinkUnitAsm::LinkUnitAsm(EvalAsm& eval, ExeFile* file) : ILinkUnit(&eval, file, false) {
    if (dbkDebugEnabled)
        dbkOds("LinkUnitAsm::LinkUnitAsm luId %d exeFile %s", int(_linkUnitId & 0x7FFFFFFFu),
               file && file->path() ? file->path() : "");
}

ExeFile* LinkUnitAsm::exeFile() const { return static_cast<ExeFile*>(_ourFile); }

IDbk* LinkUnitAsm::session() const {
    return _ourEvaluator && _ourEvaluator->_ourProc ? _ourEvaluator->_ourProc->iDbk : nullptr;
}

HRESULT DBK_CALL LinkUnitAsm::entryPoint(DbkProcAddr_t* addr) {
    DBK_API_ENTER(session(), "LinkUnitAsm::entryPoint");
    dbkAssert(addr);
    if (addr) setAddr64(addr, exeFile()->entryAddr());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnitAsm::baseAddress(DbkProcAddr_t* addr) {
    DBK_API_ENTER(session(), "LinkUnitAsm::baseAddress");
    dbkAssert(addr);
    if (addr) setAddr64(addr, exeFile()->baseAddr());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL LinkUnitAsm::findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addr) {
    DBK_API_ENTER(session(), "LinkUnitAsm::findEntryPointAddr");
    dbkAssert(addr);
    if (addr) setAddr64(addr, entryName ? exeFile()->getSymAddr(entryName) : 0);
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

IDbkFuncEntries* LinkUnitAsm::getFuncEntriesInternal() { return new FuncEntriesAsm(*this); }

const char* LinkUnitAsm::imageModuleName() { return exeFile()->modName(); }

const char* LinkUnitAsm::imagePath() { return exeFile()->path(); }
