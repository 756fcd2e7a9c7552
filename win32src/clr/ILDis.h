// A method's IL as one text line per instruction.
#pragma once

#include <cstddef>
#include <cstdint>

class StringPool;

namespace rellisten {

class ClrMetaNames;

// Where the lines go: the instruction count first (only when there is an instruction), then
// each instruction's offset and text.
class IlDisLines {
public:
    virtual ~IlDisLines() = default;
    virtual void setCount(uint32_t count) = 0;
    virtual void addLine(uint32_t offset, const char* text) = 0;
};

constexpr size_t ilDisLineSize = 128;

// Lists code[0..size); the texts are taken from pool. An instruction whose operand runs past the
// code is listed with its mnemonic alone and ends the listing. Answers the instruction count.
uint32_t ILDis(const uint8_t* code, uint32_t size, ClrMetaNames* import, IlDisLines* reply, StringPool& pool);

}  // namespace rellisten
