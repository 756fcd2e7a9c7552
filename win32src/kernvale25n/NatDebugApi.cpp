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

NatDebugApi* setNatDebugApi(NatDebugApi* api) { return natBoundDebugApi.exchange(api); }

}  // namespace kvn
