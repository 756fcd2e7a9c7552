// Long classic link names against Python's hashlib and base64: the first 231 bytes of the name,
// then the first 22 characters of the Base64 text of the whole name's MD5 digest.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "MissingPrerequisite.h"
#include "classic_link_names.h"
#include "mangling_fixture.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// The code Python computes for the text, or empty when Python could not be run.
std::string PythonDigestCode(const std::string& text) {
    std::string hex;
    char byte[3];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    std::string command =
        "python3 -c 'import base64, hashlib, sys; "
        "print(base64.b64encode(hashlib.md5(bytes.fromhex(sys.argv[1])).digest()).decode()[:22])' " +
        hex + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "";
    char line[64] = {};
    std::string out = std::fgets(line, sizeof line, p) ? line : "";
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class ClassicLongNamesTest : public ManglingTest {};

TEST_F(ClassicLongNamesTest, NamesOf253BytesOrMoreEndInTheDigestOfTheWholeName) {
    if (PythonDigestCode("probe").size() != 22) SKIP_OR_FAIL_MISSING("python3 (hashlib, base64)");
    UnitRecord* unit = CompileUnit("Long", "unit Long; interface implementation end.");
    ASSERT_NE(unit, nullptr);
    // A variable without flags is named "_" and its name.
    struct Case {
        std::string name;
        const char* what;
    } cases[] = {
        {std::string(251, 'a'), "252 bytes: kept"},
        {std::string(252, 'b'), "253 bytes"},
        {std::string(400, 'c'), "401 bytes"},
        {std::string(229, 'd') + "\xC3\xA9" + std::string(40, 'e'), "a two-byte character cut at byte 231"},
        {std::string(228, 'f') + "\xE2\x82\xAC" + std::string(40, 'g'), "a three-byte character cut at byte 231"},
        {std::string(227, 'h') + "\xE2\x82\xAC" + std::string(40, 'i'), "a three-byte character ending at byte 230"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Symbol* sym = InUnit(unit, [&] { return NewSymbol(kSymVar, StdType(kStdInteger), c.name.c_str()); });
        char text[classic::kLinkNameBufferSize];
        std::int32_t length = -1;
        ASSERT_EQ(Protected([&] { classic::MangleName(sym, kSymVar, unit, 0, &length, text); }), 0);
        std::string full = "_" + c.name;
        std::string name(text);
        EXPECT_EQ(length, static_cast<std::int32_t>(name.size()));
        if (full.size() < 253) {
            EXPECT_EQ(name, full);
            continue;
        }
        std::string kept = full.substr(0, 231);
        for (std::size_t i = kept.size(); i-- > 0 && static_cast<unsigned char>(kept[i]) >= 0x80;) kept[i] = '.';
        EXPECT_EQ(name, kept + PythonDigestCode(full));
        EXPECT_EQ(length, 253);
    }
}

}  // namespace
