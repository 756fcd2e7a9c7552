// Assignment and properties in a debuggee that really runs: items are changed as the kernel asks
// for it (an Evaluate of the item, then a Modify with the new value), the run-time helpers are nasm
// stand-ins that log their argument registers, and property accessors are mingw-built functions
// in the object's method table.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "class_casts.h"
#include "compile_fixture.h"
#include "constant_values.h"
#include "debug_symbol_services.h"
#include "debuggee_binding.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_operations.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "evaluator_session_fixture.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "interface_entries.h"
#include "library_lifecycle.h"
#include "process_lifecycle.h"
#include "process_state.h"
#include "symbol.h"
#include "type_records.h"
#include "unicorn_debuggee.h"

#ifndef QX_TARGET_X86

namespace {

// The smallest System the unit below compiles against: TObject as the root class, TClass for the
// class reference field and IInterface for the interface declarations.
constexpr char kSystemSource[] =
    "unit System; interface type TObject = class end; TClass = class of TObject; IInterface = interface end; "
    "implementation end.";

// The tests' TObject has no fields of its own: the first field of TThing and TImpl lies where the
// instance's method table pointer does.
constexpr char kUnitSource[] =
    "unit A;\ninterface\n"
    "type IFoo = interface ['{01234567-89AB-CDEF-0123-456789ABCDEF}'] end;\n"
    "  IBar = interface(IFoo) end;\n"
    "  IOther = interface end;\n"
    "  TImpl = class(TObject, IFoo) FTable: Pointer; FData: Integer; end;\n"
    "  TBig = record B: array[0..299] of Byte; end;\n"
    "  TPair = record A, B: Integer; end;\n"
    "  TCyr = type AnsiString(1251);\n"
    "  TPA = ^AnsiChar; TPW = ^WideChar;\n"
    "  TThing = class\n"
    "    FTable: Pointer; FCount: Integer; FName: string; FObj: TObject; FKind: TClass; FPair: TPair; FV: Variant; "
    "FFoo: IFoo;\n"
    "    procedure SetCount(V: Integer); virtual;\n"
    "    procedure SetName(const V: string); virtual;\n"
    "    procedure SetItem(I: Integer; V: Integer); virtual;\n"
    "    function GetItem(I: Integer): Integer; virtual;\n"
    "    property Count: Integer read FCount write SetCount;\n"
    "    property Fixed: Integer read FCount;\n"
    "    property Sink: Integer write SetCount;\n"
    "    property Direct: Integer read FCount write FCount;\n"
    "    property Name: string read FName write SetName;\n"
    "    property Items[I: Integer]: Integer read GetItem write SetItem;\n"
    "    property Obj: TObject read FObj write FObj;\n"
    "    property Kind: TClass read FKind write FKind;\n"
    "    property Pair: TPair read FPair write FPair;\n"
    "    property V: Variant read FV write FV;\n"
    "    property Foo: IFoo read FFoo write FFoo;\n"
    "    class var FTotal: Integer;\n"
    "    class property Total: Integer read FTotal write FTotal;\n"
    "  end;\n"
    "var S2: string[2]; S10: string[10]; S3: string[3]; PA: TPA; PW: TPW; St: set of 0..15; St2: set of 8..15;\n"
    "  Sg: Single; P: Pointer; B: Byte; L: Int64; C: Currency; D: Double;\n"
    "  Big, Big2: TBig; Pair1, Pair2: TPair; V, V2: Variant; AC: TCyr; U: string;\n"
    "  Arr0: array[0..3] of AnsiChar; Arr1: array[1..4] of AnsiChar;\n"
    "  WArr0: array[0..3] of WideChar; WArr1: array[1..4] of WideChar;\n"
    "  DA: array of Integer; Obj: TObject; Impl: TImpl; Thing: TThing; Foo: IFoo; Bar: IBar; Other: IOther;\n"
    "implementation\n"
    "procedure TThing.SetCount(V: Integer); begin end;\n"
    "procedure TThing.SetName(const V: string); begin end;\n"
    "procedure TThing.SetItem(I: Integer; V: Integer); begin end;\n"
    "function TThing.GetItem(I: Integer): Integer; begin end;\n"
    "end.\n";

// The variables, in this order, each in a block of its own.
const char* const kVariables[] = {"S2",    "S10", "S3",  "PA",   "PW",    "St",   "St2",  "Sg",
                                  "P",     "B",   "L",   "C",    "D",     "Big",  "Big2", "Pair1",
                                  "Pair2", "V",   "V2",  "AC",   "U",     "Arr0", "Arr1", "WArr0",
                                  "WArr1", "DA",  "Obj", "Impl", "Thing", "Foo",  "Bar",  "Other"};
// Variable number i of the list lies at 0x11000 + i * 0x200: S2 at 0x11000, S10 at 0x11200. The 32
// variables end at 0x15000, below the instances from 0x18000 on.
constexpr std::uint64_t kFirstVariable = 0x11000;
// A block of 512 bytes holds the largest variable, the 300 bytes of a TBig, with room behind it,
// so marker bytes written just past an item never touch its neighbour.
constexpr std::uint64_t kVariableBlock = 0x200;
// The object variables hold these addresses. The instances and the method table are 0x400 bytes
// apart, so a longer field list or more virtual methods must still fit in that distance.
constexpr std::uint64_t kThingInstance = 0x18000;
constexpr std::uint64_t kThingTable = 0x18800;
constexpr std::uint64_t kImplInstance = 0x18400;

// The run-time helpers by the names the evaluator asks for.
const std::map<std::string, std::string> kHelpers = {
    {"@UStrClr", "FakeUStrClr"},
    {"@LStrClr", "FakeLStrClr"},
    {"@IntfCopy", "FakeIntfCopy"},
    {"@UStrAsg", "FakeUStrAsg"},
    {"@LStrAsg", "FakeLStrAsg"},
    {"@VarToLStr", "FakeVarToLStr"},
    {"@UStrToString", "FakeUStrToString"},
    {"@LStrFromUStr", "FakeLStrFromUStr"},
    {"@LStrFromString", "FakeLStrFromString"},
    {"@UStrFromArray", "FakeUStrFromArray"},
    {"@UStrFromWArray", "FakeUStrFromWArray"},
    {"@UStrFromPCharLen", "FakeUStrFromPCharLen"},
    {"@UStrFromPWCharLen", "FakeUStrFromPWCharLen"},
    {"@VarFromInt", "FakeVarFromInt"},
    {"@VarFromInt64", "FakeVarFromInt64"},
    {"@VarFromCurr", "FakeVarFromCurr"},
    {"@VarFromReal", "FakeVarFromReal"},
    {"@VarCopy", "FakeVarCopy"},
    {"@GetMem", "FakeGetMem"},
};

// TThing's virtual methods and the fixture functions that stand for them.
const std::map<std::string, std::string> kMethods = {
    {"SetCount", "SetCount"},
    {"SetName", "SetCount"},
    {"SetItem", "SetItem"},
    {"GetItem", "GetItem"},
};

using debuggee_binding::DebuggeeBoundTest;
using debuggee_binding::helperSymbols;
using debuggee_binding::places;
using debuggee_binding::unit;

struct Logged {
    std::string helper;
    std::uint64_t rcx, rdx, r8, r9;
};

// Compiles unit A, gives each variable an address in the emulated debuggee and starts an evaluator
// session on it. A test fills debuggee memory, runs Change, Assign or Eval, and then looks at the
// memory, the helper log and the recorded calls. Change and Assign move the baselines seen and
// calls, so Helpers and CallsTo report the latest change and not the whole test.
class DebuggeeAssignmentTest : public DebuggeeBoundTest {
protected:
    void SetUp() override {
        DebuggeeBoundTest::SetUp();
        kernel = std::make_unique<UnicornDebuggee>(CALL_FIXTURE_LIBRARY, CALL_FIXTURE_SYMBOLS);
        ASSERT_EQ(kernel->Problem(), "");
        CompilerInit0();
        InstallUnitUseServices();
        // The sources must be registered before Compile, which has to find System when it compiles
        // A.
        Source("System", kSystemSource);
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("A", kUnitSource);
        unit = Compile("A");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        places.clear();
        std::uint64_t at = kFirstVariable;
        for (const char* name : kVariables) {
            Symbol* s = Own(unit, name);
            ASSERT_NE(s, nullptr) << name;
            // Clears bit 2 and sets bits 1, 3 and 4, whatever the compiler left there. The class
            // variable placed by its own test gets the same flags.
            s->flags = static_cast<std::uint8_t>((s->flags & ~6) | 0x18 | 2);
            // The address is kept twice: by symbol in places, which belongs to the binding, and by
            // name in address, which the tests use to prepare and check memory.
            places[s] = at;
            address[name] = at;
            at += kVariableBlock;
        }
        // Thing leads to its instance, and the first word of the instance leads to the method
        // table, which is the path a virtual call follows. The loop below then fills the table
        // slots of the accessor methods.
        kernel->Put(address["Thing"], kThingInstance);
        kernel->Put(kThingInstance, kThingTable);
        kernel->Put(address["Impl"], kImplInstance);
        for (const auto& [method, function] : kMethods) {
            std::uint64_t slot = Slot(method);
            ASSERT_NE(slot, 0u) << method;
            kernel->Put(slot, kernel->Address(function));
        }

        // The order matters: the helpers are bound before the session starts, and the stack mark
        // and the empty log are taken after it, so neither includes what starting the session did.
        ASSERT_TRUE(BindHelpers(*kernel, kHelpers));
        StartSession(*kernel);
        mark = kernel->nextStack;
        kernel->log.clear();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the session ends while the debuggee it runs on
        // still exists, then the debuggee goes, and the base fixture comes last.
        processState.apiDepth = 0;
        EndEvaluatorSession();
        kernel.reset();
        DebuggeeBoundTest::TearDown();
    }
    // Where TThing's table holds the code of a virtual method; 0 when it has none.
    std::uint64_t Slot(const std::string& name) {
        Symbol* thing = Own(unit, "TThing");
        // The table entry is eight bytes per slot from the table's start, so slot 2 lies at
        // 0x18810. The slot passes through a signed 64-bit value, so a negative one would give an
        // address below the table, -1 for instance 0x187F8.
        for (Symbol* m = thing ? thing->type->st.members : nullptr; m; m = m->next)
            if (name == m->name && m->kind == kSymMethod)
                return kThingTable + 8 * static_cast<std::uint64_t>(static_cast<std::int64_t>(m->slot));
        return 0;
    }
    struct Answer {
        std::string text;
        std::int32_t modifiable;
    };
    // Besides its answer, an evaluation leaves state behind that later steps use: lastEvaluateVal
    // is the destination of Assign, and processState.propertyNode is the node the property tests
    // pass on.
    Answer Eval(const std::string& expr) {
        char text[256];
        std::int32_t modifiable = 0;
        EvalAddress where = 0;
        std::int32_t size = 0;
        Evaluate(expr.c_str(), text, sizeof text, &modifiable, 1, nullptr, nullptr, &where, &size);
        return {text, modifiable};
    }
    // The kernel's way of changing an item: the item evaluated, then the new value's text.
    std::string Change(const std::string& item, const std::string& value) {
        // The item is evaluated before the baselines are taken, because showing it can call
        // helpers itself: a Variant is converted to text by one. Taken earlier, the counts would
        // include those calls.
        Eval(item);
        seen = HelperCount();
        calls = kernel->calls.size();
        char text[256];
        Modify(value.c_str(), text, sizeof text);
        return text;
    }
    // ExprAssign of the value of an expression to the last item, as the inspectors assign: its
    // result and the first message.
    std::string Assign(const std::string& item, const std::string& value) {
        // Unlike Change, this skips Modify and hands an evaluated value straight to ExprAssign.
        // The source is evaluated after the baselines, so calls it needs count as part of the
        // assignment.
        Eval(item);
        seen = HelperCount();
        calls = kernel->calls.size();
        ExprValue source{};
        FormatSpec format;
        InitFormat(&format);
        if (ExprEval(value.c_str(), &source, &format, 1) != 0) return "not evaluated";
        // Any message left by the evaluations is dropped, so the text returned comes from the
        // assignment alone. Success reads "0 " with nothing after the blank, a refusal "1 "
        // followed by its message.
        errMsg[0] = 0;
        errStatus = 255;
        int failed = ExprAssign(&lastEvaluateVal, &source);
        return std::to_string(failed) + " " + errMsg;
    }
    // The first word of the log counts the helper calls since the debuggee was created. It is
    // never reset here, which is why tests work with the difference to seen.
    std::uint64_t HelperCount() { return kernel->Word(kernel->Address("helper_log")); }
    // The helpers called since the item was evaluated, with their registers.
    std::vector<Logged> Helpers() {
        std::uint64_t log = kernel->Address("helper_log");
        std::uint64_t count = kernel->Word(log);
        std::vector<Logged> entries;
        for (std::uint64_t i = seen; i < count; ++i) {
            std::uint64_t at = log + 8 + 40 * (i % 64);
            entries.push_back({kernel->NameAt(kernel->Word(at)), kernel->Word(at + 8), kernel->Word(at + 16),
                               kernel->Word(at + 24), kernel->Word(at + 32)});
        }
        return entries;
    }
    // The registers of the last debuggee call.
    const dbeval32::REGISTERS& LastCall() { return kernel->calls.back(); }
    // How many calls of the fixture's function were made since the item was evaluated.
    std::size_t CallsTo(const char* function) {
        std::size_t n = 0;
        // A call is recognized by the address it started at. SetName's slot also holds the code of
        // SetCount, so calls of either method are counted under "SetCount".
        for (std::size_t i = calls; i < kernel->calls.size(); ++i)
            n += kernel->calls[i].r64.rip == kernel->Address(function);
        return n;
    }
    std::uint64_t Xmm1Bits(const dbeval32::REGISTERS& r) {
        std::uint64_t bits;
        // Copied byte by byte because the offset, 340, is not a multiple of 8 and a direct 64-bit
        // read would be misaligned. These are the low eight bytes of the register, where a Double
        // argument lies.
        std::memcpy(&bits, reinterpret_cast<const std::uint8_t*>(&r) + 324 + 16, 8);
        return bits;
    }
    std::vector<std::uint8_t> Bytes(std::uint64_t at, std::size_t n) {
        std::vector<std::uint8_t> b(n);
        kernel->getDebugMem(at, b.data(), static_cast<unsigned>(n));
        return b;
    }
    // The accessor functions of the fixture store their arguments as consecutive words: 0 is Self,
    // and the indexes and the value follow. Argument 2 is thus read at callee_args + 16.
    std::uint64_t CalleeArg(int n) { return kernel->Word(kernel->Address("callee_args") + 8 * n); }
    std::uint64_t Instance(const char* item) { return kernel->Word(address[item]); }

