// File transfer, file tests, path expansion and symbolic links.
#include "server_methods.h"

namespace tarn {

bool TServerMethods::PutFile(const std::wstring&, const std::wstring&, std::int32_t, std::int32_t, std::int64_t,
                             const TStream&, std::int32_t) {
    Guarded([] { NotAvailable(L"PutFile"); });
    return false;
}

bool TServerMethods::PutFileEx(const std::wstring&, const std::wstring&, std::int32_t, std::int32_t, std::int64_t,
                               const TStream&, std::int32_t, TDBXCallback*) {
    Guarded([] { NotAvailable(L"PutFileEx"); });
    return false;
}

bool TServerMethods::PutRemoteFile(const std::wstring&, const std::wstring&, std::int32_t, std::int32_t, std::int64_t,
                                   const std::wstring&) {
    Guarded([] { NotAvailable(L"PutRemoteFile"); });
    return false;
}

bool TServerMethods::PutRemoteFileEx(const std::wstring&, const std::wstring&, std::int32_t, std::int32_t,
                                     std::int64_t, const std::wstring&, TDBXCallback*) {
    Guarded([] { NotAvailable(L"PutRemoteFileEx"); });
    return false;
}

TStream TServerMethods::GetFile(const std::wstring&, std::int32_t, std::int32_t, std::int64_t&, bool) {
    Guarded([] { NotAvailable(L"GetFile"); });
    return std::nullopt;
}

bool TServerMethods::FileExists(std::wstring&, std::int32_t&, std::int32_t&, std::int64_t&, std::int32_t&, bool&) {
    Guarded([] { NotAvailable(L"FileExists"); });
    return false;
}

bool TServerMethods::FileExistsEx(const std::wstring&, const std::wstring&, std::int32_t&, std::int32_t&,
                                  std::int64_t&, std::int32_t) {
    Guarded([] { NotAvailable(L"FileExistsEx"); });
    return false;
}

TJSONArray TServerMethods::GetSymLinkInfo(const std::wstring&) {
    Guarded([] { NotAvailable(L"GetSymLinkInfo"); });
    return std::nullopt;
}

bool TServerMethods::GetSymLinkTargetPath(const std::wstring&, std::wstring&) {
    Guarded([] { NotAvailable(L"GetSymLinkTargetPath"); });
    return false;
}

bool TServerMethods::CreateSymLink(const std::wstring&, const std::wstring&) {
    Guarded([] { NotAvailable(L"CreateSymLink"); });
    return false;
}

bool TServerMethods::DirExists(const std::wstring&) {
    Guarded([] { NotAvailable(L"DirExists"); });
    return false;
}

bool TServerMethods::ExpandPath(const std::wstring&, std::wstring&) {
    Guarded([] { NotAvailable(L"ExpandPath"); });
    return false;
}

bool TServerMethods::ExpandAllPaths(const std::wstring&, std::wstring&) {
    Guarded([] { NotAvailable(L"ExpandAllPaths"); });
    return false;
}

void TServerMethods::SetSupportSymLink(bool) { Guarded([] { NotAvailable(L"SetSupportSymLink"); }); }

}  // namespace tarn
