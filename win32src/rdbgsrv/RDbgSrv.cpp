// The worker's server: start-up and handshakes, the message loop that holds the kernel's
// messages, request serving, nested callbacks, the object table and the scope map.
#include "RDbgSrv.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkInterfaces.h"
#include "DbkPeerAdmission.h"
#include "DbkTrace.h"
#include "RDbgSrvObjFactory.h"
#include "StubClasses.h"

namespace {

// The last stub id given; the first stub of a server gets 1.
uint32_t lastSrvId = 0;
// The last scope id given; never reset.
uint32_t lastScopeId = 0;
// The server of the worker's hidden window.
RDbgSrv* This = nullptr;

using SetLogFileFn = void* (*)(void*, bool, uint32_t);
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

const char* settingOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

bool parseClassId(const char* text, CLSID& out) {
    wchar_t wide[64];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64) == 0) return false;
    return SUCCEEDED(CLSIDFromString(wide, &out));
}

}  // namespace

RDbgSrv::RDbgSrv(DbkSocketStream* apiSocket) : sockStream(new RDBGSocketStream(apiSocket)), apiSock(apiSocket) {
    lastSrvId = 0;
    if (dbkDebugEnabled) dbkOds("RDbgSrv::RDbgSrv sockStream 0x%x", unsigned(uintptr_t(sockStream)));
}

RDbgSrv::~RDbgSrv() {
    // Stubs stay: the kernel may still hold their client-ops interfaces.
    delete eventStream;
    delete sockStream;
    if (msgWnd) {
        This = nullptr;
        DestroyWindow(msgWnd);
    }
}

uint32_t RDbgSrv::nextSrvId() { return ++lastSrvId; }

void RDbgSrv::run() {
    if (dbkDebugEnabled) dbkOds("RDbgSrv::run");
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (dbkDebugEnabled) dbkOds("CoInitializeEx() ->0x%x", unsigned(hr));
    loadKernel();
    IDbkSession* iDbk = static_cast<IDbkSession*>(static_cast<void*>(kernelSession));
    dbkAssert(iDbk);
    if (!iDbk) return;

    sessionStub = rdbgSrvObjFactory().make_RS_IDbkSession(this, 1, "RS_IDbkSession");
    sessionStub->apiPtr = iDbk;
    iDbk->start(sessionStub->clntOps(), DbkEventSync_MSGLOOP, nullptr);

    if (!sockStream->readAll(&localConnId, 4)) connectionLost("connection id");
    if (dbkDebugEnabled) dbkOds("localConnId %d", int(localConnId));
    makeWindow();
    handshakes();
    messageLoop();
}

void RDbgSrv::loadKernel() {
    const char* name = settingOr("DBK_RDBGSRV_KERNEL", defaultKernel);
    kernelLib = LoadLibraryA(name);
    if (dbkDebugEnabled) dbkOds("LoadLibrary(%s)->0x%x", name, unsigned(uintptr_t(kernelLib)));
    if (!kernelLib) return;
    auto logfp = reinterpret_cast<SetLogFileFn>(reinterpret_cast<void*>(GetProcAddress(kernelLib, "_setLogFileH")));
    dbkAssert(logfp);
    // The last word is the kernel's to keep; nothing here depends on it.
    if (logfp) logfp(getLogFileH(), true, uint32_t(uintptr_t(this)));
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(kernelLib, "DllGetClassObject")));
    if (!getClassObject) {
        FreeLibrary(kernelLib);
        kernelLib = nullptr;
        return;
    }
    CLSID sessionClass;
    if (!parseClassId(settingOr("DBK_RDBGSRV_KERNEL_CLASS", defaultKernelClass), sessionClass)) return;
    IClassFactory* factory = nullptr;
    if (FAILED(getClassObject(sessionClass, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) return;
    void* session = nullptr;
    if (SUCCEEDED(factory->CreateInstance(nullptr, IID_IDbkSession, &session)))
        kernelSession = static_cast<IUnknown*>(static_cast<IDbkSession*>(session));
    factory->Release();
}

void RDbgSrv::makeWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = msgWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = windowClass;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        if (dbkDebugEnabled) dbkOds("RegisterClass failed, last error %u", unsigned(GetLastError()));
        dbkAssertFct("!\"registerClass\"", __FILE__, __LINE__);
    }
    // A message-only window: it is never shown, and it needs no desktop (a worker may run where
    // there is none).
    HWND sockMsgWnd =
        CreateWindowExA(0, windowClass, windowClass, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    dbkAssert(sockMsgWnd);
    msgWnd = sockMsgWnd;
}

