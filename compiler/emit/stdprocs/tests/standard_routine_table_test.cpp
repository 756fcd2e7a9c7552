// The standard routines System declares when it is compiled, and what their table tells the rest
// of the compiler: the browser's and code insight's texts and procedure types, the results a
// statement may drop, and whether an intrinsic call has side effects.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser_scope_symbols.h"
#include "browser_symbol_text.h"
#include "diagnostics.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "standard_procedure_types.h"
#include "standard_routine_fixture.h"
#include "standard_routine_ids.h"
#include "standard_routine_queries.h"
#include "standard_routine_table.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StandardRoutineTableTest : public StdProcTest {
protected:
    void SetUp() override {
        StdProcTest::SetUp();
        ASSERT_TRUE(CompileMainUnit(""));
        ASSERT_THAT(Messages(), IsEmpty());
        system = FindCompiledUnit("System");
        ASSERT_NE(system, nullptr);
    }
    // The routines System declares under the row's name (a leading "_" is kept as "@"): the one in
    // its table and the overloads chained to it.
    std::vector<Symbol*> Declarations(std::int32_t id) const {
        std::string name = magicName[id] + 1;
        if (name[0] == '_') name[0] = '@';
        std::vector<Symbol*> found;
        for (Symbol* s = system->symTab[HashName(name.c_str())]; s && found.empty(); s = s->hashNext)
            if (s->level >= 0 && NameCmp(s->name, name.c_str()) == 0) found.push_back(s);
        while (!found.empty() && found.back()->type && found.back()->type->form == kFormProcedure &&
               found.back()->type->proc.nextOverload)
            found.push_back(found.back()->type->proc.nextOverload);
        return found;
    }
    Symbol* Routine(std::int32_t id) const {
        std::vector<Symbol*> found = Declarations(id);
        return found.empty() ? nullptr : found[0];
    }
    // An intrinsic call node of the routine over the arguments.
    static Node* IntrinsicCall(Symbol* routine, TypeRecord* type, Node* args) {
        return MakeOp(kNodeIntrinsicCall, type, SymNode(routine), args);
    }
    UnitRecord* system = nullptr;
};

// Each built-in heading of a row becomes one routine of the row's id: the count byte says how many
// the text holds.
int HeadingsIn(const char* text) {
    if (!text) return 1;
    int count = 0;
    for (const char* p = text; (p = std::strstr(p, "function ")) != nullptr; ++p) ++count;
    for (const char* p = text; (p = std::strstr(p, "procedure ")) != nullptr; ++p) ++count;
    return count;
}

// The blocks live on the tracked heap.
std::size_t LiveBlocks() {
    std::size_t n = 0;
    for (MemBlockHeader* h = memRoot.next; h && h != &memRoot; h = h->next) ++n;
    return n;
}

TEST_F(StandardRoutineTableTest, SystemDeclaresEveryRowAsStandardRoutinesOfItsId) {
#ifdef QX_TARGET_X86
    EXPECT_EQ(kStdRoutineRows, 108);
#else
    EXPECT_EQ(kStdRoutineRows, 103);
#endif
    for (std::int32_t id = 0; id < kStdRoutineRows; ++id) {
        SCOPED_TRACE(magicName[id]);
        std::vector<Symbol*> declared = Declarations(id);
        EXPECT_EQ(static_cast<int>(declared.size()), HeadingsIn(stdProcDecls[id]));
        for (Symbol* s : declared) {
            EXPECT_EQ(s->kind, kSymStdProc);
            EXPECT_EQ(s->value, static_cast<std::uint64_t>(id));
            EXPECT_NE(s->flags & 0x40, 0);
            if (!stdProcDecls[id]) {
                // A name without declarations: exactly the predefined mark and no type.
                EXPECT_EQ(s->flags, 0x40);
                ASSERT_NE(s->type, nullptr);
                EXPECT_EQ(s->type->form, kFormUntyped);
            } else {
                ASSERT_NE(s->type, nullptr);
                EXPECT_EQ(s->type->form, kFormProcedure);
            }
        }
    }
    struct Count {
        std::int32_t id;
        std::size_t declarations;
    };
    for (Count c : {Count{kStdRoutineWrite, 2},
                    {kStdRoutineWriteln, 3},
                    {kStdRoutineAtomicCmpExchange, 8},
                    {kStdRoutineDefault, 1}}) {
        SCOPED_TRACE(magicName[c.id]);
        EXPECT_EQ(Declarations(c.id).size(), c.declarations);
    }
    Symbol* byDefault = Routine(kStdRoutineDefault);
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->flags, 0x40);
    EXPECT_EQ(byDefault->type->form, kFormUntyped);
}

