// Directive words and hint directives: the word table and its hash index, the directive of the
// current token, hint flags with deprecation messages, and ALIGN after record types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "hint_directives.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"
#include "symbol.h"
#include "type_records.h"

namespace {

class DirectiveWordTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        InitDecl();
    }
    // Starts scanning text; the first token is current.
    void Start(const std::string& text) {
        stringSource = text;
        OpenString(stringSource.data());
        Scan();
    }
    Symbol* NewConst(const char* name) { return NewSymbol(kSymConst, nullptr, name); }
};

TEST_F(DirectiveWordTest, TableHoldsWordsThenOperatorNames) {
    EXPECT_STREQ(GetDirName(1), "ABSOLUTE");
    EXPECT_STREQ(GetDirName(54), "VIRTUAL");
    EXPECT_STREQ(GetDirName(57), "WRITEONLY");
    EXPECT_STREQ(GetDirName(58), "");
    EXPECT_STREQ(GetDirName(59), "Explicit");
    EXPECT_STREQ(GetDirName(93), "In");
    EXPECT_STREQ(GetDirName(94), "");
    int linked = 0;
    for (int bucket = 0; bucket < 64; ++bucket)
        for (const DirEntry* e = dirHashTab[bucket]; e; e = e->next) {
            EXPECT_EQ(e->hash & 63, bucket);
            EXPECT_EQ(e, GetDirEntry(e->code));
            ++linked;
        }
    EXPECT_EQ(linked, kDirEntryCount);
}

TEST_F(DirectiveWordTest, CurrentDirectiveIgnoresCaseButNotQualification) {
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {{"Virtual", 54}, {"VIRTUAL", 54}, {"virtual", 54},  {"stdcall", 49},   {"library", 24},
                          {"inline", 23},  {"in", 93},      {"implicit", 60}, {"Frobnicate", 0}, {"begin", 0}};
    for (const Case& c : cases) {
        Start(c.text);
        EXPECT_EQ(GetCurrentDirective(), c.code) << c.text;
        ScannerCleanup();
    }
    // After the dot of a qualified name a directive word is a plain name.
    Start("a.virtual");
    Scan();
    ScanQIdent();
    EXPECT_EQ(GetCurrentDirective(), 0);
}

TEST_F(DirectiveWordTest, HintDirectivesSetFlagsAndMessage) {
    Symbol* c = NewConst("C");
    Protected([&] {
        Start("platform deprecated 'use X' ;");
        EXPECT_EQ(ParseConstAttributes(c), 0x03u);
        EXPECT_EQ(token.code, tSemicolon);
    });
    EXPECT_EQ(GetSymFlagsEx(c) & 0x17, 0x03u);
    EXPECT_STREQ(GetSymMessage(c), "use X");
    EXPECT_TRUE(Errors().empty());
    ScannerCleanup();

    Symbol* d = NewConst("D");
    Protected([&] {
        Start("experimental library deprecated deprecated absolute");
        EXPECT_EQ(ParseConstAttributes(d), 0x15u);
        EXPECT_EQ(GetCurrentDirective(), kDirAbsolute);
    });
    EXPECT_EQ(GetSymMessage(d), nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E1030 Invalid compiler directive: 'DEPRECATED'"});
}

TEST_F(DirectiveWordTest, LeftOverWordsAreInvalidDirectives) {
    Symbol* k = NewConst("K");
    Protected([&] {
        Start("platform sealed; x");
        EXPECT_EQ(ParseClassDirectives(k), 0x02u);
        EXPECT_EQ(token.code, tSemicolon);
        Scan();
        EXPECT_EQ(ParseDeclaratorAttributes(k), 0u);  // x is no directive at all
    });
    EXPECT_EQ(Errors(), (std::vector<std::string>{"E1030 Invalid compiler directive: 'sealed'"}));
    messages.messages.clear();
    ScannerCleanup();
    // absolute after a declarator without hints is the variable section's.
    Protected([&] {
        Start("absolute");
        ParseDeclaratorAttributes(k);
    });
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DirectiveWordTest, AlignAfterRecordType) {
    auto* type = static_cast<TypeRecord*>(UnitAllocZ(sizeof(TypeRecord)));
    type->form = kFormRecord;
    Symbol* rec = NewSymbol(kSymType, type, "R");
    struct Case {
        const char* text;
        std::uint8_t alignInfo;
        std::int32_t given;
        std::uint8_t code;
    };
    const Case cases[] = {{"align 8;", 0x80, 8, 3}, {"platform ALIGN 2 * 8;", 0x80, 16, 4}, {"align 8;", 0xA0, 0, 0}};
    for (const Case& c : cases) {
        type->align = 0;
        type->st.alignInfo = c.alignInfo;
        Protected([&] {
            Start(c.text);
            EXPECT_EQ(ParseRecordAttributes(rec), c.given) << c.text;
        });
        EXPECT_EQ(type->align, c.code) << c.text;
        EXPECT_EQ((type->st.alignInfo & 0x10) != 0, c.given != 0) << c.text;
        EXPECT_EQ(token.code, tSemicolon) << c.text;
        ScannerCleanup();
    }
    type->st.alignInfo = 0x80;
    Protected([&] {
        Start("align 12;");
        EXPECT_EQ(ParseRecordAttributes(rec), 0);
    });
    EXPECT_EQ(type->align, 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "E2573 Illegal value for the ALIGN directive (valid for one of 1, 2, 4, 8 or 16)"});
}

#ifdef QX_TARGET_X86
TEST_F(DirectiveWordTest, CoverageProbeNamesFollowTheYOption) {
    std::uint8_t saved = specialUnits;
    specialUnits = 0x07;
    InitDecl();
    EXPECT_STREQ(cvrProbeName, "@CVR_PROBE");
    EXPECT_STREQ(cvrStmtProbeName, "@CVR_STMTPROBE");
    EXPECT_EQ(cvrStmtProbeHash, HashName("@CVR_STMTPROBE"));
    specialUnits = 0;
    InitDecl();
    EXPECT_STREQ(cvrProbeName, "_CVR_PROBE");
    EXPECT_EQ(cvrProbeHash, HashName("_CVR_PROBE"));
    specialUnits = saved;
}
#endif

}  // namespace
