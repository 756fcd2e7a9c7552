// The evaluator mode over a fake debuggee: symbols located from a table, memory mapped in unicorn
// (an unmapped page fails for real), reads counted and calls recorded. Covers liveness and debug
// information, errors passed up unchanged, dereference, string indexing, fields of compiler-held
// records, address-of, and calls with and without permission.

#include <gmock/gmock.h>
#include <unicorn/unicorn.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debuggee_values.h"
#include "debugger_expressions.h"
#include "designators.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "name_hash.h"
#include "scanner.h"
#include "source_reader.h"
#include "symbol_table.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "folding_fixture.h"

namespace {

// Evaluates expression trees against an emulated 64-bit address space that has one mapped page of
// 0x1000 bytes. The fixture puts fake functions into the global evaluatorServices table, and they
// find the running test's state through fakeDebuggee. A test builds symbols and nodes, writes
// bytes with Poke and calls Evaluate, which runs GetValue; it then checks the value, the error and
// the log of reads. Setup has to set fakeDebuggee before anything is evaluated, and teardown
// clears the table and the pointer so that the next test starts clean.
constexpr std::uint64_t kPageAt = 0x30000;
// Put into a value only by FakeFetchValue, so a test that sees it knows the error came from the
// read itself and not from the evaluator.
constexpr std::int32_t kReadFailed = 0x2F;

// State of one test. Reads holds the address of each fetch in order, failed ones included; calls
// counts the runs of FakeEvaluateCall.
struct FakeDebuggee {
    uc_engine* uc = nullptr;
    std::map<Symbol*, std::uint64_t> addresses;
    std::vector<std::uint64_t> reads;
    int calls = 0;
};
// The fake services have no parameter for test state, so they reach it here; it is valid only
// between SetUp and TearDown.
FakeDebuggee* fakeDebuggee = nullptr;

// A compiler location carries a host pointer, which is copied from directly and must cover size
// bytes. Other locations go through the emulator, the only path that can return false.
bool FakeReadBytes(const ValueLocation& at, void* into, std::int32_t size) {
    if (at.kind == kLocCompiler) {
        std::memcpy(into, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(at.address)),
                    static_cast<std::size_t>(size));
        return true;
    }
    return uc_mem_read(fakeDebuggee->uc, at.address, into, static_cast<std::size_t>(size)) == UC_ERR_OK;
}

// Reads the value in the folder's shapes: small values in the word, 8-byte values in a cell,
// anything larger in a buffer of its own.
void FakeFetchValue(ExprValue* out) {
    // Logged before the read is tried, so a failing address still shows up as the last entry.
    fakeDebuggee->reads.push_back(out->location.address);
    TypeRecord* t = ActualType(out->type);
    // A type without a positive size is read as 4 bytes. The buffer has at least 8, so a 4-byte
    // pointer still gets a full cell.
    std::int32_t size = t && t->size > 0 ? t->size : 4;
    auto* bytes = static_cast<std::uint8_t*>(ExprAllocAlignedZ(size < 8 ? 8 : size));
    if (!FakeReadBytes(out->location, bytes, size)) {
        out->error = kReadFailed;
        // The failing address is split into low and high halves: address 8 gives errorArg1 = 8 and
        // errorArg2 = 0. The value itself is left unset.
        out->errorArg1 = static_cast<std::uint32_t>(out->location.address);
        out->errorArg2 = static_cast<std::uint32_t>(out->location.address >> 32);
        return;
    }
    // As the evaluator's own reader: pointers are held in a cell whatever their size, other values
    // of up to 4 bytes in the value word.
    bool pointer = (t->form >= kFormPointer && t->form <= kFormProcedure) || t->form == kFormInterface;
    // Sets, short strings, records and arrays are handed over by pointer even when they fit in 4
    // bytes, so a one-byte set still goes to the else branch.
    if (size <= 4 && !pointer && t->form != kFormSet && t->form != kFormShortString && t->form != kFormRecord &&
        t->form != kFormArray) {
        // Starts at zero because a 1- or 2-byte value overwrites only part of it; the character
        // 'l' must arrive as 0x6C with nothing above it.
        std::uint32_t word = 0;
        std::memcpy(&word, bytes, static_cast<std::size_t>(size));
        out->value = word;
    } else {
        SetValuePtr(out, bytes);
    }
}

