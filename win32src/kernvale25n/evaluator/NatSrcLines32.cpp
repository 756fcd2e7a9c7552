#include "NatSrcLines32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ApiLock.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "NatEval32.h"

namespace kvn {

namespace {

// The collector being filled; the evaluator's callback has no context of its own.
NatSrcLines32* natSrcLinesCollector = nullptr;

int natSrcLinesCallback(unsigned line) {
    if (natSrcLinesCollector) natSrcLinesCollector->append(uint32_t(line));
    return 1;
}

IDbk* natSrcLinesSession(NatEval32& e) { return e._ourProc ? e._ourProc->iDbk : &e._iDbk; }

}  // namespace

NatSrcLines32::NatSrcLines32(NatEval32& e, const CodePos& p) : eval(e), pos(p) {
    NatSrcLines32* saved = natSrcLinesCollector;
    natSrcLinesCollector = this;
    if (DbEval32* ev = eval.compEval(nullptr)) ev->getSrcLines(pos, natSrcLinesCallback);
    natSrcLinesCollector = saved;
    // Signed order: the evaluator's line words are compared as numbers of either sign.
    if (preBuf) std::sort(preBuf, preBuf + preBufUsed, [](uint32_t a, uint32_t b) { return int32_t(a) < int32_t(b); });
    if (dbkDebugEnabled) dbkOds("SrcLines32::fetchAll sx %d used %d ", int(preBufSize), int(preBufUsed));
}

NatSrcLines32::~NatSrcLines32() {
    if (dbkDebugEnabled) dbkOds("SrcLines32::~SrcLines32()");
    std::free(preBuf);
}

void NatSrcLines32::append(uint32_t line) {
    if (preBufUsed == preBufSize) {
        int32_t size = preBufSize ? preBufSize * 2 : 128;
        auto* grown = static_cast<uint32_t*>(std::realloc(preBuf, sizeof(uint32_t) * size_t(size)));
        // Lines that find no room are dropped; the ones held stay.
        if (!grown) return;
        preBuf = grown;
        preBufSize = size;
        if (dbkDebugEnabled) dbkOds("preBuf resize %d", int(size));
    }
    preBuf[preBufUsed++] = line;
}

int32_t NatSrcLines32::transfer(uint32_t* buf, int32_t limit) {
    int32_t n = 0;
    while (n < limit && readPos < preBufUsed) {
        if (buf) buf[n] = preBuf[readPos];
        ++readPos;
        ++n;
    }
    if (dbkDebugEnabled) dbkOds("preBufTransfer ix %d nRet %d", int(readPos), int(n));
    return n;
}

HRESULT DBK_CALL NatSrcLines32::skip(int32_t n) {
    DBK_API_ENTER(natSrcLinesSession(eval), "SrcLines32::skip");
    transfer(nullptr, n);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatSrcLines32::next(uint32_t* buf, int32_t max, int32_t* got) {
    DBK_API_ENTER(natSrcLinesSession(eval), "SrcLines32::next");
    // Without a buffer nothing is taken.
    int32_t n = transfer(buf, buf ? max : 0);
    if (dbkDebugEnabled) dbkOds("nCopied %d", int(n));
    if (got) *got = n;
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace kvn
