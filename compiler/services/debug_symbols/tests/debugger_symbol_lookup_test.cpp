// Names at the execution point over compiled units: the executing routine's locals before the
// method's members, members before the unit's symbols, the unit before the used units and every
// other unit, and all of them before the register names; private members seen from their own unit
// only; static locals of nested scopes; units not yet linked to their module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debugger_registers.h"
#include "debugger_symbol_lookup.h"
#include "memory.h"
#include "name_hash.h"
#include "process_state.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Names are repeated on purpose: Shared is a field and a parameter of M, Member a field and a unit
// variable, OuterVar a local of Outer and of Inner. Both rcx and ecx are variables, so a register
// name is hidden on either target. Renaming one of them removes the conflict a test depends on.
const char* const kUnitV =
    "unit V;\n"
    "interface\n"
    "type\n"
    "  TK = class\n"
    "  private\n"
    "    Secret: Integer;\n"
    "  public\n"
    "    Shared: Integer;\n"
    "    Member: Integer;\n"
    "    procedure M(Shared: Integer);\n"
    "  end;\n"
    "  TKHelper = class helper for TK\n"
    "    function FromHelper: Integer;\n"
    "  end;\n"
    "var Member, Global, rcx, ecx: Integer;\n"
    "procedure Outer;\n"
    "implementation\n"
    "procedure TK.M(Shared: Integer);\n"
    "var Local: Integer;\n"
    "begin end;\n"
    "function TKHelper.FromHelper: Integer;\n"
    "begin Result := 0; end;\n"
    "procedure Outer;\n"
    "var OuterVar: Integer;\n"
    "  procedure Inner;\n"
    "  var InnerVar, OuterVar: Integer;\n"
    "  begin end;\n"
    "begin end;\n"
    "end.\n";

// W uses V, so code in InW reaches V's variables through a used unit, while OnlyW is a name that V
// can find only by going on to units it does not use.
const char* const kUnitW =
    "unit W;\n"
    "interface\n"
    "uses V;\n"
    "var OnlyW: Integer;\n"
    "procedure InW;\n"
    "implementation\n"
    "procedure InW; var Here: Integer; begin end;\n"
    "end.\n";

#ifndef QX_TARGET_X86
// The shadowed name must be one that unit V declares as a variable, and the free name one that
// neither unit declares. The instruction pointer is written in upper case, so finding it also
// exercises matching without regard to case.
const char* const kShadowedRegister = "rcx";
const char* const kFreeRegister = "rdx";
const char* const kIpRegister = "RIP";
#else
const char* const kShadowedRegister = "ecx";
const char* const kFreeRegister = "edx";
const char* const kIpRegister = "EIP";
#endif

// These live at file level because the relink hook is a plain function pointer: the lambda
// assigned to it cannot capture the fixture. SetUp clears both for each test.
int relinks = 0;
int relinkRaises = 0;

// Every test gets units V and W freshly compiled and one call frame. ExecuteIn points that frame
// at a unit and routine and publishes it in processState, and Lookup then resolves a name from
// there. Tests that want no execution point set the current frame to null instead.
class DebuggerSymbolLookupTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "TClassHelperBase = class end; implementation end.");
        Source("V", kUnitV);
        Source("W", kUnitW);
        // Only W is compiled by request; V comes along through the uses clause and is fetched by
        // name afterwards.
        w = Compile("W");
        ASSERT_NE(w, nullptr) << ::testing::PrintToString(Messages());
        v = FindCompiledUnit("V");
        ASSERT_NE(v, nullptr);
        relinks = 0;
        relinkRaises = 0;
        savedRelink = debugSymbolServices.relinkUnit;
        // Counts each request and leaves the unit's state alone unless relinkRaises is set, so a
        // test can play both a relink that fails and one that succeeds.
        debugSymbolServices.relinkUnit = [](UnitRecord* unit) {
            ++relinks;
            if (relinkRaises) unit->state = 8;
        };
        frame = CallFrame{};
    }
    void TearDown() override {
        processState.currentFrame = nullptr;
        // Services are process-wide, so the hooks set here or in a test must not reach the next
        // one.
        debugSymbolServices.relinkUnit = savedRelink;
        debugSymbolServices.allMembersVisible = nullptr;
        CompileTest::TearDown();
    }
    // The routine symbol of the unit's list with this name (the implementation of a method too).
    static Symbol* Routine(UnitRecord* unit, const char* name) {
        // The unit's own list holds method implementations under their qualified names, which is
        // why callers ask for "TK.M" and not "M". A null result means no routine has that name.
        for (Symbol* s = unit->unitScope->symList; s; s = s->next)
            if (s->kind == kSymProc && NameCmp(s->name, name) == 0) return s;
        return nullptr;
    }
    static Symbol* LocalOf(Symbol* routine, const char* name) {
        // Parameters and locals share this one chain: for TK.M it yields the parameter Shared as
        // well as the variable Local, and it begins with Self.
        for (Symbol* s = routine->type->proc.params; s; s = s->next)
            if (NameCmp(s->name, name) == 0) return s;
        return nullptr;
    }
    static Symbol* MemberOf(UnitRecord* unit, const char* type, const char* name) {
        // The type must exist in the unit, since the result of Own is used unchecked; only a
        // missing member gives null.
        for (Symbol* m = Own(unit, type)->type->st.members; m; m = m->next)
            if (NameCmp(m->name, name) == 0) return m;
        return nullptr;
    }
    // There is a single frame, so each call replaces the previous execution point.
    void ExecuteIn(UnitRecord* unit, Symbol* routine) {
        frame.unit = unit;
        frame.routine = routine;
        processState.currentFrame = &frame;
    }
    // The hash has to come from the same name that is passed along with it.
    static Symbol* Lookup(const char* name) { return LookupAtExecutionPoint(HashName(name), name); }

    UnitRecord* v = nullptr;
    void (*savedRelink)(UnitRecord*) = nullptr;
    UnitRecord* w = nullptr;
    CallFrame frame{};
};

