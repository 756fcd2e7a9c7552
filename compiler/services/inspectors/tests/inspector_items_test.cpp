// The items of inspectors over a fake debuggee and a small unit whose variables the fixture places
// in its memory: members fetched by index, item expressions by index type, ancestors, property
// texts with their accessors, changes to members, properties and locals, and answers for handles
// that are no inspector.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "call_frames.h"
#include "compile_fixture.h"
#include "runtime_helpers_fixture.h"
#include "debug_symbol_services.h"
#include "debuggee_access.h"
#include "debugger_symbol_lookup.h"
#include "diagnostics.h"
#include "evaluator_engine.h"
#include "evaluator_operations.h"
#include "evaluator_services.h"
#include "evaluator_session_fixture.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "inspector_items.h"
#include "inspectors.h"
#include "library_lifecycle.h"
#include "process_lifecycle.h"
#include "process_state.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Checks the item entries of inspectors by running them on a unit compiled in SetUp, whose
// variables are given addresses in a fake debuggee memory. Place records those addresses in
// placed, and the replaced symbol service looks them up there, so evaluation reads what the
// fixture stored. The replaced assignment and property-write services log into itemAssignments and
// propertyWrites, which the tests compare. These three are at file scope because captureless
// lambdas use them, and SetUp empties them for each test. Inspectors added to made are destroyed
// in TearDown before the evaluator session ends.
std::map<Symbol*, std::uint64_t> placed;
struct Assigned {
    std::uint64_t address;
    std::int32_t value;
};
std::vector<Assigned> itemAssignments;
std::vector<std::int32_t> propertyWrites;

// With 4-byte Integers, A, B and C lie at 0x10100, 0x10104 and 0x10108, so a change to item 1 must
// reach 0x10104.
constexpr std::uint64_t kRecord = 0x10100;     // R: three Integers
constexpr std::uint64_t kObjectVar = 0x10200;  // Obj: TChild
constexpr std::uint64_t kObject = 0x10800;     // the instance Obj points at
constexpr std::uint64_t kMethodVar = 0x10300;  // E: a method pointer
constexpr std::uint64_t kChars = 0x10400;      // an array indexed by AnsiChar
constexpr std::uint64_t kLocal = 0x10C00;      // Count, the local of Work
constexpr std::uint64_t kFrameBase = 0x1F000;

// TObject is the root that the ancestor test finds at index 0, and TMethod is the record whose
// fields name the two items of a method pointer, as in TMethod(E).Code.
const char* const kSystem =
    "unit System; interface type TObject = class end; IInterface = interface end; "
    "TMethod = record Code, Data: Pointer; end; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES
    "end.";
// The counts in the tests follow from these declarations: TBase has two fields, three methods and
// four properties, and TChild adds the field W. Nums starts at 5 so that an item number and the
// index it stands for differ. Changing the order of members here shifts the item numbers the tests
// use.
const char* const kItemsUnit =
    "unit V;\ninterface\ntype\n"
    "  TPoint3 = record A, B, C: Integer; end;\n"
    "  PPoint3 = ^TPoint3;\n"
    "  TBase = class\n"
    "    FX, FY: Integer;\n"
    "    procedure SetX(Value: Integer);\n"
    "    function GetZ: Integer;\n"
    "    function GetItem(Index: Integer): Integer;\n"
    "    property X: Integer read FX write SetX;\n"
    "    property Y: Integer read FY;\n"
    "    property Z: Integer read GetZ;\n"
    "    property Items[Index: Integer]: Integer read GetItem;\n"
    "  end;\n"
    "  TChild = class(TBase) W: Integer; end;\n"
    "  TNotify = procedure of object;\n"
    "  TColor = (Red, Green, Blue);\n"
    "  IPing = interface procedure Ping; end;\n"
    "  TBox = record FV: Integer; property V: Integer read FV write FV; end;\n"
    "var\n"
    "  R: TPoint3; PR: PPoint3; Obj: TChild; E: TNotify; I: Integer; Box: TBox; Intf: IPing;\n"
    "  Chars: array[AnsiChar] of Byte; Flags: array[Boolean] of Integer;\n"
    "  Colors: array[TColor] of Integer; Nums: array[5..9] of Integer; Dyn: array of Integer;\n"
    "procedure Work;\n"
    "implementation\n"
    "procedure TBase.SetX(Value: Integer); begin FX := Value; end;\n"
    "function TBase.GetZ: Integer; begin Result := FY; end;\n"
    "function TBase.GetItem(Index: Integer): Integer; begin Result := Index; end;\n"
    "procedure Work; var Count: Integer; begin Count := 0; end;\n"
    "end.\n";

