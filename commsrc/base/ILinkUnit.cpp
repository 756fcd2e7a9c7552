#include "ILinkUnit.h"

#include <string>

#include "ApiLock.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "IProc.h"

#ifdef _WIN32
#include <windows.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#endif

uint32_t dbkFileAge(const char* path) {
    if (!path || !*path) return 0;
#ifdef _WIN32
    int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (n <= 0) return 0;
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, w.data(), n);
    struct _stat64 st;
    if (_wstat64(w.c_str(), &st) != 0) return 0;
    return uint32_t(st.st_mtime);
#else
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return uint32_t(st.st_mtime);
#endif
}

ILinkUnit::ILinkUnit(IEvaluator* eval, void* image, bool hasDbgInfo)
    : _hasDbgInfo(hasDbgInfo),
      _linkUnitId((eval && eval->_ourProc ? eval->_ourProc->newDbkLinkUnitId() : 0) | 0x80000000u),
      _ourEvaluator(eval),
      _ourFile(image) {}

ILinkUnit::~ILinkUnit() = default;

IDbk* ILinkUnit::session() const {
    return _ourEvaluator && _ourEvaluator->_ourProc ? _ourEvaluator->_ourProc->iDbk : nullptr;
}

void* ILinkUnit::qi(REFIID iid) {
    return IsEqualIID(iid, IID_IDbkLinkUnit) ? static_cast<IDbkLinkUnit*>(this) : nullptr;
}

void ILinkUnit::DbkRelease() {
    if (callBacks) {
        IDbkLinkUnitClntOps* cb = callBacks;
        callBacks = nullptr;
        cb->Release();
    }
    DbkCom::DbkRelease();
}

HRESULT DBK_CALL ILinkUnit::linkUnitId(DbkLinkUnitId_t* idPtr) {
    DBK_API_ENTER(session(), "ILinkUnit::linkUnitId");
    if (idPtr) *idPtr = _linkUnitId;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::moduleName(LPSTR* modNamePtr) {
    DBK_API_ENTER(session(), "ILinkUnit::moduleName");
    if (modNamePtr) *modNamePtr = const_cast<LPSTR>(imageModuleName());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::pathName(LPSTR* pathNamePtr, uint32_t* fileAge) {
    DBK_API_ENTER(session(), "ILinkUnit::pathName");
    const char* path = imagePath();
    if (pathNamePtr) *pathNamePtr = const_cast<LPSTR>(path);
    if (fileAge && path && *path) *fileAge = dbkFileAge(path);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::hasDbgInfo(BOOL* bPtr) {
    DBK_API_ENTER(session(), "ILinkUnit::hasDbgInfo");
    if (bPtr) *bPtr = _hasDbgInfo ? TRUE : FALSE;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::symFileNames(LPSTR* names) {
    DBK_API_ENTER(session(), "ILinkUnit::symFileNames");
    if (names) *names = const_cast<LPSTR>(symFileNamesInternal());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::setClntOps(IDbkLinkUnitClntOps* callbacksPtr) {
    DBK_API_ENTER(session(), "ILinkUnit::setClntOps");
    if (callbacksPtr) callbacksPtr->AddRef();
    if (callBacks) callBacks->Release();
    callBacks = callbacksPtr;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::getFuncEntries(IDbkFuncEntries** p) {
    DBK_API_ENTER(session(), "ILinkUnit::getFuncEntries");
    // A new iterator is made with one reference, the client's.
    if (p) *p = getFuncEntriesInternal();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::getCompUnits(IDbkCompUnits** p) {
    DBK_API_ENTER(session(), "ILinkUnit::getCompUnits");
    if (p) *p = getCompUnitsInternal();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::getFileCnt(int32_t* cntPtr) {
    if (cntPtr) *cntPtr = 0;
    return S_OK;
}

HRESULT DBK_CALL ILinkUnit::getFileName(int32_t, LPSTR* fileNamePtr) {
    DBK_API_ENTER(session(), "ILinkUnit::getFileName");
    static char empty[] = "";
    if (fileNamePtr) *fileNamePtr = empty;
    dbkAssert(!"DBK call of stub unexpected: ILinkUnit::getFileName");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::setFileName(int32_t, LPSTR) {
    DBK_API_ENTER(session(), "ILinkUnit::setFileName");
    dbkAssert(!"DBK call of stub unexpected: ILinkUnit::setFileName");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::getFileIndex(LPSTR, int32_t* indexPtr) {
    DBK_API_ENTER(session(), "ILinkUnit::getFileIndex");
    if (indexPtr) *indexPtr = -1;
    dbkAssert(!"DBK call of stub unexpected: ILinkUnit::getFileIndex");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL ILinkUnit::getCompUnitEntries(int32_t, IDbkCompUnitEntries** p) {
    if (p) *p = nullptr;
    return S_OK;
}

HRESULT DBK_CALL ILinkUnit::getCompUnitIndex(const DbkProcAddr_t*, int32_t* nIndexPtr) {
    if (nIndexPtr) *nIndexPtr = 0;
    return S_OK;
}

HRESULT DBK_CALL ILinkUnit::findEntryPointAddr(LPSTR, DbkProcAddr_t* addrPtr) {
    if (addrPtr) addrPtr->form = DAF_Invalid;
    return S_OK;
}

HRESULT DBK_CALL ILinkUnit::appDomainInfo(LPSTR* namePtr, int32_t* idPtr) {
    DBK_API_ENTER(session(), "appDomainInfo");
    if (namePtr) *namePtr = nullptr;
    if (idPtr) *idPtr = 0;
    return S_OK;
    DBK_API_LEAVE
}
