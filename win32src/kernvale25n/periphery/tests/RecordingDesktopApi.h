// The kernel's desktop calls behind a stand-in that logs each call as text and answers as the
// test sets it: the virtualisation runtime's class, a console that exists after the first
// AllocConsole, hooks that can fail, a session window and its answers to forwarded records. The
// kernel library's own module answers its two hook procedures by name. Put in force for its
// lifetime.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "NatDesktopApi.h"
#include "NatDynaApi.h"
#include "SynchWndProc.h"
#include "WMHookProcs.h"
#include "XenoNotify.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class RecordingDesktopApi : public kvn::NatDesktopApi, public kvn::NatWinLibs {
public:
    static constexpr uintptr_t kModule = 0x6A000000;
    static constexpr uintptr_t kStdErr = 0xE0;
    static constexpr uintptr_t kSynchWnd = 0x5150;

    RecordingDesktopApi() : savedDesktop(kvn::setNatDesktopApi(this)), savedLibs(kvn::setNatWinLibs(this)) {}
    ~RecordingDesktopApi() override {
        kvn::setNatDesktopApi(savedDesktop);
        kvn::setNatWinLibs(savedLibs);
    }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> g(lock);
        return log;
    }
    // The calls whose text begins with prefix.
    std::vector<std::string> named(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : calls())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    void clearLog() {
        std::lock_guard<std::mutex> g(lock);
        log.clear();
    }
    static std::string hex(uintptr_t v) {
        char b[24];
        std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
        return b;
    }

    // NatWinLibs: the kernel library is kModule.
    void* moduleHandle(const char*) override { return nullptr; }
    void* loadLibrary(const char*) override { return nullptr; }
    void* procAddress(void* module, const char* name) override {
        if (uintptr_t(module) != kModule) return nullptr;
        if (std::string(name) == "SENTHOOKPROC") return reinterpret_cast<void*>(&SENTHOOKPROC);
        if (std::string(name) == "POSTEDHOOKPROC") return reinterpret_cast<void*>(&POSTEDHOOKPROC);
        return nullptr;
    }

    HRESULT coCreateInstance(REFCLSID clsid, REFIID iid, void** out) override {
        record("CoCreateInstance");
        const bool ours =
            runtime && IsEqualIID(clsid, kvn::CLSID_XenoRuntime) && IsEqualIID(iid, kvn::IID_XenoRuntimeApi);
        *out = ours ? runtime : nullptr;
        if (ours) runtime->AddRef();
        return ours ? S_OK : HRESULT(0x80040154u);
    }
    bool allocConsole() override {
        record("AllocConsole");
        const bool made = !consoleExists;
        consoleExists = true;
        return made;
    }
    bool freeConsole() override {
        record("FreeConsole");
        consoleExists = false;
        return true;
    }
    bool setConsoleCtrlHandler(kvn::NatConsoleCtrlHandler handler, bool add) override {
        record("SetConsoleCtrlHandler " + std::to_string(int(add)));
        ctrlHandler = handler;
        return true;
    }
    kvn::NatHandle stdErrHandle() override { return reinterpret_cast<kvn::NatHandle>(kStdErr); }
    bool setConsoleScreenBufferSize(kvn::NatHandle console, int16_t columns, int16_t rows) override {
        record("SetConsoleScreenBufferSize " + hex(uintptr_t(console)) + " " + std::to_string(columns) + "x" +
               std::to_string(rows));
        return true;
    }
    bool writeFile(kvn::NatHandle file, const void* data, uint32_t size, uint32_t* written) override {
        record("WriteFile " + hex(uintptr_t(file)) + " " + std::string(static_cast<const char*>(data), size));
        if (written) *written = size;
        return true;
    }
    kvn::NatHandle openFileForReading(const char* path) override {
        record(std::string("CreateFileA ") + path);
#ifdef _WIN32
        return kvn::NatDesktopApi::openFileForReading(path);
#else
        const int fd = open(path, O_RDONLY);
        return fd < 0 ? nullptr : reinterpret_cast<kvn::NatHandle>(intptr_t(fd));
#endif
    }
    uint32_t fileSize(kvn::NatHandle file, uint32_t* high) override {
        record("GetFileSize");
#ifdef _WIN32
        return kvn::NatDesktopApi::fileSize(file, high);
#else
        struct stat st {};
        fstat(int(intptr_t(file)), &st);
        if (high) *high = 0;
        return uint32_t(st.st_size);
#endif
    }
    void* setWindowsHookExA(int32_t kind, void* procedure, void* module, uint32_t threadId) override {
        const char* proc = procedure == reinterpret_cast<void*>(&SENTHOOKPROC)     ? "SENTHOOKPROC"
                           : procedure == reinterpret_cast<void*>(&POSTEDHOOKPROC) ? "POSTEDHOOKPROC"
                                                                                   : "?";
        record("SetWindowsHookExA " + std::to_string(kind) + " " + proc + " " + hex(uintptr_t(module)) + " " +
               std::to_string(threadId));
        if (hookFailures > 0) {
            --hookFailures;
            return nullptr;
        }
        return reinterpret_cast<void*>(uintptr_t(0x4000 + 0x10 * kind));
    }
    bool unhookWindowsHookEx(void* hook) override {
        record("UnhookWindowsHookEx " + hex(uintptr_t(hook)));
        return true;
    }
    intptr_t callNextHookEx(void* hook, int32_t code, uintptr_t wParam, intptr_t lParam) override {
        record("CallNextHookEx " + hex(uintptr_t(hook)) + " " + std::to_string(code) + " " + hex(wParam) + " " +
               hex(uintptr_t(lParam)));
        return nextHookAnswer;
    }
    void* findWindowA(const char* className, const char* title) override {
        record(std::string("FindWindowA ") + className + " " + title);
        return window ? reinterpret_cast<void*>(window) : nullptr;
    }
    // A forwarded record as the session would read it.
    bool sendMessageTimeoutA(void* w, uint32_t msg, uintptr_t wParam, intptr_t lParam, uint32_t flags,
                             uint32_t milliseconds, uintptr_t* result) override {
        std::string text = "SendMessageTimeoutA " + hex(uintptr_t(w)) + " " + std::to_string(msg) + " " + hex(wParam) +
                           " flags " + std::to_string(flags) + " " + std::to_string(milliseconds) + "ms";
        const auto* cd = reinterpret_cast<const kvn::NatCopyData*>(lParam);
        if (msg == kvn::kNatWmCopyData && cd && cd->cbData == sizeof(kvn::NatHookRecord)) {
            const auto* r = static_cast<const kvn::NatHookRecord*>(cd->lpData);
            for (uint32_t v : {r->pid, r->tid, r->hWnd, r->isSent, r->msgNum, r->wParam, r->lParam})
                text += " " + hex(v);
        }
        record(text);
        if (sendTimeouts > 0) {
            --sendTimeouts;
            return false;
        }
        *result = sessionAnswer;
        return true;
    }
    uint32_t currentProcessId() override { return 0x99; }
    uint32_t currentThreadId() override { return 0x9C; }
    uint32_t lastError() override { return 1428; }  // ERROR_HOOK_NEEDS_HMOD

    // The runtime CoCreateInstance hands out, if any.
    kvn::XenoRuntimeApi* runtime = nullptr;
    bool consoleExists = false;
    kvn::NatConsoleCtrlHandler ctrlHandler = nullptr;
    int hookFailures = 0;
    intptr_t nextHookAnswer = 0x77;
    uintptr_t window = kSynchWnd;
    int sendTimeouts = 0;
    uintptr_t sessionAnswer = 1;

private:
    void record(const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        log.push_back(text);
    }
    std::mutex lock;
    std::vector<std::string> log;
    kvn::NatDesktopApi* savedDesktop;
    kvn::NatWinLibs* savedLibs;
};