void FakeSymbolAddr(Symbol* sym, ExprValue* out) {
    auto it = fakeDebuggee->addresses.find(sym);
    if (it == fakeDebuggee->addresses.end()) {
        // A symbol missing from the table is not an error here: the location says nowhere, and
        // GetValue turns that into kValueNotAvailable without fetching.
        out->location.kind = kLocNowhere;
        return;
    }
    out->location.kind = kLocDebuggee;
    out->location.address = it->second;
}

void FakeEvaluateCall(Node*, ExprValue* out) {
    ++fakeDebuggee->calls;
    // A fixed result lets a test prove that it was used: a call plus 1 must fold to 43.
    out->value = 42;
}

class DebuggeeValuesTest : public FoldingTest {
protected:
    void SetUp() override {
        FoldingTest::SetUp();
        ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_64, &fake_.uc), UC_ERR_OK);
        ASSERT_EQ(uc_mem_map(fake_.uc, kPageAt, 0x1000, UC_PROT_ALL), UC_ERR_OK);
        fakeDebuggee = &fake_;
        evaluatorServices.fetchValue = FakeFetchValue;
        evaluatorServices.symbolAddr = FakeSymbolAddr;
        evaluatorServices.evaluateCall = FakeEvaluateCall;
    }
    void TearDown() override {
        // Emptied before the pointer is cleared, so no fake can be reached while fakeDebuggee is
        // null.
        evaluatorServices = EvaluatorServices{};
        fakeDebuggee = nullptr;
        // SetUp stops early if the engine can't be opened, and TearDown still runs, hence the
        // check.
        if (fake_.uc) uc_close(fake_.uc);
        FoldingTest::TearDown();
    }
    // A variable with a debug location, placed at address (none: not live).
    Symbol* Var(const char* name, TypeRecord* type, std::uint64_t address = 0, std::uint8_t flags = 0x18) {
        Symbol* s = NewSymbol(kSymVar, type, name);
        // The flags decide whether the symbol has a debug location; passing 0 gives
        // kValueNoDebugInfo even when an address is registered.
        s->flags = flags;
        // Address 0 means "not live", so a variable can't be placed at 0 through this helper.
        if (address) fake_.addresses[s] = address;
        return s;
    }
    // The range must lie within 0x30000 to 0x30FFF. A failed assertion leaves only this helper,
    // and the test goes on after it.
    void Poke(std::uint64_t address, const void* bytes, std::size_t n) {
        ASSERT_EQ(uc_mem_write(fake_.uc, address, bytes, n), UC_ERR_OK);
    }
    // Two kinds of failure are kept apart: an error that escapes GetValue makes Protected return
    // nonzero and fails the test, while an ordinary evaluation error comes back in v.error for the
    // caller to check.
    ExprValue Evaluate(Node* n, int allowCalls = 0) {
        ExprValue v{};
        EXPECT_EQ(Protected([&] { GetValue(n, &v, allowCalls); }), 0);
        return v;
    }
    // Nodes 29, 30 and 32 carry a plain integer in an operand slot typed as Node*. The result must
    // never be dereferenced; the signed cast keeps an offset such as -1 intact.
    static Node* Offset(std::int64_t offset) { return reinterpret_cast<Node*>(static_cast<std::intptr_t>(offset)); }

    FakeDebuggee fake_;
};

TEST_F(DebuggeeValuesTest, LivenessAndDebugInformation) {
    std::int32_t seven = 7;
    Poke(kPageAt + 0x10, &seven, 4);
    ExprValue live = Evaluate(SymNode(Var("g", Std(kStdInteger), kPageAt + 0x10)));
    EXPECT_EQ(live.error, 0);
    EXPECT_EQ(Low32(live), 7);
    EXPECT_EQ(live.location.kind, kLocDebuggee);
    fake_.reads.clear();
    // Not live here: error 1, and nothing is read.
    ExprValue local = Evaluate(SymNode(Var("local", Std(kStdInteger))));
    EXPECT_EQ(local.error, kValueNotAvailable);
    // No debug location: error 4.
    ExprValue global = Evaluate(SymNode(Var("nodebug", Std(kStdInteger), kPageAt, 0)));
    EXPECT_EQ(global.error, kValueNoDebugInfo);
    EXPECT_TRUE(fake_.reads.empty());
    // In the fold modes a variable is no constant.
    EXPECT_EQ(Value(SymNode(Var("g2", Std(kStdInteger), kPageAt))).error, kValueNotConstant);
}

