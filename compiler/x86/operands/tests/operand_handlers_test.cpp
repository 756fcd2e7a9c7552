// The leaf handlers: where variables of every level live and the code that reaches them, the
// constants' immediates, x87 loads and pool entries, and the arguments' stack sizes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codegen_fixture.h"
#include "codegen_state.h"
#include "constant_operands.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_handlers.h"
#include "options.h"
#include "outer_frames.h"
#include "param_stack_size.h"
#include "pooled_constants.h"
#include "proc_state.h"
#include "routine_flags.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_operands.h"

namespace {

using Data = std::vector<std::uint8_t>;

// Fixture that installs the leaf handlers over the plain code generator and opens a ProcState for
// the fixture's routine. Its helpers build the symbols and constant nodes by hand, so a test can
// choose level, offset, kind and flags freely and then compare the emitted bytes and the node's
// location.
class OperandHandlersTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        // The handlers must be in the table before a test calls GenNode or GenToReg on a leaf.
        x86::InstallOperandHandlers();
        proc = NewProcState(routine, nullptr, nullptr);
    }
    void TearDown() override {
        // The option word and curProc are globals, so a change left behind would reach the next
        // test.
        compOptions.codeFlags &= ~kCodePositionIndependent;
        curProc = nullptr;
        CodeGenTest::TearDown();
    }
    TypeRecord* Type(std::uint8_t form, std::int32_t size, std::uint8_t realKind = 0) {
        types.push_back(std::make_unique<TypeRecord>());
        TypeRecord* t = types.back().get();
        t->form = form;
        t->size = size;
        t->align = 2;
        // The subtype is set for reals alone, as it belongs to that form's part of the record.
        if (form == kFormReal) t->real.subtype = realKind;
        return t;
    }
    Node* Const(TypeRecord* type, Data bytes) {
        // The node is given a pointer to these bytes, so the fixture owns them until the test
        // ends. Each block is allocated on its own, which keeps its address when the vector grows.
        data.push_back(std::make_unique<Data>(std::move(bytes)));
        return MakeConstNode(type, data.back()->data());
    }
    Node* Real(long double value) {
        Data b(16, 0);
        // Copies the ten bytes of the x87 extended format and leaves out the padding of long
        // double; the buffer's other six bytes stay zero.
        std::memcpy(b.data(), &value, 10);
        return Const(Type(kFormReal, 10, kRealExtended), b);
    }
    Node* Ansi(const std::string& text) {
        Data b = {0xE4, 0x04, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        // The length follows the eight header bytes, lowest byte first, so the text begins 12
        // bytes into the block. The pool offset test below counts on that header size.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(text.size() >> (8 * i)));
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        return Const(Type(kFormAnsiString, 4), b);
    }
    Symbol* Var(const char* name, std::int8_t level, std::int32_t offset, std::uint8_t kind = kSymVar) {
        Symbol* s = NewSymbol(kind, Std(kStdInteger), name);
        s->level = level;
        s->flags = kSymFlagFrameSlot;
        // The offset is sign-extended into the 64-bit value, so -4 reads back as -4 when it is cut
        // to 32 bits.
        s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
        return s;
    }
    Symbol* RoutineAt(const char* name, std::int8_t level) {
        Symbol* r = Declare(kSymProc, name, NewProcedureType());
        r->level = level;
        return r;
    }
    int PoolEntries() const {
        int n = 0;
        // Counts by walking the pool's list, so a test sees whether a constant was pooled or
        // became an immediate.
        for (const x86::PooledConst* e = x86::constPool.head; e; e = e->next) ++n;
        return n;
    }

    ProcState* proc = nullptr;
    std::vector<std::unique_ptr<TypeRecord>> types;
    std::vector<std::unique_ptr<Data>> data;
};

TEST_F(OperandHandlersTest, AVariableTwoLevelsOutIsReachedThroughBothStaticLinks) {
    ProcState* outer = NewProcState(RoutineAt("Outer", 0), nullptr, nullptr);
    ProcState* middle = NewProcState(RoutineAt("Middle", 1), nullptr, nullptr);
    // Gives Middle's link a displacement different from Inner's: 12 shows up as 0C in the second
    // load, while Inner keeps the 08 of a routine without stack parameters.
    middle->paramEnd = 12;
    ProcState* inner = NewProcState(RoutineAt("Inner", 2), nullptr, nullptr);
    ASSERT_EQ(inner->outer, middle);
    ASSERT_EQ(middle->outer, outer);
    // Level 1 means a local of Outer, whose symbol has level 0. Inner's own locals are at level 3,
    // so the walk takes 3 - 1 = 2 hops.
    Symbol* v = Var("V", 1, -4);
    Mark();
    EXPECT_EQ(GenToReg(SymNode(v), cg.allRegs), kEAX);
    // [EBP + Inner's link], then [EAX + Middle's link], then the variable at [EAX - 4].
    EXPECT_EQ(HexOf(Emitted()), "8B 45 08 8B 40 0C 8B 40 FC");
    EXPECT_EQ(inner->frameFlags & kFrameForced, kFrameForced);
    EXPECT_EQ(middle->frameFlags & kFrameForced, kFrameForced);
    // Outer's frame is reached but its own link is not read, so the walk does not mark it.
    EXPECT_EQ(outer->frameFlags & kFrameForced, 0);
    // GenOuterVar makes the variable addressable, because it is now reached through memory from
    // another routine.
    EXPECT_NE(v->flags & kSymFlagAddressTaken, 0);
}

