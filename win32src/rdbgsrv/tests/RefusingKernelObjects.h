// Every kernel interface with each of its methods refusing (E_NOTIMPL), the base a scripted or
// recording kernel object overrides only what it answers; and a base for fixtures that live as
// long as the process, whose reference counts only answer.
#pragma once

#include "DbkInterfaces.h"

#define DBK_INTERFACE(I, B, iid) struct Refusing_##I : I {
#define DBK_METHOD(I, name, params) \
    HRESULT DBK_CALL name params override { return E_NOTIMPL; }
#define DBK_END(I) \
    }              \
    ;
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END

template <class Intf>
struct Uncounted : Intf {
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
};
