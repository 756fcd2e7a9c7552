// Whole compiles through the code generator's start: every body reaches the body driver, which
// leaves each routine's finished code in the unit's code table.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiled_bodies_fixture.h"
#include "body_driver.h"
#include "body_types.h"
#include "fixups.h"
#include "options.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "symbol.h"
#include "symbol.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "byte_patterns.h"

namespace {

using byte_patterns::Hex;
using byte_patterns::Matches;

using namespace compiled_bodies;

class BodyDriverCompiledTest : public CompiledBodiesTest {};

constexpr char kUnit[] =
    "unit U; interface implementation\n"
    "procedure Empty; begin end;\n"
    "function Safe: Integer; safecall; begin end;\n"
    "type TC = class constructor Create; destructor Destroy; end;\n"
    "constructor TC.Create; begin end;\n"
    "destructor TC.Destroy; begin end;\n"
    "procedure Managed; var S: AnsiString; begin if S = '' then begin end; end;\n"
    "end.";

// Each body kind gets its start-up, guard and frame around what its statements give.
TEST_F(BodyDriverCompiledTest, EveryBodyKindGetsItsFrameAndGuards) {
    Source("U", kUnit);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
    } rows[] = {
        // An empty routine without managed values: the return alone.
        {"Empty", "C3"},
        // safecall without managed locals: push 0 for the missing Self, the exception frame around
        // the body, its removal, the result from EBX, the handler's jump to the run time.
        {"Safe",
         "55 8B EC 53 56 57 6A 00 33 C0 55 68 ?? ?? ?? ?? 64 FF 30 64 89 20 33 C0 5A 59 59 64 89 10 58 33 DB "
         "EB 05 E9 ?? ?? ?? ?? 8B C3 5F 5E 5B 5D C2 04 00"},
        // The unit's initialization runs on the first of its calls only (SUB counter, 1; JNC to the
        // end, a jump the branch optimiser drops as it lands on the next instruction).
        {"U", "83 2D ?? ?? ?? ?? 01 C3"},
        // Finalization runs on the last (INC counter; JNE to the end).
        {"Finalization", "FF 05 ?? ?? ?? ?? C3"},
        // A class constructor: with DL non-zero 16 bytes for the frame "@ClassCreate" links, and at
        // the end "@AfterConstruction" and that frame unlinked; with DL zero neither.
        {"TC.Create",
         "84 D2 74 08 83 C4 F0 E8 ?? ?? ?? ?? 84 D2 74 0F E8 ?? ?? ?? ?? 64 8F 05 00 00 00 00 83 C4 0C C3"},
        // A destructor: "@BeforeDestruction", then "@ClassDestroy" only for a positive flag (JLE over it).
        {"TC.Destroy", "E8 ?? ?? ?? ?? 84 D2 7E 05 E8 ?? ?? ?? ?? C3"},
        // A managed local: zeroed by the entry (PUSH 0), the frame linked around the body (CMP S,
        // 0), unlinked, the exit's address pushed, the string cleared, RET to that exit; the
        // handler's jump to the run time and the jump back to the finalization.
        {"Managed",
         "55 8B EC 6A 00 33 C0 55 68 ?? ?? ?? ?? 64 FF 30 64 89 20 83 7D FC 00 33 C0 5A 59 59 64 89 10 "
         "68 ?? ?? ?? ?? 8D 45 FC E8 ?? ?? ?? ?? C3 E9 ?? ?? ?? ?? EB F0 59 5D C3"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine;
        EXPECT_TRUE(Matches(bodies[row.routine].code, row.code))
            << row.routine << ": " << Hex(bodies[row.routine].code);
    }
    // Neither section has anything to run.
    EXPECT_EQ(unit->flags2 & 0x03, 0x03);
}

// Every routine is a block of its own in the unit's fixup list, starting at its code and closed
// after it, so that the unit's end takes the pending start left behind the last routine and no
// fixup of a routine is lost (the initialization counter's among them).
TEST_F(BodyDriverCompiledTest, EachRoutineIsABlockOfTheUnitsFixups) {
    Source("U", kUnit);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const auto* f = static_cast<const FixupRecord*>(unit->emitted[kEmitFixups].data);
    std::size_t n = static_cast<std::size_t>(unit->emitted[kEmitFixups].length) / sizeof(FixupRecord);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(FixupKindOf(f[n - 1].deltaAndKind), fixUnitEnd);
    std::map<std::string, std::size_t> fixesOf;
    std::string block;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::uint8_t kind = FixupKindOf(f[i].deltaAndKind);
        if (kind == fixBlockStart) {
            block = f[i].target ? f[i].target->name : "";
            fixesOf[block];
        } else if (kind > fixReserved) {
            ++fixesOf[block];
        }
    }
    for (const char* routine : {"Empty", "Safe", "U", "Finalization", "TC.Create", "TC.Destroy", "Managed"}) {
        ASSERT_TRUE(fixesOf.count(routine)) << routine;
        ASSERT_TRUE(bodies.count(routine)) << routine;
        EXPECT_EQ(fixesOf[routine], bodies[routine].fixes.size()) << routine;
    }
    // The counter of the unit's initialization and finalization, one reference each.
    EXPECT_EQ(fixesOf["U"], 1u);
    EXPECT_EQ(fixesOf["Finalization"], 1u);
}

