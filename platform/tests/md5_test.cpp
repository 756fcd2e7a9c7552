#include "md5.h"

#include <gtest/gtest.h>

#include <string>

using platform::Md5;

// RFC 1321's test suite, plus lengths around the 56- and 64-byte padding boundaries
// (values from md5sum).
TEST(Md5, KnownDigests) {
    struct Case {
        std::string input;
        const char* hex;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {std::string(55, 'x'), "04364420E25C512FD958A70738AA8F72"},
        {std::string(56, 'x'), "668A72D5BA17F08E62DABCAFAD6DB14B"},
        {std::string(63, 'x'), "7DC2CA208106A2F703567BDFF99D8981"},
        {std::string(64, 'x'), "C1BB4F81D892B2D57947682AEB252456"},
        {std::string(65, 'x'), "1BC932052302D074BDEC39795FE00CF6"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Md5::hexUpper(Md5::of(c.input)), c.hex) << c.input;
    }
}

TEST(Md5, IncrementalEqualsOneShot) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data += char(i * 7 + 3);
    for (std::size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 500u, 1000u}) {
        Md5 m;
        m.update(data.substr(0, split));
        m.update(data.substr(split));
        EXPECT_EQ(m.finish(), Md5::of(data)) << split;
    }
}
