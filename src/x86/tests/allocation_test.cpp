// Decoding and the text of an instruction allocate nothing: the kernel disassembles while it
// holds its session lock, so the whole path must stay off the heap. Every allocation of the
// test program is counted; a flat buffer supplies the bytes without allocating either.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "counting_allocator.h"
#include "disassembler.h"

namespace {

class FlatDisasm : public x86::Disassembler {
public:
    explicit FlatDisasm(const std::vector<uint8_t>& b) : bytes(b) {}
    const uint8_t* ReadProcBytes(x86::ProcAddr a, unsigned& n) override {
        const uint32_t at = a.pointer();
        if (at >= bytes.size()) {
            n = 0;
            return nullptr;
        }
        if (n > bytes.size() - at) n = unsigned(bytes.size() - at);
        return bytes.data() + at;
    }
    x86::ProcAddr ReadProcRegister(x86::RegName_t) override { return x86::ProcAddr::flat(0); }
    bool IsStack32() override { return true; }
    x86::ProcAddr PrevBoundary(x86::ProcAddr a) override { return a; }
    // Names for some addresses, so that the symbol paths of the text run too.
    int AddrToName(x86::ProcAddr a, x86::RegName_t, char* buf, unsigned len) override {
        if (a.off % 16 != 0 || len < 8) return 0;
        std::memcpy(buf, "label", 6);
        return 1;
    }
    const char* HexPrefix() override { return nullptr; }

private:
    const std::vector<uint8_t>& bytes;
};

}  // namespace

TEST(X86Allocation, DecodeAndTextAllocateNothing) {
    std::vector<uint8_t> code(64 * 1024);
    std::mt19937 rnd(86);
    for (uint8_t& b : code) b = uint8_t(rnd());
    FlatDisasm d(code);
    char line[256], arg[1024];
    long before = heapAllocations();
    {
        std::vector<int> probe(10);  // the count works
        EXPECT_EQ(heapAllocations() - before, 1);
    }
    before = heapAllocations();
    // at every offset, in 32-bit and 16-bit code, so that each byte starts an instruction
    for (x86::AForm form : {x86::AF_32, x86::AF_1616}) {
        for (uint32_t off = 0; off < code.size(); ++off) {
            d.GetDisassemblyAt(x86::ProcAddr(off, 0, form), line, sizeof line);
            for (unsigned i = 0; i < 3; ++i) d.GetArgString(i, arg, sizeof arg);
            x86::ProcAddr value;
            uint32_t width = 0;
            d.GetMemoryOperand(value, width);
            d.GetXferAddr();
        }
    }
    EXPECT_EQ(heapAllocations() - before, 0);
}
