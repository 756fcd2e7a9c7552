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

class FlatDisasm : public x64::Disassembler {
public:
    explicit FlatDisasm(const std::vector<uint8_t>& b) : bytes(b) {}
    const uint8_t* ReadProcBytes(const x64::ProcAddr& at, unsigned int& n) override {
        if (at.off >= bytes.size()) {
            n = 0;
            return nullptr;
        }
        if (n > bytes.size() - at.off) n = unsigned(bytes.size() - at.off);
        return bytes.data() + at.off;
    }
    x64::ProcAddr ReadProcRegister(x64::RegName_t) override { return x64::ProcAddr(0); }
    // Names for some addresses, so that the symbol paths of the text run too.
    int AddrToName(const x64::ProcAddr& a, x64::RegName_t, char* buf, unsigned int len) override {
        if (a.off % 16 != 0 || len < 8) return 0;
        std::memcpy(buf, "label", 6);
        return 1;
    }

private:
    const std::vector<uint8_t>& bytes;
};

}  // namespace

TEST(Allocation, DecodeAndTextAllocateNothing) {
    std::vector<uint8_t> code(64 * 1024);
    std::mt19937 rnd(64);
    for (uint8_t& b : code) b = uint8_t(rnd());
    FlatDisasm d(code);
    char line[256], arg[1024];
    long before = heapAllocations();
    {
        std::vector<int> probe(10);  // the count works
        EXPECT_EQ(heapAllocations() - before, 1);
    }
    before = heapAllocations();
    // at every offset, so that each byte starts an instruction once
    for (uint64_t off = 0; off < code.size(); ++off) {
        d.GetDisassemblyAt(x64::ProcAddr(off), line, sizeof line);
        for (int i = 0; i < 4; ++i) d.GetArgString(i, arg, sizeof arg);
        x64::ProcAddr value;
        int width = 0;
        d.GetMemoryOperand(value, width);
        d.GetXferAddr();
    }
    EXPECT_EQ(heapAllocations() - before, 0);
}
