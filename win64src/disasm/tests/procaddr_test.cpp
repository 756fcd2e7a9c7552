// Interface addresses and the decoder's addresses converted both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "AssertCapture.h"
#include "DbkProcAddr64.h"

using x64::ProcAddr;

TEST(ProcAddr64, OutwardIsTheFlatValueInTheSixtyFourBitForm) {
    struct Case {
        ProcAddr in;
        uint64_t off;
    } cases[] = {
        {ProcAddr(0x7FF6'1234'5678ull), 0x7FF6'1234'5678ull},
        {ProcAddr(0xFFFF'FFFF'FFFF'FFF0ull), 0xFFFF'FFFF'FFFF'FFF0ull},
        {ProcAddr(0x10, 0x1234, x64::AF_1616), 0x1234'0010ull},  // segment * 65536 + offset
        {ProcAddr(), 0},                                         // no address: offset 0
    };
    for (const Case& c : cases) {
        DbkProcAddr_t out = DbkProcAddr64(c.in);
        EXPECT_EQ(out.form, uint32_t(DAF_64));
        EXPECT_EQ(uint64_t(out.u.a64.off), c.off);  // a packed field: read it by value
    }
}

TEST(ProcAddr64, InwardIsASixtyFourBitDecoderAddress) {
    AssertCapture asserts;
    DbkProcAddr_t rec{};
    rec.form = DAF_64;
    rec.u.a64.off = 0x1'4000'1000ull;
    ProcAddr a = DbkProcAddr64(rec);
    EXPECT_EQ(a.form(), x64::AF_64);
    EXPECT_EQ(a.offset(), 0x1'4000'1000ull);
    EXPECT_EQ(DbkProcAddr64(rec).val(), 0x1'4000'1000ull);
    EXPECT_TRUE(asserts.messages.empty());

    // Round trip of the record made from a decoder address.
    ProcAddr back = DbkProcAddr64(DbkProcAddr_t(DbkProcAddr64(ProcAddr(0x401000))));
    EXPECT_EQ(back.offset(), 0x401000u);
    EXPECT_EQ(DbkProcAddr64(uint64_t(0x55)).form, uint32_t(DAF_64));
}

TEST(ProcAddr64, AnotherFormIsReported) {
    AssertCapture asserts;
    DbkProcAddr_t rec;
    std::memset(&rec, 0xCC, sizeof rec);
    rec.form = DAF_32;
    rec.u.a32.off = 0x401000;
    DbkProcAddr64 a(rec);
    ASSERT_EQ(asserts.conditions().size(), 1u);
    EXPECT_EQ(asserts.conditions()[0], "a.form == DAF_64");
    // the 32-bit offset, not the bytes after it
    EXPECT_EQ(a.val(), 0x401000u);
    EXPECT_EQ(a.form, uint32_t(DAF_64));
}
