#pragma once
// Code for the listing decoder's tests: bytes served through a reader that reads only inside them
// (zero past the end, and the stray read remembered), fixup names by offset answered as the
// listing answers them (the value in hexadecimal where no fixup starts), and a pending label.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "listing_disassembler.h"

struct TestCode {
    std::vector<std::uint8_t> bytes;
    std::map<std::int32_t, std::string> fixups;  // by the offset of the field
    std::string label;                           // the pending branch label; empty for none
};

struct DecodedLine {
    std::string text;
    std::int32_t length;
};

// Serves code to TestReader() until the next call.
void ServeCode(TestCode code);
const DisasmReader& TestReader();
// Whether a read since ServeCode fell outside the bytes.
bool ReadOutsideCode();
// One past the highest offset read since ServeCode.
std::int32_t HighestRead();

// The line of the instruction at the offset of the code now served.
DecodedLine DecodeServed(std::int32_t offset, std::uint32_t mode = kListingDisasmMode);
// Serves the code and decodes its first instruction.
DecodedLine DecodeOne(TestCode code, std::uint32_t mode = kListingDisasmMode);