    std::unique_ptr<UnicornDebuggee> kernel;
    std::map<std::string, std::uint64_t> address;
    // Where the debuggee stack stood when the session began. Temporaries are reserved downwards
    // from there, so an address below mark identifies one.
    std::uint64_t mark = 0;
    // Number of helper calls logged when the last item had been evaluated; calls below is the same
    // baseline for the debuggee calls the kernel recorded.
    std::uint64_t seen = 0;
    std::size_t calls = 0;
};

// Plain values are converted by the evaluator and written as bytes, without a helper except for
// the string constant, which the run-time has to convert.
TEST_F(DebuggeeAssignmentTest, PlainValuesAreWrittenInTheDestinationsFormat) {
    const std::uint8_t xyz[] = {3, 'x', 'y', 'z'};
    kernel->PutBytes(address["S3"], xyz, sizeof xyz);
    // 0xA5 has bits 0, 2, 5 and 7 set, which in a set of 8..15 are the elements 8, 10, 13 and 15.
    kernel->Put<std::uint8_t>(address["St2"], 0xA5);
    struct Case {
        const char* item;
        const char* value;
        std::vector<std::uint8_t> bytes;  // from the item's address, one byte beyond it included
        const char* helper;               // the one helper called, or none
    };
    // Values too large for the item are cut: $1FF is 511 and leaves 255 in a Byte, and the three
    // characters of S3 become two in a string[2]. The other rows check that a small value fills
    // the whole width, as -2 does in an Int64.
    const Case cases[] = {
        // A string constant is a UnicodeString: the run-time converts it, told the maximum length
        // rather than the length byte the variable happens to hold.
        {"S2", "'abc'", {2, 'a', 'b', 0xEE}, "FakeUStrToString"},
        {"S2", "S3", {2, 'x', 'y', 0xEE}, nullptr},
        {"P", "5", {5, 0, 0, 0, 0, 0, 0, 0, 0xEE}, nullptr},
        {"B", "$1FF", {0xFF, 0xEE}, nullptr},
        {"L", "-2", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE}, nullptr},
        // 1.25 is 12500 ten-thousandths, 2 is 20000.
        {"C", "1.25", {0xD4, 0x30, 0, 0, 0, 0, 0, 0, 0xEE}, nullptr},
        {"C", "2", {0x20, 0x4E, 0, 0, 0, 0, 0, 0, 0xEE}, nullptr},
        // Elements 8 to 15 are the second byte of a set of 0..15.
        {"St", "St2", {0, 0xA5, 0xEE}, nullptr},
    };
    for (const Case& c : cases) {
        // The item and the byte behind it are filled with 0xEE first. A byte the write missed
        // keeps the marker, and a write one byte too long destroys the last one, so both show in
        // the comparison.
        std::vector<std::uint8_t> marks(c.bytes.size(), 0xEE);
        kernel->PutBytes(address[c.item], marks.data(), marks.size());
        Change(c.item, c.value);
        EXPECT_EQ(Bytes(address[c.item], c.bytes.size()), c.bytes) << c.item << " := " << c.value;
        std::vector<Logged> h = Helpers();
        ASSERT_EQ(h.size(), c.helper ? 1u : 0u) << c.item << " := " << c.value;
        if (c.helper) {
            EXPECT_EQ(h[0].helper, c.helper) << c.item << " := " << c.value;
        }
    }

