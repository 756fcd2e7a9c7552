// Tests of the MD5 digest fed in pieces of every awkward size.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "md5_digest.h"

namespace {

std::string Hex(const std::uint8_t* d) {
    std::string s;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof two, "%02x", d[i]);
        s += two;
    }
    return s;
}

std::string DigestInChunks(const std::vector<std::uint8_t>& data, std::size_t chunk) {
    MD5State st;
    md5_init(&st);
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        std::size_t n = std::min(chunk, data.size() - at);
        md5_append(&st, data.data() + at, static_cast<std::int32_t>(n));
    }
    std::uint8_t d[16];
    md5_finish(&st, d);
    return Hex(d);
}

}  // namespace

TEST(Md5, RfcTestValues) {
    EXPECT_EQ(DigestInChunks({}, 1), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(DigestInChunks({'a', 'b', 'c'}, 3), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, ChunksGiveTheDigestOfTheWhole) {
    // 1000 bytes of (i * 7 + 3) mod 256; the reference digest is md5sum's.
    std::vector<std::uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t chunk : {1, 63, 64, 65, 1000})
        EXPECT_EQ(DigestInChunks(data, chunk), "10046f077f2082ac19676b8079f1cb1a") << chunk;
}

TEST(Md5, NonPositiveCountsAddNothing) {
    MD5State st;
    md5_init(&st);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    md5_append(&st, abc, 0);
    md5_append(&st, abc, -5);
    md5_append(&st, abc, 3);
    std::uint8_t d[16];
    md5_finish(&st, d);
    EXPECT_EQ(Hex(d), "900150983cd24fb0d6963f7d28e17f72");
}
