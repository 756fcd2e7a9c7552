#include "OldDbkSession.h"

#include "DbkTrace.h"

// {94A98E04-4C2B-4935-91A3-7DA7787DAD62}
const CLSID OldDbkSession::sessionClass = {
    0x94A98E04, 0x4C2B, 0x4935, {0x91, 0xA3, 0x7D, 0xA7, 0x78, 0x7D, 0xAD, 0x62}};

void* DBK_CALL OldDbkSession::IdProvider::logFileHandle() {
    if (dbkDebugEnabled) dbkOds("OldDbkSession callback logFileHandle()");
    return nullptr;
}

DbkProcId_t DBK_CALL OldDbkSession::IdProvider::newProcId() {
    DbkProcId_t id = ++owner.procIdCounter;
    if (dbkDebugEnabled) dbkOds("OldDbkSession subSessionOp newProcId %d", int(id));
    return id;
}

DbkThreadId_t DBK_CALL OldDbkSession::IdProvider::newThreadId() {
    DbkThreadId_t id = ++owner.threadIdCounter;
    if (dbkDebugEnabled) dbkOds("OldDbkSession subSessionOp newThreadId %d", int(id));
    return id;
}

uint32_t DBK_CALL OldDbkSession::IdProvider::newDeferredApiId() {
    uint32_t id = ++owner.deferredApiCounter;
    if (dbkDebugEnabled) dbkOds("OldDbkSession subSessionOp newDeferredApiId %d", int(id));
    return id;
}

OldDbkSession::OldDbkSession(IDbk& o) : owner(o), idProvider(o) {}

OldDbkSession::~OldDbkSession() { destruct(); }

bool OldDbkSession::init() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("OldDbkSession::init _iSubDbk %p", static_cast<void*>(_iSubDbk));
    if (_iSubDbk) return true;
    IDbkSession* oldDbk = nullptr;
    const char* failed = nullptr;
    DWORD error = 0;
    hLib = LoadLibraryA(libraryName);
    if (!hLib) {
        error = GetLastError();
        failed = "library not loaded";
    } else {
        using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        auto getClassObject =
            reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(hLib, "DllGetClassObject")));
        if (!getClassObject) {
            error = GetLastError();
            failed = "no DllGetClassObject";
        } else {
            IClassFactory* factory = nullptr;
            HRESULT hr = getClassObject(sessionClass, IID_IClassFactory, reinterpret_cast<void**>(&factory));
            if (SUCCEEDED(hr) && factory) {
                void* made = nullptr;
                hr = factory->CreateInstance(nullptr, IID_IDbkSession, &made);
                if (SUCCEEDED(hr) && made) oldDbk = static_cast<IDbkSession*>(made);
                factory->Release();
            }
            if (!oldDbk) {
                error = DWORD(hr);
                failed = "no session from its class";
            }
        }
        if (!oldDbk) {
            FreeLibrary(hLib);
            hLib = nullptr;
        }
    }
    // The sub-kernel is not one of the delivered files: without it only native debugging is lost.
    // The caller answers its native request as not supported, and the next one tries again.
    if (!oldDbk) {
        if (dbkDebugEnabled) dbkOds("native sub-kernel %s: %s (0x%lx)", libraryName, failed, error);
        return false;
    }
    _iSubDbk = oldDbk;
    _iSubDbk->start(this, DbkEventSync_MSGLOOP, nullptr);
    return true;
}

void OldDbkSession::destruct() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("OldDbkSession::destruct()");
    if (!_iSubDbk) return;
    IDbkSession* sub = _iSubDbk;
    _iSubDbk = nullptr;
    subApi = nullptr;
    sub->destruct();
    sub->Release();
    if (hLib) {
        FreeLibrary(hLib);
        hLib = nullptr;
    }
}

HWND OldDbkSession::subSessionWindow() { return subApi ? static_cast<HWND>(subApi->syncWindow()) : nullptr; }

HRESULT DBK_CALL OldDbkSession::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDbkSessionClntOps)) {
        *out = static_cast<IDbkSessionClntOps*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT DBK_CALL OldDbkSession::apiComplete(DbkErrInfo* errInfo) {
    if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "OldDbkSession callback apiComplete(");
    return client() ? client()->apiComplete(errInfo) : E_FAIL;
}

HRESULT DBK_CALL OldDbkSession::evalDllHandle(DbkEvalTy_t evalTy, DbkHMODULE* handle) {
    if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "OldDbkSession callback evalDllHandle(");
    return client() ? client()->evalDllHandle(evalTy, handle) : E_FAIL;
}

HRESULT DBK_CALL OldDbkSession::procSpawn(IDbkProc* proc, IDbkProcClntOps** ops) {
    if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "OldDbkSession callback procSpawn(");
    return client() ? client()->procSpawn(proc, ops) : E_FAIL;
}

HRESULT DBK_CALL OldDbkSession::ntfyProcObjectDeleted(IDbkProc* proc) {
    if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "OldDbkSession callback ntfyProcObjectDeleted(");
    return client() ? client()->ntfyProcObjectDeleted(proc) : E_FAIL;
}

HRESULT DBK_CALL OldDbkSession::ntfyHostDisconnected(DbkHostId_t hostId) {
    if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "OldDbkSession callback ntfyHostDisconnected(");
    return client() ? client()->ntfyHostDisconnected(hostId) : E_FAIL;
}

HRESULT DBK_CALL OldDbkSession::getSubSessionAPI(SubSessionOps** ops, SubSessionCallbacks* api) {
    if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "OldDbkSession callback getSubSessionOps");
    if (ops) *ops = &idProvider;
    subApi = api;
    return S_OK;
}

HRESULT DBK_CALL OldDbkSession::eventsPending() {
    if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "OldDbkSession callback eventsPending()");
    return client() ? client()->eventsPending() : E_FAIL;
}

HRESULT DBK_CALL OldDbkSession::msgBox(LPCSTR title, LPCSTR message, LPCSTR query, uint32_t buttons,
                                       DbkMsgBtn_t* answer) {
    if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "OldDbkSession callback msgBox(");
    return client() ? client()->msgBox(title, message, query, buttons, answer) : E_FAIL;
}