    // A Currency into a Double: the count scaled back.
    kernel->Put<std::int64_t>(address["C"], 15000);
    Change("D", "C");
    double d = 0;
    // The vector Bytes returns lives until the end of this statement, long enough for the copy.
    std::memcpy(&d, Bytes(address["D"], 8).data(), 8);
    EXPECT_EQ(d, 1.5);
}

// A short string has a length byte and no terminator, so a character pointer cannot simply point
// into it. The evaluator allocates a block for the characters plus a terminator: (3 + 1) * 1 = 4
// bytes for PA and (3 + 1) * 2 = 8 for PW.
TEST_F(DebuggeeAssignmentTest, ACharacterPointerGetsACopyOfAShortStringOnTheHeap) {
    const std::uint8_t xyz[] = {3, 'x', 'y', 'z'};
    kernel->PutBytes(address["S3"], xyz, sizeof xyz);
    struct Case {
        const char* item;
        std::uint64_t size;
        std::vector<std::uint8_t> text;
    };
    const Case cases[] = {
        {"PA", 4, {'x', 'y', 'z', 0}},
        {"PW", 8, {'x', 0, 'y', 0, 'z', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Change(c.item, "S3");
        std::vector<Logged> h = Helpers();
        ASSERT_EQ(h.size(), 1u) << c.item;
        EXPECT_EQ(h[0].helper, "FakeGetMem") << c.item;
        EXPECT_EQ(h[0].rcx, c.size) << c.item;
        // The variable must hold the block's address, and the block the converted text. For PW
        // each character is widened to two bytes.
        std::uint64_t block = kernel->Word(address[c.item]);
        EXPECT_NE(block, 0u) << c.item;
        EXPECT_EQ(Bytes(block, c.text.size()), c.text) << c.item;
    }
}

TEST_F(DebuggeeAssignmentTest, WritesThatFailAreReported) {
    // 1e300 fits a Double but lies far above the largest Single, about 3.4e38, so the conversion
    // fails before there is anything to write.
    EXPECT_EQ(Change("Sg", "1e300"), "E2099 Overflow in conversion or arithmetic operation");
    Eval("B");
    // The address is blocked only after B has been evaluated, so that the failure comes from the
    // write. Change cannot be used here, as it would evaluate the item again with the address
    // already blocked.
    kernel->unreadable.push_back({address["B"], address["B"] + 1});
    char text[128];
    Modify("1", text, sizeof text);
    EXPECT_STREQ(text, "E2144 Destination is inaccessible");
}

// A TPair of 8 bytes is copied, while a TBig of 300 bytes is refused.
TEST_F(DebuggeeAssignmentTest, AggregatesAreCopiedOnlyWhenSmall) {
    kernel->Put<std::int32_t>(address["Pair2"], 7);
    kernel->Put<std::int32_t>(address["Pair2"] + 4, -9);
    EXPECT_EQ(Assign("Pair1", "Pair2"), "0 ");
    // One word covers both fields of the pair, so a copy of only the first Integer would fail
    // here.
    EXPECT_EQ(kernel->Word(address["Pair1"]), kernel->Word(address["Pair2"]));

    kernel->Put<std::uint8_t>(address["Big2"], 1);
    EXPECT_EQ(Assign("Big", "Big2"), "1 E2453 Destination cannot be assigned to");
    EXPECT_EQ(Bytes(address["Big"], 1)[0], 0) << "nothing is written";
}

TEST_F(DebuggeeAssignmentTest, InterfacesAreAssignedWithIntfCopy) {
    // Both sources are refused by their types alone: TObject does not implement IFoo, and IOther
    // is not derived from it. No debuggee call may have been made by then.
    EXPECT_EQ(Assign("Foo", "Obj"), "1 E2010 Incompatible types: 'IFoo' and 'TObject'");
    EXPECT_EQ(Assign("Foo", "Other"), "1 E2010 Incompatible types: 'IFoo' and 'IOther'");
    EXPECT_TRUE(kernel->calls.empty());

    // The instance's slot for the interface: its address plus the slot's offset.
    TypeRecord* impl = Own(unit, "TImpl")->type;
    TypeRecord* foo = Own(unit, "IFoo")->type;
    InterfaceEntry* entry = nullptr;
    // The expected offset is taken from the compiler's own interface entry instead of being
    // written down, so the test still holds when the layout of TImpl changes.
    ASSERT_TRUE(CanCastClassToInterface(impl, foo, &entry));
    std::int32_t offset = InterfaceSlotOffsetOf(entry);
    // With an offset of 0 the interface pointer would equal the instance's address, and the checks
    // below could not tell whether the offset was added.
    ASSERT_NE(offset, 0);
    EXPECT_EQ(Assign("Foo", "Impl"), "0 ");
    std::vector<Logged> h = Helpers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].helper, "FakeIntfCopy");
    EXPECT_EQ(h[0].rcx, address["Foo"]);
    EXPECT_EQ(h[0].rdx, kImplInstance + static_cast<std::uint64_t>(offset));
    // R8 points at a copy on the debuggee stack. It is read after the call has finished, which
    // works because nothing has overwritten the released space yet.
    std::vector<std::uint8_t> guid = Bytes(h[0].r8, 16);
    EXPECT_EQ(std::memcmp(guid.data(), foo->st.intf.guid, 16), 0) << "R8 is a copy of the interface's GUID";
    EXPECT_EQ(kernel->Word(address["Foo"]), kImplInstance + static_cast<std::uint64_t>(offset));

    // nil is written as it is.
    EXPECT_EQ(Assign("Foo", "nil"), "0 ");
    // Foo held the slot address from the assignment before, so the 0 found now was really written.
    EXPECT_EQ(kernel->Word(address["Foo"]), 0u);
    EXPECT_TRUE(Helpers().empty());

    // An interface derived from the destination's is passed as it is.
    kernel->Put<std::uint64_t>(address["Bar"], 0x19000);
    EXPECT_EQ(Assign("Foo", "Bar"), "0 ");
    h = Helpers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].helper, "FakeIntfCopy");
    EXPECT_EQ(h[0].rdx, 0x19000u);
}