// Item outputs, filled with marks that show what an entry wrote.
struct Item {
    // The starting values tell an output that was left alone from one that was written, even from
    // one written as zero.
    char* name = nullptr;
    char* type = nullptr;
    char* value = nullptr;
    dbeval32::ADDRESS addr = 0x5555;
    unsigned flags = 0xDEAD;
    // A null pointer becomes a marked text because std::string cannot be built from null.
    std::string Name() const { return name ? name : "<unset>"; }
    std::string Type() const { return type ? type : "<unset>"; }
    std::string Value() const { return value ? value : "<unset>"; }
};

class InspectorItemsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        // These outlive a test, and old entries would be keyed by symbols of an earlier compile.
        placed.clear();
        itemAssignments.clear();
        propertyWrites.clear();
        CompilerInit0();
        InstallUnitUseServices();
        Source("System", kSystem);
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("V", kItemsUnit);
        unit = Compile("V");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        Place("R", kRecord);
        Place("PR", 0x10000);
        Place("Obj", kObjectVar);
        Place("E", kMethodVar);
        Place("I", 0x10010);
        Place("Chars", kChars);
        Place("Flags", 0x10600);
        Place("Colors", 0x10640);
        Place("Nums", 0x10680);
        Place("Dyn", 0x106C0);
        Place("Box", 0x10020);
        Place("Intf", 0x10030);
        kernel.Put<std::int32_t>(kRecord, 10);
        kernel.Put<std::int32_t>(kRecord + 4, 20);
        kernel.Put<std::int32_t>(kRecord + 8, 30);
        // PR holds the address of R, so the members seen through PR are the same 10, 20 and 30.
        kernel.Put<std::uint64_t>(0x10000, kRecord);
        kernel.Put<std::uint64_t>(kObjectVar, kObject);
        // Field offsets are taken from the compiled type, so the stored 5 and 6 land wherever the
        // compiler laid out FX and FY.
        kernel.Put<std::int32_t>(kObject + Offset("TBase", "FX"), 5);
        kernel.Put<std::int32_t>(kObject + Offset("TBase", "FY"), 6);
        kernel.Put<std::int32_t>(kLocal, 3);

        debugSymbolServices.lookupSymbol = LookupAtExecutionPoint;
        debugSymbolServices.findExecutionUnit = ExecutionUnit;
        evalClientOps = &kernel;
        StartProcess();
        ASSERT_EQ(evaluatorEngine.initEvaluate(), 0);
        // The fixture places the symbols it reads; itemAssignments and property writes are recorded
        // (an assignment writes the value's four bytes where its target was located).
        evaluatorServices.symbolAddr = [](Symbol* sym, ExprValue* out) {
            auto it = placed.find(sym);
            if (it == placed.end()) return;
            out->location = {kLocDebuggee, 0, it->second};
        };
        evaluatorOperationServices.exprAssign = [](ExprValue* target, ExprValue* value) {
            // The assignment is logged first and then writes four bytes whatever the target's
            // type; the items assigned in these tests are Integers. The address is already that of
            // the item, such as 0x10104 for R.B.
            auto word = static_cast<std::int32_t>(value->value);
            itemAssignments.push_back({target->location.address, word});
            return PutToAddress(&target->location, &word, 4);
        };
        evaluatorOperationServices.evaluatePropertyWrite = [](Node*, ExprValue* value) {
            propertyWrites.push_back(static_cast<std::int32_t>(value->value));
            return 0;
        };
    }
    void TearDown() override {
        // Inspectors go first, so that their value zones are released before the session ends.
        // made must not hold a handle that was already destroyed, since its address may belong to
        // a newer inspector.
        for (void* insp : made) InspectorDestroy(insp);
        EndEvaluatorSession();
        CompileTest::TearDown();
    }
    void Place(const char* name, std::uint64_t address) {
        Symbol* s = Own(unit, name);
        ASSERT_NE(s, nullptr) << name;
        // Clears the bits of mask 6, then sets 0x1A: flags of 0x05 become 0x1B.
        s->flags = static_cast<std::uint8_t>((s->flags & ~6) | 0x18 | 2);
        placed[s] = address;
    }
    std::uint64_t Offset(const char* typeName, const char* field) {
        // Walks the type's member list by name. A type that is not found gives 0 silently, while a
        // field that is not found also fails the test.
        Symbol* t = Own(unit, typeName);
        if (!t || !t->type) return 0;
        for (Symbol* m = t->type->st.members; m; m = m->next)
            if (std::strcmp(m->name, field) == 0) return m->value;
        ADD_FAILURE() << field;
        return 0;
    }
    void* Inspect(const char* expr, std::uint32_t options = IDF_INHERITED) {
        void* insp = InspectorCreate();
        made.push_back(insp);
        InspectorSetDisplayOptions(insp, options);
        std::string text = expr;
        EXPECT_EQ(InspectorInspect(insp, text.data(), CodePos{}), 0) << expr << ": " << InspectorGetErrorString();
        // Options take effect on a bound inspector only, so they are given after InspectorInspect;
        // the evaluation and first printing ran under the IDF_INHERITED set at creation.
        InspectorSetDisplayOptions(insp, options);
        return insp;
    }
    Item GetItem(void* insp, unsigned n, int* result) {
        Item item;
        *result = InspectorGetItem(insp, n, &item.name, &item.type, &item.value, &item.addr, &item.flags);
        return item;
    }
    // The expression a sub-inspector of member n is bound to.
    std::string SubExpression(void* parent, unsigned n) {
        void* child = InspectorCreate();
        made.push_back(child);
        // The result is ignored because only the bound text is asked for. A child that was not
        // bound answers "(none)", which no expected expression equals.
        InspectorSubInspect(parent, n, child);
        return InspectorGetOriginalString(child);
    }
    UnitRecord* unit = nullptr;
    FakeKernel kernel;
    std::vector<void*> made;
};