void RDbgSrv::handshakes() {
    DbkSocketStream* sockStream = dynamic_cast<DbkSocketStream*>(this->sockStream->getStream());
    dbkAssert(sockStream);
    // Closing is asked for too: a worker whose client has gone ends.
    int ret = WSAAsyncSelect(sockStream->getSock(), msgWnd, socketMsg, FD_READ | FD_CLOSE);
    dbkAssert(ret == 0);

    sockaddr_in evaddr;
    int len = sizeof evaddr;
    if (getsockname(sockStream->getSock(), reinterpret_cast<sockaddr*>(&evaddr), &len) != 0) {
        std::memset(&evaddr, 0, sizeof evaddr);
        evaddr.sin_family = AF_INET;
    }
    evaddr.sin_port = 0;
    DbkSocketStream listenStream;
    dbkAssert(listenStream.openListener(evaddr));

    uint32_t portWord = eventPortWord(evaddr.sin_port);
    if (!this->sockStream->writeAll(&portWord, 4) || !this->sockStream->flush()) connectionLost("event port");

    // The event connection comes from where the API connection came from: the protocol has no
    // login, so a third machine reaching the event port first would take the client's events. A
    // client that never opens its event connection must not keep the worker for ever.
    in_addr apiPeer;
    if (!dbkPeerAddress(sockStream->getSock(), apiPeer)) connectionLost("api peer");
    SOCKET sock = dbkAcceptFromPeer(listenStream.getSock(), apiPeer, eventConnectPatienceSeconds);
    if (sock == INVALID_SOCKET) connectionLost("no event connection");
    listenStream.close();
    eventStream = new DbkSocketStream(sock);
    uint32_t hello = 2, sig = 0;
    if (!eventStream->writeAll(&hello, 4)) connectionLost("event handshake");
    eventStream->readAll(&sig, 4);
    dbkAssert(sig == 3);
    if (dbkDebugEnabled) dbkOds("eventStream active");
}

void RDbgSrv::messageLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        if (msg.hwnd && msg.hwnd != msgWnd && msg.message >= firstHeldMsg && msg.message <= lastHeldMsg)
            holdMessage(msg);
        else
            DispatchMessageA(&msg);
    }
}

void RDbgSrv::holdMessage(const MSG& msg) {
    if (dbkDebugEnabled) dbkOds("PendingMsg(%d): send event request, nPending %d", int(msg.message), int(nPendingMsgs));
    pendingMsgs.push_back(msg);
    ++nPendingMsgs;
    uint32_t record[2] = {localConnId, uint32_t(msg.message)};
    if (!eventStream->writeAll(record, sizeof record)) connectionLost("event record");
}

LRESULT CALLBACK RDbgSrv::msgWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (dbkDebugEnabled) dbkOds("msgWndProc msg 0x%x", unsigned(msg));
    switch (msg) {
        case WM_CREATE:
            dbkAssert(This == NULL);
            This = static_cast<RDbgSrv*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            return 0;
        case WM_DESTROY:
            if (This && This->msgWnd == wnd) This->msgWnd = nullptr;
            PostQuitMessage(0);
            return 0;
        case socketMsg: {
            WORD evCode = WSAGETSELECTEVENT(lParam);
            if (evCode == FD_CLOSE) {
                if (dbkDebugEnabled) dbkOds("FD_CLOSE received");
                DestroyWindow(wnd);
                return 0;
            }
            dbkAssert(evCode == FD_READ);
            if (dbkDebugEnabled) dbkOds("FD_READ received");
            if (!This) return 0;
            // What waits is taken into the request buffer by one receive, which also re-arms the
            // read notice (a notice left unanswered by a receive would be the last). Nothing may
            // wait: a read made while serving an earlier notice took these bytes. Neither a count
            // of the bytes waiting nor a peek is made first: each costs a call into the system
            // on every request, and a peek would re-arm the notice while the request is unread.
            int waiting = This->sockStream->takeWaiting();
            if (waiting > 0)
                This->handleApi();
            else if (dbkDebugEnabled)
                dbkOds(waiting == 0 ? "no data avail" : "read notice on an ended connection");
            return 0;
        }
        default: return DefWindowProcA(wnd, msg, wParam, lParam);
    }
}

