// Tests of scopes, symbol tables, forward lists and the scope-close checks.

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "compiler_fixture.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "forward_lists.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

// Stand-in for a type record: the tables only pass type pointers around, and the services
// below read these fields.
struct TableFakeType {
    // These two fields have no default, so each fake is made as {form, flags, ...}. The
    // initialisers go by position, which means that reordering the fields changes the tests.
    int form;
    std::uint32_t flags;
    Symbol* params = nullptr;
    bool typeParams = false;
    TableFakeType* declaring = nullptr;
    TableFakeType* extended = nullptr;  // helpers
    TableFakeType* generic = nullptr;   // instantiated types
    TableFakeType* cachedHelper = nullptr;
};
// The result may be passed around and compared, or cast back to the fake. Reading it as a real
// type record would read fields that are not there.
TypeRecord* AsType(TableFakeType* t) { return reinterpret_cast<TypeRecord*>(t); }
const TableFakeType* F(const TypeRecord* t) { return reinterpret_cast<const TableFakeType*>(t); }
// For tests that open routine bodies. The hooks answer from the fake's own fields and do not check
// for null, so each type that reaches them must be a real fake.
void InstallTypeServices() {
    symtabServices.routineParams = [](const TypeRecord* t) { return F(t)->params; };
    symtabServices.hasTypeParams = [](const TypeRecord* t) { return F(t)->typeParams ? 1 : 0; };
    // Form 10, used by the routine types in these tests, is the one form that this hook rules out.
    symtabServices.possibleGenericType = [](const TypeRecord* t) { return F(t)->form != 10 ? 1 : 0; };
    symtabServices.declaringType = [](const TypeRecord* t) { return reinterpret_cast<TypeRecord*>(F(t)->declaring); };
    symtabServices.helperExtendedType = [](const TypeRecord* t) {
        return reinterpret_cast<TypeRecord*>(F(t)->extended);
    };
    symtabServices.genericOf = [](const TypeRecord* t) { return reinterpret_cast<TypeRecord*>(F(t)->generic); };
    // The one hook here that writes: it stores the helper in the fake, where a test can read it
    // back.
    symtabServices.cacheHelper = [](TypeRecord* t, TypeRecord* h) {
        reinterpret_cast<TableFakeType*>(t)->cachedHelper = reinterpret_cast<TableFakeType*>(h);
    };
}
// Many symbols in these tests have no type, so null is accepted and gives -1, a form that no fake
// uses. The flags of a null type are 0 in the same way.
int FakeForm(const TypeRecord* t) { return t ? reinterpret_cast<const TableFakeType*>(t)->form : -1; }
std::uint32_t FakeFlags(const TypeRecord* t) { return t ? reinterpret_cast<const TableFakeType*>(t)->flags : 0; }

class SymtabTest : public CompilerTest {
protected:
    // The symbol table is initialised first, then started for the unit, and the hooks are set
    // last, so nothing done by the first two steps can replace them.
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        InitSymtab();
        unit = NewUnit("Main");
        StartSymtab(unit);
        symtabServices.typeForm = FakeForm;
        symtabServices.routineFlags = FakeFlags;
        // Lines of the unit's combined source are the lines reported.
        msgSourceHooks.translateLine = [](std::int32_t, std::int32_t*, char*) { return 0; };
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
    // Checks for a duplicate unless told otherwise. Tests that want two equal names without a
    // message pass 0.
    Symbol* Enter(const char* name, std::uint32_t options = kEnterCheckDup) {
        return SymEnterEx(HashName(name), name, options);
    }
    // Enters the symbol and puts it on the scope's forward list with the line to report. The
    // caller may still change level, flags or type afterwards, since the list holds the symbol
    // itself and the checks read it when the scope closes.
    Symbol* Declared(std::uint8_t kind, const char* name, int line) {
        Symbol* s = Enter(name);
        s->kind = kind;
        EnterForw(s, line);
        return s;
    }
    RecordingHost host;
    UnitRecord* unit = nullptr;
};

// Follows the hash links, so the result is the order in which a lookup meets the symbols of one
// bucket.
std::vector<Symbol*> Chain(Symbol* head) {
    std::vector<Symbol*> out;
    for (Symbol* s = head; s; s = s->hashNext) out.push_back(s);
    return out;
}

// Follows the declaration links, which are separate from the hash links: the same symbols can
// stand in another order here.
std::vector<Symbol*> DeclList(const Scope* scope) {
    std::vector<Symbol*> out;
    for (Symbol* s = scope->symList; s; s = s->next) out.push_back(s);
    return out;
}

}  // namespace

// ---- the symbol record -----------------------------------------------------------------

TEST_F(SymtabTest, NewSymbolSetsEveryFieldAndStoresTheNameInline) {
    TableFakeType t{1, 0};
    Symbol* s = NewSymbol(kSymVar, AsType(&t), "Counter");
    EXPECT_EQ(s->kind, kSymVar);
    EXPECT_EQ(s->flags, 0);
    EXPECT_EQ(s->hash, HashName("Counter"));
    EXPECT_EQ(s->level, 0);
    EXPECT_EQ(s->slot, -1);
    EXPECT_EQ(s->memberNo, 0xFFFF);
    EXPECT_EQ(s->type, AsType(&t));
    EXPECT_EQ(s->value, 0u);
    EXPECT_EQ(s->next, nullptr);
    EXPECT_EQ(s->hashNext, nullptr);
    EXPECT_EQ(s->attributes, nullptr);
    // The three flag fields are joined with OR, so the result is 0 only if each of them is 0.
    EXPECT_EQ(s->extraFlags | s->memberFlags | s->extraFlags2, 0);
    EXPECT_STREQ(s->name, "Counter");
    // An ordinary symbol is allocated in the zone of the unit, unlike the failure label further
    // down, which lives in the heap zone.
    EXPECT_TRUE(HZhasPtr(unitZone, s));

    Symbol* empty = NewSymbol(kSymVar, nullptr, "");
    EXPECT_STREQ(empty->name, "");
    EXPECT_EQ(empty->hash, HashName(""));
}

