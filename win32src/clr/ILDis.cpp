#include "ILDis.h"

#include "CilDecoder.h"
#include "IlText.h"
#include "StringPool.h"

namespace rellisten {

uint32_t ILDis(const uint8_t* code, uint32_t size, ClrMetaNames* import, IlDisLines* reply, StringPool& pool) {
    if (!code || size == 0) return 0;
    IlCursor cursor;
    cursor.codeStart = code;
    cursor.codeEnd = code + size;
    IlOperand operand;
    const uint8_t* next = nullptr;

    uint32_t count = 0;
    for (const uint8_t* pos = code; pos < cursor.codeEnd; pos = next) {
        ++count;
        if (decodeInstr(cursor, pos, operand, next) != IlDecodeResult::Ok) break;
    }
    if (reply) reply->setCount(count);

    const uint8_t* pos = code;
    for (uint32_t i = 0; i < count; ++i, pos = next) {
        decodeInstr(cursor, pos, operand, next);
        char* line = static_cast<char*>(pool.addMem(ilDisLineSize));
        if (!line) break;
        instrText(operand, cursor, line, ilDisLineSize, import);
        if (reply) reply->addLine(uint32_t(cursor.instrStart - code), line);
    }
    return count;
}

}  // namespace rellisten