void RDbgSrv::handleApi() {
    checkRead(0);
    if (dbkDebugEnabled) sockStream->dumpBuf("handleApi");
    uint32_t objId = 0;
    if (!sockStream->readAll(&objId, 4)) connectionLost("request");
    if (dbkDebugEnabled)
        dbkOds("RDbgSrv::handleApi() read objId %d stream 0x%x", int(objId), unsigned(uintptr_t(sockStream)));
    if (objId == 0xFFFFFFFFu) {
        checkRead(1);
        dbkAssert(nPendingMsgs);
        --nPendingMsgs;
        if (dbkDebugEnabled) dbkOds("nPending->%d", int(nPendingMsgs));
        dispatchHeld();
        uint32_t done = 0xFFFFFFFEu;
        if (!sockStream->writeAll(&done, 4) || !sockStream->flush()) connectionLost("held message answer");
        return;
    }
    RS_Base* obj = findObj(objId);
    dbkAssert(obj);
    if (!obj) return;
    obj->dispatch();
    if (!sockStream->flush()) connectionLost("reply");
}

void RDbgSrv::dispatchHeld() {
    if (pendingMsgs.empty()) return;
    // Taken off first: the kernel's handling may nest further requests.
    MSG msg = pendingMsgs.front();
    pendingMsgs.pop_front();
    DispatchMessageA(&msg);
}

void RDbgSrv::checkRead(int mode) {
    if (mode == 0) {
        // The request's first bytes may already be buffered: they count as read from here.
        apiSock->nReceived = sockStream->nRBuffered();
        return;
    }
    int32_t nr = apiSock->nReceived;
    int32_t nrBuff = sockStream->nRBuffered();
    uint32_t nRead = uint32_t(nr - nrBuff);
    uint32_t nWritten = 0;
    if (!sockStream->readAll(&nWritten, 4)) connectionLost("request trailer");
    if (dbkDebugEnabled)
        dbkOds("RDbgSrv::checkRead nWritten %d nRead %d nr %d  nrBuff %d", int(nWritten), int(nRead), int(nr),
               int(nrBuff));
    dbkAssert(nWritten == nRead);
    apiSock->nSent = 0;
}

void RDbgSrv::skipToTrailer() {
    // The client sends a request whole and waits for its answer, so the trailer is the first word
    // equal to the count of the bytes before it after which nothing is waiting.
    constexpr uint32_t maxSkipped = 1u << 20;
    uint32_t window = 0;
    for (uint32_t n = 1; n <= maxSkipped; ++n) {
        uint8_t b = 0;
        if (!sockStream->readAll(&b, 1)) connectionLost("request argument");
        window = (window >> 8) | (uint32_t(b) << 24);
        if (n < 4) continue;
        uint32_t before = uint32_t(apiSock->nReceived - sockStream->nRBuffered()) - 4;
        if (window != before || sockStream->nRBuffered() != 0) continue;
        u_long waiting = 0;
        if (ioctlsocket(apiSock->getSock(), FIONREAD, &waiting) == 0 && waiting == 0) {
            apiSock->nSent = 0;
            return;
        }
    }
    connectionLost("request without trailer");
}

void RDbgSrv::beginCallback() { apiSock->nSent = 0; }