TEST_F(SymtabTest, CloneCopiesTheWholeRecordWithALongName) {
    // The name has 303 characters, more than one byte can count. The different ending shows that
    // the copy reaches the last character.
    std::string name(300, 'n');
    name += "End";
    Symbol* s = NewSymbol(kSymConst, nullptr, name.c_str());
    s->value = 77;
    s->flags = 0x40;
    Symbol* c = CloneSymbol(s);
    EXPECT_NE(c, s);
    EXPECT_EQ(std::string(c->name), name);
    EXPECT_EQ(c->value, 77u);
    EXPECT_EQ(c->flags, 0x40);
    EXPECT_EQ(c->hash, s->hash);
}

TEST_F(SymtabTest, SpecialCreators) {
    // The second argument is the length to take: the first 6 characters of "System.Classes" give
    // "System".
    Symbol* ns = NewNamespaceSymbol("System.Classes", 6);
    EXPECT_STREQ(ns->name, "System");
    EXPECT_EQ(ns->kind, kSymNamespace);
    EXPECT_EQ(ns->flags, 2);
    EXPECT_EQ(ns->level, -128);
    // Slot and member number are 0 here, where an ordinary new symbol has -1 and 0xFFFF.
    EXPECT_EQ(ns->slot, 0);
    EXPECT_EQ(ns->memberNo, 0);
    EXPECT_EQ(ns->type, nullptr);

    // The label and the temporary parameter take their level from the open scope, hence the level
    // 1 expected of both.
    EnterScope();
    Symbol* label = MakeFailureLabel();
    EXPECT_EQ(label->kind, kSymLabel);
    EXPECT_STREQ(label->name, ".");
    EXPECT_EQ(label->level, 1);
    EXPECT_TRUE(HZhasPtr(heapZone, label));

    TableFakeType t{1, 0};
    Symbol* temp = MakeTempParam(AsType(&t));
    EXPECT_EQ(temp->kind, kSymVar);
    EXPECT_EQ(temp->flags, 3);
    // The name is a control character, which cannot be written as an identifier, so source code
    // cannot name this symbol or clash with it.
    EXPECT_STREQ(temp->name, "\x04");
    EXPECT_EQ(temp->hash, 0);
    EXPECT_EQ(temp->level, 1);
    EXPECT_EQ(temp->type, AsType(&t));

    Symbol* member = MakeFieldOrMethodEx(HashName("Fld"), "Fld", 0);
    EXPECT_EQ(member->level, 0);
    EXPECT_EQ(member->flags, 0);
    // For a member the level field is a mark of use, not a scope depth. It starts at 0, which the
    // scope-close checks report as unused, and stands at 2 after three calls, so it is no plain
    // count of them.
    for (int i = 0; i < 3; ++i) CountMemberUse(member);
    EXPECT_EQ(member->level, 2);  // found three times
}

TEST_F(SymtabTest, StaticSymbolsAndImportDescriptors) {
    EXPECT_EQ(definedSymbol.kind, kSymStdProc);
    // The two ids after the last row of the build's standard routine table.
#ifdef QX_TARGET_X86
    EXPECT_EQ(definedSymbol.value, 108u);
    // The two ids are neighbours, so adding a row to the standard routine table moves both
    // numbers, here and in the other branch.
    EXPECT_EQ(declaredSymbol.value, 109u);
#else
    EXPECT_EQ(definedSymbol.value, 103u);
    EXPECT_EQ(declaredSymbol.value, 104u);
#endif
    EXPECT_EQ(errorSymbol.kind, kSymVar);
    EXPECT_EQ(errorSymbol.flags, 1);
    EXPECT_EQ(errTypSym.kind, kSymType);
    EXPECT_EQ(VarargsParameter.kind, kSymValParam);
    EXPECT_STREQ(errTypSym.name, "");
    const int keeps[] = {0, 5, 6, 8, 9, 10, 11, 12, 20, 22, 23};
    int count = 0;
    // Counts the kinds with bit 0 set. The total equals the 11 entries of the list and each listed
    // kind is checked below, so together the two checks also prove that no other kind has the bit.
    for (int k = 0; k < kSymKindCount; ++k) count += impSymDesc[k] & 1;
    EXPECT_EQ(count, 11);
    for (int k : keeps) EXPECT_EQ(impSymDesc[k] & 1, 1) << k;
}

// ---- entering and redeclaration -------------------------------------------------------