TEST_F(InspectorItemsTest, RecordMembersAreFetchedByIndexBelowTheirCount) {
    void* insp = Inspect("R");
    ASSERT_EQ(InspectorGetKind(insp), IK_OBJECT);
    EXPECT_EQ(InspectorGetNofField(insp), 3);
    struct Case {
        unsigned n;
        int result;
        const char* name;
        const char* value;
    };
    // Index 3 is the first one past the members, and ~0u would pass as -1 in a signed comparison.
    const Case cases[] = {{0, 0, "A", "10"}, {2, 0, "C", "30"}, {3, 1, nullptr, nullptr}, {~0u, 1, nullptr, nullptr}};
    for (const Case& c : cases) {
        int result = -1;
        Item item = GetItem(insp, c.n, &result);
        EXPECT_EQ(result, c.result) << c.n;
        EXPECT_EQ(item.addr, dbeval32::ADDRESS{0x5555}) << "a member reports no address";
        if (!c.name) {
            EXPECT_EQ(item.name, nullptr) << "a refused index writes nothing";
            EXPECT_EQ(item.flags, 0xDEADu);
            continue;
        }
        EXPECT_EQ(item.Name(), c.name);
        EXPECT_EQ(item.Type(), "Integer");
        EXPECT_EQ(item.Value(), c.value);
        EXPECT_EQ(item.flags, IIF_CAN_MODIFY | IIF_CAN_INSPECT) << c.n;
    }
    // Through a pointer the members are the target's, and their expressions dereference it.
    void* viaPointer = Inspect("PR");
    EXPECT_EQ(InspectorGetNofField(viaPointer), 3);
    int result = -1;
    // Read through PR: 0x10000 gives 0x10100, and member 1 lies 4 bytes further, where 20 is
    // stored.
    EXPECT_EQ(GetItem(viaPointer, 1, &result).Value(), "20");
    EXPECT_EQ(SubExpression(viaPointer, 2), "PR^.C");
}

