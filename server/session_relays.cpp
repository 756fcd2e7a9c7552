// Debugger relays: gdb and lldb started for the client, their machine-interface text passed through.
#include "server_methods.h"

namespace tarn {

bool TServerMethods::GDBStart(const std::wstring&, std::int32_t, bool, std::int32_t&, std::int64_t&, std::int64_t&) {
    Guarded([] { NotAvailable(L"GDBStart"); });
    return false;
}

bool TServerMethods::GDBStop(std::int32_t) {
    Guarded([] { NotAvailable(L"GDBStop"); });
    return false;
}

bool TServerMethods::GDBInterrupt(std::int32_t, std::int32_t) {
    Guarded([] { NotAvailable(L"GDBInterrupt"); });
    return false;
}

bool TServerMethods::GDBLog(std::int32_t, const std::wstring&, bool) {
    Guarded([] { NotAvailable(L"GDBLog"); });
    return false;
}

bool TServerMethods::GDBTerminate(std::int32_t, std::int32_t) {
    Guarded([] { NotAvailable(L"GDBTerminate"); });
    return false;
}

bool TServerMethods::GDBSendRequest(std::int32_t, const std::wstring&) {
    Guarded([] { NotAvailable(L"GDBSendRequest"); });
    return false;
}

bool TServerMethods::GDBGetReply(std::int32_t, std::wstring&) {
    Guarded([] { NotAvailable(L"GDBGetReply"); });
    return false;
}

std::wstring TServerMethods::GDBGetLastError(std::int32_t, bool, std::int32_t&) {
    Guarded([] { NotAvailable(L"GDBGetLastError"); });
    return {};
}

}  // namespace tarn