TEST_F(DebuggeeAssignmentTest, PropertiesWithoutAccessorAreRefused) {
    EXPECT_EQ(Eval("Thing.Sink").text, "E2130 Cannot read a write-only property");

    // Evaluating the property leaves its node in the process state. The write is then tried on
    // that node directly, with a value prepared by hand, to reach the accessor check itself.
    Eval("Thing.Fixed");
    ASSERT_NE(processState.propertyNode, nullptr);
    ExprValue value{};
    value.type = StdType(kStdInteger);
    value.value = 5;
    errMsg[0] = 0;
    errStatus = 255;
    EXPECT_EQ(EvaluatePropertyWrite(processState.propertyNode, &value), 1);
    EXPECT_STREQ(errMsg, "E2129 Cannot assign to a read-only property");
    EXPECT_TRUE(kernel->calls.empty());
}

TEST_F(DebuggeeAssignmentTest, AClassPropertyIsItsClassVariable) {
    Symbol* member = nullptr;
    // FTotal is not one of the listed variables, so SetUp has given it no address. The member
    // found in the class only leads to the storage symbol, whose address its value holds, and that
    // symbol is what has to be placed.
    for (Symbol* m = Own(unit, "TThing")->type->st.members; m; m = m->next)
        if (std::strcmp(m->name, "FTotal") == 0) member = m;
    ASSERT_NE(member, nullptr);
    auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value));
    ASSERT_NE(storage, nullptr);
    storage->flags = static_cast<std::uint8_t>((storage->flags & ~6) | 0x18 | 2);
    places[storage] = 0x19800;
    kernel->Put<std::int32_t>(0x19800, 6);
    EXPECT_EQ(Eval("TThing.Total").text, "6");
    Change("TThing.Total", "8");
    // Word reads eight bytes but the variable is a four-byte Integer, so the upper half is masked
    // off.
    EXPECT_EQ(kernel->Word(0x19800) & 0xFFFFFFFF, 8u);
    // Reading and writing go to the variable's memory, so the debuggee runs nothing.
    EXPECT_TRUE(kernel->calls.empty());
}