TEST_F(InspectorItemsTest, ItemExpressionsSpellTheirIndexAsTheIndexTypeDoes) {
    struct Case {
        const char* expr;
        unsigned n;
        const char* expected;
    };
    // A number n stands for the n-th index value, counted from the lower bound: Nums starts at 5,
    // so 4 gives Nums[9]. Character indexes are spelled as quoted text when printable and in hex
    // otherwise, so 65 is 'A' and 200 is #$c8, while 127 lies just past the printable ASCII
    // characters.
    const Case cases[] = {
        {"E", 0, "TMethod(E).Code"}, {"E", 1, "TMethod(E).Data"},   {"Flags", 0, "Flags[false]"},
        {"Flags", 1, "Flags[true]"}, {"Chars", 65, "Chars['A']"},   {"Chars", 127, "Chars[#$7f]"},
        {"Chars", 32, "Chars[' ']"}, {"Chars", 200, "Chars[#$c8]"}, {"Colors", 1, "Colors[Green]"},
        {"Nums", 0, "Nums[5]"},      {"Nums", 4, "Nums[9]"},        {"R", 1, "R.B"},
    };
    for (const Case& c : cases) EXPECT_EQ(SubExpression(Inspect(c.expr), c.n), c.expected) << c.expr << " " << c.n;
}

TEST_F(InspectorItemsTest, ASubInspectorIsEvaluatedInItsParentsPlace) {
    void* parent = Inspect("R");
    void* child = InspectorCreate();
    made.push_back(child);
    EXPECT_EQ(InspectorSubInspect(parent, 2, child), 0) << InspectorGetErrorString();
    EXPECT_STREQ(InspectorGetValue(child), "30");
    // The refusal leaves the first binding alone: the text read next is still R.C, not R.B.
    EXPECT_EQ(InspectorSubInspect(parent, 1, child), 1) << "a bound child is refused";
    EXPECT_STREQ(InspectorGetOriginalString(child), "R.C");
    void* other = InspectorCreate();
    made.push_back(other);
    EXPECT_EQ(InspectorSubInspect(parent, 3, other), 1) << "an index beyond the members";
    EXPECT_STREQ(InspectorGetOriginalString(other), "(none)");
    // A scalar has no members: any index passes, and an item of an Integer is an internal error
    // that the operation contains, leaving the child to be bound again.
    void* scalar = Inspect("I");
    EXPECT_EQ(InspectorGetNofField(scalar), 0);
    EXPECT_EQ(InspectorSubInspect(scalar, 0, other), 1);
    EXPECT_STREQ(InspectorGetOriginalString(other), "(none)");
    std::string r = "R";
    // InspectorInspect refuses a bound inspector, so a 0 here proves that both failures left other
    // unbound.
    EXPECT_EQ(InspectorInspect(other, r.data(), CodePos{}), 0);
}

