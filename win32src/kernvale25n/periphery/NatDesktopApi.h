// The calls the kernel makes on its own process and desktop rather than on a debuggee: the
// optional virtualisation runtime's COM class, the console of the memory checker's events, the
// desktop-wide window-message hooks and what their procedures call inside hooked processes, and
// the executable of a virtualised program opened for reading. The binding in force is the
// operating system's in the Windows builds; tests bind their own. Hosts without Windows fail every
// call.
#pragma once

#include <cstdint>

#include "ComPlatform.h"
#include "Kernel32Calls.h"
#include "NatDynaApi.h"

namespace kvn {

// A console control handler: answers nonzero when it handled the event.
using NatConsoleCtrlHandler = int(NAT_WINAPI*)(uint32_t ctrlType);

// Hook kinds and the flag of a bounded send that gives up on a hung receiver.
constexpr int32_t kNatWhGetMessage = 3;
constexpr int32_t kNatWhCallWndProc = 4;
constexpr uint32_t kNatSmtoAbortIfHung = 0x2;

class NatDesktopApi {
public:
    virtual ~NatDesktopApi() = default;

    // CoCreateInstance of an in-process server without an outer object.
    virtual HRESULT coCreateInstance(REFCLSID clsid, REFIID iid, void** out);

    // AllocConsole: false when the process already has a console (or none can be made).
    virtual bool allocConsole();
    virtual bool freeConsole();
    virtual bool setConsoleCtrlHandler(NatConsoleCtrlHandler handler, bool add);
    // GetStdHandle(STD_ERROR_HANDLE).
    virtual NatHandle stdErrHandle();
    virtual bool setConsoleScreenBufferSize(NatHandle console, int16_t columns, int16_t rows);
    virtual bool writeFile(NatHandle file, const void* data, uint32_t size, uint32_t* written);

    // CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL): null
    // on failure.
    virtual NatHandle openFileForReading(const char* path);
    // GetFileSize: the low word, the high word through high.
    virtual uint32_t fileSize(NatHandle file, uint32_t* high);

    virtual void* setWindowsHookExA(int32_t kind, void* procedure, void* module, uint32_t threadId);
    virtual bool unhookWindowsHookEx(void* hook);
    virtual intptr_t callNextHookEx(void* hook, int32_t code, uintptr_t wParam, intptr_t lParam);
    virtual void* findWindowA(const char* className, const char* title);
    // SendMessageTimeoutA: false when the send failed or timed out; the receiver's answer in result.
    virtual bool sendMessageTimeoutA(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam, uint32_t flags,
                                     uint32_t milliseconds, uintptr_t* result);
    virtual uint32_t currentProcessId();
    virtual uint32_t currentThreadId();

    // GetLastError after a failed call of this binding.
    virtual uint32_t lastError();
};

// The binding in force.
NatDesktopApi& natDesktopApi();
// Puts a binding in force (null: the built-in one) and answers the one it replaces.
NatDesktopApi* setNatDesktopApi(NatDesktopApi* api);

}  // namespace kvn
