/*
 * Feeds the listing decoder from one TestCode held in file-scope state, because the function
 * pointers in DisasmReader carry no context. ServeCode replaces that state and clears the record
 * of reads; DecodeServed then works on whatever was served last, so it can decode one code at
 * several offsets.
 */
#include "byte_reader.h"

#include <cstdio>
#include <utility>

namespace {

TestCode served;
bool strayRead = false;
std::int32_t highestRead = 0;
char nameText[300];

std::uint32_t ReadServed(std::int32_t offset, std::int32_t size) {
    std::uint32_t v = 0;
    if (offset + size > highestRead) highestRead = offset + size;
    for (std::int32_t i = 0; i < size; ++i) {
        std::int64_t at = static_cast<std::int64_t>(offset) + i;
        if (at < 0 || at >= static_cast<std::int64_t>(served.bytes.size())) {
            strayRead = true;
            continue;
        }
        // Little-endian: bytes 34 12 read with size 2 give 0x1234.
        v |= static_cast<std::uint32_t>(served.bytes.at(static_cast<std::size_t>(at))) << (8 * i);
    }
    return v;
}

// The answer lives in nameText, which the next name or label overwrites. Without a fixup the value
// comes from ReadServed, so asking for a name also counts as a read.
const char* NameServed(std::int32_t offset, std::int32_t size) {
    auto it = served.fixups.find(offset);
    if (it != served.fixups.end())
        std::snprintf(nameText, sizeof nameText, "%s", it->second.c_str());
    else
        std::snprintf(nameText, sizeof nameText, "%08lXh", static_cast<unsigned long>(ReadServed(offset, size)));
    return nameText;
}

const char* LabelServed() {
    if (served.label.empty()) return nullptr;
    std::snprintf(nameText, sizeof nameText, "%s", served.label.c_str());
    // Cleared so that a second request gets null.
    served.label.clear();
    return nameText;
}

const DisasmReader kReader = {ReadServed, NameServed, LabelServed};

}  // namespace

void ServeCode(TestCode code) {
    served = std::move(code);
    strayRead = false;
    highestRead = 0;
}

const DisasmReader& TestReader() { return kReader; }

bool ReadOutsideCode() { return strayRead; }

std::int32_t HighestRead() { return highestRead; }

DecodedLine DecodeServed(std::int32_t offset, std::uint32_t mode) {
    char text[1024];
    DisasmPos next = DecodeInstructionLine(text, sizeof text, DisasmPos{mode, offset}, kReader);
    return DecodedLine{text, next.offset - offset};
}

DecodedLine DecodeOne(TestCode code, std::uint32_t mode) {
    ServeCode(std::move(code));
    return DecodeServed(0, mode);
}
