// A runtime code object's bytes, read whole.
#pragma once

#include <vector>

#include "CorDebug.h"

// The code's bytes; false (and none) when the size or the bytes cannot be read in full.
inline bool pcsCodeBytes(ICorDebugCode* code, std::vector<BYTE>& out) {
    out.clear();
    ULONG32 size = 0, read = 0;
    if (!code || FAILED(code->GetSize(&size))) return false;
    if (size == 0) return true;
    out.resize(size);
    if (FAILED(code->GetCode(0, size, size, out.data(), &read)) || read != size) {
        out.clear();
        return false;
    }
    return true;
}
