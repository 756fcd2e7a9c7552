// Signature texts and the places of their outermost types, over a module with one generic class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssertCapture.h"
#include "ManagedModelFixtures.h"
#include "SigFormat.h"
#include "WMCNamespace.h"

namespace {

// The TypeDefOrRef coded form of TypeDef row 2, the class G of the fixture.
constexpr uint8_t codedG = (2 << 2) | 0;

struct SigPlace {
    int32_t index;
    int32_t offset;
    uint32_t length;
};

struct SigCase {
    const char* what;
    uint32_t kind;
    std::vector<uint8_t> blob;
    const char* name;
    const char* text;
    int32_t nSubTypes;
    int32_t rank;
    std::vector<SigPlace> places;  // index -1 the return or generic type
};

class SigFormatTest : public ManagedModelTest {
protected:
    void SetUp() override {
        ManagedModelTest::SetUp();
        module = addModule(1, moduleReply(false, 2));
        WMCClass* g = findNameSpace(appDom, "N", true)->addClass("G", 0x02000002, module, appDom->intern("G"));
        module->addClass(g, 0x02000002);
    }
    WMCModule* module = nullptr;
};

TEST_F(SigFormatTest, TextsAndOutermostTypePlaces) {
    const std::vector<SigCase> cases = {
        {"method with a name",
         1,
         {0x00, 0x02, 0x08, 0x08, 0x08},
         "Max",
         "Int32 Max(Int32, Int32)",
         2,
         -1,
         {{-1, 2, 1}, {0, 3, 1}, {1, 4, 1}}},
        {"method without a name", 1, {0x00, 0x02, 0x08, 0x08, 0x08}, nullptr, "Int32  (Int32, Int32)", 2, -1, {}},
        {"no parameters", 1, {0x00, 0x00, 0x01}, nullptr, "Void  ()", 0, -1, {{-1, 2, 1}}},
        {"vararg", 1, {0x05, 0x01, 0x01, 0x08}, nullptr, "Void  (Int32, ...)", 1, -1, {{0, 3, 1}}},
        {"vararg without parameters", 1, {0x05, 0x00, 0x01}, nullptr, "Void  (...)", 0, -1, {}},
        {"outermost types only",
         1,
         {0x00, 0x02, 0x0F, 0x08, 0x10, 0x1D, 0x0E, 0x1C},
         nullptr,
         "Int32*  (String[] ByRef, Object)",
         2,
         1,
         {{-1, 2, 2}, {0, 4, 3}, {1, 7, 1}}},
        {"pinned local", 0, {0x45, 0x0E}, nullptr, "pinnedString", 0, -1, {}},
        {"general array with sizes",
         0,
         {0x14, 0x08, 0x02, 0x02, 0x03, 0x04, 0x00},
         nullptr,
         "Int32[,]",
         1,
         2,
         {{0, 1, 1}}},
        {"general array without sizes", 0, {0x14, 0x08, 0x02, 0x00, 0x00}, nullptr, "Int32[]", 1, 2, {}},
        {"array lower bounds are read",
         0,
         {0x14, 0x08, 0x01, 0x01, 0x05, 0x01, 0x03, 0x08},
         nullptr,
         "Int32[]",
         1,
         1,
         {{0, 1, 1}}},
        {"single-dimension array", 0, {0x1D, 0x08}, nullptr, "Int32[]", 1, 1, {{0, 1, 1}}},
        {"generic instance alone",
         0,
         {0x15, 0x12, codedG, 0x02, 0x08, 0x0E},
         nullptr,
         "G<Int32, String>",
         2,
         -1,
         {{-1, 1, 2}, {0, 4, 1}, {1, 5, 1}}},
        {"generic instance as a parameter",
         1,
         {0x00, 0x01, 0x01, 0x15, 0x12, codedG, 0x02, 0x08, 0x0E},
         nullptr,
         "Void  (G<Int32String>)",
         1,
         -1,
         {{0, 3, 6}}},
        {"value type by reference", 0, {0x10, 0x11, codedG}, nullptr, "G ByRef", 0, -1, {}},
        {"type parameter", 0, {0x13, 0x02}, nullptr, "VAR 2", 0, -1, {}},
        {"optional modifier", 0, {0x20, codedG, 0x08}, nullptr, "CMOD_OPT(G) Int32", 0, -1, {}},
        {"unknown class", 0, {0x12, 0x0B}, nullptr, "Unknown Class", 0, -1, {}},
        {"the 0x40 prefix and the sentinel",
         1,
         {0x05, 0x02, 0x01, 0x40, 0x08, 0x41},
         nullptr,
         "Void  (Int32, , ...)",
         2,
         -1,
         {{0, 3, 2}, {1, 5, 1}}},
        {"function pointer", 0, {0x1B}, nullptr, "Unknown Type", 0, -1, {}},
        {"unknown byte goes on with the next",
         1,
         {0x00, 0x02, 0x01, 0x1E, 0x08},
         nullptr,
         "Void  (Unknown Type, Int32)",
         2,
         -1,
         {{0, 3, 1}, {1, 4, 1}}},
        {"two-byte parameter count",
         1,
         {0x00, 0x80, 0x01, 0x01, 0x08},
         nullptr,
         "Void  (Int32)",
         1,
         -1,
         {{-1, 3, 1}, {0, 4, 1}}},
    };
    for (const SigCase& c : cases) {
        SCOPED_TRACE(c.what);
        SigFormat f(c.kind, module, c.blob.data(), uint32_t(c.blob.size()), c.name);
        EXPECT_EQ(std::string(f.getBuf()), c.text);
        EXPECT_EQ(f.nSubTypes, c.nSubTypes);
        EXPECT_EQ(f.rank, c.rank);
        for (const SigPlace& place : c.places) {
            const uint8_t* bytes = nullptr;
            uint32_t length = 0;
            f.subType(place.index, &bytes, &length);
            ASSERT_NE(bytes, nullptr) << "sub-type " << place.index;
            EXPECT_EQ(length, place.length) << "sub-type " << place.index;
            // The pieces lie in the formatter's own copy, at the same offsets as in the blob.
            EXPECT_NE(bytes, c.blob.data() + place.offset);
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length),
                      std::vector<uint8_t>(c.blob.begin() + place.offset, c.blob.begin() + place.offset + length))
                << "sub-type " << place.index;
        }
    }
}

