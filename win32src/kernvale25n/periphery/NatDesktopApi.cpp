// The operating system's calls behind NatDesktopApi; on hosts without Windows every call fails.
#include "NatDesktopApi.h"

#include "NatDebugApi.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kvn {

namespace {

NatDesktopApi natSystemDesktopApi;
NatDesktopApi* natDesktopApiInForce = &natSystemDesktopApi;

}  // namespace

NatDesktopApi& natDesktopApi() { return *natDesktopApiInForce; }

NatDesktopApi* setNatDesktopApi(NatDesktopApi* api) {
    NatDesktopApi* old = natDesktopApiInForce;
    natDesktopApiInForce = api ? api : &natSystemDesktopApi;
    return old;
}

#ifdef _WIN32

HRESULT NatDesktopApi::coCreateInstance(REFCLSID clsid, REFIID iid, void** out) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}
bool NatDesktopApi::allocConsole() { return AllocConsole() != 0; }
bool NatDesktopApi::freeConsole() { return FreeConsole() != 0; }
bool NatDesktopApi::setConsoleCtrlHandler(NatConsoleCtrlHandler handler, bool add) {
    return SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(handler), add ? TRUE : FALSE) != 0;
}
NatHandle NatDesktopApi::stdErrHandle() { return GetStdHandle(STD_ERROR_HANDLE); }
bool NatDesktopApi::setConsoleScreenBufferSize(NatHandle console, int16_t columns, int16_t rows) {
    return SetConsoleScreenBufferSize(console, COORD{columns, rows}) != 0;
}
bool NatDesktopApi::writeFile(NatHandle file, const void* data, uint32_t size, uint32_t* written) {
    DWORD n = 0;
    const BOOL ok = WriteFile(file, data, size, &n, nullptr);
    if (written) *written = n;
    return ok != 0;
}
NatHandle NatDesktopApi::openFileForReading(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}
uint32_t NatDesktopApi::fileSize(NatHandle file, uint32_t* high) {
    DWORD hi = 0;
    const DWORD lo = GetFileSize(file, &hi);
    if (high) *high = hi;
    return lo;
}
void* NatDesktopApi::setWindowsHookExA(int32_t kind, void* procedure, void* module, uint32_t threadId) {
    return SetWindowsHookExA(kind, reinterpret_cast<HOOKPROC>(procedure), static_cast<HINSTANCE>(module), threadId);
}
bool NatDesktopApi::unhookWindowsHookEx(void* hook) { return UnhookWindowsHookEx(static_cast<HHOOK>(hook)) != 0; }
intptr_t NatDesktopApi::callNextHookEx(void* hook, int32_t code, uintptr_t wParam, intptr_t lParam) {
    return CallNextHookEx(static_cast<HHOOK>(hook), code, wParam, lParam);
}
void* NatDesktopApi::findWindowA(const char* className, const char* title) { return FindWindowA(className, title); }
bool NatDesktopApi::sendMessageTimeoutA(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam, uint32_t flags,
                                        uint32_t milliseconds, uintptr_t* result) {
    DWORD_PTR answer = 0;
    const LRESULT ok =
        SendMessageTimeoutA(static_cast<HWND>(window), msg, wParam, lParam, flags, milliseconds, &answer);
    if (result) *result = answer;
    return ok != 0;
}
uint32_t NatDesktopApi::currentProcessId() { return GetCurrentProcessId(); }
uint32_t NatDesktopApi::currentThreadId() { return GetCurrentThreadId(); }
uint32_t NatDesktopApi::lastError() { return GetLastError(); }

#else

HRESULT NatDesktopApi::coCreateInstance(REFCLSID, REFIID, void** out) {
    if (out) *out = nullptr;
    return HRESULT(0x80040154u);  // REGDB_E_CLASSNOTREG
}
bool NatDesktopApi::allocConsole() { return false; }
bool NatDesktopApi::freeConsole() { return false; }
bool NatDesktopApi::setConsoleCtrlHandler(NatConsoleCtrlHandler, bool) { return false; }
NatHandle NatDesktopApi::stdErrHandle() { return nullptr; }
bool NatDesktopApi::setConsoleScreenBufferSize(NatHandle, int16_t, int16_t) { return false; }
bool NatDesktopApi::writeFile(NatHandle, const void*, uint32_t, uint32_t* written) {
    if (written) *written = 0;
    return false;
}
NatHandle NatDesktopApi::openFileForReading(const char*) { return nullptr; }
uint32_t NatDesktopApi::fileSize(NatHandle, uint32_t* high) {
    if (high) *high = 0;
    return 0xFFFFFFFFu;
}
void* NatDesktopApi::setWindowsHookExA(int32_t, void*, void*, uint32_t) { return nullptr; }
bool NatDesktopApi::unhookWindowsHookEx(void*) { return false; }
intptr_t NatDesktopApi::callNextHookEx(void*, int32_t, uintptr_t, intptr_t) { return 0; }
void* NatDesktopApi::findWindowA(const char*, const char*) { return nullptr; }
bool NatDesktopApi::sendMessageTimeoutA(void*, uint32_t, uintptr_t, intptr_t, uint32_t, uint32_t, uintptr_t* result) {
    if (result) *result = 0;
    return false;
}
uint32_t NatDesktopApi::currentProcessId() { return 0; }
uint32_t NatDesktopApi::currentThreadId() { return 0; }
uint32_t NatDesktopApi::lastError() { return kW32ErrorCallNotImplemented; }

#endif

}  // namespace kvn