TEST_F(OperandHandlersTest, StaticLinksArePushedFromTheFrameTheyName) {
    NewProcState(RoutineAt("Outer", 0), nullptr, nullptr);
    ProcState* inner = NewProcState(RoutineAt("Inner", 1), nullptr, nullptr);
    Mark();
    x86::PushStaticLink(2);  // a routine nested in this one gets this frame
    x86::PushStaticLink(1);  // a sibling gets the enclosing routine's frame
    // 55 pushes EBP for level 2, which is Inner's own level. For level 1 the link is loaded from
    // [EBP + 8] into EAX, and 50 pushes it.
    EXPECT_EQ(HexOf(Emitted()), "55 8B 45 08 50");
    EXPECT_EQ(inner->frameFlags, kFrameForced);
}

// One row of the placement test: the symbol's name, level and flags, the state of the generator,
// and the location expected.
struct PlaceCase {
    const char* what;
    const char* name;
    std::int8_t level;
    std::uint8_t flags;
    bool pic;
    bool frameless;
    bool mainBlock;
    int loc;
};

TEST_F(OperandHandlersTest, VariablesArePlacedByTheirLevel) {
    const PlaceCase cases[] = {
        {"an own local", "L", 1, kSymFlagFrameSlot, false, false, false, kLocFrame},
        {"an own local, frameless", "L", 1, kSymFlagFrameSlot, false, true, false, kLocFrameless},
        {"a global in a routine", "G", 0, 0, false, false, false, kLocAbs},
        {"a global under PIC", "G", 0, 0, true, false, false, kLocPicAbs},
        {"the main block's own global", "G", 0, 0, false, false, true, kLocAbs},
        {"a main-block compiler variable", ".", 0, 0, false, false, true, kLocFrame},
        {"a nameless main-block variable",
         "\x01"
         "7",
         0, 0, false, false, true, kLocFrame},
        {"a compiler variable kept global", ".", 0, 0x40, false, false, true, kLocAbs},
    };
    // The rows share one fixture, so each sets the PIC option both ways and starts its routine
    // afresh; otherwise a row would inherit the state of the one before.
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pic)
            compOptions.codeFlags |= kCodePositionIndependent;
        else
            compOptions.codeFlags &= ~kCodePositionIndependent;
        StartRoutine(c.frameless);
        proc = NewProcState(c.mainBlock ? symtabState.curUnit->unitSym : routine, nullptr, nullptr);
        // A unit symbol as the routine makes CurrentLevel return 0, which turns level 0 variables
        // into the main block's own.
        if (c.mainBlock) proc->routine->kind = kSymUnit;
        Symbol* s = Var(c.name, c.level, -8);
        // Replaces the frame-slot flag that Var sets, so the row alone decides the flags the
        // handler sees.
        s->flags = c.flags;
        GenNode(SymNode(s), 0);
        EXPECT_EQ(LocOf(SymNode(s)), c.loc);
        // Settling these places takes no code; the instruction that later uses the operand carries
        // the address.
        EXPECT_EQ(HexOf(Emitted()), "");
        // LocateVar marks a level 0 variable when a routine reads it. The main block's own
        // variables do not pass through that branch, so they are left out of the check.
        if (!c.mainBlock && c.level == 0) EXPECT_EQ(s->flags & 0x30, 0x30);
    }
}