// Runs from inside TK.M, where every kind of scope is populated, and expects each name to resolve
// to the innermost symbol that bears it.
TEST_F(DebuggerSymbolLookupTest, EachScopeHidesTheNextOne) {
    Symbol* m = Routine(v, "TK.M");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->type->proc.routineFlags & 0x4) << "the implementation is a method";
    ExecuteIn(v, m);
    struct Case {
        const char* name;
        Symbol* expected;
        const char* why;
    };
    // Expected symbols are fetched straight from the declaring list, so a hit in the wrong scope
    // fails even though the names are equal. For Shared, the parameter of M must come back and not
    // the field of TK.
    const Case cases[] = {
        {"Shared", LocalOf(m, "Shared"), "a parameter hides the member of its name"},
        {"LOCAL", LocalOf(m, "Local"), "locals are found without regard to case"},
        {"Member", MemberOf(v, "TK", "Member"), "a member hides the unit's variable"},
        {"Secret", MemberOf(v, "TK", "Secret"), "a private member is seen from its own unit"},
        {"Global", Own(v, "Global"), "the unit's own variable"},
        {kShadowedRegister, Own(v, kShadowedRegister), "a unit variable hides the register of its name"},
        {"OnlyW", Own(w, "OnlyW"), "another unit of the process"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null expectation would let a failed lookup pass as correct.
        ASSERT_NE(c.expected, nullptr);
        EXPECT_EQ(Lookup(c.name), c.expected) << c.why;
    }
    // Nothing sets this context directly: it is what the lookups above left behind in symtabState.
    EXPECT_EQ(symtabState.curMethod, m) << "the method is the symbol tables' method context";
    EXPECT_EQ(symtabState.contextType, Own(v, "TK")->type);
    // A member named without qualifier is reached through the method's Self: without it the
    // expression's member step found no instance and answered E2124.
    ASSERT_NE(m->type->proc.routineFlags & kProcFlagHasSelf, 0u);
    // Self is the first entry of the parameter chain, ahead of the declared Shared.
    EXPECT_EQ(symtabState.selfParam, m->type->proc.params);
    ASSERT_NE(symtabState.selfParam, nullptr);
    EXPECT_STREQ(symtabState.selfParam->name, "Self");
    Symbol* reg = Lookup(kFreeRegister);
    ASSERT_NE(reg, nullptr) << "a name nothing else declares is a register";
    EXPECT_STREQ(reg->name, kFreeRegister);
    EXPECT_EQ(Lookup("Nowhere"), nullptr);
}

// A helper and the class it helps see each other's members: first FromHelper is asked for from a
// method of TK, then TK's Member from a method of the helper.
TEST_F(DebuggerSymbolLookupTest, HelpersMembersAreSeenFromMethodsOnBothSides) {
    InitDbugSymtab(DbugLookupSymbol, DbugObjFldLookup, DbugFindExecutionUnit);
    debugSymbolServices.lookupSymbol = LookupAtExecutionPoint;
    debugSymbolServices.findExecutionUnit = ExecutionUnit;
    Symbol* m = Routine(v, "TK.M");
    Symbol* fromHelper = Routine(v, "TKHelper.FromHelper");
    ASSERT_NE(fromHelper, nullptr);
    ExecuteIn(v, m);
    Symbol* found = Lookup("FromHelper");
    ASSERT_NE(found, nullptr) << "the helper in force for the method's class";
    // The expected symbol is the declaration among the helper's members, not the implementation
    // held in fromHelper.
    EXPECT_EQ(found, MemberOf(v, "TKHelper", "FromHelper"));
    ExecuteIn(v, fromHelper);
    // V also has a variable called Member, so getting the field shows that the helped class is
    // searched before the unit.
    EXPECT_EQ(Lookup("Member"), MemberOf(v, "TK", "Member")) << "the helped class's field from the helper's method";
    DeinitDbugSymtab();
}