TEST_F(SymtabTest, DoubleDeclarationReportsOnceAndKeepsBothNewestFirst) {
    Symbol* first = Enter("Value");
    // Names are compared without regard to case, and the message shows the spelling of the new
    // declaration.
    Symbol* second = Enter("VALUE");
    ASSERT_EQ(Texts(), std::vector<std::string>{"E2004 Identifier redeclared: 'VALUE'"});
    EXPECT_EQ(errCnt, 1);
    // The second symbol is entered in spite of the error. The bucket has the newest first, so a
    // lookup meets it before the old one, while the declaration list keeps source order.
    EXPECT_EQ(Chain(unit->symTab[HashName("Value")]), (std::vector<Symbol*>{second, first}));
    EXPECT_EQ(DeclList(unit->unitScope), (std::vector<Symbol*>{first, second}));
    EXPECT_EQ(first->level, 0);

    // A third one still reports once more, against the newest.
    Enter("value");
    EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(SymtabTest, WithoutTheCheckOptionNothingIsReported) {
    // The duplicate check depends on the option: with 0 both symbols go into the bucket in
    // silence.
    Enter("Twice", 0);
    Enter("Twice", 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Chain(unit->symTab[HashName("Twice")]).size(), 2u);
}

TEST_F(SymtabTest, ImportEntriesDoNotClashButUnitSymbolsDo) {
    Symbol* imported = Enter("Alpha", 0);
    // A negative level marks an entry that came from a used unit. The unit may declare the same
    // name itself without a clash.
    imported->level = -1;
    imported->kind = kSymType;
    Enter("Alpha");
    EXPECT_TRUE(host.messages.empty());

    Symbol* unitSym = Enter("Beta", 0);
    // A unit symbol has a negative level too, so the level alone does not decide: the kind must be
    // looked at as well.
    unitSym->level = -1;
    unitSym->kind = kSymUnit;
    Enter("Beta");
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2004 Identifier redeclared: 'Beta'"});
}

TEST_F(SymtabTest, ImportConflictWithOtherSpellingDoesNotCount) {
    // The conflict message takes its namespace from the name of the unit symbol, so one has to be
    // set.
    unit->unitSym = NewSymbol(kSymUnit, nullptr, "App.Main");
    Enter("TFoo");
    std::int32_t before = errCnt;
    // "tfoo" and "TFoo" match as names but differ in spelling, which selects the conflict message.
    // It carries the letter E, yet the error count stays as it was.
    Enter("tfoo", kEnterCheckDup | kEnterImportConflict);
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "E2422 Imported identifier 'tfoo' conflicts with 'TFoo' in namespace 'App.Main'"});
    EXPECT_EQ(errCnt, before);

    // The same spelling is a plain redeclaration.
    Enter("Other");
    Enter("Other", kEnterCheckDup | kEnterImportConflict);
    EXPECT_EQ(Texts().back(), "E2004 Identifier redeclared: 'Other'");
    EXPECT_EQ(errCnt, before + 1);
}

TEST_F(SymtabTest, LocalScopesUseTheirOwnTablesAndLevels) {
    // Static, so that the hook below can change it without a capture. It keeps its value after the
    // test, hence the reset.
    static int bumps;
    bumps = 0;
    symtabServices.bumpHelperSequence = [] { ++bumps; };
    Symbol* outer = Enter("X");
    // Returns the level that was current before the call: 0 here, and 1 for the second scope,
    // while decLevel already holds the new one.
    EXPECT_EQ(EnterScope(), 0);
    EXPECT_EQ(bumps, 1);
    EXPECT_EQ(decLevel, 1);
    Symbol* inner = Enter("X");
    EXPECT_TRUE(host.messages.empty());  // a local may shadow a unit-level name
    EXPECT_EQ(inner->level, 1);
    // A local scope has a smaller table, indexed by the low five bits of the hash, while the
    // unit's table takes the whole hash. A hash of 100 goes to bucket 4 here and to 100 in the
    // unit.
    EXPECT_EQ(symtabState.scopeTables->buckets[inner->hash & 31], inner);
    EXPECT_EQ(unit->symTab[outer->hash], outer);
    EXPECT_EQ(DeclList(symtabState.curScope), std::vector<Symbol*>{inner});

    symtabState.pendingCodeBlocks = 1;
    EXPECT_EQ(EnterScope(), 1);
    EXPECT_EQ(bumps, 1);  // not while code blocks are pending
    symtabState.pendingCodeBlocks = 0;
    EXPECT_EQ(Enter("Y")->level, 2);
    ExitScope();
    EXPECT_EQ(decLevel, 1);
    // Closing the inner scope brings back the table of the outer one with its contents untouched.
    EXPECT_EQ(symtabState.scopeTables->buckets[inner->hash & 31], inner);
    ExitScope();
    EXPECT_EQ(decLevel, 0);
    // No local table is left at unit level, so code that reads the buckets must first check for
    // null.
    EXPECT_EQ(symtabState.scopeTables, nullptr);
    EXPECT_EQ(symtabState.curScope, unit->unitScope);
}

TEST_F(SymtabTest, ProcEnterAppendsOverloadsAtTheEndOfTheChain) {
    Symbol* a = ProcEnter(HashName("Run"), "Run", 0);
    // The last argument decides the place: 0 puts the routine at the head, 1 at the end. The chain
    // grows from a to a, b and then to c, a, b.
    Symbol* b = ProcEnter(HashName("Run"), "Run", 1);
    Symbol* c = ProcEnter(HashName("Run"), "Run", 0);
    EXPECT_EQ(Chain(unit->symTab[HashName("Run")]), (std::vector<Symbol*>{c, a, b}));
    EXPECT_EQ(a->kind, kSymProc);
    EXPECT_TRUE(host.messages.empty());

    EnterScope();
    // Enters the routine at unit level although a local scope is open, and leaves the current
    // level as it was.
    Symbol* local = ProcEnterInUnitScope(HashName("Later"), "Later");
    EXPECT_EQ(local->level, 0);
    EXPECT_EQ(unit->symTab[HashName("Later")], local);
    EXPECT_EQ(decLevel, 1);
}

TEST_F(SymtabTest, ReenteringAtTheSameLevelIsARedeclaration) {
    EnterScope();
    Symbol* a = Enter("P");
    Symbol* moved = NewSymbol(kSymVar, nullptr, "p");
    // An existing symbol goes through the same duplicate check as a new one and ends up at the
    // head of the bucket for the current level.
    SymReenter(moved);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2004 Identifier redeclared: 'p'"});
    EXPECT_EQ(moved->level, 1);
    EXPECT_EQ(Chain(symtabState.scopeTables->buckets[a->hash & 31]), (std::vector<Symbol*>{moved, a}));
}

