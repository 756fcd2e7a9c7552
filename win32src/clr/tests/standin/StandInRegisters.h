// The stand-in runtime's register set of a thread: nine values in the runtime's x86 order
// (instruction, stack and frame pointers, EAX, ECX, EDX, EBX, ESI, EDI). A set can be made to
// fault with a real access violation, as a runtime touching a dead thread's context does.
#pragma once

#include <cstdio>
#include <string>

#include "StandInObjects.h"

struct FakeRegisterSet : StubICorDebugRegisterSet {
    explicit FakeRegisterSet(FakeLog& l) : StubICorDebugRegisterSet(IID_ICorDebugRegisterSet), log(l) {}
    static constexpr int count = 9;
    HRESULT STDMETHODCALLTYPE GetRegisters(ULONG64 mask, ULONG32 n, CORDB_REGISTER* out) override {
        HRESULT hr = log.call(callText("GetRegisters", mask, n));
        if (faulting) touchNoAccessPage();
        ULONG32 k = 0;
        for (int i = 0; i < count; ++i)
            if (mask & (ULONG64(1) << i)) {
                if (k == n) return E_INVALIDARG;
                out[k++] = values[i];
            }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetRegisters(ULONG64 mask, ULONG32 n, CORDB_REGISTER* in) override {
        HRESULT hr = log.call(callText("SetRegisters", mask, n));
        if (faulting) touchNoAccessPage();
        ULONG32 k = 0;
        for (int i = 0; i < count && k < n; ++i)
            if (mask & (ULONG64(1) << i)) values[i] = in[k++];
        return hr;
    }
    static std::string callText(const char* name, ULONG64 mask, ULONG32 n) {
        char text[64];
        std::snprintf(text, sizeof text, "%s 0x%llX %u", name, static_cast<unsigned long long>(mask), unsigned(n));
        return text;
    }
    // Reads a page that allows no access at all.
    static void touchNoAccessPage() {
        static volatile BYTE* page =
            static_cast<volatile BYTE*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
        BYTE b = *page;
        (void)b;
    }
    FakeLog& log;
    CORDB_REGISTER values[count] = {};
    bool faulting = false;
};
