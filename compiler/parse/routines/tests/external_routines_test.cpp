// External clauses parsed from source: libraries compared with case, import entries by name and
// by index, delayed imports with their loader, thunks and tail, the clause's errors, and the
// stubs requested from the code emitter.

#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "declaration_fixture.h"
#include "directive_words.h"
#include "external_routines.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parses external clauses and checks what they leave behind in the import lists, the routine
// symbols and the requests to the code emitter. External declares a routine, opens the clause text
// and runs ParseExternal on it. The results form a two-level list: libraries linked by next, and
// the entries of each library starting at its symLink. Libraries and Entries copy these levels
// into vectors in list order, so the tests can check the order as well as the contents. The
// request count has to start at zero, since the tests index importCodeRequests from the front.
class ExternalRoutinesTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        InitDecl();
        importCodeServices = {};
        // Only requests below this count belong to the running test; the request array itself is
        // not cleared here.
        importCodeRequestCount = 0;
    }

    // A unit-level routine declared external with the clause text after the word external.
    Symbol* External(const char* name, const std::string& clause) {
        // Kind 0 leaves the choice to ParseExternal, which makes the symbol kSymProc for a library
        // import and kSymExternalProc for a clause without a library.
        Symbol* r = Declare(0, name, NewProcedureType());
        // The result must be 0 even for clauses with errors: a reported error still lets
        // ParseExternal return normally.
        EXPECT_EQ(Protected([&] {
                      Open(clause);
                      ParseExternal(r);
                  }),
                  0);
        return r;
    }

    // New entries go to the front, so the vector runs from the newest to the oldest.
    static std::vector<Symbol*> Entries(Symbol* library) {
        std::vector<Symbol*> out;
        for (Symbol* e = library->symLink; e; e = e->next) out.push_back(e);
        return out;
    }
    static std::vector<Symbol*> Libraries(bool delayed) {
        std::vector<Symbol*> out;
        // Delayed and ordinary libraries are kept in separate lists, and the flag picks one of
        // them.
        for (Symbol* l = GetExternalDeclList(symtabState.curUnit, delayed); l; l = l->next) out.push_back(l);
        return out;
    }
    std::vector<std::string> Warnings() const {
        std::vector<std::string> out;
        for (const std::string& t : Errors())
            if (t[0] == 'W') out.push_back(t);
        return out;
    }
};

TEST_F(ExternalRoutinesTest, LibraryNamesAreComparedWithCase) {
    Symbol* a = External("A", "'a.dll';");
    Symbol* b = External("B", "'A.DLL';");
    Symbol* c = External("C", "'a.dll';");
    auto libs = Libraries(false);
    // Three clauses give two libraries: 'A.DLL' differs from 'a.dll' by case and comes first as
    // the newer, while C joins the library that A created.
    ASSERT_EQ(libs.size(), 2u);
    EXPECT_STREQ(libs[0]->name, "A.DLL");
    EXPECT_STREQ(libs[1]->name, "a.dll");
    EXPECT_EQ(libs[1]->kind, kSymUnit);
    auto entries = Entries(libs[1]);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0]->name, "C");
    EXPECT_STREQ(entries[1]->name, "A");
    // The link runs both ways: the routine's value holds the address of its entry, and the entry's
    // hashNext leads back to the routine.
    EXPECT_EQ(reinterpret_cast<Symbol*>(a->value), entries[1]);
    EXPECT_EQ(entries[1]->hashNext, a);
    EXPECT_EQ(entries[1]->kind, kSymClassVarStorage);
    EXPECT_EQ(entries[1]->flags, 0x02);
    EXPECT_EQ(a->kind, kSymProc);
    EXPECT_EQ(a->memberFlags & kMemberExternal, kMemberExternal);
    (void)b;
    (void)c;
    // Each routine gets its own stub request, in the order of declaration, although A and C share
    // a library.
    ASSERT_EQ(importCodeRequestCount, 3);
    EXPECT_EQ(importCodeRequests[0].kind, kImportStub);
    EXPECT_EQ(importCodeRequests[0].routine, a);
    EXPECT_EQ(importCodeRequests[0].length, kImportStubLength);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ExternalRoutinesTest, ImportsByIndexGetEntriesWithoutNames) {
    External("A", "'a.dll' index 5;");
    External("B", "'a.dll' index 5;");
    auto entries = Entries(Libraries(false)[0]);
    // Equal indexes are not merged: both routines ask for 5 and still get an entry each.
    ASSERT_EQ(entries.size(), 2u);
    for (Symbol* e : entries) {
        EXPECT_STREQ(e->name, "");
        EXPECT_EQ(e->slot, 5);
    }
    EXPECT_THAT(Warnings(), Contains("W1002 Symbol 'INDEX' is specific to a platform"));
}

TEST_F(ExternalRoutinesTest, TheSameImportNameIsImportedOnce) {
    Symbol* a = External("A", "'a.dll' name 'Beep';");
    Symbol* b = External("B", "'a.dll' name 'Beep';");
    auto entries = Entries(Libraries(false)[0]);
    // The second clause finds the entry for 'Beep' and reuses it, so both routines hold the same
    // address in value.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(a->value, b->value);
}