TEST_F(SymtabTest, UnlinkingFixesChainsListsAndTails) {
    Symbol* a = Enter("A");
    Symbol* b = Enter("B");
    // B is the last declaration, so the scope's tail must go back to A. Otherwise C would be hung
    // behind the removed B and be missing from the list.
    UnlinkSymbolFromUnitScope(b);
    EXPECT_EQ(DeclList(unit->unitScope), std::vector<Symbol*>{a});
    Symbol* c = Enter("C");
    EXPECT_EQ(DeclList(unit->unitScope), (std::vector<Symbol*>{a, c}));

    UnlinkSymbolFromHashTab(a);
    EXPECT_EQ(unit->symTab[a->hash], nullptr);
    EnterScope();
    Symbol* l = Enter("L");
    // The symbol sits in a local table, so the bucket must be found there with the shortened hash,
    // not in the table of the unit.
    UnlinkSymbolFromHashTab(l);
    EXPECT_EQ(symtabState.scopeTables->buckets[l->hash & 31], nullptr);
}

TEST_F(SymtabTest, TypeSymbolsAreLinkedOnlyWhenTheyHaveATypeAndNoPendingInfo) {
    TableFakeType t{3, 0};
    EnterScope();

    Symbol* untyped = NewSymbol(kSymType, nullptr, "TNone");
    LinkTypeSymbol(untyped);
    Symbol* pending = NewSymbol(kSymType, AsType(&t), "TPending");
    // This symbol has a type, but the pending flag alone is enough to keep it out of the
    // declaration lists.
    pending->extraFlags = kSymExRttiPending;
    LinkTypeSymbol(pending);
    EXPECT_EQ(symtabState.curScope->symList, nullptr);
    EXPECT_EQ(unit->unitScope->symList, nullptr);

    Symbol* atLevel1 = NewSymbol(kSymType, AsType(&t), "TOne");
    // Puts the linking off: the list stays empty until the pending entries are flushed, and the
    // symbol is then linked into the scope.
    DelayedLinkTypeSymbol(atLevel1);
    EXPECT_EQ(symtabState.curScope->symList, nullptr);
    EXPECT_EQ(FlushPendingGenSym(), 1);
    EXPECT_EQ(DeclList(symtabState.curScope), std::vector<Symbol*>{atLevel1});

    Symbol* unitLevel = NewSymbol(kSymType, AsType(&t), "TTop");
    // The level of the symbol picks the list, so it goes to the unit scope even though a local
    // scope is open.
    unitLevel->level = 0;
    LinkTypeSymbol(unitLevel);
    EXPECT_EQ(DeclList(unit->unitScope), std::vector<Symbol*>{unitLevel});
}

// ---- closing a scope ------------------------------------------------------------------

TEST_F(SymtabTest, ClosingAScopeReportsWhatWasPromisedOrNeverUsed) {
    // The two routine types differ in their flags alone: Helper, with 0, is reported as unused,
    // while Acc, with 0x81, is passed over.
    TableFakeType routine{10, 0};
    TableFakeType accessor{10, 0x81};
    EnterScope();
    Declared(kSymForwardProc, "Pending", 12);
    Declared(kSymExternalProc, "Ext", 13);
    // Level 0 means that the private member was never found by a lookup; FUsed has level 1 and
    // stays silent.
    Declared(kSymField, "FUnused", 14)->level = 0;
    Declared(kSymField, "FUsed", 15)->level = 1;
    Symbol* m = Declared(kSymMethod, "Helper", 16);
    m->level = 0;
    m->type = AsType(&routine);
    Symbol* excluded = Declared(kSymMethod, "Marked", 17);
    excluded->level = 0;
    // A method marked as referenced is not reported even though its level is 0.
    excluded->flags = kSymFlagReferenced;
    Symbol* virt = Declared(kSymMethod, "Slotted", 18);
    virt->level = 0;
    // These flags exempt the method as well, so an unused level does not matter for it.
    virt->flags = 0xC0;
    Symbol* acc = Declared(kSymMethod, "Acc", 19);
    acc->level = 0;
    acc->type = AsType(&accessor);
    // A forward routine that the compiler generated itself is not demanded from the programmer, so
    // it gives no error.
    Declared(kSymForwardProc, "Generated", 20)->extraFlags = kSymExGenerated;
    // A label is reported when it is referenced and has no type, the field that holds the place
    // where it was set. Quiet fails the first condition and SetLbl the second.
    Declared(kSymLabel, "Lbl", 21)->flags = kSymFlagReferenced;
    Declared(kSymLabel, "Quiet", 22);
    Symbol* set = Declared(kSymLabel, "SetLbl", 23);
    set->flags = kSymFlagReferenced;
    set->type = reinterpret_cast<TypeRecord*>(&routine);  // position where it was set
    Declared(kSymProperty, "Prop", 24)->level = 0;

    // Of the 13 entries six are reported, in the order in which they were entered.
    ExitScope();
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "E2065 Unsatisfied forward or external declaration: 'Pending'",
                           "E2065 Unsatisfied forward or external declaration: 'Ext'",
                           "H2219 Private symbol 'FUnused' declared but never used",
                           "H2219 Private symbol 'Helper' declared but never used",
                           "E2074 Label declared and referenced, but not set: 'Lbl'",
                           "H2219 Private symbol 'Prop' declared but never used",
                       }));
    // The lines are those given to EnterForw, so each message points at the declaration and not at
    // the end of the scope.
    std::vector<int> lines;
    for (const HostMessage& msg : host.messages) lines.push_back(msg.line);
    EXPECT_EQ(lines, (std::vector<int>{12, 13, 14, 16, 21, 24}));
}