TEST_F(DebuggeeValuesTest, AFailedReadArrivesUnchangedThroughEnclosingNodes) {
    TypeRecord* pointer = NewPointerType(Std(kStdInteger), nullptr);
    // Dereferencing this gives 0, and the field at offset 8 makes the address 8, which lies
    // outside the mapped page.
    const std::uint64_t nil = 0;
    Poke(kPageAt + 0x20, &nil, 8);
    Symbol* p = Var("p", pointer, kPageAt + 0x20);
    // Int64(p^.f + 1) with f at offset 8.
    Node* field = Op(30, Std(kStdInteger), Offset(8), SymNode(p));
    // The failing read sits below both an addition and a cast, and each has to hand on the code
    // and its two arguments untouched.
    Node* tree = MakeOp(174, Std(kStdInt64), Op(42, Std(kStdInteger), field, Int(1)), nullptr);
    ExprValue v = Evaluate(tree);
    EXPECT_EQ(v.error, kReadFailed);
    EXPECT_EQ(v.errorArg1, 8u);
    EXPECT_EQ(v.errorArg2, 0u);
    // p itself (read as a variable, then as the pointer), then address 0 + 8.
    EXPECT_THAT(fake_.reads, ::testing::ElementsAre(kPageAt + 0x20, kPageAt + 0x20, 8u));
}

TEST_F(DebuggeeValuesTest, DereferenceAndStringIndexing) {
    const std::uint64_t chars = kPageAt + 0x100;
    // No terminator is written; indexing reads just the one character it needs.
    Poke(chars, "hello", 5);
    TypeRecord* ansi = NewAnsiStringType();
    Poke(kPageAt + 0x40, &chars, 8);
    Symbol* s = Var("s", ansi, kPageAt + 0x40);
    // s[3] as the parser builds it: an index node of offset -1 over the string's characters.
    TypeRecord* charArray = NewArrayType(Std(kStdInteger), Std(kStdAnsiChar), 0x7FFFFFF);
    Node* base = Op(30, charArray, Offset(0), SymNode(s));
    // Strings count from 1, so the offset -1 turns index 3 into chars + 2, the first 'l' of
    // "hello".
    Node* index = MakeOp(32, Std(kStdAnsiChar), Offset(-1), base);
    index->op3 = Int(3);
    fake_.reads.clear();
    ExprValue c = Evaluate(index);
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(Low32(c), 'l');
    EXPECT_EQ(fake_.reads.back(), chars + 2);

    // A scaled index: the element size's shift applies to the index only.
    std::int32_t table[4] = {10, 20, 30, 40};
    Poke(kPageAt + 0x200, table, sizeof table);
    TypeRecord* array = NewArrayType(Std(kStdInteger), Std(kStdInteger), 4);
    Symbol* a = Var("a", array, kPageAt + 0x200);
    // Offset 4 plus index 2 shifted left by 2 gives 4 + 8 = 12, the fourth entry, 40. Shifting the
    // offset too would land outside the table.
    Node* element = MakeOp(32, Std(kStdInteger), Offset(4), SymNode(a));
    element->op3 = Int(2);
    // This operand slot holds the shift count itself, cast to a node pointer.
    element->op4 = reinterpret_cast<Node*>(std::uintptr_t{2});
    EXPECT_EQ(Low32(Evaluate(element)), 40);
}

TEST_F(DebuggeeValuesTest, FieldsOfCompilerHeldRecords) {
    TypeRecord* record = NewRecordType(nullptr);
    record->size = 8;
    auto* bytes = static_cast<std::int32_t*>(ExprAllocAlignedZ(8));
    bytes[0] = 5;
    bytes[1] = -9;
    Node* constant = MakeConstNode(record, bytes);
    // Node 29 takes the record itself as its operand, where node 30 goes through a pointer. Offset
    // 4 selects the second integer, -9.
    ExprValue field = Evaluate(Op(29, Std(kStdInteger), Offset(4), constant));
    EXPECT_EQ(field.error, 0);
    EXPECT_EQ(Low32(field), -9);
    EXPECT_EQ(field.location.kind, kLocCompiler);
    // Past the record's bytes: not evaluated, nothing read.
    fake_.reads.clear();
    // Four bytes from offset 6 would end at 10, beyond the record's 8.
    EXPECT_EQ(Evaluate(Op(29, Std(kStdInteger), Offset(6), constant)).error, kValueNotConstant);
    EXPECT_TRUE(fake_.reads.empty());
    // An index into a compiler-held array stays within it too.
    TypeRecord* array = NewArrayType(Std(kStdInteger), Std(kStdInteger), 2);
    Node* held = MakeConstNode(array, bytes);
    Node* inside = MakeOp(32, Std(kStdInteger), Offset(0), held);
    // Index 1 shifted by 2 starts at byte 4 and ends exactly at 8, the last element that fits.
    inside->op3 = Int(1);
    inside->op4 = reinterpret_cast<Node*>(std::uintptr_t{2});
    EXPECT_EQ(Low32(Evaluate(inside)), -9);
    Node* outside = MakeOp(32, Std(kStdInteger), Offset(0), held);
    // Index 2 starts at byte 8, just past the two elements.
    outside->op3 = Int(2);
    outside->op4 = reinterpret_cast<Node*>(std::uintptr_t{2});
    EXPECT_EQ(Evaluate(outside).error, kValueNotConstant);
}