TEST_F(DebuggeeAssignmentTest, PropertiesAreReadAndWrittenThroughTheirAccessors) {
    kernel->Put<std::int32_t>(kThingInstance + 8, 3);  // FCount, the first field
    // FTable fills the first eight bytes of the instance, which puts FCount at offset 8, where the
    // line above stored the 3.
    EXPECT_EQ(Eval("Thing.Count").text, "3");
    EXPECT_TRUE(kernel->calls.empty()) << "a field is read where it lies";
    // Reading an indexed property does call its getter: the 20 is what the GetItem of the fixture
    // answers for index 2.
    EXPECT_EQ(Eval("Thing.Items[2]").text, "20");

    // A setter gets Self and the value, from a temporary of the property's type.
    Change("Thing.Count", "7");
    EXPECT_EQ(CallsTo("SetCount"), 1u);
    EXPECT_EQ(CalleeArg(0), kThingInstance);
    EXPECT_EQ(CalleeArg(1), 7u);
    EXPECT_EQ(kernel->Word(kThingInstance + 8) & 0xFFFFFFFF, 3u) << "the setter, not the field, takes the value";

    Change("Thing.Items[4]", "9");
    // The value is appended behind the index the property was called with, so the setter sees
    // Self, then 4, then 9.
    EXPECT_EQ(CallsTo("SetItem"), 1u);
    EXPECT_EQ(CalleeArg(0), kThingInstance);
    EXPECT_EQ(CalleeArg(1), 4u);
    EXPECT_EQ(CalleeArg(2), 9u);

    // A field writer is the field itself.
    std::size_t before = kernel->calls.size();
    Change("Thing.Direct", "11");
    EXPECT_EQ(kernel->Word(kThingInstance + 8) & 0xFFFFFFFF, 11u);
    EXPECT_EQ(kernel->calls.size(), before);
}