// A program's main block sets IsConsole and starts the run time; a library's reserves room for
// the run time's context record, which System must declare.
TEST_F(BodyDriverCompiledTest, MainBlocksStartTheRunTime) {
    const struct {
        std::uint8_t appType;
        const char* code;
    } rows[] = {
        // A console program: 1 stored into System's IsConsole (reached through its cell) before
        // MOV EAX, the program's table of initializations, and CALL "@InitExe"; 16 bytes reserved,
        // the halt instead of a return.
        {0, "55 8B EC 83 EC 10 A1 ?? ?? ?? ?? C6 00 01 B8 ?? ?? ?? ?? E8 ?? ?? ?? ?? E8 ?? ?? ?? ??"},
        // A program for the GUI target leaves IsConsole alone.
        {1, "55 8B EC 83 EC 10 B8 ?? ?? ?? ?? E8 ?? ?? ?? ?? E8 ?? ?? ?? ??"},
    };
    for (const auto& row : rows) {
        Source("P", "program P; begin end.");
        defOptions.appType = row.appType;
        UnitRecord* unit = Compile("P");
        defOptions.appType = 1;
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        const Body& body = bodies["P"];
        EXPECT_TRUE(Matches(body.code, row.code)) << int(row.appType) << ": " << Hex(body.code);
        // MOV EAX addresses the table of the initializations (an absolute fixup on its operand).
        ASSERT_NE(body.initTable, nullptr);
        std::int32_t mov = static_cast<std::int32_t>(body.code.size()) - 15;
        ASSERT_GE(mov, 0);
        EXPECT_EQ(body.code[static_cast<std::size_t>(mov)], 0xB8);
        bool addressed = false;
        for (const BodyFix& f : body.fixes)
            addressed |= f.offset == mov + 1 && f.kind == 4 && f.target == body.initTable;
        EXPECT_TRUE(addressed) << int(row.appType);
    }
    Source("L", "library L; begin end.");
    defOptions.buildFlags |= kBuildLibraryMain;
    UnitRecord* library = Compile("L");
    defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildLibraryMain);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"E2158 System unit out of date or corrupted: missing 'TInitContext'"});
}

// The optimizer's temporaries of a main block (here the induction pointer of a loop over a
// global array) get their slots below the 16 reserved bytes: the main block starts from an empty
// frame before they are handed out.
TEST_F(BodyDriverCompiledTest, AMainBlocksTemporariesLieBelowItsReservedWords) {
    Source("P",
           "program P; {$O+} var A: array[0..3, 0..3] of Integer; I, J: Integer; "
           "begin for I := 0 to 3 do for J := 0 to 3 do A[I, J] := J; end.");
    UnitRecord* unit = Compile("P");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const Body& body = bodies["P"];
    // A frame of 20 bytes; the pointer is stored at [EBP - 20] (MOV [EBP - 14h], EAX).
    const std::string code = Hex(body.code);
    EXPECT_EQ(code.rfind("55 8B EC 83 EC 14 ", 0), 0u) << code;
    EXPECT_NE(code.find(" 89 45 EC "), std::string::npos) << code;
}

// A program's managed globals are zeroed with their section, not as slots of the main block's
// frame: the main block of a program whose routine uses them stores no zero into its frame (no
// store over the saved EBP and the return address), it starts the run-time at once.
TEST_F(BodyDriverCompiledTest, AProgramsManagedGlobalsAreNoSlotsOfItsMainBlock) {
    Source("P",
           "program P; var L, M: UnicodeString; A: AnsiString;\n"
           "procedure Touch; begin L := M; A := 'x'; end;\n"
           "begin Touch; M := L; end.");
    UnitRecord* unit = Compile("P");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const Body& body = bodies["P"];
    const std::string code = Hex(body.code);
    EXPECT_EQ(code.rfind("55 8B EC 83 EC 10 B8 ", 0), 0u) << code;
}

