// The lines of a source file that have code, from a cursor line on: function by function (by
// smallest line), each function's lines in sequence-point order.
#pragma once

#include <cstdint>

#include "IteratorBases.h"

struct WMCSourceFile;

class WMCSrcLines : public ISrcLines {
public:
    WMCSrcLines(WMCSourceFile* file, uint32_t startLine) : srcFile(file), cursor(startLine) {}

    HRESULT DBK_CALL skip(int32_t n) override;
    HRESULT DBK_CALL next(uint32_t* buf, int32_t nMax, int32_t* nCopied) override;

    WMCSourceFile* srcFile;
    uint32_t cursor;
};