TEST_F(SymtabTest, UnsatisfiedForwardUsesTheFullNameAndGivesTheHeapBack) {
    symtabServices.fullName = [](const Symbol* s) -> const char* {
        // The hook allocates its text in the heap zone, and the code that asked for the name has
        // to give it back. 64 bytes are ample: "Main.TWorker.Run" needs 17 with its terminator.
        char* text = static_cast<char*>(HeapZAlloc(64));
        std::strcpy(text, "Main.TWorker.");
        std::strcat(text, s->name);
        return text;
    };
    Symbol* s = NewSymbol(kSymForwardProc, nullptr, "Run");
    // Measured before the call and compared after it, so a name text left on the heap would show.
    std::int32_t size = HZSize(heapZone);
    UnsatisfiedForwardRefError(s, 7);
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"E2065 Unsatisfied forward or external declaration: 'Main.TWorker.Run'"});
    EXPECT_EQ(host.messages[0].line, 7);
    EXPECT_EQ(HZSize(heapZone), size);
}

TEST_F(SymtabTest, VerifyForwardDeclsDropsOnlyUnsatisfiedRoutines) {
    Declared(kSymForwardProc, "F1", 1);
    Symbol* field = Declared(kSymField, "Keep", 2);
    // Level 1 marks the field as used, but it is kept because it is no routine: this check looks
    // at unsatisfied routines and leaves the other entries for the scope close.
    field->level = 1;
    Declared(kSymExternalProc, "F2", 3);
    // F1 is the first entry of the list and F2 the last, so both the head and the tail have to
    // move to the field between them.
    VerifyForwardDecls();
    EXPECT_EQ(host.messages.size(), 2u);
    Scope* scope = symtabState.curScope;
    ASSERT_NE(scope->fwdList, nullptr);
    EXPECT_EQ(scope->fwdList->symbol, field);
    EXPECT_EQ(scope->fwdList->next, nullptr);
    Symbol* later = Declared(kSymLabel, "After", 4);
    // If the tail still pointed at the dropped F2, the new entry would be attached there and be
    // lost from the list.
    EXPECT_EQ(scope->fwdList->next->symbol, later);  // the tail follows the last kept entry
}

TEST_F(SymtabTest, SpecialRequestsResolveOnlyWhenTheUnitScopeCloses) {
    static std::vector<std::string> marked;
    marked.clear();
    static Symbol* known;
    known = Enter("Known");
    // The hook finds "Known" in any letter case, so the request spelled "known" is satisfied by
    // it.
    symtabServices.lookup = [](const char* name) -> Symbol* { return NameCmp(name, "Known") == 0 ? known : nullptr; };
    symtabServices.newSpecialSymInfo = [](UnitRecord*, Symbol* s, std::int32_t kind, void*) {
        marked.push_back(std::string(s->name) + ":" + std::to_string(kind));
    };
    // The second request is made first because the first one points to it; the list runs from
    // "known" to "Missing".
    SpecialSymRequest req2{nullptr, "Missing", 30, 2, nullptr};
    SpecialSymRequest req1{&req2, "known", 29, 1, nullptr};
    symtabState.specialRequests = &req1;

    EnterScope();
    // Closing a local scope leaves the requests alone, since the unit may still declare the names
    // further on.
    ExitScope();
    EXPECT_TRUE(marked.empty());
    EXPECT_EQ(symtabState.specialRequests, &req1);

    // Set to a value other than 0 so that the check at the end can show that the switch survives
    // the close.
    compOptions.switches['Y' - 'A'] = 2;
    ExitScope();  // the unit scope
    // The name comes from the symbol that was found, hence the capital K, and the number from the
    // request.
    EXPECT_EQ(marked, std::vector<std::string>{"Known:1"});
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2003 Undeclared identifier: 'Missing'"});
    // The error is placed at the line stored in the request, not where the scope ends.
    EXPECT_EQ(host.messages[0].line, 30);
    EXPECT_EQ(symtabState.specialRequests, nullptr);
    EXPECT_EQ(compOptions.switches['Y' - 'A'], 2);  // restored after the close
}

// ---- forward and deferred-generation lists --------------------------------------------

namespace {
std::vector<std::string> calls;
// Notes which entry ran and the flag it was given: 0 from the ordinary flush, 1 from the other
// one.
void Record(void* data, int codeInsight) {
    calls.push_back(std::string(static_cast<const char*>(data)) + ":" + std::to_string(codeInsight));
}
// Adds an entry while the list is being run, which is safe only if the flush reads the next link
// after the callback has returned.
void AppendWhileRunning(void* data, int codeInsight) {
    Record(data, codeInsight);
    EnterPendingGenSym(Record, const_cast<char*>("late"));
}
}  // namespace

