// Running programs, the environment methods and the SDK path.
#include "server_methods.h"

namespace tarn {

bool TServerMethods::Run(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                         const TJSONArray&, const std::wstring&, const std::wstring&, std::int32_t&, std::wstring&,
                         TDBXCallback*) {
    Guarded([] { NotAvailable(L"Run"); });
    return false;
}

std::wstring TServerMethods::GetEnv(const std::wstring&) {
    Guarded([] { NotAvailable(L"GetEnv"); });
    return {};
}

TJSONArray TServerMethods::GetEnvEx() {
    Guarded([] { NotAvailable(L"GetEnvEx"); });
    return std::nullopt;
}

bool TServerMethods::SetEnvEx(const std::wstring&, const std::wstring&) {
    Guarded([] { NotAvailable(L"SetEnvEx"); });
    return false;
}

bool TServerMethods::SetSDKPath(const std::wstring&, std::wstring&) {
    Guarded([] { NotAvailable(L"SetSDKPath"); });
    return false;
}

}  // namespace tarn