// With the context record declared, a library's main block reserves 16 bytes and the record's 12,
// hands "@InitLib" the table of initializations and halts without a return.
TEST_F(BodyDriverCompiledTest, ALibraryReservesTheRunTimesContext) {
    Source("System",
           "unit System; interface type TObject = class end; IInterface = interface end; "
           "TInitContext = record A, B, C: Integer; end; "
           "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES "end.");
    Source("L", "library L; begin end.");
    defOptions.buildFlags |= kBuildLibraryMain;
    UnitRecord* library = Compile("L");
    defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildLibraryMain);
    ASSERT_NE(library, nullptr) << ::testing::PrintToString(Messages());
    const Body& body = bodies["L"];
    EXPECT_TRUE(Matches(body.code, "55 8B EC 83 EC 1C B8 ?? ?? ?? ?? E8 ?? ?? ?? ?? E8 ?? ?? ?? ??")) << Hex(body.code);
    std::vector<std::string> targets;
    for (const BodyFix& f : body.fixes) targets.push_back(f.target == body.initTable ? "table" : f.target->name);
    EXPECT_EQ(targets, (std::vector<std::string>{"table", "@InitLib", "@halt0"}));
    // The frame record knows of the entry point's three stack arguments.
    EXPECT_EQ(body.frameSymbol, body.routine);
    EXPECT_EQ(body.frameParamBytes, 12u);
}

// A check-only compile and code insight emit no byte for any body.
TEST_F(BodyDriverCompiledTest, ModesWithoutCodeEmitNothing) {
    for (std::uint8_t mode : {1, 3}) {
        bodies.clear();
        Source("U", kUnit);
        // The compile starts from the default options.
        defOptions.compileMode = mode;
        Compile("U");
        defOptions.compileMode = 0;
        EXPECT_TRUE(bodiesSeen.count("Empty")) << int(mode);
        for (const auto& [name, body] : bodies) EXPECT_TRUE(body.code.empty()) << int(mode) << " " << name;
    }
}

// The entry groups the managed locals by type; the end clears two adjacent AnsiStrings with one
// array call and the UnicodeString beside them with its own.
TEST_F(BodyDriverCompiledTest, AdjacentStringsAreFinalizedByOneCall) {
    Source("U",
           "unit U; interface implementation\n"
           "procedure Two; var S, T: AnsiString; W: UnicodeString; begin if S = T then ; if W = '' then ; end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const Body& body = bodies["Two"];
    // Three zeroed slots, the frame, the comparison, the frame's removal; W at -12 cleared alone,
    // S and T at -8 and -4 together (LEA EAX, [EBP-8]; MOV EDX, 2).
    EXPECT_TRUE(Matches(body.code,
                        "55 8B EC 6A 00 6A 00 6A 00 33 C0 55 68 ?? ?? ?? ?? 64 FF 30 64 89 20 8B 45 FC 8B 55 F8 "
                        "E8 ?? ?? ?? ?? 83 7D F4 00 33 C0 5A 59 59 64 89 10 68 ?? ?? ?? ?? 8D 45 F4 E8 ?? ?? ?? ?? "
                        "8D 45 F8 BA 02 00 00 00 E8 ?? ?? ?? ?? C3 E9 ?? ?? ?? ?? EB E3 8B E5 5D C3"))
        << Hex(body.code);
    std::vector<std::string> helpers;
    for (const BodyFix& f : body.fixes)
        if (f.kind == 5 && f.target) helpers.push_back(f.target->name);
    EXPECT_EQ(helpers, (std::vector<std::string>{"@LStrEqual", "@UStrClr", "@LStrArrayClr", "@HandleFinally"}));
}

void OtherJumpHandler(Node*, std::uint32_t) {}

// Every body checks that the node table's entry for jumps out of asm blocks is their handler.
TEST_F(BodyDriverCompiledTest, TheAsmJumpEntryMustBeItsHandler) {
    GenProc savedEntry = genProcTable[x86::kNodeAsmJump];
    GenProc savedHandler = x86::asmJumpHandler;
    genProcTable[x86::kNodeAsmJump] = OtherJumpHandler;
    Source("U", kUnit);
    EXPECT_EQ(Compile("U"), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: C4921"});
    x86::asmJumpHandler = OtherJumpHandler;
    Source("V", "unit V; interface implementation procedure Empty; begin end; end.");
    EXPECT_NE(Compile("V"), nullptr) << ::testing::PrintToString(Messages());
    genProcTable[x86::kNodeAsmJump] = savedEntry;
    x86::asmJumpHandler = savedHandler;
}

// The type pre-pass stores the concrete type in the nodes from kind 27 up and leaves a symbol's
// own type as declared; a local of a generic record's instance is initialised and finalized as
// the concrete record.
Symbol* boxLocal = nullptr;
Node* castOfBox = nullptr;
TEST_F(BodyDriverCompiledTest, InstancesAreMadeConcreteBeforeTheCode) {
    static void (*inner)(Node*, Symbol*, std::uint8_t) = nullptr;
    inner = blockServices.genBody;
    boxLocal = nullptr;
    castOfBox = nullptr;
    blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
        if (std::strcmp(routine->name, "P") == 0) {
            boxLocal = InCurrentScope("B");
            if (boxLocal) {
                castOfBox = MakeOp(kNodeConvert, boxLocal->type, SymNode(boxLocal), nullptr);
                IterateNode(castOfBox, x86::InstantiateNodeTypes, nullptr);
            }
        }
        inner(tree, routine, kind);
    };
    Source("U",
           "unit U; interface type TBox<T> = record X: T; end; implementation\n"
           "procedure P; var B: TBox<AnsiString>; begin if B.X = '' then ; end;\n"
           "end.");
    UnitRecord* unit = Compile("U");
    blockServices.genBody = inner;
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_NE(boxLocal, nullptr);
    ASSERT_NE(castOfBox, nullptr);
    EXPECT_EQ(boxLocal->type->form, kFormInstantiated);
    ASSERT_NE(castOfBox->type, nullptr);
    EXPECT_EQ(castOfBox->type->form, kFormRecord);
    std::vector<std::string> helpers;
    for (const BodyFix& f : bodies["P"].fixes)
        if (f.kind == 5 && f.target) helpers.push_back(f.target->name);
    EXPECT_EQ(helpers, (std::vector<std::string>{"@InitializeRecord", "@FinalizeRecord", "@HandleFinally"}));
}
}  // namespace

