#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "MissingPrerequisite.h"
#include "password_digest.h"
#include "pc1.h"

namespace tarn {
namespace {

// Expected values come from digest_oracle.py, an independent implementation of the cipher and MD5.
TEST(PasswordDigest, MatchesIndependentImplementation) {
    struct Case {
        std::wstring text, digest, twice;
    } cases[] = {
        {L"", L"1579888D7863DCAEAE14F02783ACE9CB", L"66FC25A55BCE0BE13645D6A955314AB0"},
        {L"pw", L"094D8B750F483B81CB24FBDBACC64082", L"B7C2417DF72B4241B8129934D9BFFB28"},
        {L"secret", L"ECB18C36967A58A119BF4A22AE7FA722", L"58B77A119A7BED2228752A5725F2C248"},
    };
    for (auto& c : cases) {
        std::wstring once = PasswordDigestWith(c.text, kDefaultDigestKey, kDefaultDigestSuffix);
        EXPECT_EQ(once, c.digest);
        EXPECT_EQ(PasswordDigestWith(once, kDefaultDigestKey, kDefaultDigestSuffix), c.twice);
    }
}

TEST(PasswordDigest, NonAsciiTextIsDigestedInTheAnsiCodePage) {
    // Wine takes the code page from the locale (LANG) it starts in.
    if (GetACP() != 1252)
        SKIP_OR_FAIL_MISSING("the ANSI code page 1252 of the reference values; this system uses " +
                             std::to_string(GetACP()));
    EXPECT_EQ(PasswordDigestWith(L"p\u00e4ssw\u00f6rd \u00a7\u20ac", kDefaultDigestKey, kDefaultDigestSuffix),
              L"6B17C8CCB624F13BF9EA8F84E367A2DC");
}

TEST(PasswordDigest, KeyIsPaddedWithBlanksAndSuffixIsPartOfTheInput) {
    EXPECT_EQ(PasswordDigestWith(L"pw", L"abc", kDefaultDigestSuffix), L"D21860F32857D3B09F559CB4C8FA4A60");
    EXPECT_EQ(PasswordDigestWith(L"pw", L"abc", kDefaultDigestSuffix),
              PasswordDigestWith(L"pw", L"abc             ", kDefaultDigestSuffix));
    // Only the key's first 16 characters count.
    EXPECT_EQ(PasswordDigestWith(L"pw", L"0123456789abcdefXYZ", L"s"),
              PasswordDigestWith(L"pw", L"0123456789abcdef", L"s"));
    EXPECT_EQ(PasswordDigestWith(L"pw", kDefaultDigestKey, L"S"), L"DEDE458932185390E6F709F58E518CE2");
}

TEST(Pc1Cipher, PlaintextFeedsTheKeySoEqualPrefixesGiveEqualPrefixes) {
    const std::uint8_t key[16] = {'k', 'e', 'y'};
    TPc1Cipher a(key), b(key);
    std::string x = a.Encrypt(std::string("abcdef"));
    std::string y = b.Encrypt(std::string("abcxef"));
    EXPECT_EQ(x.substr(0, 3), y.substr(0, 3));
    EXPECT_NE(x.substr(4), y.substr(4));
}

}  // namespace
}  // namespace tarn