TEST_F(OperandHandlersTest, ParametersByReferenceAreDereferencedOnEveryRead) {
    // The negative size is what makes the value parameter an open array, which arrives as a
    // pointer.
    TypeRecord* open = Type(kFormArray, -1);
    Symbol* array = Var("A", 1, 8, kSymValParam);
    array->type = open;
    Symbol* byRef = Var("P", 1, 12, kSymVarParam);
    // The second read must emit the same load again: the handler starts from the symbol's level
    // and does not trust the location left by the first read.
    for (int read = 0; read < 2; ++read) {
        Mark();
        GenNode(SymNode(array), RegBit(kEDX));
        EXPECT_EQ(HexOf(Emitted()), "8B 55 08");
        EXPECT_EQ(LocOf(SymNode(array)), kLocInd + kEDX);
        // Gives EDX back, so the second read can get the register it asks for.
        FreeLoc(LocOf(SymNode(array)));
    }
    Mark();
    // A var parameter is dereferenced whatever its type, here a plain Integer: 4D selects ECX and
    // [EBP + disp8], and 0C is the offset 12.
    GenNode(SymNode(byRef), RegBit(kECX));
    EXPECT_EQ(HexOf(Emitted()), "8B 4D 0C");
    EXPECT_EQ(LocOf(SymNode(byRef)), kLocInd + kECX);
}

TEST_F(OperandHandlersTest, PackageDataIsReachedThroughItsImportCell) {
    struct CellCase {
        bool pic;
        std::uint32_t regs;
        const char* bytes;
    } cases[] = {
        {false, RegBit(kEAX), "A1 00 00 00 00"},
        {false, RegBit(kEDX), "8B 15 00 00 00 00"},
        {true, RegBit(kESI), "8B B3 00 00 00 00"},
    };
    for (const CellCase& c : cases) {
        cg.pic = c.pic;
        // Frees the register the previous row took, so each request can be met as asked.
        cg.freeRegs = cg.scratchRegs = cg.regsAvail;
        Symbol* s = Var("Imported", 0, 0);
        Mark();
        x86::LoadImportedVarAddr(SymNode(s), c.regs);
        EXPECT_EQ(HexOf(Emitted()), c.bytes);
        auto fixes = EmittedFixes();
        // The four zero bytes are a place for the cell's address, and the single fixup names the
        // variable itself.
        ASSERT_EQ(fixes.size(), 1u);
        EXPECT_EQ(fixes[0].kind, 6);
        EXPECT_EQ(fixes[0].target, s);
        EXPECT_EQ(LocOf(SymNode(s)), kLocInd + LowestReg(c.regs));
    }
}

TEST_F(OperandHandlersTest, AThreadVariableIsAddressedFromTheBlockTheHelperReturns) {
    Symbol* t = Var("T", 0, 0, kSymThreadVar);
    Mark();
    // The helper leaves the block's address in EAX, so the load is based on EAX even though the
    // value is wanted in EDX.
    EXPECT_EQ(GenToReg(SymNode(t), RegBit(kEDX)), kEDX);
    // CALL @GetTls; MOV EDX, [EAX + T]
    EXPECT_EQ(HexOf(Emitted()), "E8 00 00 00 00 8B 90 00 00 00 00");
    auto fixes = EmittedFixes();
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_STREQ(fixes[0].target->name, "@GetTls");
    EXPECT_EQ(fixes[1].kind, 4);
    EXPECT_EQ(fixes[1].target, t);

    // With ECX missing from the free set, the call could destroy a value still in use, so the
    // handler must refuse.
    FreeOnly(RegBit(kEAX) | RegBit(kEDX));
    EXPECT_EQ(FailureOf([&] { GenNode(SymNode(Var("T2", 0, 0, kSymThreadVar)), 0); }), "F2084 Internal Error: C4504");
}

TEST_F(OperandHandlersTest, RegisterVariablesAreReadWhereTheyLive) {
    Symbol* r = Var("R", 1, 0);
    // The bit by which the handlers recognise a register variable.
    r->flags = 0x08;
    SetLoc(SymNode(r), kESI);
    // ESI is taken out of both free sets as if the allocator had given it to the variable, with
    // one use left to count down.
    cg.freeRegs = cg.scratchRegs = cg.regsAvail & ~RegBit(kESI);
    cg.regUseCount[kESI] = 1;
    Mark();
    GenNode(SymNode(r), RegBit(kEAX));
    // Asking for EAX moves nothing: the handler leaves the node in ESI, and a move is up to the
    // caller.
    EXPECT_EQ(HexOf(Emitted()), "");
    EXPECT_EQ(LocOf(SymNode(r)), kESI);
    EXPECT_NE(cg.scratchRegs & RegBit(kESI), 0u);  // its last use frees it
    // Read again with its register already free: the allocator lost track of it.
    EXPECT_EQ(FailureOf([&] { GenNode(SymNode(r), RegBit(kEAX)); }), "F2084 Internal Error: C4501");

    Symbol* p = Var("P", 1, 0, kSymVarParam);
    p->flags = 0x08;
    // GenVarPar turns down a register pair, as the parameter holds a single 32-bit pointer. GenVar
    // would accept the pair.
    SetLoc(SymNode(p), kLocPairEdxEax);
    EXPECT_EQ(FailureOf([&] { GenNode(SymNode(p), 0); }), "F2084 Internal Error: C4502");
    Symbol* routineInReg = RoutineAt("F", 0);
    routineInReg->flags = 0x08;
    // A routine has an address and no value to keep in a register, so the flag alone is an error
    // here.
    EXPECT_EQ(FailureOf([&] { GenNode(SymNode(routineInReg), 0); }), "F2084 Internal Error: C4503");
}

