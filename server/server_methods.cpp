#include "server_methods.h"

#include "server_container.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

TServerMethods::TServerMethods(TServerContainer& container, TServerConfiguration& config)
    : FContainer(container), FConfig(config) {}

TServerMethods::~TServerMethods() { FContainer.RemoveClient(this); }

void TServerMethods::SetLastError(const std::wstring& text, std::int32_t number) {
    FLastError = text;
    FLastErrNo = number;
}

bool TServerMethods::Guarded(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const TZKException& e) {
        SetLastError(e.LastError, e.LastErrNo);
    } catch (const Exception& e) {
        SetLastError(e.Message(), kErrGeneral);
    } catch (const std::exception& e) {
        // Library and transport errors carry UTF-8 texts.
        SetLastError(FromUtf8(e.what()), kErrGeneral);
    } catch (...) {
        SetLastError(L"Unknown error", kErrGeneral);
    }
    return false;
}

std::wstring TServerMethods::GetLastError(std::int32_t& ErrorCode) {
    ErrorCode = FLastErrNo;
    return FLastError;
}

bool TServerMethods::ClearResources() { return true; }

// Devices and application bundles of other platforms: nothing to do here, and no error either.
TJSONArray TServerMethods::GetXcodeSDKs() { return std::nullopt; }
TJSONArray TServerMethods::GetDevices(bool) { return std::nullopt; }
TJSONArray TServerMethods::GetProvisionProfiles(const std::wstring&, std::int32_t) { return std::nullopt; }
bool TServerMethods::CodeSignApplication(const std::wstring&, const std::wstring&, const std::wstring&) { return true; }
bool TServerMethods::CreateDebugSymbolBundle(const std::wstring&, const std::wstring&) { return true; }
bool TServerMethods::CreateIPhoneArchiveFile(const std::wstring&, const std::wstring&, const std::wstring&,
                                             const std::wstring&, std::int32_t) {
    return true;
}
bool TServerMethods::CreateProductArchiveFile(const std::wstring&, const std::wstring&, const std::wstring&,
                                              const std::wstring&) {
    return true;
}
bool TServerMethods::InstallIPhoneArchiveFile(const std::wstring&, const std::wstring&) { return true; }
bool TServerMethods::GetDeveloperID(const std::wstring&, bool, std::wstring& DeveloperID) {
    DeveloperID.clear();
    return true;
}
bool TServerMethods::CreateUniversalFile(const std::wstring&, const std::wstring&, const std::wstring&, bool) {
    return true;
}
std::wstring TServerMethods::GetIOSLauncher(const std::wstring&, bool) { return {}; }

std::wstring JsonValueText(const nlohmann::json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return FromUtf8(value.get_ref<const std::string&>());
    return FromUtf8(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tarn