// Tokens of all four coded tables, a modifier's token kept; a method's header fields.
TEST_F(SigFormatTest, ModifierTokensAndMethodHeader) {
    const uint8_t reqd[] = {0x1F, (5 << 2) | 3, 0x08};
    SigFormat r(0, module, reqd, sizeof reqd, nullptr);
    EXPECT_STREQ(r.getBuf(), "CMOD_REQD(Unknown Class) Int32");
    EXPECT_EQ(r.modifierToken, 0x72000005u);
    const uint8_t opt[] = {0x20, (7 << 2) | 2, 0x12, codedG};
    SigFormat o(0, module, opt, sizeof opt, nullptr);
    EXPECT_STREQ(o.getBuf(), "CMOD_OPT(Unknown Class) G");
    EXPECT_EQ(o.modifierToken, 0x1B000007u);  // the class after it is no modifier

    const uint8_t method[] = {0x20, 0x01, 0x01, 0x08};
    SigFormat m(1, module, method, sizeof method, "F");
    EXPECT_EQ(m.callConv, 0x20u);
    EXPECT_EQ(m.nParams, 1u);
    EXPECT_TRUE(m.haveRetTy);
    SigFormat other(2, module, method, sizeof method, "F");
    EXPECT_STREQ(other.getBuf(), "");
}

// subType answers nothing for indexes it has no place for, and leaves the outputs alone.
TEST_F(SigFormatTest, SubTypeOutsideTheRecordedLeavesOutputs) {
    const uint8_t int32[] = {0x08};
    const uint8_t method[] = {0x00, 0x01, 0x01, 0x08};
    SigFormat t(0, module, int32, 1, nullptr);
    SigFormat m(1, module, method, sizeof method, nullptr);
    const uint8_t marker = 0;
    for (auto [f, index] : std::vector<std::pair<SigFormat*, int32_t>>{{&t, -1}, {&t, 0}, {&m, 1}, {&m, -2}}) {
        const uint8_t* bytes = &marker;
        uint32_t length = 77;
        f->subType(index, &bytes, &length);
        EXPECT_EQ(bytes, &marker) << index;
        EXPECT_EQ(length, 77u) << index;
    }
    EXPECT_FALSE(t.haveRetTy);
}