// Follows one setter value through its whole life: a zeroed temporary is reserved, the character
// is assigned to it as a string, the setter is called with it, and the temporary is cleared at the
// end of the request.
TEST_F(DebuggeeAssignmentTest, AWideCharBecomesAUnicodeStringForTheSetter) {
    Change("Thing.Name", "#$263A");
    std::vector<Logged> h = Helpers();
    // At least one entry is enough here, to make h[0] valid; the exact number is checked further
    // down, after the setter's own call.
    ASSERT_GE(h.size(), 1u);
    EXPECT_EQ(h[0].helper, "FakeUStrAsg");
    std::uint64_t temporary = h[0].rcx;
    EXPECT_LT(temporary, mark) << "the setter's value is a debuggee temporary";
    // The string built in the evaluator: header (code page, element size, count, length), one
    // character and its terminator; the helper gets its characters.
    std::vector<std::uint8_t> copy = Bytes(h[0].rdx - 12, 16);
    // RDX points at the characters, so the read starts 12 bytes earlier, at the header. Numbers
    // are stored low byte first: the length 1 is 1, 0, 0, 0 and the character $263A is 0x3A, 0x26.
    EXPECT_EQ(copy,
              (std::vector<std::uint8_t>{0xB0, 0x04, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x3A, 0x26, 0, 0}));
    // The code in SetName's slot is the SetCount function, so the call is counted under that name.
    EXPECT_EQ(CallsTo("SetCount"), 1u);
    EXPECT_EQ(CalleeArg(1), h[0].rdx) << "the setter gets what the temporary holds";
    // Exactly two entries: the assignment and one finalization. A temporary cleared twice or not
    // at all fails here.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].helper, "FakeUStrClr") << "the temporary is finalized with the request";
    EXPECT_EQ(h[1].rcx, temporary);
}

