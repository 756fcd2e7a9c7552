// The scanner line and scope-chain services of body expansion.

#include "body_expansion_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup_fixture.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"

namespace {

class BodyExpansionServicesTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        OpenUnit("Main");
        scope = Scope{};
        scope.symTail = &scope.symList;
    }
    Symbol* Append(const char* name) {
        Symbol* s = NewSymbol(kSymVar, nullptr, name);
        *scope.symTail = s;
        scope.symTail = &s->next;
        return s;
    }
    std::string Names() const {
        std::string out;
        for (Symbol* s = scope.symList; s; s = s->next) out += s->name;
        return out;
    }
    Scope scope{};
};

TEST_F(BodyExpansionServicesTest, LineZeroLeavesTheScannerAlone) {
    scannerState.line = 41;
    EXPECT_EQ(SaveAndSetScannerLineNum(0), 0);
    EXPECT_EQ(scannerState.line, 41);
    std::int32_t saved = SaveAndSetScannerLineNum(7);
    EXPECT_EQ(saved, 41);
    EXPECT_EQ(scannerState.line, 7);
    EXPECT_EQ(SaveAndSetScannerLineNum(saved), 7);
    EXPECT_EQ(scannerState.line, 41);
}

TEST_F(BodyExpansionServicesTest, UnlinkingKeepsTheTailLinkOnTheLastSymbol) {
    Symbol* a = Append("a");
    Symbol* b = Append("b");
    Symbol* c = Append("c");
    EXPECT_EQ(UnlinkFromScope(&scope, b), b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(Names(), "ac");
    EXPECT_EQ(scope.symTail, &c->next);
    // The last one: the tail moves to its predecessor's link, and appending goes on from there.
    UnlinkFromScope(&scope, c);
    EXPECT_EQ(scope.symTail, &a->next);
    Symbol* d = Append("d");
    EXPECT_EQ(Names(), "ad");
    // The only one: the scope is empty with its tail on the head.
    UnlinkFromScope(&scope, a);
    UnlinkFromScope(&scope, d);
    EXPECT_EQ(scope.symList, nullptr);
    EXPECT_EQ(scope.symTail, &scope.symList);
    // A symbol the scope does not hold: the scope stays, the symbol's link is cleared.
    Append("e");
    Symbol* stranger = NewSymbol(kSymVar, nullptr, "x");
    stranger->next = a;
    EXPECT_EQ(UnlinkFromScope(&scope, stranger), stranger);
    EXPECT_EQ(stranger->next, nullptr);
    EXPECT_EQ(Names(), "e");
}

TEST_F(BodyExpansionServicesTest, AChainIsAppendedAndItsLastLinkBecomesTheTail) {
    Append("a");
    Symbol* t1 = NewSymbol(kSymVar, nullptr, "t");
    Symbol* t2 = NewSymbol(kSymVar, nullptr, "u");
    t1->next = t2;
    AppendScopeSymChain(&scope, t1, &t2->next);
    EXPECT_EQ(Names(), "atu");
    EXPECT_EQ(scope.symTail, &t2->next);
    AppendScopeSymChain(&scope, nullptr, nullptr);
    EXPECT_EQ(scope.symTail, &t2->next);
    Append("b");
    EXPECT_EQ(Names(), "atub");
}

}  // namespace