TEST_F(DebuggeeValuesTest, AddressOfAVariableIsItsAddress) {
    Symbol* g = Var("g", Std(kStdInteger), kPageAt + 0x80);
    TypeRecord* pointer = StdType(kStdPointer);
    // Nothing is poked at this address, so the expected result can only come from the location,
    // not from the variable's contents.
    ExprValue v = Evaluate(MakeOp(33, pointer, SymNode(g), nullptr));
    EXPECT_EQ(v.error, 0);
    std::uint64_t address =
        pointer->size > 4 ? static_cast<std::uint64_t>(Wide(v)) : static_cast<std::uint32_t>(v.value);
    EXPECT_EQ(address, kPageAt + 0x80);
    // The address is a computed value and lives nowhere itself, so it must not inherit the
    // variable's location.
    EXPECT_EQ(v.location.kind, kLocNowhere);
}

TEST_F(DebuggeeValuesTest, CallsOnlyWithPermission) {
    Symbol* f = NewSymbol(kSymProc, Std(kStdInteger), "f");
    Node* call = MakeOp(173, Std(kStdInteger), SymNode(f), nullptr);
    // Without permission the service is not even asked, as the count of 0 confirms.
    EXPECT_EQ(Evaluate(call, 0).error, kValueNotAvailable);
    EXPECT_EQ(fake_.calls, 0);
    // The permission given at the root has to reach the call nested under the addition.
    ExprValue v = Evaluate(Op(42, Std(kStdInteger), call, Int(1)), 1);
    EXPECT_EQ(v.error, 0);
    EXPECT_EQ(Low32(v), 43);
    EXPECT_EQ(fake_.calls, 1);
    // Outside the evaluator mode a call is no constant.
    EXPECT_EQ(Value(call).error, kValueNotConstant);
    EXPECT_EQ(fake_.calls, 1);
}

TEST_F(DebuggeeValuesTest, WithoutServicesNothingIsAvailable) {
    evaluatorServices = EvaluatorServices{};
    EXPECT_EQ(Evaluate(SymNode(Var("g", Std(kStdInteger), kPageAt))).error, kValueNotAvailable);
    TypeRecord* record = NewRecordType(nullptr);
    record->size = 4;
    Node* constant = MakeConstNode(record, ExprAllocAlignedZ(8));
    // The record's bytes are in compiler memory and the field fits its 4 bytes, so the error comes
    // from the empty table and not from the bounds check.
    EXPECT_EQ(Evaluate(Op(29, Std(kStdInteger), Offset(0), constant)).error, kValueNotAvailable);
}

// What the evaluator's operations were asked, in order.
std::vector<std::string> serviceCalls;
// Filled by the evaluateTakeAddress lambda below, which captures nothing and so leaves its result
// at namespace scope.
double placedReal = 0;

