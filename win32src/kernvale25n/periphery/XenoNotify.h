// The optional application-virtualisation runtime: a program it packages starts as the runtime,
// which maps the real executable later and only then tells where the program starts. When the
// runtime is installed the session binds it at start; each process it then creates waits with its
// main image until the start is reported (through the notification object or the program's debug
// string), and the image is registered and the first stop set at the reported entry.
#pragma once

#include <atomic>
#include <cstdint>

#include "ComPlatform.h"
#include "Kernel32Calls.h"

namespace kvn {

class NatSession;
struct W32LifeHooks;

extern const CLSID CLSID_XenoRuntime;
extern const IID IID_XenoRuntimeApi;
extern const IID IID_XENO_IProcessNotification;

// The runtime's interface as far as the kernel uses it: slot 7 answers the strings 1 to 4 (host,
// executable, sandbox, sandbox name).
class XenoRuntimeApi : public IUnknown {
public:
    virtual HRESULT DBK_CALL slot3() = 0;
    virtual HRESULT DBK_CALL slot4() = 0;
    virtual HRESULT DBK_CALL slot5() = 0;
    virtual HRESULT DBK_CALL slot6() = 0;
    virtual HRESULT DBK_CALL info(int32_t index, char16_t** value) = 0;
};

class XENO_IProcessNotification : public IUnknown {
public:
    virtual HRESULT DBK_CALL ProcessStarted(uint32_t osPid, uint32_t entryAddr, uint32_t second,
                                            const char16_t* appPath) = 0;
};

// How long the runtime's thread waits for the session to handle a start it reported.
constexpr uint32_t kXenoStartWaitMs = 10000;

class XENO_Ntfy final : public XENO_IProcessNotification {
public:
    explicit XENO_Ntfy(NatSession& session);
    ~XENO_Ntfy();
    XENO_Ntfy(const XENO_Ntfy&) = delete;
    XENO_Ntfy& operator=(const XENO_Ntfy&) = delete;

    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG DBK_CALL AddRef() override;
    ULONG DBK_CALL Release() override;
    // On the runtime's thread: keeps the entry; for the awaited process hands the start to the
    // session's thread and waits (bounded) until it has been handled.
    HRESULT DBK_CALL ProcessStarted(uint32_t osPid, uint32_t entryAddr, uint32_t second,
                                    const char16_t* appPath) override;

    NatSession& session;
    std::atomic<int32_t> refc{1};
    std::atomic<uint32_t> entryAddr{0};
    // The OS id of the process whose start is awaited (0: none); set at its creation.
    std::atomic<uint32_t> expectedPid{0};
    NatHandle startEvent;
    // How long ProcessStarted waits for the session's thread.
    uint32_t startWaitMs = kXenoStartWaitMs;
};

// The session's binding: the runtime's interface and the notification object, or neither.
struct XenoState {
    XenoState() = default;
    ~XenoState();
    XenoState(const XenoState&) = delete;
    XenoState& operator=(const XenoState&) = delete;
    // Lets the runtime and the notification object go.
    void clear();

    XenoRuntimeApi* api = nullptr;
    XENO_Ntfy* ntfy = nullptr;
};

// Binds the runtime when it is installed; false (and nothing active) otherwise.
bool bindXeno(XenoState& state, NatSession& session);
// On the session's thread: the reported start of the process with this OS id.
uint32_t handleXenoProcStart(XenoState& state, NatSession& session, uint32_t osPid);
// The life events' hooks of the notification, and the synchronisation window's for message 1826.
void fillXenoHooks(W32LifeHooks& hooks);
using NatXenoProcStartFn = void (*)(NatSession& session, uint32_t osPid);
NatXenoProcStartFn xenoWindowStart();

}  // namespace kvn
