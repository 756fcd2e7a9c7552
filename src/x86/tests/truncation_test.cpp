// The decoder reads only the bytes its callback delivered: every window shorter than an
// instruction gives a failed one-byte decode (or nothing for an empty window), never a read
// beyond the window. Run under the address sanitizer, the exact-size copies FakeProcess hands
// out turn any over-read into a report.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fake_process.h"

using namespace x86;
using x86test::FakeProcess;

namespace {

void checkAllWindows(const std::vector<uint8_t>& bytes) {
    FakeProcess full;
    full.map(0x1000, bytes);
    const unsigned len = full.inst.Decode(ProcAddr::flat(0x1000));
    for (unsigned w = 0; w <= bytes.size(); ++w) {
        FakeProcess p;
        p.map(0x1000, std::vector<uint8_t>(bytes.begin(), bytes.begin() + w));
        const unsigned got = p.inst.Decode(ProcAddr::flat(0x1000));
        char buf[1024];
        p.inst.GetMnemonic(buf, sizeof buf);
        p.inst.GetArguments(buf, sizeof buf);
        p.inst.GetPrefix(buf, sizeof buf);
        if (w == 0) {
            ASSERT_EQ(0u, got);
        } else if (w < len) {
            ASSERT_EQ(IS_Failed, p.inst.GetState()) << "window " << w;
            ASSERT_EQ(1u, got);
        } else {
            ASSERT_EQ(len, got) << "window " << w;
        }
    }
}

TEST(X86Truncation, EveryWindowOfLongForms) {
    const std::vector<std::vector<uint8_t>> forms = {
        {0x66, 0xC7, 0x84, 0x88, 0x78, 0x56, 0x34, 0x12, 0x34, 0x12},
        {0xF3, 0x0F, 0x10, 0x84, 0x24, 0x00, 0x01, 0x00, 0x00},
        {0x66, 0x0F, 0x3A, 0x0F, 0x44, 0x24, 0x08, 0x07},
        {0x0F, 0x0F, 0x44, 0x24, 0x08, 0xB4},
        {0xEA, 0x00, 0x10, 0x40, 0x00, 0x1B, 0x00},
        {0xC8, 0x10, 0x00, 0x01},
        {0x26, 0x66, 0x67, 0xF0, 0xF2, 0x64, 0x2E, 0x36, 0x3E, 0x26, 0x66, 0x67, 0xF3, 0x65, 0x90, 0x90},
        {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66},
    };
    for (const auto& f : forms) checkAllWindows(f);
}

TEST(X86Truncation, RandomBytesInRandomWindows) {
    std::mt19937 rng(12345);
    std::vector<uint8_t> buf(16);
    for (int i = 0; i < 20000; ++i) {
        for (auto& b : buf) b = uint8_t(rng());
        // bias towards the escapes and prefixes so that the longer paths are walked often
        if (i % 3 == 0) buf[0] = 0x0F;
        if (i % 7 == 0) buf[0] = 0x66, buf[1] = 0x0F, buf[2] = (i & 8) ? 0x38 : 0x3A;
        const unsigned w = rng() % 17;
        FakeProcess p;
        p.map(0x1000, std::vector<uint8_t>(buf.begin(), buf.begin() + w));
        const unsigned got = p.inst.Decode(ProcAddr::flat(0x1000));
        ASSERT_LE(got, w);
        char text[1024];
        p.inst.GetMnemonic(text, sizeof text);
        p.inst.GetArguments(text, sizeof text);
        for (unsigned a = 0; a < 3; ++a) p.inst.GetArgString(a, text, sizeof text);
    }
}

}  // namespace
