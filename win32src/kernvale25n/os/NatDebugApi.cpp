#include "NatDebugApi.h"

#include <atomic>

namespace kvn {

NatDebugApi& natSystemDebugApi();

namespace {
std::atomic<NatDebugApi*> natBoundDebugApi{nullptr};
}  // namespace

NatDebugApi& natDebugApi() {
    NatDebugApi* api = natBoundDebugApi.load();
    return api ? *api : natSystemDebugApi();
}

bool NatDebugApi::createProcessW(const char16_t*, char16_t*, bool, uint32_t, const char16_t*, const char16_t*,
                                 const NatStartupInfo&, NatStartedProcess&) {
    return false;
}
bool NatDebugApi::enableDebugPrivilege() { return false; }
bool NatDebugApi::hasDebugActiveProcessStop() { return true; }
bool NatDebugApi::flushInstructionCache(NatHandle) { return false; }
NatHandle NatDebugApi::duplicateProcessHandle(NatHandle, uint32_t) { return nullptr; }
NatHandle NatDebugApi::openProcess(uint32_t, uint32_t) { return nullptr; }
uint32_t NatDebugApi::waitForAnyProcess(const NatHandle*, uint32_t) { return kNatWaitFailed; }
bool NatDebugApi::getThreadSelectorEntry(NatHandle, uint32_t, W32LdtEntry&) { return false; }

NatDebugApi* setNatDebugApi(NatDebugApi* api) { return natBoundDebugApi.exchange(api); }

}  // namespace kvn