TEST_F(DebuggeeValuesTest, OperationsGoToTheirServices) {
    serviceCalls.clear();
    evaluatorServices.evaluateStrLength = [](Node*, ExprValue* out) {
        serviceCalls.push_back("StrLength");
        out->value = 5;
    };
    evaluatorServices.evaluateDynArrayLength = [](Node*, ExprValue*) { serviceCalls.push_back("DynArrayLength"); };
    evaluatorServices.evaluateIs = [](Node*, Node*, ExprValue*) { serviceCalls.push_back("Is"); };
    evaluatorServices.evaluateCast2 = [](Node*, Node*, ExprValue*) { serviceCalls.push_back("Cast2"); };
    evaluatorServices.evaluatePropertyRead = [](Node*, ExprValue*) { serviceCalls.push_back("PropertyRead"); };
    evaluatorServices.intfCast = [](ExprValue*, TypeRecord*, ExprValue*) { serviceCalls.push_back("IntfCast"); };
    evaluatorServices.evaluateCall = [](Node*, ExprValue* out) {
        serviceCalls.push_back("Call");
        // The real is returned through a pointer to an extended value, although the function's
        // type is Double; taking its address therefore needs a conversion first.
        SetValuePtr(out, MakeReal(2.5L));
    };
    evaluatorServices.evaluateTakeAddress = [](ExprValue* operand, ExprValue* out) {
        serviceCalls.push_back("TakeAddress");
        // A real result is placed in compiler memory in its own format first.
        if (operand->location.kind == kLocCompiler)
            std::memcpy(&placedReal,
                        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(operand->location.address)), 8);
        out->value = 0x1234;
    };

    Symbol* s = Var("s", NewAnsiStringType(), kPageAt);
    Symbol* d = Var("d", NewDynamicArrayType(Std(kStdInteger)), kPageAt);
    Symbol* prop = NewSymbol(kSymProperty, Std(kStdInteger), "P");
    Symbol* f = NewSymbol(kSymProc, RealType(kRealDouble), "F");
    Node* realCall = MakeOp(173, RealType(kRealDouble), SymNode(f), nullptr);
    TypeRecord* pointer = StdType(kStdPointer);
    // The constant's form follows the target's pointer size, since a pointer wider than 4 bytes
    // doesn't fit the value word.
    Node* nonNil = pointer->size > 4 ? MakeLongConst(pointer, 0x40) : MakeConst(pointer, 0x40);

    // Here 30 is the number of a standard routine, not the tree operation 30 used for fields. The
    // argument's type picks the service: an AnsiString goes to StrLength, a dynamic array to
    // DynArrayLength.
    EXPECT_EQ(Low32(Evaluate(StdCall(30, Std(kStdInteger), MakeArgList1(SymNode(s))))), 5);
    Evaluate(StdCall(30, Std(kStdInteger), MakeArgList1(SymNode(d))));
    Evaluate(Op(199, Std(kStdBoolean), Int(1), Int(2)));
    Evaluate(Op(218, Std(kStdInteger), Int(1), Int(2)));
    Evaluate(MakeOp(173, Std(kStdInteger), SymNode(prop), nullptr));  // a property read needs no calls
    Evaluate(MakeOp(174, NewInterfaceType(nullptr), nonNil, nullptr));
    // Calls must be allowed because the operand is one. It runs first, then its result goes to
    // TakeAddress, which gives the last two entries of the expected order.
    ExprValue address = Evaluate(MakeOp(33, pointer, realCall, nullptr), 1);
    EXPECT_EQ(address.value, 0x1234u);
    EXPECT_EQ(placedReal, 2.5);
    EXPECT_THAT(serviceCalls, ::testing::ElementsAre("StrLength", "DynArrayLength", "Is", "Cast2", "PropertyRead",
                                                     "IntfCast", "Call", "TakeAddress"));
    // Outside the evaluator mode none of them is asked.
    serviceCalls.clear();
    EXPECT_EQ(Value(MakeOp(33, pointer, realCall, nullptr)).error, kValueNotConstant);
    EXPECT_EQ(Value(Op(199, Std(kStdBoolean), Int(1), Int(2))).error, kValueNotConstant);
    EXPECT_TRUE(serviceCalls.empty());
}

TEST_F(DebuggeeValuesTest, AVmtSymbolGivesTheClassReference) {
    TypeRecord* cls = NewInstanceType(nullptr);
    Symbol* vmt = NewVMT(cls);
    vmt->flags = 0x18;
    // NewVMT makes the symbol itself, so its flags and address are set by hand instead of through
    // Var.
    fake_.addresses[vmt] = kPageAt + 0x400;
    ExprValue v = Evaluate(SymNode(vmt));
    EXPECT_EQ(v.error, 0);
    EXPECT_EQ(v.type, cls);
    EXPECT_EQ(v.isReference, 1);
#ifdef QX_TARGET_X86
    // The class reference lies a fixed distance past the symbol: 0x30400 + 88 = 0x30458 here, and
    // 0x30400 + 200 = 0x304C8 on the other target.
    EXPECT_EQ(v.value, kPageAt + 0x400 + 88);
#else
    EXPECT_EQ(v.value, kPageAt + 0x400 + 200);
#endif
    // The reference is worked out from the symbol's address alone, with no access to the debuggee.
    EXPECT_TRUE(fake_.reads.empty());
    vmt->flags = 0;
    EXPECT_EQ(Evaluate(SymNode(vmt)).error, kValueNoDebugInfo);
}

