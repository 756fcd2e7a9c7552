// The need words the handlers give compiled statements.

#include <gtest/gtest.h>

#include "need_words.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_pass_state.h"
#include "type_records.h"
#include "temp_fields.h"
#include "temps_fixture.h"
#include "tree_nodes.h"

namespace {

// Checks the need words that handlers store on nodes, first for statements compiled from source
// and then for standard routine calls built by hand. Each table row gives a statement or routine
// id with the least counts and the registers it must claim. The tests compile a small routine
// through the fixture, copy the node's need word inside the inspector, and compare it once the
// compile is over. One further test looks at the use and definition sets of a plain assignment.
struct NeedCase {
    const char* statement;
    int kind;              // the node looked at
    int minG;              // at least this many general registers
    int minF;              // and floating-point slots
    NeedWord registers;    // these registers needed
    NeedWord noRegisters;  // and none of these
};

TEST_F(TempsTest, OperatorsNeedTheirInstructionsRegisters) {
    // The rows come in contrasting groups. Division by 8 must avoid EAX and EDX, while division by
    // 10 or by a variable needs both, because the divide instruction works on that pair. A shift
    // by a variable needs ECX, since its count is taken from CL, but a shift by 3 does not.
    // Calling through the variable pv asks for one general register more than calling Q directly.
    const NeedCase cases[] = {
        {"x := y div 8", 45, 1, 0, 0, kNeedEAX | kNeedEDX},
        {"x := y mod 16", 46, 1, 0, 0, kNeedEAX | kNeedEDX},
        {"x := y div 10", 45, 1, 0, kNeedEAX | kNeedEDX, 0},
        {"x := y div z", 45, 1, 0, kNeedEAX | kNeedEDX, 0},
        {"x := y shl z", 50, 2, 0, kNeedECX, 0},
        {"x := y shr z", 51, 2, 0, kNeedECX, 0},
        {"x := y shl 3", 50, 1, 0, 0, kNeedECX},
        {"x := y + z", 42, 1, 0, 0, kNeedAllRegs},
        {"x := y - z", 43, 1, 0, 0, kNeedAllRegs},
        {"Q(x, y, z, x, y)", kNodeCall, 3, 0, kNeedEAX | kNeedEDX | kNeedECX, 0},
        {"pv(x, y, z, x, y)", kNodeCall, 4, 0, kNeedEAX | kNeedEDX | kNeedECX, 0},
        {"Q2(x)", kNodeCall, 1, 0, kNeedEAX | kNeedEDX | kNeedECX, 0},
        {"i := j + k", 70, 1, 0, kNeedEAX | kNeedEDX, 0},
        {"i := j * k", 72, 0, 1, kNeedEAX | kNeedEDX | kNeedECX, 0},
        {"i := x", kNodeConvert, 1, 0, kNeedEAX | kNeedEDX, 0},
        {"r := r2 * r3", 102, 0, 1, 0, kNeedAllRegs},
    };
    for (const NeedCase& c : cases) {
        NeedWord need = 0;
        bool found = false;
        ASSERT_TRUE(Prepare(
            // The targets are read afterwards, so that no assignment is dead.
            std::string("procedure Q(a, b, c, d, e: Integer); begin end; procedure Q2(a: Integer); "
                        "begin end; type TQ = procedure(a, b, c, d, e: Integer); "
                        "procedure S(a: Integer; b: Int64; c: Double); begin end; "
                        "procedure P; var x, y, z: Integer; pv: TQ; i, j, k: Int64; r, r2, r3: Double; begin ") +
                c.statement + "; S(x, i, r); end;",
            "P",
            [&](Node* body) {
                // First returns the earliest node of the kind, and the tested statement stands
                // before the closing call of S, so a kNodeCall row sees its own call.
                if (Node* n = First(body, c.kind)) {
                    found = true;
                    need = NodeTemps(n);
                }
            }))
            << c.statement;
        // Without this check a missing node would leave need at 0, and rows with low minimums
        // could pass unseen.
        ASSERT_TRUE(found) << c.statement;
        // The counts are lower bounds, so a handler may ask for more. Registers named in neither
        // mask are not checked.
        EXPECT_GE(NeedGCount(need), c.minG) << c.statement;
        EXPECT_GE(NeedFCount(need), c.minF) << c.statement;
        EXPECT_EQ(need & c.registers, c.registers) << c.statement;
        EXPECT_EQ(need & c.noRegisters, 0) << c.statement;
    }
}

TEST_F(TempsTest, ARegisterLocalTargetIsADefinitionThatNeedsNothing) {
    NeedWord need = 0, valueNeed = 0;
    StmtSets sets;
    std::uint32_t xBit = 0, yBit = 0;
    ASSERT_TRUE(
        Prepare("procedure S(a: Integer); begin end; procedure P; var x, y: Integer; begin x := y + 1; S(x); end;", "P",
                [&](Node* body) {
                    Node* assignment = First(body, kNodeAssignOrd);
                    need = NodeTemps(assignment);
                    valueNeed = NodeTemps(assignment->op2);
                    // Sets and needs are copied here because the prepared tree is not kept after
                    // the inspector returns.
                    sets = StmtSetsOf(assignment);
                    xBit = 1u << SymVarNum(Local("x"));
                    yBit = 1u << SymVarNum(Local("y"));
                }));
    // In x := y + 1 the target x is defined both certainly and possibly, and y is the sole read.
    // The later S(x) is a statement of its own and adds no use of x here.
    EXPECT_EQ(sets.dDef, xBit);
    EXPECT_EQ(sets.pDef, xBit);
    EXPECT_EQ(sets.use, yBit);
    // The assignment adds nothing to its value's need beyond a floor of one general register: a
    // value count of 0 becomes 1, and 2 stays 2.
    EXPECT_EQ(need, NeedAtLeastG(valueNeed, 1));
}

}  // namespace