TEST_F(OperandHandlersTest, ConstantsAreImmediatesX87LoadsOrPooled) {
    Node* one = Real(1.0L);
    Node* two = Real(2.0L);
    Node* pi = Real(3.14159265358979323846264338327950288L);
    Mark();
    GenNode(one, 0);
    GenNode(pi, 0);
    // FLD1 and FLDPI, two bytes each. Both values stay on the x87 stack, hence the depth of 2 and
    // the empty pool.
    EXPECT_EQ(HexOf(Emitted()), "D9 E8 D9 EB");
    EXPECT_EQ(LocOf(one), kLocFpuTop);
    EXPECT_EQ(cg.fpuDepth, 2);
    EXPECT_EQ(PoolEntries(), 0);
    // 2.0 has no load instruction of its own, so it becomes the first pool entry and is addressed
    // in memory.
    GenNode(two, 0);
    EXPECT_EQ(LocOf(two), kLocAbs);
    EXPECT_EQ(PoolEntries(), 1);

    Node* empty = Ansi("");
    Node* text = Ansi("abc");
    GenNode(empty, 0);
    // An empty string is nil, an immediate that needs no pool entry.
    EXPECT_EQ(LocOf(empty), kLocImm);
    EXPECT_EQ(PoolEntries(), 1);
    GenNode(text, 0);
    // The immediate is the address of the pooled copy, so the location matches the empty string's
    // while the pool grows by one.
    EXPECT_EQ(LocOf(text), kLocImm);
    EXPECT_EQ(PoolEntries(), 2);
    EXPECT_EQ(PoolOffsetOf(text), 12 + 12);  // behind 2.0's 12-byte slot and the string's header

    Node* number = Int(7);
    GenNode(number, 0);
    EXPECT_EQ(LocOf(number), kLocImm);
    // An ordinal fits the instruction, so the pool count stays where the strings left it.
    EXPECT_EQ(PoolEntries(), 2);
}

TEST_F(OperandHandlersTest, ArgumentsTakeTheirStackBytesByFormAndConvention) {
    // A row gives a type's form and size, the convention, and the stack bytes expected.
    // Neighbouring rows change one thing at a time, such as the convention of the 12-byte record,
    // to show which input decides.
    struct SizeCase {
        const char* what;
        std::uint8_t form;
        std::int32_t size;
        std::uint8_t conv;
        std::int32_t bytes;
    } cases[] = {
        {"untyped", kFormUntyped, 0, kCallRegister, 4},
        {"a byte", kFormInteger, 1, kCallRegister, 4},
        {"a Double", kFormReal, 8, kCallRegister, 8},
        {"an Extended", kFormReal, 10, kCallRegister, 12},
        {"a static array", kFormArray, 6, kCallRegister, 8},
        {"an empty set", kFormSet, 0, kCallRegister, 0},
        {"a long string", kFormAnsiString, 4, kCallStdcall, 4},
        {"a short string", kFormShortString, 256, kCallStdcall, 4},
        {"a tiny short string", kFormShortString, 2, kCallStdcall, 4},
        {"a 12-byte record, register", kFormRecord, 12, kCallRegister, 4},
        {"a 12-byte record, pascal", kFormRecord, 12, kCallPascal, 4},
        {"a 12-byte record, stdcall", kFormRecord, 12, kCallStdcall, 12},
        {"a 12-byte record, cdecl", kFormRecord, 12, kCallCdecl, 12},
        {"a 3-byte record", kFormRecord, 3, kCallRegister, 4},
        {"an open record", kFormRecord, -1, kCallStdcall, 4},
        {"a Variant, register", kFormVariant, 16, kCallRegister, 4},
        {"a Variant, safecall", kFormVariant, 16, kCallSafecall, 16},
        {"a file", kFormFile, 332, kCallRegister, 332},
    };
    // The row's name is printed on failure, since the numbers alone would not tell which rule
    // broke.
    for (const SizeCase& c : cases) EXPECT_EQ(x86::ParamStackSize(Type(c.form, c.size), c.conv), c.bytes) << c.what;
}

}  // namespace
