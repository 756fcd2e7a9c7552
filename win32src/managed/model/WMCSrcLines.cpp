/*
 * Hands out the line numbers of a source file in batches of the caller's size, rescanning its
 * functions on each call, since the cursor is the only position kept between calls.
 */
#include "WMCSrcLines.h"

#include "DbkTrace.h"
#include "WMCFunction.h"
#include "WMCSourceFile.h"

HRESULT DBK_CALL WMCSrcLines::skip(int32_t n) {
    if (dbkDebugEnabled) dbkOds("WMCSrcLines::nToSkip");
    if (dbkDebugEnabled) dbkOds("startLine %d nToSkip %d", int(cursor), int(n));
    cursor += uint32_t(n);
    return S_OK;
}

HRESULT DBK_CALL WMCSrcLines::next(uint32_t* buf, int32_t nMax, int32_t* nCopied) {
    if (dbkDebugEnabled) dbkOds("WMCSrcLines::get");
    if (!buf || nMax <= 0 || !nCopied) return S_OK;
    int32_t n = 0;
    for (WMCFuncSymInfo* fi : srcFile->funcs) {
        if (!fi) continue;
        for (const WMCLineRec& r : fi->lines) {
            if (n >= nMax) break;
            if (r.line >= cursor) buf[n++] = r.line;
        }
        // The inner break leaves only the current function's lines, so a full buffer must end the
        // outer loop too.
        if (n >= nMax) break;
    }
    cursor += uint32_t(n);
    *nCopied = n;
    if (dbkDebugEnabled) dbkOds("bufSize %d -> nCopied %d", int(nMax), int(n));
    return S_OK;
}