TEST_F(SymtabTest, PendingGenerationRunsInOrderOfEntry) {
    calls.clear();
    // An empty list gives 0 and is no error.
    EXPECT_EQ(FlushPendingGenSym(), 0);
    EXPECT_EQ(symtabState.pendingGenSyms, nullptr);

    EnterPendingGenSym(Record, const_cast<char*>("a"));
    EnterPendingGenSym(AppendWhileRunning, const_cast<char*>("b"));
    // The result tells whether anything ran, not how many: three callbacks run here, and the value
    // is 1. The entry added by "b" runs in the same flush.
    EXPECT_EQ(FlushPendingGenSym(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0", "b:0", "late:0"}));
    EXPECT_EQ(symtabState.pendingGenSyms, nullptr);

    calls.clear();
    EnterPendingGenSym(Record, const_cast<char*>("ci"));
    EXPECT_EQ(FlushPendingGenSymForTamblor(), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"ci:1"});
    // The other flush has emptied the same list, so nothing is left to run.
    EXPECT_EQ(FlushPendingGenSym(), 0);
}

TEST_F(SymtabTest, DeferredGenerationListKeepsItsTail) {
    Symbol* s1 = NewSymbol(kSymMethod, nullptr, "M1");
    Symbol* s2 = NewSymbol(kSymMethod, nullptr, "M2");
    GenFwdPayload* p1 = EnterGenFwdSym(1, nullptr, nullptr, s1, nullptr, nullptr, 5);
    GenFwdPayload* p2 = EnterGenFwdSym(2, nullptr, nullptr, s2, nullptr, nullptr, 6);
    EXPECT_EQ(p1->line, 5);
    EXPECT_EQ(p1->reserved, nullptr);
    // Removal hands back the payload of the entry, or null when the symbol has none, as the
    // repeated call shows.
    EXPECT_EQ(RemoveGenFwdSym(s2), p2);
    EXPECT_EQ(RemoveGenFwdSym(s2), nullptr);
    // The removed entry was the last one, so the tail must have moved back to the first for this
    // entry to follow it.
    GenFwdPayload* p3 = EnterGenFwdSym(3, nullptr, nullptr, s2, nullptr, nullptr, 7);
    ASSERT_NE(symtabState.genFwdSyms, nullptr);
    // The payload is a part of the list node, so its address shows which node stands at this
    // place.
    EXPECT_EQ(&symtabState.genFwdSyms->payload, p1);
    EXPECT_EQ(&symtabState.genFwdSyms->next->payload, p3);
}

TEST_F(SymtabTest, ForwardRoutineForAMethod) {
    TableFakeType routine{10, 0};
    TableFakeType cls{21, 0};
    Symbol* typeSym = Enter("TWorker");
    typeSym->kind = kSymType;
    typeSym->type = AsType(&cls);
    Symbol* method = MakeFieldOrMethodEx(HashName("Run"), "Run", 0);
    method->kind = kSymMethod;
    method->type = AsType(&routine);

    static int defEntries;
    defEntries = 0;
    symtabServices.genDefEntry = [](Symbol*, std::int32_t, std::int32_t line) { defEntries += 1 + (line != 40); };
    compOptions.switches['Y' - 'A'] = 2;
    Symbol* proc = CreateForwMethodSym(method, typeSym, 40);
    EXPECT_STREQ(proc->name, "TWorker.Run");
    EXPECT_EQ(proc->kind, kSymForwardProc);
    // The value is stored unsigned, so it is cast to a signed type before it is compared with the
    // negative number.
    EXPECT_EQ(static_cast<std::int64_t>(proc->value), -32768);
    EXPECT_EQ(proc->type, AsType(&routine));
    EXPECT_EQ(GetContainerType(proc), AsType(&cls));
    // The method keeps a pointer to its routine in its value field, which is why that field is
    // cast back to a symbol here.
    EXPECT_EQ(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value)), proc);
    EXPECT_EQ(compOptions.switches['Y' - 'A'], 2);
    EXPECT_EQ(defEntries, 1);  // only the one at the declaration line
    ASSERT_NE(symtabState.curScope->fwdList, nullptr);
    EXPECT_EQ(symtabState.curScope->fwdList->symbol, proc);
    EXPECT_EQ(symtabState.curScope->fwdList->line, 40);

    // No body was supplied for the routine, so the close reports it, with the type name in front.
    ExitScope();
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2065 Unsatisfied forward or external declaration: 'TWorker.Run'"});
}

TEST_F(SymtabTest, ForwardRoutineOfANonRoutineTypeIsAnInternalError) {
    TableFakeType notRoutine{3, 0};
    Symbol* typeSym = NewSymbol(kSymType, nullptr, "TBad");
    Symbol* method = NewSymbol(kSymMethod, AsType(&notRoutine), "M");
    // The method's type has form 3, not 10, so no routine can be made from it. The call ends in
    // the internal error, which Protected gives back as 1.
    EXPECT_EQ(Protected([&] { CreateForwardProcSymFromMethod(method, typeSym); }), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"F2084 Internal Error: SY3170"});
}

TEST_F(SymtabTest, OverloadedMethodsGoToTheEndOfTheChainAndLongNamesWork) {
    TableFakeType overloaded{10, 0x800};
    // The joined name of 303 characters is too long for a 256-byte buffer.
    std::string longType(300, 'T');
    Symbol* typeSym = NewSymbol(kSymType, nullptr, longType.c_str());
    Symbol* m1 = NewSymbol(kSymMethod, AsType(&overloaded), "Go");
    Symbol* m2 = NewSymbol(kSymMethod, AsType(&overloaded), "Go");
    // Taken before both calls, so any work space used to join the long names must have been given
    // back by the end.
    std::int32_t heap = HZSize(heapZone);
    Symbol* p1 = CreateForwardProcSymInUnitScope(m1, typeSym);
    Symbol* p2 = CreateForwardProcSymInUnitScope(m2, typeSym);
    EXPECT_EQ(HZSize(heapZone), heap);
    EXPECT_EQ(std::string(p1->name), longType + ".Go");
    // Both names are equal, and with the overloaded flag the second goes behind the first.
    EXPECT_EQ(Chain(unit->symTab[p1->hash]), (std::vector<Symbol*>{p1, p2}));
}