TEST_F(InspectorItemsTest, AncestorsCountFromTheRootAndWithoutInheritedMembersGiveZeros) {
    struct Case {
        std::uint32_t options;
        unsigned n;
        const char* name;
        unsigned numbers[6];
    };
    // The six numbers form three pairs, and the second of each is a count: TBase declares 2
    // fields, 3 methods and 4 properties. TObject declares nothing and gives zeros. Without
    // IDF_INHERITED the names are still answered but the numbers are zero.
    const Case cases[] = {
        {IDF_INHERITED, 1, "TBase", {0, 2, 0, 3, 0, 4}},
        {IDF_INHERITED, 0, "TObject", {0, 0, 0, 0, 0, 0}},
        {0, 0, "TObject", {0, 0, 0, 0, 0, 0}},
        {0, 1, "TBase", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        void* insp = Inspect("Obj", c.options);
        EXPECT_EQ(InspectorGetBaseCount(insp), c.options ? 2 : 0);
        char* name = nullptr;
        // Starting at 99 shows that the zeros are written, not left over.
        unsigned numbers[6] = {99, 99, 99, 99, 99, 99};
        EXPECT_EQ(InspectorGetBaseInfo(insp, c.n, &name, &numbers[0], &numbers[1], &numbers[2], &numbers[3],
                                       &numbers[4], &numbers[5]),
                  0);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name) << c.options << " " << c.n;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(numbers[i], c.numbers[i]) << c.options << " " << c.n << " " << i;
    }
    void* insp = Inspect("Obj");
    char* name = nullptr;
    unsigned numbers[6] = {};
    EXPECT_EQ(InspectorGetBaseInfo(insp, 2, &name, &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                                   &numbers[5]),
              1)
        << "the type itself is no ancestor";
    // A null output pointer is refused even though index 0 is valid.
    EXPECT_EQ(
        InspectorGetBaseInfo(insp, 0, &name, &numbers[0], nullptr, &numbers[2], &numbers[3], &numbers[4], &numbers[5]),
        1);
}

TEST_F(InspectorItemsTest, APropertyShowsItsValueAndItsAccessors) {
    struct Case {
        std::uint32_t options;
        unsigned n;
        const char* name;
        const char* value;
        unsigned flags;
    };
    // A getter is called only when the options allow it; here the watch refuses the call and the
    // getter's name stands in for the value.
    const Case cases[] = {
        {IDF_INHERITED, 0, "X", "5  (read=FX write=SetX)", IIF_CAN_MODIFY},
        {IDF_INHERITED, 1, "Y", "6  (read=FY)", 0},
        {IDF_INHERITED | IDF_QUAL_NAMES, 0, "TBase.X", "5  (read=TBase.FX write=TBase.SetX)", IIF_CAN_MODIFY},
        {IDF_INHERITED, 2, "Z", "(read=GetZ)", IIF_PROP_DEFER},
        {IDF_INHERITED | IDF_USEGETTERS, 2, "Z", "GetZ  (read=GetZ)", IIF_PROP_DEFER},
        {IDF_INHERITED, 3, "Items", "(array read=GetItem)", 0},
    };
    for (const Case& c : cases) {
        void* insp = Inspect("Obj", c.options);
        ASSERT_EQ(InspectorGetNofProperty(insp), 4);
        Item item;
        EXPECT_EQ(InspectorGetProperty(insp, c.n, &item.name, &item.type, &item.value, &item.flags), 0);
        EXPECT_EQ(item.Name(), c.name);
        EXPECT_EQ(item.Value(), c.value);
        EXPECT_EQ(item.flags, c.flags) << c.name;
        // Items is left out, as its type is not the plain Integer of the other three but one that
        // carries index parameters.
        if (c.n < 3) {
            EXPECT_EQ(item.Type(), "Integer");
        }
    }
    void* insp = Inspect("Obj");
    Item item;
    // Four properties make 4 the first index past the end. item.name is still null after both
    // calls, so a refusal writes nothing, also when just one output pointer is missing.
    EXPECT_EQ(InspectorGetProperty(insp, 4, &item.name, &item.type, &item.value, &item.flags), 1);
    EXPECT_EQ(InspectorGetProperty(insp, 0, &item.name, nullptr, &item.value, &item.flags), 1);
    EXPECT_EQ(item.name, nullptr);
    // Methods: those of TBase; the fields are W and the inherited FX and FY.
    EXPECT_EQ(InspectorGetNofMethod(insp), 3);
    EXPECT_EQ(InspectorGetMethod(insp, 0, &item.name, &item.type, &item.value, &item.addr, &item.flags), 0);
    EXPECT_EQ(item.Name(), "SetX");
    EXPECT_EQ(InspectorGetMethod(insp, 2, &item.name, &item.type, &item.value, &item.addr, &item.flags), 0);
    EXPECT_EQ(item.Name(), "GetItem");
    EXPECT_EQ(InspectorGetMethod(insp, 3, &item.name, &item.type, &item.value, &item.addr, &item.flags), 1);
    EXPECT_EQ(InspectorGetNofField(insp), 3);
    // Inherited fields come first, FX and FY as 0 and 1, which makes W number 2.
    EXPECT_EQ(SubExpression(insp, 2), "Obj.W");
}

