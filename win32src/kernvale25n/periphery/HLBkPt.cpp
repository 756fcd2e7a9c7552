#include "HLBkPt.h"

#include <memory>
#include <new>

#include "DbkTrace.h"
#include "NatDesktopApi.h"
#include "W32LifeHooks.h"
#include "W32Proc.h"

namespace kvn {

namespace {

// Closing the console or pressing Ctrl+C only takes the console away: the kernel's host goes on.
int NAT_WINAPI hlConsoleCtrl(uint32_t) {
    natDesktopApi().freeConsole();
    return 1;
}

}  // namespace

HLBkPt::~HLBkPt() {
    if (hlEvBkPt) hlEvBkPt->Release();
}

HRESULT DBK_CALL HLBkPt::whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) {
    NatDesktopApi& api = natDesktopApi();
    // A console that already exists is used as it is.
    if (api.allocConsole()) {
        api.setConsoleCtrlHandler(hlConsoleCtrl, true);
        api.setConsoleScreenBufferSize(api.stdErrHandle(), kHLConsoleColumns, kHLConsoleRows);
    }
    DbkHLEvInfo_t info{};
    const uint32_t size = hlEvBkPt && hlEvBkPt->occurInfo(&info) == S_OK ? info.words[5] : 0;
    if (size) {
        std::unique_ptr<char[]> text(new (std::nothrow) char[size]());
        if (text) {
            hlEvBkPt->eventMessage(text.get(), size);
            uint32_t written = 0;
            api.writeFile(api.stdErrHandle(), text.get(), size - 1, &written);
        }
    }
    if (stop) *stop = DbkShouldStop_STOP;
    return S_OK;
}

HRESULT DBK_CALL HLBkPt::onVerified(BOOL, BOOL) { return S_OK; }

void* HLBkPt::qi(REFIID iid) {
    return IsEqualIID(iid, IID_IDbkBkPtClntOps) ? static_cast<IDbkBkPtClntOps*>(this) : nullptr;
}

void hlConsoleFor(W32Proc& proc) {
    auto* client = new HLBkPt(&proc);
    if (proc.setHLEvBkPt(client, &client->hlEvBkPt) != S_OK && dbkDebugEnabled)
        dbkOds("VESSIK_HLCONSOLE: no memory-checker event breakpoint");
    // The breakpoint holds the client from here on.
    client->Release();
}

void fillHLConsoleHook(W32LifeHooks& hooks) { hooks.hlConsole = hlConsoleFor; }

}  // namespace kvn
