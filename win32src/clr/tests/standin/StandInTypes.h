// The stand-in runtime's types: an element type with its type parameters, and the exact type a
// value answers (a generic instance such as Box<int> with Int32 as its parameter).
#pragma once

#include <vector>

#include "StandInObjects.h"

struct FakeType : StubICorDebugType {
    FakeType(int32_t elementType, std::vector<ICorDebugType*> parameters)
        : StubICorDebugType(IID_IUnknown), type(elementType), params(std::move(parameters)) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* out) override {
        *out = type;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumerateTypeParameters(ICorDebugTypeEnum** out) override {
        *out = new FakeEnum<ICorDebugTypeEnum, ICorDebugType>(params);
        return S_OK;
    }
    int32_t type;
    std::vector<ICorDebugType*> params;
};

// The second interface of a value: its exact type.
struct FakeExactType : StubICorDebugValue2 {
    explicit FakeExactType(ICorDebugType* t) : type(t) {}
    HRESULT STDMETHODCALLTYPE GetExactType(ICorDebugType** out) override {
        *out = type;
        if (type) type->AddRef();
        return type ? S_OK : E_FAIL;
    }
    ICorDebugType* type;
};
