// Real arithmetic folded as Extended, Double and Single against the x87 unit emulated by unicorn:
// the same operands loaded (control word 0x037F), operated on, and stored with fstp tbyte,
// qword and dword must give the folded values bit for bit.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "emulated_x87.h"
#include "expression_values.h"
#include "folding_fixture.h"

namespace {

class RealFoldingTest : public FoldingTest {
protected:
    void SetUp() override {
        FoldingTest::SetUp();
        ASSERT_TRUE(x87_.Ready());
    }

    struct X87Results {
        std::uint8_t extended[10];
        std::uint8_t dbl[8];
        std::uint8_t single[4];
    };

    // a op b on the emulated unit; op 0 +, 1 −, 2 ×, 3 /.
    X87Results Run(int op, long double a, long double b) {
        static const std::uint8_t kOps[4] = {0xC1, 0xE9, 0xC9, 0xF9};  // faddp, fsubp, fmulp, fdivp st(1), st
        const std::uint8_t code[] = {
            0xDB, 0x68,     0x10,  // fld tbyte [rax+0x10]
            0xDB, 0x68,     0x20,  // fld tbyte [rax+0x20]
            0xDE, kOps[op],        //
            0xD9, 0xC0,            // fld st(0)
            0xDB, 0x78,     0x30,  // fstp tbyte [rax+0x30]
            0xD9, 0xC0,            // fld st(0)
            0xDD, 0x58,     0x40,  // fstp qword [rax+0x40]
            0xD9, 0x58,     0x50,  // fstp dword [rax+0x50]
        };
        std::uint8_t data[0x60] = {};
        std::memcpy(data + 0x10, &a, 10);
        std::memcpy(data + 0x20, &b, 10);
        X87Results r{};
        EXPECT_TRUE(x87_.Run(code, sizeof code, data, sizeof data));
        std::memcpy(r.extended, data + 0x30, 10);
        std::memcpy(r.dbl, data + 0x40, 8);
        std::memcpy(r.single, data + 0x50, 4);
        return r;
    }

    EmulatedX87 x87_;
};

long double RandomExtended(std::mt19937_64& rng) {
    std::uint8_t bytes[16] = {};
    std::uint64_t mantissa = rng() | (std::uint64_t{1} << 63);  // normal: the integer bit set
    // Exponents around 1 with room to overflow Double and Single and to reach their denormals.
    auto exponent = static_cast<std::uint16_t>(16383 - 1100 + static_cast<int>(rng() % 2200));
    if (rng() & 1) exponent |= 0x8000;
    std::memcpy(bytes, &mantissa, 8);
    std::memcpy(bytes + 8, &exponent, 2);
    long double x;
    std::memcpy(&x, bytes, 10);
    return x;
}

TEST_F(RealFoldingTest, FourOperationsMatchTheX87BitForBit) {
    std::mt19937_64 rng(0x5eed1e55);
    TypeRecord* extended = RealType(kRealExtended);
    TypeRecord* dbl = RealType(kRealDouble);
    TypeRecord* single = RealType(kRealSingle);
    int mismatches = 0;
    for (int i = 0; i < 400 && mismatches < 5; ++i) {
        long double a = RandomExtended(rng), b = RandomExtended(rng);
        int op = i % 4;
        auto kind = static_cast<std::uint8_t>(100 + op);
        X87Results want = Run(op, a, b);

        ExprValue e = Value(Op(kind, extended, Real(a), Real(b)));
        if (std::memcmp(ValuePtr(e), want.extended, 10) != 0) ++mismatches;
        EXPECT_EQ(std::memcmp(ValuePtr(e), want.extended, 10), 0) << "Extended op " << op << " #" << i;

        // Double and Single are rounded from the extended result and kept as extended values:
        // the folded cell holds exactly the extension of the stored double or float.
        double d;
        std::memcpy(&d, want.dbl, 8);
        long double dWide = d;
        ExprValue dv = Value(Op(kind, dbl, Real(a), Real(b)));
        if (std::memcmp(ValuePtr(dv), &dWide, 10) != 0) ++mismatches;
        EXPECT_EQ(std::memcmp(ValuePtr(dv), &dWide, 10), 0) << "Double op " << op << " #" << i;

        float f;
        std::memcpy(&f, want.single, 4);
        long double fWide = f;
        ExprValue fv = Value(Op(kind, single, Real(a), Real(b)));
        if (std::memcmp(ValuePtr(fv), &fWide, 10) != 0) ++mismatches;
        EXPECT_EQ(std::memcmp(ValuePtr(fv), &fWide, 10), 0) << "Single op " << op << " #" << i;
    }
    // A third rounded to Single is stored as the extended form of the float.
    X87Results third = Run(3, 1.0L, 3.0L);
    ExprValue v = Value(Op(103, single, Real(1.0L), Real(3.0L)));
    float f;
    std::memcpy(&f, third.single, 4);
    EXPECT_EQ(Extended(v), static_cast<long double>(f));
    EXPECT_NE(Extended(v), 1.0L / 3.0L);
}

}  // namespace
