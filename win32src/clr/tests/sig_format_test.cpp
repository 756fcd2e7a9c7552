// Signature texts and the places of parameter and local types, from signatures typed by hand
// after the standard's grammar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeMetaNames.h"
#include "SigFormat.h"

namespace {

using rellisten::SigFormat;

// The TypeDef row 2, a generic class named "G"; TypeRef row 2 names a modifier.
FakeMetaNames& sigFormatNames() {
    static FakeMetaNames n = [] {
        FakeMetaNames f;
        f.names[0x02000002] = "G";
        f.names[0x01000002] = "IsVolatile";
        return f;
    }();
    return n;
}

std::string sigText(int kind, std::vector<uint8_t> sig, const char* name = nullptr) {
    // An exact-size copy, so that a read past the end is seen by the address sanitizer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[sig.size() ? sig.size() : 1]);
    std::copy(sig.begin(), sig.end(), exact.get());
    SigFormat f(kind, &sigFormatNames(), exact.get(), uint32_t(sig.size()), name);
    return f.getBuf();
}

TEST(SigFormat, MethodAndLocalsTextsWithTheirTypePlaces) {
    const uint8_t add[] = {0x00, 0x02, 0x08, 0x08, 0x08};
    SigFormat f(SigFormat::Method, nullptr, add, sizeof add, "Add");
    EXPECT_STREQ(f.getBuf(), "Int32 Add(Int32, Int32)");
    EXPECT_EQ(f.count, 2);
    EXPECT_FALSE(f.hasThis());
    const uint8_t* type = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(f.paramSig(1, &type, &len));
    EXPECT_EQ(type, add + 4);
    EXPECT_EQ(len, 1u);
    EXPECT_FALSE(f.paramSig(-1, &type, &len));
    EXPECT_FALSE(f.paramSig(2, &type, &len));

    EXPECT_EQ(sigText(SigFormat::Method, {0x00, 0x02, 0x08, 0x08, 0x08}), "Int32  (Int32, Int32)");

    const uint8_t instanceVoid[] = {0x20, 0x00, 0x01};
    SigFormat v(SigFormat::Method, nullptr, instanceVoid, sizeof instanceVoid, nullptr);
    EXPECT_STREQ(v.getBuf(), "Void  ()");
    EXPECT_TRUE(v.hasThis());
    EXPECT_EQ(v.count, 0);
    EXPECT_FALSE(v.paramSig(0, &type, &len));

    // A pinned by-reference local: its recorded type lies behind both markers.
    const uint8_t locals[] = {0x07, 0x02, 0x45, 0x10, 0x08, 0x0E};
    SigFormat l(SigFormat::Locals, nullptr, locals, sizeof locals, "f");
    EXPECT_STREQ(l.getBuf(), "f lvars(Int32, String)");
    ASSERT_TRUE(l.paramSig(0, &type, &len));
    EXPECT_EQ(type - locals, 4);
    EXPECT_EQ(len, 1u);
    ASSERT_TRUE(l.paramSig(1, &type, &len));
    EXPECT_EQ(type - locals, 5);

    // Types of more than one byte: a class by its token, an array of pointers.
    const uint8_t twoParams[] = {0x00, 0x02, 0x01, 0x12, 0x08, 0x1D, 0x0F, 0x08};
    SigFormat t(SigFormat::Method, &sigFormatNames(), twoParams, sizeof twoParams, "M");
    EXPECT_STREQ(t.getBuf(), "Void M(G, Int32*[])");
    ASSERT_TRUE(t.paramSig(1, &type, &len));
    EXPECT_EQ(type - twoParams, 5);
    EXPECT_EQ(len, 3u);

    // A generic method's type-parameter count precedes its parameter count.
    EXPECT_EQ(sigText(SigFormat::Method, {0x10, 0x01, 0x01, 0x13, 0x00, 0x08}, "Id"), "VAR 0 Id(Int32)");

    const uint8_t single[] = {0x08};
    SigFormat k(SigFormat::SingleType, nullptr, single, 1, nullptr);
    EXPECT_EQ(k.count, -1);
    EXPECT_FALSE(k.paramSig(0, &type, &len));
}

TEST(SigFormat, TypeTexts) {
    const struct {
        std::vector<uint8_t> sig;
        const char* text;
    } cases[] = {
        {{0x1D, 0x0F, 0x08}, "Int32*[]"},
        {{0x10, 0x0E}, "String ByRef"},
        {{0x14, 0x08, 0x02, 0x02, 0x03, 0x04, 0x00}, "Int32[,]"},
        {{0x14, 0x08, 0x00}, "Int32[]"},
        {{0x15, 0x12, 0x08, 0x02, 0x08, 0x0E}, "G<Int32String>"},
        {{0x11, 0x0C}, "Unknown Type"},  // TypeDef row 3 has no name
        {{0x1F, 0x09, 0x08}, "CMOD_REQD(0x1000002->IsVolatile)Int32"},
        {{0x20, 0x0D, 0x08}, "CMOD_OPT(0x1000003->Unknown Type)Int32"},
        {{0x13, 0x03}, "VAR 3"},
        {{0x45, 0x08}, "pinnedInt32"},
        {{0x40, 0x1C}, "Object"},
        {{0x41}, ""},
        {{0x16}, "TypedReference"},
        {{0x18}, "Int"},
        {{0x19}, "UInt"},
        {{0x01}, "Void"},
        {{0x0D}, "Double"},
        {{0x1B}, "Unknown Type (0x1b)"},
        {{0x1E, 0x00}, "Unknown Type (0x1e)"},
        // Cut signatures stop where they end.
        {{}, "Unknown Type"},
        {{0x12}, "Unknown Type"},
        {{0x1D}, "Unknown Type[]"},
        {{0x15, 0x12, 0x08, 0x03, 0x08}, "G<Int32Unknown Type>"},
    };
    for (const auto& c : cases) EXPECT_EQ(sigText(SigFormat::SingleType, c.sig), c.text);
}

TEST(SigFormat, CutSignaturesStopWithinTheirBytes) {
    const std::vector<std::vector<uint8_t>> methods = {
        {0x00, 0x02, 0x08, 0x08, 0x08},
        {0x20, 0x03, 0x01, 0x15, 0x12, 0x08, 0x02, 0x08, 0x0E, 0x14,
         0x08, 0x02, 0x02, 0x03, 0x04, 0x00, 0x1F, 0x09, 0x10, 0x08},
        {0x07, 0x02, 0x45, 0x10, 0x08, 0x0E},
        {0x10, 0x01, 0x01, 0x13, 0x00, 0x08},
        // A count far beyond the bytes.
        {0x00, 0xDF, 0xFF, 0xFF, 0xFF, 0x08, 0x08},
    };
    for (const auto& sig : methods)
        for (size_t n = 0; n <= sig.size(); ++n)
            for (int kind : {0, 1, 2}) {
                // An exact-size copy, so that a read past the end is seen by the address sanitizer.
                std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
                std::copy(sig.begin(), sig.begin() + long(n), exact.get());
                SigFormat f(kind, &sigFormatNames(), exact.get(), uint32_t(n), "m");
                const uint8_t* type = nullptr;
                uint32_t len = 0;
                for (int i = 0; i < f.count && i < 8; ++i) {
                    if (!f.paramSig(i, &type, &len)) continue;
                    EXPECT_LE(type + len, exact.get() + n);
                }
            }
    const uint8_t cut[] = {0x00, 0x03, 0x08, 0x08};
    SigFormat f(SigFormat::Method, nullptr, cut, sizeof cut, "m");
    EXPECT_STREQ(f.getBuf(), "Int32 m(Int32, Unknown Type)");
    const uint8_t* type = nullptr;
    uint32_t len = 0;
    EXPECT_TRUE(f.paramSig(0, &type, &len));
    EXPECT_FALSE(f.paramSig(1, &type, &len));
}

TEST(SigFormat, DeepNestingEndsTheTextNotTheStack) {
    std::vector<uint8_t> deep(200000, 0x0F);
    deep.push_back(0x08);
    std::string text = sigText(SigFormat::SingleType, deep);
    EXPECT_EQ(text.substr(0, 12), "Unknown Type");
    EXPECT_EQ(text.size(), 12 + 64u);  // the innermost types' text, then one "*" per level
}

TEST(SigFormat, TextGrowsPastItsFirstBuffer) {
    std::vector<uint8_t> sig = {0x00, 100, 0x01};
    std::string want = "Void many(";
    for (int i = 0; i < 100; ++i) {
        sig.push_back(0x0E);
        want += i ? ", String" : "String";
    }
    want += ")";
    EXPECT_EQ(sigText(SigFormat::Method, sig, "many"), want);
}

}  // namespace
