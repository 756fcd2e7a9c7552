// The reference count and interface lookup of a test's stand-in runtime object. Objects are owned
// by the test; the count only tells what the code under test holds.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <cstring>
#include <vector>

template <class I>
struct FakeCom : I {
    explicit FakeCom(const IID& iid) { iids.push_back(iid); }
    virtual ~FakeCom() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (std::memcmp(&iid, &IID_IUnknown, sizeof iid) == 0) {
            *out = static_cast<I*>(this);
        } else {
            for (size_t i = 0; i < iids.size() && !*out; ++i)
                if (std::memcmp(&iid, &iids[i], sizeof iid) == 0) *out = i == 0 ? static_cast<I*>(this) : others[i - 1];
        }
        if (!*out) return E_NOINTERFACE;
        static_cast<IUnknown*>(*out)->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    // Another interface of the same object, played by another stand-in.
    void offer(const IID& iid, IUnknown* other) {
        iids.push_back(iid);
        others.push_back(other);
    }
    long refs = 1;
    std::vector<IID> iids;
    std::vector<IUnknown*> others;
};
