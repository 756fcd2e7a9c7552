// Directory listing and deletion.
#include "server_methods.h"

namespace tarn {

TJSONArray TServerMethods::ListFiles(const std::wstring&, std::int32_t, bool) {
    Guarded([] { NotAvailable(L"ListFiles"); });
    return std::nullopt;
}

TJSONArray TServerMethods::ListFilesEx(const std::wstring&, std::int32_t, const TJSONArray&) {
    Guarded([] { NotAvailable(L"ListFilesEx"); });
    return std::nullopt;
}

bool TServerMethods::RemoveFile(const std::wstring&) {
    Guarded([] { NotAvailable(L"RemoveFile"); });
    return false;
}

bool TServerMethods::RemoveFileEx(const std::wstring&, TDBXCallback*) {
    Guarded([] { NotAvailable(L"RemoveFileEx"); });
    return false;
}

bool TServerMethods::RemoveFiles(const std::wstring&, bool, const TJSONArray&) {
    Guarded([] { NotAvailable(L"RemoveFiles"); });
    return false;
}

bool TServerMethods::RemoveFilesEx(const std::wstring&, bool, const TJSONArray&, TDBXCallback*) {
    Guarded([] { NotAvailable(L"RemoveFilesEx"); });
    return false;
}

bool TServerMethods::CleanDir(const std::wstring&, const TStream&) {
    Guarded([] { NotAvailable(L"CleanDir"); });
    return false;
}

bool TServerMethods::CleanDirEx(const std::wstring&, const TStream&, TDBXCallback*) {
    Guarded([] { NotAvailable(L"CleanDirEx"); });
    return false;
}

}  // namespace tarn