TEST_F(DebuggeeAssignmentTest, StringHelpersGetWhatTheDestinationNeedsInR8) {
    // U holds the UnicodeString 'hi' (header, characters, terminator).
    const std::uint8_t hi[] = {0xB0, 0x04, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'h', 0, 'i', 0, 0, 0};
    // A string variable points at its first character, with the header in the 12 bytes below. The
    // bytes therefore start at 0x190F4, so that 'h' lies at 0x19100, the value stored in U.
    kernel->PutBytes(0x19100 - 12, hi, sizeof hi);
    kernel->Put<std::uint64_t>(address["U"], 0x19100);
    kernel->Put<std::uint8_t>(address["S10"], 200);  // a length byte no String[10] can have
    struct Case {
        const char* item;
        const char* value;
        const char* helper;
        std::uint64_t rdx, r8;
    };
    // The third argument follows the conversion: the code page 1251 for an AnsiString of that
    // type, the maximum length 10 for a string[10] whatever its length byte says, and the number
    // of elements for a character array. For an array[1..4] that is 4 - 1 + 1 = 4.
    const Case cases[] = {
        {"AC", "U", "FakeLStrFromUStr", 0x19100, 1251},
        {"S10", "U", "FakeUStrToString", 0x19100, 10},
        // Character arrays by their element's width; an array not starting at 0 gives its length.
        {"U", "Arr0", "FakeUStrFromArray", address["Arr0"], 4},
        {"U", "Arr1", "FakeUStrFromPCharLen", address["Arr1"], 4},
        {"U", "WArr0", "FakeUStrFromWArray", address["WArr0"], 4},
        {"U", "WArr1", "FakeUStrFromPWCharLen", address["WArr1"], 4},
    };
    for (const Case& c : cases) {
        Change(c.item, c.value);
        std::vector<Logged> h = Helpers();
        ASSERT_EQ(h.size(), 1u) << c.item << " := " << c.value;
        EXPECT_EQ(h[0].helper, c.helper) << c.item << " := " << c.value;
        EXPECT_EQ(h[0].rcx, address[c.item]) << c.item << " := " << c.value;
        EXPECT_EQ(h[0].rdx, c.rdx) << c.item << " := " << c.value;
        EXPECT_EQ(h[0].r8, c.r8) << c.item << " := " << c.value;
    }
}

TEST_F(DebuggeeAssignmentTest, WriteAccessIsAnsweredWithoutCallingAnything) {
    struct Case {
        const char* item;
        int writable;
    };
    // The refusals have two reasons. Fixed has no write accessor, though its Integer could be
    // assigned; Obj, Kind and Pair have one, but their types (class, class reference and record)
    // are not assignable. Count and Name are written by a setter, Direct, V and Foo through a
    // field.
    const Case cases[] = {
        {"Thing.Count", 1}, {"Thing.Direct", 1}, {"Thing.Name", 1}, {"Thing.V", 1},    {"Thing.Foo", 1},
        {"Thing.Fixed", 0}, {"Thing.Obj", 0},    {"Thing.Kind", 0}, {"Thing.Pair", 0},
    };
    for (const Case& c : cases) {
        Answer a = Eval(c.item);
        // The flag Evaluate reports and the direct question below must agree, as both tell whether
        // the property can be changed.
        EXPECT_EQ(a.modifiable, c.writable) << c.item;
        ASSERT_NE(processState.propertyNode, nullptr) << c.item;
        // Taken after the evaluation, which may well use the kernel. What the question itself adds
        // to the log must be nothing, not even a memory read that is logged.
        std::size_t logged = kernel->log.size();
        EXPECT_EQ(CanEvaluatePropertyWrite(processState.propertyNode), c.writable) << c.item;
        std::vector<std::string> after(kernel->log.begin() + static_cast<std::ptrdiff_t>(logged), kernel->log.end());
        EXPECT_TRUE(after.empty()) << c.item << ": " << ::testing::PrintToString(after);
    }
}