void RDbgSrv::waitForResult() {
    for (;;) {
        uint32_t nWritten = uint32_t(sockStream->nWBuffered() + apiSock->nSent);
        if (dbkDebugEnabled) dbkOds("RDbgSrv::waitForResult() - nWritten %d", int(nWritten));
        if (nWritten != 0 && !sockStream->writeAll(&nWritten, 4)) connectionLost("callback trailer");
        if (!sockStream->flush()) connectionLost("callback");
        apiSock->nSent = 0;
        checkRead(0);
        if (dbkDebugEnabled) sockStream->dumpBuf("waitForResult1");
        uint32_t objId = 0;
        if (!sockStream->readAll(&objId, 4)) connectionLost("callback answer");
        if (dbkDebugEnabled) sockStream->dumpBuf("waitForResult2");
        if (objId == 0) return;
        if (dbkDebugEnabled) dbkOds("RDbgSrv::waitForResult() objId %d", int(objId));
        RS_Base* obj = findObj(objId);
        if (!obj) {
            dumpObjs("findObj failed");
            dbkAssert(obj);
            connectionLost("nested request for an unknown object");
        }
        obj->dispatch();
        // A nested reply carries no trailer.
        if (!sockStream->flush()) connectionLost("nested reply");
        apiSock->nSent = 0;
        if (dbkDebugEnabled) dbkOds("XXX nWritten %d nBuffered %d", 0, sockStream->nWBuffered());
    }
}

void RDbgSrv::connectionLost(const char* what) {
    if (dbkDebugEnabled) dbkOds("ERROR connection lost: %s", what);
    std::fprintf(stderr, "connection lost: %s\n", what);
    std::fflush(stderr);
    dbkDebugExit(1);
    // Only a test's exit hook returns.
    throw Ended{};
}

void RDbgSrv::addObj(RS_Base* obj) {
    dbkAssert(objIdMap.find(obj->srvId) == objIdMap.end());
    objIdMap[obj->srvId] = obj;
}

RS_Base* RDbgSrv::findObj(uint32_t id) {
    auto it = objIdMap.find(id);
    if (it != objIdMap.end()) return it->second;
    if (dbkDebugEnabled) dbkOds("ERROR findObj failure id %d", int(id));
    dumpObjs("findObj");
    return nullptr;
}

RS_Base* RDbgSrv::findObjByIntf(void* api) {
    if (!api) return nullptr;
    RS_Base* found = nullptr;
    auto cached = apiMap.find(api);
    if (cached != apiMap.end()) {
        found = cached->second;
    } else {
        for (auto& [id, obj] : objIdMap) {
            if (obj->api() != api) continue;
            found = obj;
            apiMap[api] = obj;
            if (dbkDebugEnabled)
                dbkOds("findObjByIntf inserting api (0x%x)for obj %d", unsigned(uintptr_t(api)), int(obj->srvId));
            break;
        }
    }
    if (dbkDebugEnabled) dbkOds("findObjByIntf(0x%x)->%d", unsigned(uintptr_t(api)), found ? int(found->srvId) : -1);
    return found;
}

void RDbgSrv::dumpObjs(const char* label) {
    if (!dbkDebugEnabled) return;
    dbkOds("dumpObjs(%s)", label);
    dbkOds("idMap");
    int i = 0;
    for (auto& [id, obj] : objIdMap)
        dbkOds("[%d] %s srvId %d callbackId %d api 0x%x", i++, obj->name(), int(obj->srvId), int(obj->callbackId),
               unsigned(uintptr_t(obj->api())));
}

uint32_t RDbgSrv::ScopeMap::addScope(DbkScope scopeHandle) {
    uint32_t id = ++lastScopeId;
    items.push_back({uintptr_t(scopeHandle), id});
    if (dbkDebugEnabled) dbkOds("scopeMap add 0x%x -> %d", unsigned(uintptr_t(scopeHandle)), int(id));
    return id;
}

uint32_t RDbgSrv::ScopeMap::find(uint32_t id) { return uint32_t(uintptr_t(findScope(id))); }

DbkScope RDbgSrv::ScopeMap::findScope(uint32_t id) {
    // 0 is how a missing scope crosses the wire (a kernel's null handle goes out as 0): the kernel
    // gets its null back and answers for it.
    if (id == 0) return nullptr;
    for (const auto& item : items) {
        if (item.id != id) continue;
        if (dbkDebugEnabled) dbkOds("scopeMap find %d -> 0x%x", int(id), unsigned(item.handle));
        return DbkScope(item.handle);
    }
    if (dbkDebugEnabled) dbkOds("RDbgSrv::ScopeMap::find() %d 0x%x FAILED", int(id), 0u);
    dbkAssertFct("!\"RDbgSrv::ScopeMap::find()\"", __FILE__, __LINE__);
    return nullptr;
}
