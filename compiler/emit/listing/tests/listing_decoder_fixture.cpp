// The x86 decoder reading the emission buffer's code table.

#include "listing_decoder_fixture.h"

#include <cstdio>
#include <string>

#include "code_listing.h"
#include "disassembler.h"
#include "emission_buffer.h"

namespace {

// Feeds the x86 disassembler from the emission buffer's code table and replaces some operands with
// names. ListingTestDecoder positions one long-lived decoder at the offset, takes mnemonic,
// arguments and length, then asks BranchTargetName or FixupName for the operand according to the
// opcode bytes. Code offsets serve directly as flat addresses.
class CodeTableDisassembler : public x86::Disassembler {
public:
    const uint8_t* ReadProcBytes(x86::ProcAddr a, unsigned& n) override {
        const OutTab& code = objOutState.tabs[kTabCode];
        auto fill = static_cast<unsigned>(TabFill(code));
        if (a.off >= fill) {
            n = 0;
            return nullptr;
        }
        // Cuts the request at the end of the emitted code: with 10 bytes filled, a request for 16
        // at offset 8 gets 2.
        if (n > fill - a.off) n = fill - a.off;
        return code.base + a.off;
    }
    x86::ProcAddr ReadProcRegister(x86::RegName_t) override { return x86::ProcAddr::flat(0); }
    bool IsStack32() override { return true; }
    x86::ProcAddr PrevBoundary(x86::ProcAddr a) override { return a; }
    int AddrToName(x86::ProcAddr, x86::RegName_t, char*, unsigned) override { return 0; }
    const char* HexPrefix() override { return nullptr; }
};

// Covers near and short jmp, short and near conditional jumps, and the loop and jecxz group.
bool IsJump(const std::uint8_t* b) {
    return b[0] == 0xE9 || b[0] == 0xEB || (b[0] >= 0x70 && b[0] <= 0x7F) || (b[0] >= 0xE0 && b[0] <= 0xE3) ||
           (b[0] == 0x0F && b[1] >= 0x80 && b[1] <= 0x8F);
}

}  // namespace

std::int32_t ListingTestDecoder(char* text, std::size_t size, std::int32_t offset) {
    static CodeTableDisassembler decoder;
    decoder.ToAddress(x86::ProcAddr::flat(static_cast<std::uint32_t>(offset)));
    char mnemonic[64] = {};
    char arguments[128] = {};
    decoder.GetMnemonic(mnemonic, sizeof mnemonic);
    decoder.GetArguments(arguments, sizeof arguments);
    auto length = static_cast<std::int32_t>(decoder.GetLength());
    const std::uint8_t* b = objOutState.tabs[kTabCode].base + offset;
    std::string operand = arguments;
    if (IsJump(b)) {
        if (const char* label = BranchTargetName()) operand = label;
    } else if (b[0] == 0xE8 && length == 5) {
        // The operand follows the one-byte opcode: a call at offset 5 has its fixup at 6.
        operand = FixupName(offset + 1, 4);
    } else if (b[0] >= 0xB8 && b[0] <= 0xBF && length == 5) {
        std::string reg = operand.substr(0, operand.find(','));
        operand = reg + "," + FixupName(offset + 1, 4);
    }
    std::snprintf(text, size, "%s %s", mnemonic, operand.c_str());
    return offset + (length > 0 ? length : 1);
}
