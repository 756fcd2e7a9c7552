#include "FormatCorDebugType.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "CorDebugType.h"

namespace rellisten {

namespace {

void corTypeAddCompressed(SigByteBuffer& buffer, uint32_t v) {
    uint8_t b[4];
    if (v < 0x80) {
        b[0] = uint8_t(v);
        addBytes(buffer, b, 1);
    } else if (v < 0x4000) {
        b[0] = uint8_t(0x80 | (v >> 8));
        b[1] = uint8_t(v);
        addBytes(buffer, b, 2);
    } else {
        b[0] = uint8_t(0xC0 | ((v >> 24) & 0x1F));
        b[1] = uint8_t(v >> 16);
        b[2] = uint8_t(v >> 8);
        b[3] = uint8_t(v);
        addBytes(buffer, b, 4);
    }
}

void corTypeAddToken(SigByteBuffer& buffer, uint32_t token) {
    uint32_t tag;
    switch (token & 0xFF000000u) {
        case 0x01000000: tag = 1; break;
        case 0x1B000000: tag = 2; break;
        case 0x72000000: tag = 3; break;
        default: tag = 0; break;
    }
    corTypeAddCompressed(buffer, ((token & 0x00FFFFFFu) << 2) | tag);
}

bool corTypeClassToken(ICorDebugType* type, uint32_t& token) {
    ICorDebugClass* cls = nullptr;
    if (FAILED(type->GetClass(&cls)) || !cls) return false;
    mdTypeDef t = 0;
    HRESULT hr = cls->GetToken(&t);
    cls->Release();
    token = t;
    return SUCCEEDED(hr);
}

// The type parameters, each holding a reference the caller releases.
std::vector<ICorDebugType*> corTypeParameters(ICorDebugType* type) {
    std::vector<ICorDebugType*> params;
    ICorDebugTypeEnum* e = nullptr;
    if (FAILED(type->EnumerateTypeParameters(&e)) || !e) return params;
    ULONG count = 0;
    if (SUCCEEDED(e->GetCount(&count)) && count > 0) {
        params.resize(count, nullptr);
        ULONG fetched = 0;
        if (FAILED(e->Next(count, params.data(), &fetched))) fetched = 0;
        params.resize(fetched < count ? fetched : count);
    }
    e->Release();
    return params;
}

}  // namespace

bool addBytes(SigByteBuffer& buffer, const uint8_t* bytes, uint32_t n) {
    uint32_t capacity = buffer.capacity ? buffer.capacity : 1;
    while (capacity < buffer.length + n + 1) capacity *= 2;
    if (capacity != buffer.capacity || !buffer.data) {
        auto* bigger = static_cast<uint8_t*>(std::realloc(buffer.data, capacity));
        if (!bigger) return false;
        buffer.data = bigger;
        buffer.capacity = capacity;
    }
    std::memcpy(buffer.data + buffer.length, bytes, n);
    buffer.length += n;
    return true;
}

void formatCorDebugType(ICorDebugType* type, SigByteBuffer& buffer) {
    int32_t et = 0;
    if (!type || FAILED(type->GetType(&et))) return;
    uint8_t b = uint8_t(et);
    if ((et >= 0x02 && et <= 0x0E) || et == 0x18 || et == 0x19) {
        addBytes(buffer, &b, 1);
        return;
    }
    if (et != 0x11 && et != 0x12 && et != 0x15) return;
    uint32_t token = 0;
    if (!corTypeClassToken(type, token)) return;
    std::vector<ICorDebugType*> params = corTypeParameters(type);
    // An instantiation keeps whether it is a value type; the runtime's own kind never reaches it.
    uint8_t own = et == 0x11 ? 0x11 : 0x12;
    if (!params.empty()) {
        uint8_t inst = 0x15;
        addBytes(buffer, &inst, 1);
    }
    addBytes(buffer, &own, 1);
    corTypeAddToken(buffer, token);
    if (!params.empty()) {
        corTypeAddCompressed(buffer, uint32_t(params.size()));
        for (ICorDebugType* p : params) formatCorDebugType(p, buffer);
    }
    for (ICorDebugType* p : params)
        if (p) p->Release();
}

}  // namespace rellisten