TEST_F(DebuggeeValuesTest, PointerClassesOfTypes) {
    EXPECT_EQ(IndirValueTypeForDebuggerSpace(Std(kStdInteger)), kIndirSmall);
    // An AnsiString is classed as a word on both targets, while the plain pointer at the end of
    // this test changes class with its size.
    EXPECT_EQ(IndirValueTypeForDebuggerSpace(NewAnsiStringType()), kIndirWord);
    EXPECT_EQ(IndirValueTypeForDebuggerSpace(Std(kStdInt64)), kIndirBytes);
    EXPECT_EQ(IndirValueTypeForDebuggerSpace(Std(kStdExtended)), kIndirReal);
    EXPECT_EQ(IndirValueTypeForDebuggerSpace(Std(kStdPointer)), Std(kStdPointer)->size > 4 ? kIndirCell : kIndirWord);
}

// The names the debugger's symbol reader gives for the parse: variables and one field.
std::map<std::string, Symbol*>* debuggerNames = nullptr;
// Ignores the hash and matches the exact spelling, case included; an unknown name gives null.
Symbol* DebuggerName(std::uint8_t, const char* name) {
    auto it = debuggerNames->find(name);
    return it == debuggerNames->end() ? nullptr : it->second;
}
// The record type is ignored, so fields and variables share one map and their names must not
// clash.
Symbol* DebuggerMember(TypeRecord*, std::uint8_t hash, const char* name, UnitRecord*) {
    return DebuggerName(hash, name);
}

// Text parsed by the evaluator's entry with the designators in force, then evaluated.
TEST_F(DebuggeeValuesTest, ParsedDesignatorsReadTheDebuggee) {
    InitExpr();
    // The hooks are global. They are saved, emptied so that only InstallDesignators fills them,
    // and put back at the end for later tests.
    ExprParserHooks savedHooks = exprParserHooks;
    exprParserHooks = {};
    InstallDesignators();
    std::map<std::string, Symbol*> names;
    debuggerNames = &names;
    dbugSymLookupProc = DebuggerName;
    dbugObjFldLookupProc = DebuggerMember;

    TypeRecord* record = NewRecordType(nullptr);
    record->size = 16;
    Symbol* f = NewSymbol(kSymField, Std(kStdInteger), "f");
    // A field symbol keeps its offset in value; this is the 8 that turns up as the failing
    // address.
    f->value = 8;
    names["f"] = f;
    const std::uint64_t nil = 0;
    Poke(kPageAt + 0x20, &nil, 8);
    names["p"] = Var("p", NewPointerType(record, nullptr), kPageAt + 0x20);
    const std::uint64_t chars = kPageAt + 0x100;
    Poke(chars, "hello", 5);
    Poke(kPageAt + 0x40, &chars, 8);
    names["s"] = Var("s", NewAnsiStringType(), kPageAt + 0x40);

    // Kept outside the lambda because the scanner is given a pointer into its buffer.
    // ScannerCleanup runs before each new text is assigned, as the assignment may move that
    // buffer.
    std::string text;
    auto parse = [&](const char* expression) {
        ScannerCleanup();
        text = expression;
        OpenString(text.data());
        return DbugExprEx(0);
    };
    Node* field = parse("p^.f");
    ASSERT_NE(field, nullptr);
    fake_.reads.clear();
    ExprValue v = Evaluate(field);
    EXPECT_EQ(v.error, kReadFailed);
    EXPECT_EQ(v.errorArg1, 8u);  // nil plus the field's offset
    // Releases the zones made for the parse, so the tree has to be evaluated before this point.
    DbugExprRelease();

    Node* element = parse("s[3]");
    ASSERT_NE(element, nullptr);
    fake_.reads.clear();
    ExprValue c = Evaluate(element);
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(Low32(c), 'l');
    ASSERT_FALSE(fake_.reads.empty());
    // The same address as for the hand-built index node, which shows that the parser produces the
    // -1 offset itself.
    EXPECT_EQ(fake_.reads.back(), chars + 2);
    DbugExprRelease();

    // The lookups go first: debuggerNames points at a map local to this test and must not be
    // reachable once it ends.
    dbugSymLookupProc = nullptr;
    dbugObjFldLookupProc = nullptr;
    debuggerNames = nullptr;
    exprParserHooks = savedHooks;
}

}  // namespace