// Cut or malformed blobs end the text in "Unknown Type" and read nothing past the blob (the
// host's address-sanitised run checks the reads).
TEST_F(SigFormatTest, CutAndMalformedBlobsEndInUnknownType) {
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cases = {
        {0, {0x0F}},
        {0, {0x10}},
        {0, {0x12}},
        {0, {0x12, 0x80}},
        {0, {0x13, 0xE0}},  // a 111xxxxx lead is no number
        {0, {0x14, 0x08}},
        {0, {0x14, 0x08, 0x02, 0x03, 0x01}},
        {0, {0x14, 0x08, 0x01, 0x00, 0x02, 0x01}},
        {0, {0x15, 0x12, codedG}},
        {0, {0x15, 0x12, codedG, 0x02, 0x08}},
        {0, {0x20, codedG}},
        {1, {}},
        {1, {0x00}},
        {1, {0x00, 0xE0, 0x01}},
        {1, {0x00, 0x03, 0x08, 0x08}},
        {1, {0x00, 0xDF, 0xFF, 0xFF, 0xFF, 0x01}},  // a count far beyond the blob
        {1, {0x00, 0x01, 0x01, 0x15, 0x12, codedG, 0x03, 0x08}},
    };
    for (const auto& [kind, blob] : cases) {
        std::vector<uint8_t> exact(blob);  // no slack after the bytes
        SigFormat f(kind, module, exact.empty() ? nullptr : exact.data(), uint32_t(exact.size()), nullptr);
        std::string text = f.getBuf();
        ASSERT_GE(text.size(), 12u) << text;
        EXPECT_EQ(text.substr(text.size() - 12), "Unknown Type") << text;
    }
    // Deep nesting ends the text, not the stack.
    std::vector<uint8_t> deep(100000, 0x0F);
    deep.push_back(0x08);
    SigFormat d(0, module, deep.data(), uint32_t(deep.size()), nullptr);
    EXPECT_STREQ(d.getBuf(), "Unknown Type");
}

// Long texts grow the buffer and keep what was written.
TEST_F(SigFormatTest, LongTextsGrow) {
    std::string name(300, 'n');
    std::vector<uint8_t> blob = {0x00, 0x64, 0x01};
    blob.insert(blob.end(), 100, 0x0A);
    SigFormat f(1, module, blob.data(), uint32_t(blob.size()), name.c_str());
    std::string expected = "Void " + name + "(";
    for (int i = 0; i < 100; ++i) expected += i ? ", Int64" : "Int64";
    EXPECT_EQ(f.getBuf(), expected + ")");
    EXPECT_EQ(f.nSubTypes, 100);
}

// A copy owns its text, blob and places; a copy of an empty blob is reported.
TEST_F(SigFormatTest, CopiesAreIndependent) {
    const uint8_t sig[] = {0x15, 0x12, codedG, 0x02, 0x08, 0x0E};
    auto* original = new SigFormat(0, module, sig, sizeof sig, nullptr);
    SigFormat copy(*original);
    const uint8_t* origBytes = nullptr;
    uint32_t length = 0;
    original->subType(1, &origBytes, &length);
    delete original;
    EXPECT_STREQ(copy.getBuf(), "G<Int32, String>");
    EXPECT_TRUE(copy.haveRetTy);
    const uint8_t* bytes = nullptr;
    copy.subType(1, &bytes, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_NE(bytes, origBytes);
    EXPECT_EQ(*bytes, 0x0E);
    EXPECT_EQ(length, 1u);

    SigFormat empty(0, module, nullptr, 0, nullptr);
    AssertCapture asserts;
    SigFormat emptyCopy(empty);
    EXPECT_EQ(asserts.conditions(), std::vector<std::string>{"_sigSize"});
    EXPECT_STREQ(emptyCopy.getBuf(), "Unknown Type");
}

}  // namespace