TEST_F(SymtabTest, TheNewestOverloadIsMovedToTheHeadOfItsBucket) {
    TableFakeType plain{10, 0};
    TableFakeType overloaded{10, 0x800};
    Symbol* first = ProcEnter(HashName("Go"), "Go", 0);
    Symbol* second = ProcEnter(HashName("Go"), "Go", 1);  // appended behind the first
    Symbol* method = NewSymbol(kSymMethod, AsType(&plain), "Go");
    // The method points to its routine through the value field; this is the symbol that is to be
    // moved.
    method->value = reinterpret_cast<std::uintptr_t>(second);
    // The type lacks the overloaded flag, so the chain must stay as it is.
    FixHashTabForOverloadedMethod(nullptr, method);
    EXPECT_EQ(Chain(unit->symTab[first->hash]), (std::vector<Symbol*>{first, second}));
    method->type = AsType(&overloaded);
    // With the flag set the second routine is taken out of its place and put at the head, where a
    // lookup meets it first.
    FixHashTabForOverloadedMethod(nullptr, method);
    EXPECT_EQ(Chain(unit->symTab[first->hash]), (std::vector<Symbol*>{second, first}));
}

TEST_F(SymtabTest, ScopeDeclarationsBecomeTheParameterList) {
    static Symbol* params;
    params = nullptr;
    symtabServices.setParamList = [](Symbol*, Symbol* list) { params = list; };
    Symbol* routine = ProcEnter(HashName("P"), "P", 0);
    EnterScope();
    // With nothing declared, no parameter list comes about and the pointer stays null.
    FinalizeScopeSymList(routine);
    EXPECT_EQ(params, nullptr);
    Symbol* a = Enter("A");
    Symbol* b = Enter("B");
    // The declarations change hands: the routine gets the linked list from A to B, and the scope
    // is left empty.
    FinalizeScopeSymList(routine);
    EXPECT_EQ(params, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(symtabState.curScope->symList, nullptr);
    Symbol* c = Enter("C");
    // The next declaration starts a new list. If the old tail had been kept, C would have been
    // appended to the routine's parameters.
    EXPECT_EQ(DeclList(symtabState.curScope), std::vector<Symbol*>{c});
}

TEST_F(SymtabTest, TheEvaluatorsLookupFillsThePredefinedTypes) {
    static TableFakeType charType{1, 0};
    static Symbol* charSym;
    static Symbol* dateSym;
    charSym = NewSymbol(kSymType, AsType(&charType), "Char");
    dateSym = NewSymbol(kSymType, AsType(&charType), "TDateTime");
    // Set to a symbol beforehand, so that the null expected below shows that a failed lookup
    // overwrites an old value. The error status is preset to show the opposite: it must survive
    // the call.
    systemTGUID = charSym;
    errStatus = 1;
    InitDbugSymtab(
        [](std::uint8_t hash, const char* name) -> Symbol* {
            if (hash != HashName(name)) return nullptr;
            if (NameCmp(name, "Char") == 0) return charSym;
            if (NameCmp(name, "TDateTime") == 0) return dateSym;
            // A result that is not a type symbol is treated like a failure, so systemWChar stays
            // null.
            if (NameCmp(name, "WideChar") == 0) return &errorSymbol;  // not a type symbol
            return nullptr;
        },
        nullptr, nullptr);
    EXPECT_NE(dbugSymLookupProc, nullptr);
    // The character types are kept as types, while systemTDateTime holds the symbol itself.
    EXPECT_EQ(systemChar, AsType(&charType));
    EXPECT_EQ(systemWChar, nullptr);
    EXPECT_EQ(systemAChar, nullptr);
    EXPECT_EQ(systemTDateTime, dateSym);
    EXPECT_EQ(systemTVarRec, nullptr);
    EXPECT_EQ(systemTGUID, nullptr);
    EXPECT_EQ(errStatus, 1);
    // Asks the installed hook by name, in any letter case, and gives null for a name that it does
    // not know.
    EXPECT_EQ(DbugType("char"), AsType(&charType));
    EXPECT_EQ(DbugType("TVarRec"), nullptr);
    DeinitDbugSymtab();
    EXPECT_EQ(dbugSymLookupProc, nullptr);
    // Without a hook there is nobody to ask, so even a name that was known before gives null.
    EXPECT_EQ(DbugType("Char"), nullptr);
}

TEST_F(SymtabTest, MethodBodyScopes) {
    InstallTypeServices();
    TableFakeType cls{21, 0};
    Symbol* self = NewSymbol(kSymValParam, nullptr, "Self");
    Symbol* x = NewSymbol(kSymValParam, nullptr, "X");
    // Self and X are linked by hand into the parameter list that the routine type hands out.
    self->next = x;
    TableFakeType ctorType{10, 0x40, self};
    Symbol* ctor = NewSymbol(kSymConstructor, AsType(&ctorType), "Create");
    SetContainerType(ctor, AsType(&cls));

    EnterScope();
    // Fills in the scope that is already open, so EnterScope has to come first.
    SetupMethodScope(7, ctor);
    Scope* scope = symtabState.curScope;
    EXPECT_EQ(scope->owner, ctor);
    EXPECT_EQ(scope->ownerKind, 7);
    // The parameters themselves become the first declarations of the body; they are not copied.
    EXPECT_EQ(DeclList(scope), (std::vector<Symbol*>{self, x}));
    EXPECT_EQ(symtabState.bodyType, AsType(&cls));
    EXPECT_EQ(symtabState.contextType, AsType(&cls));
    EXPECT_EQ(symtabState.curMethod, ctor);
    EXPECT_EQ(symtabState.selfParam, self);
    // The constructor's scope gets a failure label, while the nested routine further down has
    // none.
    ASSERT_NE(scope->failureLabel, nullptr);
    EXPECT_EQ(scope->failureLabel->kind, kSymLabel);
    EXPECT_EQ(scope->inGeneric, 0);
    // The tail of the scope must stand at X, the last parameter, for this declaration to follow
    // it.
    Symbol* local = Enter("Local");  // declarations continue after the parameters
    EXPECT_EQ(DeclList(scope), (std::vector<Symbol*>{self, x, local}));
    EXPECT_EQ(GetGenericFlavorType(), nullptr);

    // A nested routine inside a generic class body is generic too.
    cls.typeParams = true;
    TableFakeType plain{10, 0};
    Symbol* nested = NewSymbol(kSymProc, AsType(&plain), "Nested");
    EnterScope();
    // The mark is set on the outer scope, and the nested routine takes it over although its own
    // type has no type parameters.
    symtabState.curScope->outer->inGeneric = 1;
    SetupProcScope(1, nested);
    EXPECT_EQ(symtabState.curScope->inGeneric, 1);
    EXPECT_EQ(symtabState.curScope->failureLabel, nullptr);
    // The scope is generic now, so the class of the surrounding body is returned, where the same
    // call gave null before.
    EXPECT_EQ(GetGenericFlavorType(), AsType(&cls));
}

TEST_F(SymtabTest, GenericRoutinesAndOptionOne) {
    InstallTypeServices();
    TableFakeType owner{21, 0};
    owner.typeParams = true;
    TableFakeType routine{10, 0};
    routine.typeParams = true;
    routine.declaring = &owner;
    Symbol* proc = NewSymbol(kSymProc, AsType(&routine), "Map");
    EnterScope();
    SetupProcScope(2, proc);
    EXPECT_EQ(symtabState.curScope->inGeneric, 1);
    // For a routine with type parameters of its own, the result is the type that declares it.
    EXPECT_EQ(GetGenericFlavorType(), AsType(&owner));

    TableFakeType cls{21, 0};
    TableFakeType methodType{10, 0x40};
    Symbol* m = NewSymbol(kSymMethod, AsType(&methodType), "M");
    // Cleared first, so that the check below can tell that the call did not set it.
    symtabState.bodyType = nullptr;
    EnterScope();
    // Option 0x01 limits the setup: the owner is recorded, but the body type is left alone.
    SetupMethodScopeEx(AsType(&cls), m, m, 3, AsType(&methodType), 0x01);
    EXPECT_EQ(symtabState.bodyType, nullptr);  // only owner, code and declarations
    EXPECT_EQ(symtabState.curScope->owner, m);
}

TEST_F(SymtabTest, HelperMethodBodiesSeeTheExtendedType) {
    InstallTypeServices();
    TableFakeType generic{21, 0};
    TableFakeType instance{21, 0};
    // The helper extends an instantiated type, which in turn points to the generic that it was
    // made from.
    instance.generic = &generic;
    TableFakeType helper{25, 0};
    helper.extended = &instance;
    TableFakeType methodType{10, 0x40};
    Symbol* m = NewSymbol(kSymMethod, AsType(&methodType), "Twice");
    SetContainerType(m, AsType(&helper));
    symtabServices.typeForm = [](const TypeRecord* t) { return F(t)->form; };

    EnterScope();
    SetupHelperMethodScope(4, m);
    // The helper is cached at the instantiated type, not at its generic.
    EXPECT_EQ(instance.cachedHelper, &helper);
    EXPECT_EQ(symtabState.contextType, AsType(&generic));  // the instantiated type's generic
    // The two types differ in a helper's method: the body belongs to the helper, while names are
    // looked up in the type it extends.
    EXPECT_EQ(symtabState.bodyType, AsType(&helper));
    EXPECT_EQ(symtabState.curScope->inGeneric, 0);

    helper.typeParams = true;
    EnterScope();
    // The same method now counts as generic because the helper has type parameters; nothing else
    // was changed.
    SetupHelperMethodScope(4, m);
    EXPECT_EQ(symtabState.curScope->inGeneric, 1);
}

TEST_F(SymtabTest, DefinitionEntriesAndDocumentationFollowTheOptions) {
    static std::vector<std::string> seen;
    seen.clear();
    symtabServices.genDefEntry = [](Symbol* s, std::int32_t, std::int32_t) {
        seen.push_back(std::string("def:") + s->name);
    };
    symtabServices.setSymDoc = [](Symbol* s) { seen.push_back(std::string("doc:") + s->name); };
    // At level 0 a routine leaves no definition entry, and at level 1 it does, so Quiet is missing
    // from the list below.
    compOptions.switches['Y' - 'A'] = 0;
    ProcEnter(HashName("Quiet"), "Quiet", 0);
    compOptions.switches['Y' - 'A'] = 1;
    ProcEnter(HashName("Loud"), "Loud", 0);
    // Entering a name through SymEnterEx leaves an entry only when the options ask for it,
    // whatever the level.
    Enter("NoDef");
    Enter("WithDef", kEnterCheckDup | kEnterDefEntry | kEnterDoc);
    // Option 0x01 asks for the documentation of the member alone, so there is no definition entry
    // for it.
    MakeFieldOrMethodEx(HashName("Fld"), "Fld", 0x01);
    Symbol* t = EnterTypeSymToUnitScope("TRec", nullptr, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"def:Loud", "def:WithDef", "doc:WithDef", "doc:Fld"}));
    EXPECT_EQ(t->kind, kSymType);
    EXPECT_EQ(unit->symTab[t->hash], t);
    EXPECT_EQ(t->next, nullptr);  // not in a declaration list until linked
    // With this option the symbol is made but kept out of the hash table, so its bucket does not
    // start with it.
    Symbol* hidden = EnterTypeSymToUnitScope("THidden", nullptr, kEnterNoBucket);
    EXPECT_NE(unit->symTab[hidden->hash], hidden);
}