TEST_F(DebuggeeAssignmentTest, VariantsAreAssignedByTheSourcesForm) {
    kernel->Put<std::int64_t>(address["C"], 15000);
    kernel->Put(address["D"], 2.5);
    struct Case {
        const char* value;
        const char* helper;
    };
    // The form of the source picks the helper: an integer, a Currency, a real and another Variant
    // each have their own. The Currency must not be taken for an integer or a real, though it is
    // stored as a scaled Int64.
    const Case cases[] = {
        {"5", "FakeVarFromInt"},
        {"C", "FakeVarFromCurr"},
        {"D", "FakeVarFromReal"},
        {"V2", "FakeVarCopy"},
    };
    for (const Case& c : cases) {
        Change("V", c.value);
        std::vector<Logged> h = Helpers();
        ASSERT_EQ(h.size(), 1u) << c.value;
        EXPECT_EQ(h[0].helper, c.helper) << c.value;
        EXPECT_EQ(h[0].rcx, address["V"]) << c.value;
    }
    Change("V", "5");
    // An integer is passed by value in RDX, unlike the Variant below.
    EXPECT_EQ(Helpers()[0].rdx, 5u);
    Change("V", "V2");
    EXPECT_EQ(Helpers()[0].rdx, address["V2"]) << "a Variant in memory passes its address";
    // A real goes in XMM1, the register of the second argument.
    Change("V", "D");
    double d = 0;
    // LastCall is the most recent call of any kind, so it has to be read before the next Change.
    // The bits are then turned back into a Double without conversion.
    std::uint64_t bits = Xmm1Bits(LastCall());
    std::memcpy(&d, &bits, 8);
    EXPECT_EQ(d, 2.5);
    Change("V", "C");
    // The register holds the integer 15000, the amount 1.5 times 10000, and not a Double of that
    // value, so the raw bits are compared.
    EXPECT_EQ(Xmm1Bits(LastCall()), 15000u) << "Currency passes its count";

    // The other direction: converting a Variant to an AnsiString passes the destination's code
    // page in R8, as the conversion from a UnicodeString does.
    Change("AC", "V");
    std::vector<Logged> h = Helpers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].helper, "FakeVarToLStr");
    EXPECT_EQ(h[0].rdx, address["V"]);
    EXPECT_EQ(h[0].r8, 1251u);
}

TEST_F(DebuggeeAssignmentTest, DynamicArraysAndClassesAreNotAssigned) {
    // The refusal is the same through Modify and through ExprAssign, so Change and Assign are both
    // tried on the dynamic array.
    EXPECT_EQ(Change("DA", "nil"), "E2453 Destination cannot be assigned to");
    EXPECT_EQ(Assign("Obj", "nil"), "1 E2453 Destination cannot be assigned to");
    EXPECT_EQ(Assign("DA", "nil"), "1 E2453 Destination cannot be assigned to");
    EXPECT_TRUE(kernel->calls.empty());
    // The log has been kept since SetUp, so this also shows that no call was even prepared,
    // neither for the assignments nor for showing the items.
    EXPECT_EQ(kernel->Count("startFuncCall"), 0);
}

// The value formatter has the debuggee's run-time turn a Variant into text.
TEST_F(DebuggeeAssignmentTest, AVariantIsShownAsTheRunTimeConvertsIt) {
    std::uint8_t date[24] = {7};  // a date Variant
    kernel->PutBytes(address["V"], date, sizeof date);
    // The baseline is set by hand because the evaluation itself is under test here; Change and
    // Assign would set it only after the item had been shown.
    seen = HelperCount();
    EXPECT_EQ(Eval("V").text, "'17.12.2026'");
    std::vector<Logged> h = Helpers();
    // Showing the value takes two helpers in this order: one converts the Variant into a string
    // temporary, the other clears that same temporary when the request ends.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].helper, "FakeVarToLStr");
    EXPECT_EQ(h[0].rdx, address["V"]);
    EXPECT_LT(h[0].rcx, mark) << "into a temporary";
    EXPECT_EQ(h[1].helper, "FakeLStrClr");
    EXPECT_EQ(h[1].rcx, h[0].rcx);
}

}  // namespace

#endif