namespace {

// A body holding a node the code generator has no code for cannot be left without code: its
// callers would be linked to it and jump into nothing. The compile ends with the internal error of
// the dispatcher, or of the intrinsic calls for a routine they do not expand, at the end of the
// routine that holds it, before any of its code.
class BodyWithoutCodeTest : public CompiledBodiesTest {};

TEST_F(BodyWithoutCodeTest, ABodyWithoutCodeEndsTheCompileAtItsRoutine) {
    const struct {
        const char* what;
        const char* routine;
        const char* source;
        int removedHandler;  // a kind whose handler the row takes out of the table, or -1
        const char* message;
    } rows[] = {
        {"an 8-byte atomic addition", "Add64",
         "unit U1; interface var L, Q: Int64; procedure Use; implementation\n"
         "procedure Add64; begin\n"
         "  Q := AtomicIncrement(L)\n"
         "end;\n"
         "procedure Use; begin Add64 end;\n"
         "end.",
         -1, "F2084 Internal Error: C6101"},
        {"an 8-byte atomic subtraction", "Sub64",
         "unit U2; interface var L, Q: Int64; procedure Use; implementation\n"
         "procedure Sub64; begin\n"
         "  Q := AtomicDecrement(L, 3)\n"
         "end;\n"
         "procedure Use; begin Sub64 end;\n"
         "end.",
         -1, "F2084 Internal Error: C6101"},
        {"an 8-byte atomic exchange", "Swap64",
         "unit U3; interface var L, Q: Int64; procedure Use; implementation\n"
         "procedure Swap64; begin\n"
         "  Q := AtomicExchange(L, Q)\n"
         "end;\n"
         "procedure Use; begin Swap64 end;\n"
         "end.",
         -1, "F2084 Internal Error: C6101"},
        {"a node kind without its handler", "Negate",
         "unit U4; interface var X: Integer; procedure Use; implementation\n"
         "procedure Negate; begin\n"
         "  X := -X\n"
         "end;\n"
         "procedure Use; begin Negate end;\n"
         "end.",
         kNodeNeg, "F2084 Internal Error: C4107"},
    };
    for (const auto& row : rows) {
        GenProc saved = row.removedHandler >= 0 ? genProcTable[static_cast<std::size_t>(row.removedHandler)] : nullptr;
        if (row.removedHandler >= 0) genProcTable[static_cast<std::size_t>(row.removedHandler)] = nullptr;
        bodies.clear();
        host.messages.clear();
        char name[3] = {row.source[5], row.source[6], '\0'};
        Source(name, row.source);
        UnitRecord* unit = Compile(name);
        if (row.removedHandler >= 0) genProcTable[static_cast<std::size_t>(row.removedHandler)] = saved;
        EXPECT_EQ(unit, nullptr) << row.what;
        ASSERT_EQ(Messages(), std::vector<std::string>{row.message}) << row.what;
        // At the routine's end, in its unit's file.
        EXPECT_EQ(host.messages[0].line, 4) << row.what;
        EXPECT_NE(host.messages[0].fileName.find(name), std::string::npos)
            << row.what << ": " << host.messages[0].fileName;
        // The routine got no code, nor did its caller after it.
        for (const char* routine : {row.routine, "Use"})
            EXPECT_TRUE(!bodies.count(routine) || bodies[routine].code.empty()) << row.what << ": " << routine;
    }
}

}  // namespace