TEST_F(StandardRoutineTableTest, TextsAndProcedureTypesForCodeInsightAndTheBrowser) {
    Symbol* sqr = Routine(kStdRoutineSqr);
    ASSERT_NE(sqr, nullptr);
    EXPECT_STREQ(GetStdProcTypeText(sqr), "X: <Real Int64 or Integer> ");
    EXPECT_STREQ(GetStdProcRetVal(sqr), "<Real Int64 or Integer>");
    EXPECT_EQ(GetStdProcRetVal(Routine(kStdRoutineInclude)), nullptr);
    EXPECT_EQ(GetStdProcTypeText(Routine(kStdRoutineBreak)), nullptr);

    // The pieces between ";" are the parameters, their names the whole trimmed texts.
    Symbol* inc = Routine(kStdRoutineInc);
    TypeRecord* type = GetStdProcType(inc);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->form, kFormProcedure);
    EXPECT_EQ(type->proc.resultType, &voidType);
    std::vector<std::string> names;
    for (Symbol* p = type->proc.params; p; p = p->next) {
        names.push_back(p->name);
        EXPECT_EQ(p->kind, kSymValParam);
        EXPECT_EQ(p->type, &voidType);
    }
    EXPECT_THAT(names, ElementsAre("var X: Ordinal", "[ N: Integer]"));
    // Asked again: the same record. Another routine: a record of its own, the previous one and
    // its parameters freed (Dec's record and two parameters take the place of Inc's).
    EXPECT_EQ(GetStdProcType(inc), type);
    std::size_t live = LiveBlocks();
    TypeRecord* dec = GetStdProcType(Routine(kStdRoutineDec));
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(LiveBlocks(), live);
    EXPECT_EQ(GetStdProcType(Routine(kStdRoutineBreak))->proc.params, nullptr);
    EXPECT_EQ(LiveBlocks(), live - 2);
    TypeRecord* write = GetStdProcType(Routine(kStdRoutineWriteln));
    names.clear();
    for (Symbol* p = write->proc.params; p; p = p->next) names.push_back(p->name);
    EXPECT_THAT(names, ElementsAre("[var F: File]", "[ P1", "[ ..., PN] ]"));
    EXPECT_EQ(GetStdProcType(Routine(kStdRoutineBreak))->proc.params, nullptr);

    // Through the library's hooks: code insight's symbol list of the routine, the browser's
    // declaration text.
    ScopeSymbols list = SymListOfScope(inc);
    ASSERT_NE(list.first, nullptr);
    EXPECT_STREQ(list.first->name, "var X: Ordinal");
    char text[256];
    BrowserGetSymbolTextBuff(Routine(kStdRoutineLength), text, sizeof text, kBrTextFull);
#ifdef QX_TARGET_X86
    EXPECT_STREQ(text, "func  Length(S: <string or dynamic array>): Integer");
#else
    EXPECT_STREQ(text, "func  Length(S: <string or dynamic array>): <Integer or NativeInt>");
#endif
    BrowserGetSymbolTextBuff(Routine(kStdRoutineInclude), text, sizeof text, kBrTextFull);
    EXPECT_STREQ(text, "proc  Include(var S: Set; I: Ordinal)");
}

