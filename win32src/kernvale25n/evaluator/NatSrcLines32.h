// The source lines with code of one position, read whole from the evaluator when made and handed
// out in ascending order.
#pragma once

#include <cstdint>

#include "IteratorBases.h"

namespace kvn {

class NatEval32;

class NatSrcLines32 : public ISrcLines {
public:
    NatSrcLines32(NatEval32& eval, const CodePos& pos);
    ~NatSrcLines32() override;

    HRESULT DBK_CALL skip(int32_t n) override;
    HRESULT DBK_CALL next(uint32_t* buf, int32_t max, int32_t* got) override;

    // The evaluator's callback: one more line into the pre-buffer.
    void append(uint32_t line);
    int32_t capacity() const { return preBufSize; }
    int32_t used() const { return preBufUsed; }

private:
    // Takes up to limit lines from the read position into buf (when given); answers how many.
    int32_t transfer(uint32_t* buf, int32_t limit);

    NatEval32& eval;
    CodePos pos;
    uint32_t* preBuf = nullptr;
    int32_t preBufSize = 0;
    int32_t preBufUsed = 0;
    int32_t readPos = 0;
};

}  // namespace kvn
