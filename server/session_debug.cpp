// Debug agents: one listener per client key.
#include "server_methods.h"

namespace tarn {

bool TServerMethods::Debug(const std::wstring&, bool, std::int32_t, std::int32_t, std::int32_t&, std::int32_t&) {
    Guarded([] { NotAvailable(L"Debug"); });
    return false;
}

bool TServerMethods::GetDebugWithPort() {
    Guarded([] { NotAvailable(L"GetDebugWithPort"); });
    return false;
}

}  // namespace tarn