TEST_F(InspectorItemsTest, AnInterfacesMethodIsListedThoughItsCodeCannotBeRead) {
    // Intf lies at 0x10030, where the fixture stores nothing. The method is still listed with a
    // type, and the inspector's own error stays 0.
    void* insp = Inspect("Intf");
    ASSERT_EQ(InspectorGetNofMethod(insp), 1);
    Item item;
    EXPECT_EQ(InspectorGetMethod(insp, 0, &item.name, &item.type, &item.value, &item.addr, &item.flags), 0);
    EXPECT_EQ(item.Name(), "Ping");
    EXPECT_NE(item.Value(), InspectorErrorText(kInspInaccessible));
    EXPECT_NE(item.Type(), "<unset>");
    EXPECT_EQ(std::string(InspectorGetErrorString()), InspectorErrorText(kInspNone));
}

TEST_F(InspectorItemsTest, EveryChangeLeavesTheInspectorBlank) {
    struct Case {
        const char* text;
        bool fault;  // the assignment raises an internal error
        int result;
        bool blank;
        std::int32_t assigned;  // -1: nothing
    };
    // A text that does not evaluate, such as Nowhere, is rejected before any assignment and does
    // not blank the inspector. Once the assignment has been tried the inspector goes blank, even
    // if it faulted, because the texts it holds may no longer match the debuggee.
    const Case cases[] = {{"77", false, 0, true, 77},
                          {"20 + 1", false, 0, true, 21},
                          {"Nowhere", false, 2, false, -1},
                          {"7", true, 2, true, -1}};
    auto assign = evaluatorOperationServices.exprAssign;
    for (const Case& c : cases) {
        itemAssignments.clear();
        // The faulting function raises its error before anything could be logged, which is why
        // that case expects -1. The unary plus turns the captureless lambda into a plain function
        // pointer.
        evaluatorOperationServices.exprAssign = c.fault ? +[](ExprValue*, ExprValue*) -> int { InternalError("T", 1); }
                                                        : assign;
        void* insp = Inspect("R");
        ASSERT_EQ(InspectorGetFlags(insp) & IF_BLANK, 0u);
        std::string text = c.text;
        EXPECT_EQ(InspectorModifyItem(insp, 1, text.data()), c.result) << c.text;
        EXPECT_EQ((InspectorGetFlags(insp) & IF_BLANK) != 0, c.blank) << c.text;
        if (c.assigned < 0) {
            EXPECT_TRUE(itemAssignments.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(itemAssignments.size(), 1u) << c.text;
        EXPECT_EQ(itemAssignments[0].address, kRecord + 4);
        EXPECT_EQ(itemAssignments[0].value, c.assigned);
    }
    // The last case installed the faulting function, which logs nothing; with it in place the
    // empty log checked at the end would prove nothing.
    evaluatorOperationServices.exprAssign = assign;
    itemAssignments.clear();
    // 4096 characters are one more than an inspector text may have. Skipping the first leaves
    // 4095, which fits, so the second refusal comes from index 3 alone.
    std::string tooLong(4096, '1');
    void* insp = Inspect("R");
    EXPECT_EQ(InspectorModifyItem(insp, 0, tooLong.data()), 1);
    EXPECT_EQ(InspectorModifyItem(insp, 3, tooLong.data() + 1), 1) << "an index beyond the members";
    EXPECT_TRUE(itemAssignments.empty());
}

TEST_F(InspectorItemsTest, APropertyIsWrittenOnceItsReadSucceeds) {
    // The property's read stands in for the debuggee's: a value, or one that cannot be had.
    static bool readable;
    // readable is static so that this captureless lambda can use it. The value is 4 in both cases;
    // only the error tells them apart.
    evaluatorServices.evaluatePropertyRead = [](Node*, ExprValue* out) {
        out->value = 4;
        out->error = readable ? 0 : kValueNotAvailable;
    };
    struct Case {
        bool readable;
        int result;
        std::vector<std::int32_t> writes;
    };
    const Case cases[] = {{true, 0, {9}}, {false, 2, {}}};
    for (const Case& c : cases) {
        readable = c.readable;
        propertyWrites.clear();
        void* insp = Inspect("Box");
        ASSERT_EQ(InspectorGetNofProperty(insp), 1);
        std::string text = "9";
        EXPECT_EQ(InspectorModifyProperty(insp, 0, text.data()), c.result) << c.readable;
        EXPECT_EQ(propertyWrites, c.writes) << c.readable;
        EXPECT_NE(InspectorGetFlags(insp) & IF_BLANK, 0u) << c.readable;
        EXPECT_EQ(InspectorModifyProperty(insp, 1, text.data()), 1);
        EXPECT_EQ(propertyWrites, c.writes) << c.readable;
    }
    // V writes to a field, yet the change goes through the property service and not through
    // exprAssign.
    EXPECT_TRUE(itemAssignments.empty());
}

TEST_F(InspectorItemsTest, ALocalOfAFrameIsReadAndChangedThroughTheEvaluator) {
    Symbol* work = Own(unit, "Work");
    ASSERT_NE(work, nullptr);
    Symbol* count = nullptr;
    // Locals hang in the params list of the routine's type, which is where Count is looked for.
    for (Symbol* s = work->type->proc.params; s; s = s->next)
        if (std::strcmp(s->name, "Count") == 0) count = s;
    ASSERT_NE(count, nullptr);
    count->flags = static_cast<std::uint8_t>((count->flags & ~6) | 0x18 | 2);
    placed[count] = kLocal;
    ResetCallFrames();
    // Entry 0 is the innermost frame, which an inspector calls number 1. Its unit and routine must
    // both be set, or InspectorInspectLocals answers error 1, and frameCount has to cover the
    // entry.
    CallFrame& frame = CallFrames()[0];
    frame = CallFrame{};
    frame.unit = unit;
    frame.routine = work;
    frame.rsp = kFrameBase - 0x40;
    frame.returnAddressAt = kFrameBase;
    frame.physicalNumber = 1;
    processState.frameCount = 1;

    void* insp = InspectorCreate();
    made.push_back(insp);
    ASSERT_EQ(InspectorInspectLocals(insp, CodePos{}, 1), 0);
    ASSERT_EQ(InspectorGetNofField(insp), 1);
    int result = -1;
    Item item = GetItem(insp, 0, &result);
    EXPECT_EQ(result, 0) << item.Value();
    EXPECT_EQ(item.Name(), "Count");
    EXPECT_EQ(item.Type(), "Integer");
    EXPECT_EQ(item.Value(), "3");
    EXPECT_EQ(item.addr, dbeval32::ADDRESS{kLocal}) << "a local reports where it lies";
    EXPECT_EQ(item.flags, IIF_CAN_MODIFY | IIF_CAN_INSPECT);
    // A sub-inspector of a local is bound to its name and evaluated in the same frame.
    void* child = InspectorCreate();
    made.push_back(child);
    EXPECT_EQ(InspectorSubInspect(insp, 0, child), 0) << InspectorGetErrorString();
    EXPECT_STREQ(InspectorGetOriginalString(child), "Count");
    EXPECT_STREQ(InspectorGetValue(child), "3");
    std::string text = "12";
    EXPECT_EQ(InspectorModifyItem(insp, 0, text.data()), 0) << InspectorGetErrorString();
    ASSERT_EQ(itemAssignments.size(), 1u);
    EXPECT_EQ(itemAssignments[0].address, kLocal);
    EXPECT_EQ(itemAssignments[0].value, 12);
    EXPECT_NE(InspectorGetFlags(insp) & IF_BLANK, 0u);
    // A local-variables inspector has no properties, methods or ancestors.
    EXPECT_EQ(InspectorGetNofProperty(insp), 0);
    EXPECT_EQ(InspectorModifyProperty(insp, 0, text.data()), 1);
    // Once the debuggee has left the frame, the local cannot be found again.
    processState.frameCount = 0;
    item = GetItem(insp, 0, &result);
    // The recorded frame is searched for again when an item is fetched, so the result becomes 3,
    // kInspOutOfScope, although the inspector itself is still bound.
    EXPECT_EQ(result, 3);
}

TEST_F(InspectorItemsTest, HandlesThatAreNoInspectorAreRefused) {
    // Everything the checks need is made first: a destroyed handle's memory may be handed to the
    // next inspector made, which would then be a live inspector at the same address.
    void* parent = Inspect("R");
    void* child = InspectorCreate();
    made.push_back(child);
    void* unbound = InspectorCreate();
    made.push_back(unbound);
    auto refused = [&](void* h, const char* which) {
        SCOPED_TRACE(which);
        // An answer of -151 instead of 0 tells a handle that cannot count from an inspector
        // without members.
        EXPECT_EQ(InspectorGetNofField(h), kInspectorNoCount);
        EXPECT_EQ(InspectorGetNofMethod(h), kInspectorNoCount);
        EXPECT_EQ(InspectorGetNofProperty(h), kInspectorNoCount);
        EXPECT_EQ(InspectorGetBaseCount(h), kInspectorNoCount);
        Item item;
        int result = -1;
        item = GetItem(h, 0, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(InspectorGetMethod(h, 0, &item.name, &item.type, &item.value, &item.addr, &item.flags), 1);
        EXPECT_EQ(InspectorGetProperty(h, 0, &item.name, &item.type, &item.value, &item.flags), 1);
        unsigned n[6];
        EXPECT_EQ(InspectorGetBaseInfo(h, 0, &item.name, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]), 1);
        EXPECT_EQ(item.name, nullptr);
        char text[] = "1";
        EXPECT_EQ(InspectorModifyItem(h, 0, text), 1);
        EXPECT_EQ(InspectorModifyProperty(h, 0, text), 1);
        // child must come out of this unbound, since the same one is offered again for the next
        // handle.
        EXPECT_EQ(InspectorSubInspect(h, 0, child), 1);
        // An unbound inspector is a proper child and would be bound to R.A here, so it is left
        // out.
        if (h != unbound) {
            EXPECT_EQ(InspectorSubInspect(parent, 0, h), 1) << "no child to bind";
        }
    };
    // This one is not added to made, because TearDown would then pass its handle to
    // InspectorDestroy a second time. It is bound before it is destroyed, so the refusals come
    // from its destruction and not from being unbound.
    void* destroyed = InspectorCreate();
    char r[] = "R";
    ASSERT_EQ(InspectorInspect(destroyed, r, CodePos{}), 0);
    InspectorDestroy(destroyed);
    refused(destroyed, "destroyed");
    // The address of a plain int stands for a handle that was never an inspector; the list is
    // searched by address, so its bytes are not read as a record.
    int foreign = 0;
    refused(unbound, "unbound");
    refused(&foreign, "foreign");
    refused(nullptr, "null");
    EXPECT_TRUE(itemAssignments.empty());
}

}  // namespace
