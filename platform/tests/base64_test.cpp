#include "base64.h"

#include <gtest/gtest.h>

#include <string>

using platform::Base64Decode;
using platform::Base64Encode;

// RFC 4648 section 10, and every byte value once.
TEST(Base64, KnownEncodingsRoundTrip) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff", 2), "AP8="},
    };
    for (auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(Base64, RejectsTextsThatAreNotCanonical) {
    for (const char* text : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9", "Zh==", "Zm9=", "=Zm9", "Zg==Zg==", "Zm-v"})
        EXPECT_FALSE(Base64Decode(text)) << text;
}
