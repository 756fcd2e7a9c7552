#include <gtest/gtest.h>

#include "mem_disasm.h"
#include "x64_tables.h"

using namespace x64;
using x64test::hex;
using x64test::MemDisasm;

namespace {

struct Decoded {
    MemDisasm d;
    InstDesc& i;
    explicit Decoded(const char* bytes, uint64_t base = 0x1000) : i(*d.inst)
    {
        d.place(base, hex(bytes));
        i.Decode(ProcAddr(base));
    }
};

}  // namespace

TEST(Decoder, RipRelativeMov)
{
    Decoded x("48 8B 05 10 00 00 00");
    EXPECT_EQ(x.i.GetState(), IS_Decoded);
    EXPECT_EQ(x.i.GetLength(), 7);
    EXPECT_EQ(x.i.info.group, OG_MOV);
    EXPECT_EQ(x.i.info.args[0], AK_Gq);
    EXPECT_EQ(x.i.info.args[1], AK_Eq);
    EXPECT_EQ(ModRM_64[0][(x.i.ModRM & 7) + 8 * (x.i.ModRM >> 6)].form, EF_Dsp);
    EXPECT_EQ(x.i.displacement, 0x10);
}
