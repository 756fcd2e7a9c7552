// A system function looked up by name at run time, for functions a system may lack.
#pragma once

#include <windows.h>

#include "DbkAssert.h"

namespace w64 {

class DynaApi {
public:
    DynaApi(HMODULE module, const char* name) {
        dbkAssert(module != nullptr);
        dbkAssert(name != nullptr);
        if (module && name) addr = reinterpret_cast<void*>(GetProcAddress(module, name));
    }
    bool ok() const { return addr != nullptr; }

protected:
    void* addr = nullptr;
};

// One that takes a pointer and answers an int.
template <class R, class A>
class DynaApi_R1 : public DynaApi {
public:
    DynaApi_R1(const char* module, const char* name) : DynaApi(GetModuleHandleA(module), name) {}
    R operator()(A arg) const {
        dbkAssert(ok());
        if (!ok()) return R();
        using Fn = R(WINAPI*)(A);
        return reinterpret_cast<Fn>(addr)(arg);
    }
};

}  // namespace w64