// Only the four atomic functions may stand alone as a statement, and only under {$X+}.
TEST_F(StandardRoutineTableTest, OnlyAtomicResultsAreDroppedAndOnlyUnderExtendedSyntax) {
    for (char x : {'+', '-'}) {
        compOptions.switches['X' - 'A'] = x == '+';
        for (std::int32_t id = 0; id < kStdRoutineRows; ++id) {
            Symbol* routine = Routine(id);
            ASSERT_NE(routine, nullptr) << magicName[id];
            bool atomic = id >= kStdRoutineAtomicCmpExchange && id <= kStdRoutineAtomicDecrement;
            EXPECT_EQ(CanDropStdProcResult(IntrinsicCall(routine, StdType(kStdInteger), nullptr)),
                      atomic && x == '+' ? 1 : 0)
                << magicName[id] << " $X" << x;
        }
    }
    // Not an intrinsic call: never.
    compOptions.switches['X' - 'A'] = 1;
    Node* call = MakeOp(kNodeCall, StdType(kStdInteger), SymNode(Routine(kStdRoutineAtomicIncrement)), nullptr);
    EXPECT_EQ(CanDropStdProcResult(call), 0);
}

TEST_F(StandardRoutineTableTest, SideEffectsOfIntrinsicCalls) {
    Node* i = MakeIntConst(StdType(kStdInteger), 1);
    auto args = [&](int n) {
        Node* list = nullptr;
        for (int k = 0; k < n; ++k) list = MakeArgNode(i, list);
        return list;
    };
    Node* checkedAbs = IntrinsicCall(Routine(kStdRoutineAbs), StdType(kStdInteger), args(1));
    checkedAbs->nodeFlags |= kNodeOverflowCheck;
    Node* checkedRealAbs = IntrinsicCall(Routine(kStdRoutineAbs), StdType(kStdExtended), args(1));
    checkedRealAbs->nodeFlags |= kNodeOverflowCheck;
    Node* remainderLeftOut = args(4);
    remainderLeftOut->op2->op2->op2->op1 = nullptr;
    struct Case {
        const char* what;
        Node* call;
        int effect;
    } cases[] = {
        {"Abs checked", checkedAbs, 1},
        {"Abs unchecked", IntrinsicCall(Routine(kStdRoutineAbs), StdType(kStdInteger), args(1)), 0},
        {"Abs of a real", checkedRealAbs, 0},
        {"MulDivInt64 with a remainder", IntrinsicCall(Routine(kStdRoutineMulDivInt64), nullptr, args(4)), 1},
        {"MulDivInt64 without", IntrinsicCall(Routine(kStdRoutineMulDivInt64), nullptr, args(3)), 0},
        {"MulDivInt64, no fourth value", IntrinsicCall(Routine(kStdRoutineMulDivInt64), nullptr, remainderLeftOut), 0},
        {"SizeOf", IntrinsicCall(Routine(kStdRoutineSizeOf), nullptr, args(1)), 0},
        {"Dispose", IntrinsicCall(Routine(kStdRoutineDispose), nullptr, args(1)), 1},
        {"SetLength", IntrinsicCall(Routine(kStdRoutineSetLength), nullptr, args(2)), 1},
        {"AtomicExchange", IntrinsicCall(Routine(kStdRoutineAtomicExchange), nullptr, args(2)), 1},
        {"GetTypeKind", IntrinsicCall(Routine(kStdRoutineGetTypeKind), nullptr, args(1)), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSideEffectStdProcCall(c.call), c.effect) << c.what;
    // The side-effect walk of the tree asks the table.
    EXPECT_EQ(HasSideEffectNode(MakeOp(42, StdType(kStdInteger), checkedAbs, i)), 1);
    EXPECT_EQ(HasSideEffectNode(MakeOp(42, StdType(kStdInteger), cases[1].call, i)), 0);

    // A routine that is always lowered to other nodes has no intrinsic call: asked about one, the
    // compile ends.
    host.messages.clear();
    EXPECT_NE(Protected([&] { IsSideEffectStdProcCall(IntrinsicCall(Routine(kStdRoutineLength), nullptr, args(1))); }),
              0);
    EXPECT_THAT(Messages(), ElementsAre("F2084 Internal Error: ST8030"));
    host.messages.clear();
    fatalErrorFlag = false;
    ClearMultipleMessageSupressionCache();
    EXPECT_NE(Protected([&] { IsSideEffectStdProcCall(IntrinsicCall(&definedSymbol, nullptr, args(1))); }), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("F2084 Internal Error: ST8", 0), 0u);
}

}  // namespace
