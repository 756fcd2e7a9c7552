// The symbol store's per-method objects as a description tells them: a method's sequence points
// and its nested scopes with their named locals.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "StubInterfaces.h"

struct FakeSymVariable : StubISymUnmanagedVariable {
    FakeSymVariable(std::wstring n, ULONG32 s, std::vector<uint8_t> g)
        : name(std::move(n)), slot(s), sig(std::move(g)) {}
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        *length = ULONG32(name.size() + 1);
        if (buf && size >= name.size() + 1) std::memcpy(buf, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSignature(ULONG32 size, ULONG32* length, BYTE* buf) override {
        *length = ULONG32(sig.size());
        if (buf && size >= sig.size() && !sig.empty()) std::memcpy(buf, sig.data(), sig.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAddressField1(ULONG32* value) override {
        *value = slot;
        return S_OK;
    }
    std::wstring name;
    ULONG32 slot;
    std::vector<uint8_t> sig;
};

struct FakeSymScope : StubISymUnmanagedScope {
    HRESULT STDMETHODCALLTYPE GetChildren(ULONG32 size, ULONG32* count, ISymUnmanagedScope** out) override {
        *count = ULONG32(children.size());
        for (ULONG32 i = 0; out && i < size && i < children.size(); ++i) {
            out[i] = children[i].get();
            out[i]->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStartOffset(ULONG32* offset) override {
        *offset = start;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEndOffset(ULONG32* offset) override {
        *offset = end;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocalCount(ULONG32* count) override {
        *count = ULONG32(locals.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocals(ULONG32 size, ULONG32* count, ISymUnmanagedVariable** out) override {
        *count = 0;
        for (ULONG32 i = 0; out && i < size && i < locals.size(); ++i) {
            out[i] = locals[i].get();
            out[i]->AddRef();
            ++*count;
        }
        return S_OK;
    }
    ULONG32 start = 0, end = 0;
    std::vector<std::unique_ptr<FakeSymVariable>> locals;
    std::vector<std::unique_ptr<FakeSymScope>> children;
};

struct FakeSymMethod : StubISymUnmanagedMethod {
    struct Point {
        ULONG32 offset, line, column;
        ISymUnmanagedDocument* document;
    };
    HRESULT STDMETHODCALLTYPE GetSequencePointCount(ULONG32* count) override {
        *count = ULONG32(points.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRootScope(ISymUnmanagedScope** out) override {
        *out = root.get();
        if (!root) return E_FAIL;
        root->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSequencePoints(ULONG32 size, ULONG32* count, ULONG32* offsets,
                                                ISymUnmanagedDocument** documents, ULONG32* lines, ULONG32* columns,
                                                ULONG32* endLines, ULONG32* endColumns) override {
        ULONG32 n = 0;
        for (; n < size && n < points.size(); ++n) {
            const Point& p = points[n];
            if (offsets) offsets[n] = p.offset;
            if (documents) {
                documents[n] = p.document;
                p.document->AddRef();
            }
            if (lines) lines[n] = p.line;
            if (columns) columns[n] = p.column;
            if (endLines) endLines[n] = p.line;
            if (endColumns) endColumns[n] = p.column + 1;
        }
        *count = n;
        return S_OK;
    }
    std::vector<Point> points;
    std::unique_ptr<FakeSymScope> root;
};
