// The stand-in runtime's values: primitives with their bytes, references with the address they
// hold, objects with fields, boxes, strings and arrays with lower bounds. Each answers the
// interfaces its kind has and logs the writes a test looks at.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StandInObjects.h"

// A value of a kind: the kind's interface, the plain value interface and the element type.
template <class Stub>
struct FakeTypedValue : Stub {
    FakeTypedValue(const IID& kind, int32_t ty) : Stub(kind), type(ty) {
        this->iids.push_back(IID_ICorDebugValue);
        this->others.push_back(static_cast<ICorDebugValue*>(this));
    }
    HRESULT STDMETHODCALLTYPE GetType(int32_t* out) override {
        if (standInFails("GetType")) return E_FAIL;
        *out = type;
        return S_OK;
    }
    int32_t type;
};

struct FakeScalar : FakeTypedValue<StubICorDebugGenericValue> {
    FakeScalar(FakeLog& l, int32_t ty, std::vector<uint8_t> b)
        : FakeTypedValue(IID_ICorDebugGenericValue, ty), log(l), bytes(std::move(b)) {}
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* out) override {
        if (standInFails("GetSize")) return E_FAIL;
        *out = ULONG32(bytes.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(void* to) override {
        if (standInFails("GetValue")) return E_FAIL;
        if (FAILED(readFailure)) return readFailure;
        std::memcpy(to, bytes.data(), bytes.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(void* from) override {
        std::memcpy(bytes.data(), from, bytes.size());
        return log.call("SetValue " + std::to_string(bytes.size()));
    }
    FakeLog& log;
    std::vector<uint8_t> bytes;
    HRESULT readFailure = S_OK;  // what reading the bytes answers instead, when it fails
};

struct FakeReference : FakeTypedValue<StubICorDebugReferenceValue> {
    FakeReference(FakeLog& l, CORDB_ADDRESS a, ICorDebugValue* t, int32_t ty = 0x12)
        : FakeTypedValue(IID_ICorDebugReferenceValue, ty), log(l), address(a), target(t) {}
    HRESULT STDMETHODCALLTYPE IsNull(BOOL* out) override {
        if (standInFails("IsNull")) return E_FAIL;
        *out = target == nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(CORDB_ADDRESS* out) override {
        if (standInFails("GetValue")) return E_FAIL;
        *out = address;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(CORDB_ADDRESS a) override {
        address = a;
        char text[48];
        std::snprintf(text, sizeof text, "SetValue reference 0x%llX", static_cast<unsigned long long>(a));
        return log.call(text);
    }
    HRESULT STDMETHODCALLTYPE Dereference(ICorDebugValue** out) override {
        if (standInFails("Dereference")) return E_FAIL;
        *out = target;
        if (!target) return E_FAIL;
        target->AddRef();
        return S_OK;
    }
    FakeLog& log;
    CORDB_ADDRESS address;
    ICorDebugValue* target;
};

// A strong handle: a reference the runtime keeps pointing at its object wherever the object
// moves while the debuggee runs (a test moves it by changing the target).
struct FakeObjectHandle : StubICorDebugHandleValue {
    FakeObjectHandle(FakeLog& l, ICorDebugValue* t, CORDB_ADDRESS a)
        : StubICorDebugHandleValue(IID_ICorDebugHandleValue), log(l), target(t), address(a) {
        offer(IID_ICorDebugReferenceValue, static_cast<ICorDebugReferenceValue*>(this));
        offer(IID_ICorDebugValue, static_cast<ICorDebugValue*>(this));
    }
    HRESULT STDMETHODCALLTYPE GetType(int32_t* out) override {
        if (standInFails("GetType")) return E_FAIL;
        *out = 0x12;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsNull(BOOL* out) override {
        if (standInFails("IsNull")) return E_FAIL;
        *out = target == nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(CORDB_ADDRESS* out) override {
        if (standInFails("GetValue")) return E_FAIL;
        *out = address;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Dereference(ICorDebugValue** out) override {
        if (standInFails("Dereference")) return E_FAIL;
        *out = target;
        if (!target) return E_FAIL;
        target->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetHandleType(CorDebugHandleType* out) override {
        *out = HANDLE_STRONG;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Dispose() override { return log.call("Dispose"); }
    FakeLog& log;
    ICorDebugValue* target;
    CORDB_ADDRESS address;
};

// An object of a class; fields answer their value or a chosen failure. A boxed primitive's
// object answers its bytes as well. Each handle made for it is kept in handles.
struct FakeObject : FakeTypedValue<StubICorDebugObjectValue> {
    struct Heap2 : StubICorDebugHeapValue2 {
        explicit Heap2(FakeObject& o) : object(o) {}
        HRESULT STDMETHODCALLTYPE CreateHandle(CorDebugHandleType type, ICorDebugHandleValue** out) override {
            *out = nullptr;
            if (FAILED(object.log.call("CreateHandle " + std::to_string(int(type))))) return E_FAIL;
            object.handles.push_back(std::make_unique<FakeObjectHandle>(
                object.log, static_cast<ICorDebugValue*>(&object), 0x80000 + 0x10 * object.handles.size()));
            *out = object.handles.back().get();
            return S_OK;
        }
        FakeObject& object;
    };
    struct Generic : StubICorDebugGenericValue {
        explicit Generic(FakeObject& o) : object(o) {}
        HRESULT STDMETHODCALLTYPE GetSize(ULONG32* out) override {
            if (standInFails("GetSize")) return E_FAIL;
            *out = ULONG32(object.bytes.size());
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetValue(void* to) override {
            if (standInFails("GetValue")) return E_FAIL;
            std::memcpy(to, object.bytes.data(), object.bytes.size());
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE SetValue(void* from) override {
            std::memcpy(object.bytes.data(), from, object.bytes.size());
            return object.log.call("SetValue object " + std::to_string(object.bytes.size()));
        }
        FakeObject& object;
    };
    FakeObject(FakeLog& l, IUnknown* c, std::vector<uint8_t> b = {})
        : FakeTypedValue(IID_ICorDebugObjectValue, 0x12),
          log(l),
          cls(c),
          bytes(std::move(b)),
          generic(*this),
          heap2(*this) {
        if (!bytes.empty()) offer(IID_ICorDebugGenericValue, &generic);
        offer(IID_ICorDebugHeapValue2, &heap2);
    }
    HRESULT STDMETHODCALLTYPE GetClass(IUnknown** out) override {
        if (standInFails("GetClass")) return E_FAIL;
        *out = cls;
        if (cls) cls->AddRef();
        return cls ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetFieldValue(IUnknown*, mdFieldDef field, ICorDebugValue** out) override {
        if (standInFails("GetFieldValue")) return E_FAIL;
        *out = nullptr;
        log.add("GetFieldValue");
        auto f = failures.find(field);
        if (f != failures.end()) return f->second;
        auto it = fields.find(field);
        if (it == fields.end()) return E_FAIL;
        *out = it->second;
        (*out)->AddRef();
        return S_OK;
    }
    FakeLog& log;
    IUnknown* cls;
    std::vector<uint8_t> bytes;
    Generic generic;
    Heap2 heap2;
    std::vector<std::unique_ptr<FakeObjectHandle>> handles;
    std::map<mdFieldDef, ICorDebugValue*> fields;
    std::map<mdFieldDef, HRESULT> failures;
};

struct FakeBox : FakeTypedValue<StubICorDebugBoxValue> {
    FakeBox(FakeObject& o) : FakeTypedValue(IID_ICorDebugBoxValue, 0x12), object(o) {}
    HRESULT STDMETHODCALLTYPE GetObject(ICorDebugObjectValue** out) override {
        if (standInFails("GetObject")) return E_FAIL;
        *out = &object;
        object.AddRef();
        return S_OK;
    }
    FakeObject& object;
};

struct FakeString : FakeTypedValue<StubICorDebugStringValue> {
    FakeString(std::u16string t) : FakeTypedValue(IID_ICorDebugStringValue, 0x0E), text(std::move(t)) {}
    HRESULT STDMETHODCALLTYPE GetLength(ULONG32* out) override {
        if (standInFails("GetLength")) return E_FAIL;
        *out = ULONG32(text.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetString(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        if (standInFails("GetString")) return E_FAIL;
        if (FAILED(readFailure)) return readFailure;
        ULONG32 n = std::min<ULONG32>(size, ULONG32(text.size()));
        std::memcpy(buf, text.data(), n * sizeof(WCHAR));
        *length = n;
        return S_OK;
    }
    std::u16string text;
    HRESULT readFailure = S_OK;  // what reading the text answers instead, when it fails
};

// Elements in row-major order; an index is the dimension's lower bound plus the position.
struct FakeArray : FakeTypedValue<StubICorDebugArrayValue> {
    FakeArray(std::vector<ULONG32> d, std::vector<ULONG32> lb, std::vector<ICorDebugValue*> e, int32_t ty = 0x14)
        : FakeTypedValue(IID_ICorDebugArrayValue, ty),
          dims(std::move(d)),
          bounds(std::move(lb)),
          elements(std::move(e)) {}
    HRESULT STDMETHODCALLTYPE GetCount(ULONG32* out) override {
        if (standInFails("GetCount")) return E_FAIL;
        *out = ULONG32(elements.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRank(ULONG32* out) override {
        if (standInFails("GetRank")) return E_FAIL;
        *out = ULONG32(dims.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDimensions(ULONG32 n, ULONG32* out) override {
        if (standInFails("GetDimensions")) return E_FAIL;
        if (n != dims.size()) return E_INVALIDARG;
        for (ULONG32 i = 0; i < n; ++i) out[i] = dims[i];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HasBaseIndicies(BOOL* out) override {
        *out = FALSE;
        for (ULONG32 b : bounds) *out = *out || b != 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBaseIndicies(ULONG32 n, ULONG32* out) override {
        if (n != dims.size()) return E_INVALIDARG;
        for (ULONG32 i = 0; i < n; ++i) out[i] = i < bounds.size() ? bounds[i] : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetElementAtPosition(ULONG32 pos, ICorDebugValue** out) override {
        if (standInFails("GetElementAtPosition")) return E_FAIL;
        *out = pos < elements.size() ? elements[pos] : nullptr;
        if (!*out) return E_INVALIDARG;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetElement(ULONG32 n, ULONG32* idx, ICorDebugValue** out) override {
        if (standInFails("GetElement")) return E_FAIL;
        *out = nullptr;
        if (n != dims.size()) return E_INVALIDARG;
        ULONG32 pos = 0;
        for (ULONG32 i = 0; i < n; ++i) {
            ULONG32 lb = i < bounds.size() ? bounds[i] : 0;
            if (idx[i] < lb || idx[i] - lb >= dims[i]) return E_INVALIDARG;
            pos = pos * dims[i] + (idx[i] - lb);
        }
        return GetElementAtPosition(pos, out);
    }
    std::vector<ULONG32> dims, bounds;
    std::vector<ICorDebugValue*> elements;
};
