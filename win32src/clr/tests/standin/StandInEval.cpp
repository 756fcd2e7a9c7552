// Values an evaluation of the stand-in runtime creates.
#include <memory>
#include <string>
#include <vector>

#include "StandInValues.h"

namespace {

// The size of a primitive element type's value; 0 for the others.
size_t standInElementSize(int32_t ty) {
    switch (ty) {
        case 0x02:  // BOOLEAN
        case 0x04:  // I1
        case 0x05: return 1;
        case 0x03:  // CHAR
        case 0x06:  // I2
        case 0x07: return 2;
        case 0x08:  // I4
        case 0x09:  // U4
        case 0x0C: return 4;
        case 0x0A:  // I8
        case 0x0B:  // U8
        case 0x0D:  // R8
        case 0x18:  // I
        case 0x19: return 8;
        default: return 0;
    }
}

}  // namespace

HRESULT STDMETHODCALLTYPE FakeEval::CreateValue(int32_t ty, IUnknown*, ICorDebugValue** out) {
    *out = nullptr;
    if (FAILED(log.call("CreateValue " + std::to_string(ty)))) return E_FAIL;
    if (created) {
        created->AddRef();
        *out = created;
        return S_OK;
    }
    if (size_t size = standInElementSize(ty)) {
        auto value = std::make_shared<FakeScalar>(log, ty, std::vector<uint8_t>(size, 0));
        made.push_back(value);
        *out = value.get();
    } else if (ty == 0x12) {
        auto value = std::make_shared<FakeReference>(log, 0, nullptr);
        made.push_back(value);
        *out = value.get();
    } else {
        return E_FAIL;
    }
    (*out)->AddRef();
    return S_OK;
}