// The last argument of DbugObjFldLookup is the unit that asks. With the same type, hash and name,
// V gets Secret and W gets null, until the allMembersVisible service answers 1 for V.
TEST_F(DebuggerSymbolLookupTest, APrivateMemberIsSeenFromItsOwnUnitOnly) {
    TypeRecord* tk = Own(v, "TK")->type;
    Symbol* secret = MemberOf(v, "TK", "Secret");
    std::uint8_t hash = HashName("Secret");
    EXPECT_EQ(DbugObjFldLookup(tk, hash, "Secret", v), secret);
    EXPECT_EQ(DbugObjFldLookup(tk, hash, "Secret", w), nullptr);
    EXPECT_EQ(DbugObjFldLookup(tk, HashName("Shared"), "Shared", w), MemberOf(v, "TK", "Shared"))
        << "a public member is seen from everywhere";
    // The service is asked about the unit declaring the member, not the one asking: it answers 1
    // for V alone, and that is enough for W to see Secret.
    debugSymbolServices.allMembersVisible = [](UnitRecord* unit) { return NameCmp(unit->name, "V") == 0 ? 1 : 0; };
    EXPECT_EQ(DbugObjFldLookup(tk, hash, "Secret", w), secret) << "the declaring unit shows all its members";

    // From code of W the member is not found, and the name stays unresolved.
    debugSymbolServices.allMembersVisible = nullptr;
    Symbol* inW = Routine(w, "InW");
    ASSERT_NE(inW, nullptr);
    ExecuteIn(w, inW);
    EXPECT_EQ(Lookup("Secret"), nullptr);
    EXPECT_EQ(Lookup("Here"), LocalOf(inW, "Here"));
    EXPECT_EQ(Lookup("OnlyW"), Own(w, "OnlyW"));
    EXPECT_EQ(Lookup("Global"), Own(v, "Global")) << "a used unit's variable";
}

// Symbols are built by hand to fix their order: Inner links to Outer through next, and the lookup
// follows that link outward. The real unit V stays the executing unit, so that its variables are
// still reached last.
TEST_F(DebuggerSymbolLookupTest, ANestedRoutineSeesItsOwnLocalsBeforeTheEnclosingOnes) {
    // A unit's list as its image keeps it: the nested routine before the one that encloses it.
    auto sym = [](const char* name, std::uint8_t kind, std::int8_t level) {
        // The name is stored at the end of the symbol, so the allocation adds its length and the
        // terminator to the fixed size.
        auto* s = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + static_cast<std::int32_t>(std::strlen(name)) + 1));
        s->kind = kind;
        s->level = level;
        s->hash = HashName(name);
        std::strcpy(s->name, name);
        return s;
    };
    auto routineType = [](Symbol* locals) {
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = kFormProcedure;
        t->proc.params = locals;
        return t;
    };
    Symbol* outerVar = sym("OuterVar", kSymVar, 1);
    // Locals lie one level below their routine: Outer is at 0 with its variable at 1, Inner at 1
    // with its variables at 2.
    Symbol* innerVar = sym("InnerVar", kSymVar, 2);
    Symbol* shadow = sym("OuterVar", kSymVar, 2);
    innerVar->next = shadow;
    Symbol* outer = sym("Outer", kSymProc, 0);
    outer->type = routineType(outerVar);
    Symbol* inner = sym("Inner", kSymProc, 1);
    inner->type = routineType(innerVar);
    inner->next = outer;
    ExecuteIn(v, inner);
    EXPECT_EQ(Lookup("InnerVar"), innerVar);
    EXPECT_EQ(Lookup("OuterVar"), shadow) << "the nested routine's own comes first";
    // Unlinking the shadow leaves the enclosing routine's variable as the only OuterVar in reach.
    innerVar->next = nullptr;
    EXPECT_EQ(Lookup("OuterVar"), outerVar) << "then the enclosing routine's";
    EXPECT_EQ(Lookup("Global"), Own(v, "Global"));
}

