// The texts of IL listings: method signatures, types and type tokens in IL disassembler notation,
// and one instruction's line.
#pragma once

#include <cstdint>
#include <string>

#include "CilDecoder.h"

namespace rellisten {

class ClrMetaNames;

// Set when a signature ended where more was due; its marker is written once.
struct IlSigText {
    std::string text;
    ClrMetaNames* import = nullptr;
    bool ended = false;
    int depth = 0;  // type specs and nested classes met on the way, bounded against cycles
};

// A method (or field) signature with its name; answers the position after it.
const uint8_t* printMethodSig(const uint8_t* sig, const uint8_t* end, const char* name, IlSigText& out);
// One type; answers the position after it.
const uint8_t* printType(const uint8_t* sig, const uint8_t* end, IlSigText& out);
void printToken(IlSigText& out, uint32_t token);
// text with backslash escapes for the control characters, quotes and the backslash.
std::string escapeStr(const std::string& text);

// The line of the instruction the cursor has just decoded, cut to size - 1 characters.
void instrText(const IlOperand& operand, const IlCursor& cursor, char* buffer, size_t size, ClrMetaNames* import);

}  // namespace rellisten
