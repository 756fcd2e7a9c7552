// Label sections: labels entered in the current scope and registered as forward entries, and
// the recovery from malformed lists.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "declaration_fixture.h"
#include "label_sections.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol_lookup.h"
#include "symbol_table.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LabelSectionTest : public DeclarationTest {
protected:
    // Parses text (the tokens after the word label), then returns the names on the current
    // scope's forward list.
    std::vector<std::string> Labels(const std::string& text) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      LabelSection();
                  }),
                  0);
        std::vector<std::string> names;
        for (FwdEntry* e = symtabState.curScope->fwdList; e; e = e->next) names.push_back(e->symbol->name);
        return names;
    }
};

TEST_F(LabelSectionTest, NamesAndNumbersBecomeLabelsOnTheForwardList) {
    EXPECT_THAT(Labels("10, Done; X"), ElementsAre("10", "Done"));
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tIdent);  // the section ends after its ";"
    FwdEntry* first = symtabState.curScope->fwdList;
    ASSERT_NE(first, nullptr);
    Symbol* label = first->symbol;
    EXPECT_EQ(label->kind, kSymLabel);
    EXPECT_EQ(label->flags, 0);
    EXPECT_EQ(label->type, nullptr);
    EXPECT_EQ(label->value, 0u);
    EXPECT_EQ(first->line, 1);
    EXPECT_EQ(SymLookupEx(first->next->symbol->hash, "Done", nullptr), first->next->symbol);
}

TEST_F(LabelSectionTest, MissingCommaIsReportedAndTheListGoesOn) {
    EXPECT_THAT(Labels("A B;"), ElementsAre("A", "B"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], ::testing::StartsWith("E2029"));
}

TEST_F(LabelSectionTest, NoLabelAfterTheBadTokenEndsTheSection) {
    EXPECT_THAT(Labels("'x'; Y"), IsEmpty());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(::token.code, tIdent);
}

TEST_F(LabelSectionTest, RedeclaredLabel) {
    Labels("L, L;");
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'L'"));
}

}  // namespace