TEST_F(ExternalRoutinesTest, DelayedImportsShareOneLoaderAndOneTail) {
    Symbol* a = External("A", "'a.dll' delayed;");
    Symbol* b = External("B", "'a.dll' delayed;");
    auto libs = Libraries(true);
    ASSERT_EQ(libs.size(), 1u);
    EXPECT_TRUE(Libraries(false).empty());
    auto entries = Entries(libs[0]);
    // Two routines give three entries, newest first: B, A, and at the end the library's own entry,
    // which leads to the loader through hashNext.
    ASSERT_EQ(entries.size(), 3u);
    Symbol* own = entries[2];
    EXPECT_STREQ(own->name, "a.dll");
    Symbol* loader = own->hashNext;
    ASSERT_NE(loader, nullptr);
    EXPECT_STREQ(loader->name, "a.dll");
    EXPECT_EQ(loader->kind, kSymProc);
    EXPECT_EQ(own->flags & 0x01, 0x01);
    EXPECT_STREQ(entries[1]->hashNext->name, "$thunk_A");
    EXPECT_STREQ(entries[0]->hashNext->name, "$thunk_B");

    int tails = 0, thunks = 0, stubs = 0;
    // The tally for two routines is one tail, two thunks and two stubs, five requests together; a
    // second tail for the same library would show here.
    for (int i = 0; i < importCodeRequestCount; ++i) {
        const ImportCodeRequest& r = importCodeRequests[i];
        if (r.kind == kDelayThunkTail) {
            ++tails;
            EXPECT_EQ(r.length, 81);
            EXPECT_EQ(r.routine, loader);
        }
        if (r.kind == kDelayThunkEntry) {
            ++thunks;
            EXPECT_EQ(r.length, 13);
        }
        if (r.kind == kDelayImportStub) {
            ++stubs;
            EXPECT_EQ(r.length, 8);
        }
    }
    EXPECT_EQ(tails, 1);
    EXPECT_EQ(thunks, 2);
    EXPECT_EQ(stubs, 2);
    // The tail before the first thunk, the thunk before its routine's stub.
    ASSERT_EQ(importCodeRequestCount, 5);
    EXPECT_EQ(importCodeRequests[0].kind, kDelayThunkTail);
    EXPECT_EQ(importCodeRequests[1].kind, kDelayThunkEntry);
    EXPECT_EQ(importCodeRequests[2].kind, kDelayImportStub);
    EXPECT_EQ(importCodeRequests[2].routine, a);
    EXPECT_EQ(importCodeRequests[4].routine, b);
}

TEST_F(ExternalRoutinesTest, ClauseErrors) {
    Symbol* twice = External("A", "'a.dll' name 'X' name 'Y';");
    EXPECT_THAT(Errors(), Contains("E1030 Invalid compiler directive: 'EXTERNAL'"));
    // A repeated name directive drops the import altogether, whereas the unknown directive below
    // is reported and the routine still gets its entry.
    EXPECT_EQ(twice->value, 0u);
    host.messages.clear();

    Symbol* unknown = External("B", "'b.dll' dependency 'c.dll';");
    EXPECT_THAT(Errors(), Contains("E2070 Unknown directive: 'dependency'"));
    EXPECT_NE(unknown->value, 0u);
    host.messages.clear();

    Symbol* local = Declare(0, "L", NewProcedureType());
    // The level has to be set before the clause is parsed, so this case cannot go through
    // External.
    local->level = 1;
    EXPECT_EQ(Protected([&] {
                  Open("'a.dll';");
                  ParseExternal(local);
              }),
              0);
    EXPECT_THAT(Errors(), ElementsAre("E1030 Invalid compiler directive: 'EXTERNAL'"));
    host.messages.clear();

    External("N", "'a.dll' index -1;");
    EXPECT_THAT(Errors(), Contains("E1030 Invalid compiler directive: 'INDEX'"));
}

TEST_F(ExternalRoutinesTest, ObjectFileRoutinesHaveNoImportEntry) {
    // With no library string, whether the clause is empty or starts with name, there is nothing to
    // import: value stays 0 and no library or stub request arises.
    Symbol* plain = External("P", ";");
    Symbol* named = External("Q", "name 'q_impl';");
    EXPECT_EQ(plain->kind, kSymExternalProc);
    EXPECT_EQ(named->kind, kSymExternalProc);
    EXPECT_EQ(plain->value, 0u);
    EXPECT_EQ(named->value, 0u);
    EXPECT_TRUE(Libraries(false).empty());
    EXPECT_EQ(importCodeRequestCount, 0);
}

TEST_F(ExternalRoutinesTest, ConstantReaders) {
    std::int32_t i = 0, e = 0;
    std::string s;
    EXPECT_EQ(Protected([&] {
                  // The three readers share one text and must be called in its order. Each stops
                  // where its expression ends: 3 * 4 gives 12, and the 7 is left for the last
                  // call.
                  Open("'abc' 3 * 4 7");
                  s = ConstByteStringExpr();
                  i = ConstIntExpr();
                  e = ConstIntEnumExpr();
              }),
              0);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(i, 12);
    EXPECT_EQ(e, 7);
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