namespace {

// One standard routine call to build, with the least need it must get. A null resultVar makes the
// call void, and a null argument gives it no argument list.
struct StdCase {
    std::int32_t id;
    const char* resultVar;  // the local whose type the call yields, or none
    const char* argument;   // the local passed, dereferenced when it is the pointer p
    int minG, minF;
    NeedWord registers;
    std::uint8_t scopeFlags;
};

TEST_F(TempsTest, StandardRoutineCallsNeedWhatTheirIdSays) {
    // Some ids appear twice because the operand changes the need: the compare-exchange wants two
    // general registers for x but three for a dereferenced pointer, and kStdRoutineOrd wants EAX
    // and EDX for an Integer but the whole call mark for a Double.
    const StdCase cases[] = {
        {kStdRoutineSetLength, nullptr, "x", 0, 0, kNeedCallMark, 0},
        {kStdRoutineAtomicExchange, "x", "x", 2, 0, 0, 0},
        {kStdRoutineMemoryBarrier, nullptr, nullptr, 1, 0, 0, 0},
        {kStdRoutineAddressOfReturnAddress, "x", nullptr, 1, 0, 0, kScopeReadsReturnAddress},
        {kStdRoutineAtomicCmpExchange, "x", "x", 2, 0, kNeedEAX, 0},
        {kStdRoutineAtomicCmpExchange, "x", "p", 3, 0, kNeedEAX, 0},
        {kStdRoutineOrd, "x", "x", 2, 0, kNeedEAX | kNeedEDX, 0},
        {kStdRoutineOrd, "r", "r", 0, 0, kNeedCallMark, 0},
#ifdef QX_TARGET_X86
        {kStdRoutineAbs, "x", "x", 2, 0, kNeedEAX | kNeedEDX, 0},
        {kStdRoutineAbs, "r", "r", 0, 1, 0, 0},
        {kStdRoutineSqr, "r", "r", 0, 1, 0, 0},
        {kStdRoutineBuiltInArcTan, "r", "r", 0, 2, 0, 0},
        {kStdRoutineBuiltInCos, "r", "r", 0, 1, 0, 0},
#else
        {kStdRoutineVarArgGetValue, "x", "x", 1, 0, 0, 0},
        {kStdRoutineAbs, "r", "r", 0, 0, kNeedCallMark, 0},
#endif
    };
    for (const StdCase& c : cases) {
        NeedWord need = 0;
        std::uint8_t flags = 0;
        // Built by the preparer and read by the inspector, so the pointer has to live outside
        // both.
        Node* call = nullptr;
        ASSERT_TRUE(Prepare(
            "procedure P; var x: Integer; r: Double; p: ^Integer; begin x := 1; end;", "P",
            [&](Node*) {
                need = NodeTemps(call);
                flags = symtabState.curScope->routineFlags;
            },
            [&](Node* body) {
                Symbol* routine = NewSymbol(kSymStdProc, nullptr, "Std");
                // The routine's id travels in the symbol's value.
                routine->value = static_cast<std::uint64_t>(c.id);
                Node* arg = nullptr;
                if (c.argument) {
                    Symbol* s = Local(c.argument);
                    arg = c.argument[0] == 'p' ? MakeOp(kNodeIndir, Local("x")->type, nullptr, nullptr) : SymNode(s);
                    // The pointer being dereferenced sits in op2; op1 stays null.
                    if (c.argument[0] == 'p') arg->op2 = SymNode(s);
                }
                TypeRecord* type = c.resultVar ? Local(c.resultVar)->type : VoidType();
                // An argument is followed by x twice, so calls with arguments share one list of
                // three whatever their id.
                Node* args = arg ? MakeArgList3(arg, SymNode(Local("x")), SymNode(Local("x"))) : nullptr;
                call = MakeOp(172, type, SymNode(routine), args);
                // The statement becomes the call's expression statement.
                Node* statement = First(body, kNodeAssignOrd);
                // The node is reused in place, which keeps it linked into the body; op2 is cleared
                // so that the old value 1 does not stay attached.
                statement->kind = 175;
                statement->op1 = call;
                statement->op2 = nullptr;
            }))
            << c.id;
        EXPECT_GE(NeedGCount(need), c.minG) << c.id;
        EXPECT_GE(NeedFCount(need), c.minF) << c.id;
        // For a row holding kNeedCallMark this demands all bits of the mark, including its
        // floating-point count.
        EXPECT_EQ(need & c.registers, c.registers) << c.id;
        // A row with no scope flags passes here whatever the scope holds.
        EXPECT_EQ(flags & c.scopeFlags, c.scopeFlags) << c.id;
    }
}

}  // namespace