// R is at level 1, so its static locals are the level 2 variables and typed constants listed
// before it, back to the nearest routine that is also at level 1. Of several with the same name,
// the last one wins.
TEST_F(DebuggerSymbolLookupTest, StaticLocalsAreThoseAfterTheLastRoutineOfTheSameLevel) {
    // Hand-made lists of the unit: name, kind and level of each symbol before the routine R.
    struct Item {
        const char* name;
        std::uint8_t kind;
        std::int8_t level;
    };
    struct Case {
        std::vector<Item> before;
        int expected;  // index into before, or -1
    };
    // In the third list the X at index 0 is cut off by P at level 1, and the typed constant at
    // index 2 is found. In the last list P is at level 2, which does not end the search, so index
    // 0 is still reached. Levels 1 and 3 never match.
    const Case cases[] = {
        {{{"X", kSymVar, 2}}, 0},
        {{{"X", kSymVar, 2}, {"P", kSymProc, 1}}, -1},
        {{{"X", kSymVar, 2}, {"P", kSymProc, 1}, {"X", kSymTypedConst, 2}}, 2},
        {{{"X", kSymVar, 2}, {"X", kSymVar, 2}}, 1},
        {{{"X", kSymVar, 1}, {"X", kSymVar, 3}}, -1},
        {{{"Y", kSymVar, 2}}, -1},
        {{{"X", kSymVar, 2}, {"P", kSymProc, 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.size());
        Scope scope{};
        UnitRecord* unit = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        unit->unitScope = &scope;
        std::vector<Symbol*> symbols;
        // Points at the link to fill next: first the head of the scope's list, then the next field
        // of the symbol just added. List order therefore equals the order in symbols, which lets
        // expected serve as an index there.
        Symbol** tail = &scope.symList;
        auto add = [&](const char* name, std::uint8_t kind, std::int8_t level) {
            // Zeroed memory leaves next null, which ends the list after the latest symbol.
            auto* s = static_cast<Symbol*>(std::calloc(1, kSymFixedSize + std::strlen(name) + 1));
            s->kind = kind;
            s->level = level;
            s->hash = HashName(name);
            std::strcpy(s->name, name);
            *tail = s;
            tail = &s->next;
            symbols.push_back(s);
            return s;
        };
        for (const Item& i : c.before) add(i.name, i.kind, i.level);
        Symbol* r = add("R", kSymProc, 1);
        add("X", kSymVar, 2);  // after the routine: never a candidate
        // Asked in lower case, while the symbols are named in upper case, to check that case does
        // not matter here either.
        Symbol* found = SearchStaticLocal(unit, r, HashName("X"), "x");
        EXPECT_EQ(found, c.expected < 0 ? nullptr : symbols[static_cast<std::size_t>(c.expected)]);
        for (Symbol* s : symbols) std::free(s);
        std::free(unit);
    }
}

// With no frame to name a unit or routine, locals are out of reach, but unit variables and
// registers still resolve.
TEST_F(DebuggerSymbolLookupTest, OutsideEveryUnitOnlyTheProcessUnitsAndRegistersCount) {
    // No current frame and an instruction pointer no unit holds.
    processState.currentFrame = nullptr;
    EXPECT_EQ(ExecutionUnit(), nullptr);
    EXPECT_EQ(Lookup("Global"), Own(v, "Global"));
    EXPECT_EQ(Lookup("Local"), nullptr) << "no routine executes";
    Symbol* reg = Lookup(kIpRegister);
    ASSERT_NE(reg, nullptr);
    // Compared without regard to case, as the register's own spelling may differ from the
    // upper-case name asked for.
    EXPECT_EQ(NameCmp(reg->name, kIpRegister), 0);
    EXPECT_EQ(relinks, 0) << "linked units are not linked again";
}

// State 7 stands for a unit that still has to be linked. The lookup asks for a relink before using
// it, and goes on only if the state has changed to 8 afterwards.
TEST_F(DebuggerSymbolLookupTest, AUnitNotLinkedToItsModuleIsLinkedFirst) {
    processState.currentFrame = nullptr;
    v->state = 7;
    // The hook ran but left the state at 7, so not even V's own Global is found.
    EXPECT_EQ(Lookup("Global"), nullptr) << "a unit that stays unlinked ends the lookup";
    EXPECT_EQ(relinks, 1);
    // The name is both a variable of V and a register, yet neither is returned, because the lookup
    // stops at the unlinked unit.
    EXPECT_EQ(Lookup(kShadowedRegister), nullptr) << "even before the registers";
    // From here the hook moves the unit to state 8, and the same lookup that failed above
    // succeeds.
    relinkRaises = 1;
    EXPECT_EQ(Lookup("Global"), Own(v, "Global"));
    EXPECT_EQ(v->state, 8);
}

// The unit is the return value and the routine comes back through the pointer; ExecutionUnit must
// agree on the unit.
TEST_F(DebuggerSymbolLookupTest, TheExecutionPointComesFromTheCurrentFrame) {
    Symbol* outer = Routine(v, "Outer");
    ASSERT_NE(outer, nullptr);
    ExecuteIn(v, outer);
    Symbol* routine = nullptr;
    EXPECT_EQ(FindExecutionPoint(&routine), v);
    EXPECT_EQ(routine, outer);
    EXPECT_EQ(ExecutionUnit(), v);
}

}  // namespace
