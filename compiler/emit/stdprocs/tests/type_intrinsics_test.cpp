// The questions about types in whole compiles: answered where the type is known, deferred in
// generic code and answered again on the instance.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "lowering/type_intrinsics.h"
#include "standard_routine_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TypeIntrinsicsTest : public StdProcTest {};

// The assignment of a NativeInt value, and the product the size of an open array is.
#ifdef QX_TARGET_X86
#define NATIVE_ASSIGN "(35 "
#define NATIVE_MUL "(44 "
#define OBJECT_VMT_READS "{(35 Q (30 @0 (42 (33 O) #4))) (35 N (30 @-8 (29 @4 O))) (35 Q (29 @0 .TObj))}"
#else
#define OBJECT_VMT_READS "{(35 Q (30 @0 (42 (33 O) #8))) (35 N (30 @-16 (29 @8 O))) (35 Q (29 @0 .TObj))}"
#define NATIVE_ASSIGN "(69 "
#define NATIVE_MUL "(72 "
#endif

struct TypeCase {
    const char* source;  // declares routine P
    const char* body;    // P's tree, every operand written out
    std::vector<std::string> messages;
};

TEST_F(TypeIntrinsicsTest, QuestionsAboutKnownTypesAreAnsweredInPlace) {
    const TypeCase cases[] = {
        {"procedure P; var N: Integer; begin N := SizeOf(Int64); end;", "(35 N #8)", {}},
        // An open array's size is its element count, high bound + 1, times the element size.
        {"procedure P(const A: array of Integer); var N: NativeInt; begin N := SizeOf(A); end;",
         NATIVE_ASSIGN "N " NATIVE_MUL "(70 (174 .) #1) #4))",
         {}},
        {"procedure P; var B: Boolean; I: Integer; begin B := Assigned([]); B := IsConstValue(5); "
         "B := IsConstValue(I); end;",
         "{(35 B #0) (35 B #1) (35 B #0)}",
         {}},
        {"procedure P; var B: Boolean; O: TObject; begin B := Assigned(O); B := IsManagedType(string); "
         "B := IsManagedType(Integer); B := HasWeakRef(Integer); end;",
         "{(35 B (115 O #const)) (35 B #1) (35 B #0) (35 B #0)}",
         {}},
        // A record's default is built where the type is laid out, even outside generic code.
        {"type TR = record S: string; end; procedure P; var R: TR; begin R := Default(TR); end;",
         "(38 R (172 Default (34 TR)))",
         {}},
        {"procedure P; var Q: Pointer; begin Q := TypeInfo(Integer); end;", "(35 Q (29 @0 Integer))", {}},
        // An object with a VMT: TypeOf reads the VMT pointer, SizeOf the instance size below the VMT.
        {"type TObj = object X: Integer; constructor Init; procedure V; virtual; end;\n"
         "constructor TObj.Init; begin end; procedure TObj.V; begin end;\n"
         "procedure P; var O: TObj; Q: Pointer; N: Integer; begin Q := TypeOf(O); N := SizeOf(O); Q := TypeOf(TObj); "
         "end;",
         OBJECT_VMT_READS,
         {}},
        {"procedure P; var B: Boolean; begin B := Default(File) = nil; end;",
         "(no body)",
         {"E2538 DEFAULT standard function not allowed for this type"}},
        {"procedure P; var I: Integer; begin I := Default(5); end;",
         "(no body)",
         {"E2537 DEFAULT standard function expects a type identifier"}},
        {"procedure P; var Q: Pointer; begin Q := TypeOf(TObject); end;", "(no body)", {"E2019 Object type required"}},
        {"type TObj = object X: Integer; end; procedure P; var Q: Pointer; begin Q := TypeOf(TObj); end;",
         "(no body)",
         {"E2082 TYPEOF can only be applied to object types with a VMT"}},
        {"const C = 5; procedure P; var B: Boolean; begin B := Assigned(C); end;",
         "(no body)",
         {"E2036 Variable required"}},
    };
    for (const TypeCase& c : cases) {
        CompileMainUnit(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
        if (c.messages.empty()) EXPECT_EQ(Body("P+"), c.body) << c.source;
    }
}

// In generic code SizeOf of a type parameter is a deferred call typed NativeInt; the node maker
// answers it on the instance.
TEST_F(TypeIntrinsicsTest, SizeOfATypeParameterIsDeferredAndAnsweredOnTheInstance) {
    std::string onInstance;
    duringP = [&] {
        Symbol* integer = Own(symtabState.curUnit, "TInt");
        ASSERT_NE(integer, nullptr);
        onInstance = DumpFullTree(MakeSizeOfValueNode(SymNode(integer), nullptr));
    };
    ASSERT_TRUE(
        CompileMainUnit("type TInt = Integer; TC<T> = class function F: NativeInt; end;\n"
                        "function TC<T>.F: NativeInt; begin Result := SizeOf(T); end; procedure P; begin end;"));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(Body("TC`1.F+"), NATIVE_ASSIGN "Result (172 SizeOf (34 T)))");
    EXPECT_EQ(onInstance, "#4");
}

// A generic type's constant of SizeOf(T) passes the constant section's check and takes, in each
// instance, the size of the instance's argument.
TEST_F(TypeIntrinsicsTest, AGenericTypesSizeConstantIsItsArgumentsSize) {
    ASSERT_TRUE(
        CompileMainUnit("type TC<T> = class const Size = SizeOf(T); end; TR = record A, B, C: Integer; end;\n"
                        "TG<T> = record const Size = SizeOf(T); end;\n"
                        "procedure P; var N: NativeInt; begin N := TC<Integer>.Size + 1; N := TC<Int64>.Size + 1; "
                        "N := TC<TR>.Size + 1; N := TG<Word>.Size + 1; end;"));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(Body("P+"),
              "{" NATIVE_ASSIGN "N #5) " NATIVE_ASSIGN "N #9) " NATIVE_ASSIGN "N #13) " NATIVE_ASSIGN "N #3)}");
}

// Declared types that get no type information: TypeInfo reports them by the name written.
TEST_F(TypeIntrinsicsTest, TypeInfoOfATypeWithoutTypeInformationIsRefused) {
    const TypeCase cases[] = {
        {"type TGaps = (One = 1, Five = 5); procedure P; var Q: Pointer; begin Q := TypeInfo(TGaps); end;",
         "",
         {"E2134 Type 'TGaps' has no type info"}},
        {"type TInts = file of Integer; procedure P; var Q: Pointer; begin Q := TypeInfo(TInts); end;",
         "",
         {"E2134 Type 'TInts' has no type info"}},
        {"procedure P; type TDigit = 0..9; var Q: Pointer; begin Q := TypeInfo(TDigit); end;",
         "",
         {"E2134 Type 'TDigit' has no type info"}},
        {"procedure P; var Q: Pointer; begin Q := TypeInfo(5); end;",
         "",
         {"E2133 TYPEINFO standard function expects a type identifier"}},
    };
    for (const TypeCase& c : cases) {
        CompileMainUnit(c.source);
        EXPECT_EQ(Messages(), c.messages) << c.source;
    }
}

// A unit's name is a type-identifier argument of TypeInfo: the type of the unit's information
// symbol (".Lib" on the unit's symbol list) when there is one, else no type at all.
TEST_F(TypeIntrinsicsTest, TypeInfoOfAUnitNameIsItsInformationRecord) {
    CompileMainUnit("procedure P; var Q: Pointer; begin Q := TypeInfo(System); end;");
    EXPECT_THAT(Messages(), ElementsAre("E2133 TYPEINFO standard function expects a type identifier"));

    ReleaseCompiledUnits();
    host.messages.clear();
    bodies.clear();
    Source("System",
           "unit System; interface type TObject = class end; IInterface = interface end; implementation end.");
    Source("Lib", "unit Lib; interface type TInfo = record N: Integer; end; implementation end.");
    UnitRecord* lib = Compile("Lib");
    ASSERT_NE(lib, nullptr);
    Symbol* info = NewSymbol(kSymTypedConst, Own(lib, "TInfo")->type, ".Lib");
    info->next = lib->unitSyms;
    lib->unitSyms = info;
    Source("Main",
           "unit Main; interface implementation uses Lib; procedure P; var Q: Pointer; begin Q := TypeInfo(Lib); "
           "end; end.");
    EXPECT_EQ(CompileMain("Main"), 0);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(Body("P+"), "(35 Q (29 @0 TInfo))");
}

// An attribute's TypeOf argument is the analyser's TypeOf, whether the constructor is single or
// overloaded: an old-style object with a VMT is the argument's type, of type Pointer; any other
// type is refused as everywhere else.
TEST_F(TypeIntrinsicsTest, TypeOfInAnAttributeArgumentNamesTheObjectType) {
    struct AttributeCase {
        const char* argument;
        std::string value;  // the argument's type symbol and its own type's form, or the messages
    };
    const AttributeCase cases[] = {
        {"TypeOf(TObj)", "TObj pointer"},
        {"TypeOf(Integer)", "E2019 Object type required"},
        {"TypeOf(TPlainObj)", "E2082 TYPEOF can only be applied to object types with a VMT"},
    };
    const std::string single = "constructor Create(P: Pointer);";
    const std::string overloaded = "constructor Create(P: Pointer); overload; constructor Create(S: string); overload;";
    for (const AttributeCase& c : cases) {
        for (const std::string& constructors : {single, overloaded}) {
            std::string value;
            duringP = [&] {
                Symbol* w = Own(symtabState.curUnit, "W");
                const auto* a = w ? static_cast<const SymbolAttr*>(GetAttr(w, kAttrSymbol)) : nullptr;
                const Symbol* p = a && a->customAttrs ? a->customAttrs->args : nullptr;
                if (!p || p->kind != kSymType || !p->value || !p->type) return;
                value = std::string(reinterpret_cast<const Symbol*>(p->value)->name) +
                        (p->type->form == kFormPointer ? " pointer" : " other");
            };
            CompileMainUnit(
                "type TObj = object X: Integer; procedure V; virtual; end; TPlainObj = object X: Integer; end;\n"
                "InfoAttribute = class(TCustomAttribute) " +
                    constructors +
                    " end;\n"
                    "procedure TObj.V; begin end; constructor InfoAttribute.Create(P: Pointer); begin end;\n" +
                    (constructors == overloaded ? "constructor InfoAttribute.Create(S: string); begin end;\n" : "") +
                    "var [Info(" + c.argument + ")] W: Integer;\nprocedure P; begin end;",
                "TCustomAttribute = class(TObject) constructor Create; end;",
                "constructor TCustomAttribute.Create; begin end;");
            std::string got = value;
            for (const std::string& m : Messages()) got += (got.empty() ? "" : "; ") + m;
            EXPECT_EQ(got, c.value) << c.argument << " " << constructors;
        }
    }
}

// A [Weak] managed field, in the type or in a field's type, gives the type a weak reference; an
// [Unsafe] one does not.
TEST_F(TypeIntrinsicsTest, WeakReferencesAreFoundThroughFieldsAndElements) {
    std::vector<int> answers;
    duringP = [&] {
        auto field = [](const char* type, const char* name) {
            for (Symbol* m = Own(symtabState.curUnit, type)->type->st.members; m; m = m->next)
                if (std::string(m->name) == name) return m;
            return static_cast<Symbol*>(nullptr);
        };
        FetchSymAttr(field("TWeak", "I"))->flagsEx |= kSymExWeak;
        FetchSymAttr(field("TUnsafe", "I"))->flagsEx |= kSymExWeak | kSymExUnsafe;
        for (const char* t : {"TWeak", "TOuter", "TArr", "TUnsafe", "TPlain"}) {
            Node* answer = MakeHasWeakRefNode(SymNode(Own(symtabState.curUnit, t)), nullptr);
            answers.push_back(answer->kind == kNodeConst ? static_cast<int>(answer->ivalue) : -1);
        }
    };
    ASSERT_TRUE(CompileMainUnit(
        "type TWeak = record I: IInterface; end; TOuter = record N: Integer; W: TWeak; end;\n"
        "TArr = array[0..1] of TWeak; TUnsafe = record I: IInterface; end; TPlain = record I: IInterface; end;\n"
        "procedure P; begin end;"));
    EXPECT_THAT(answers, ElementsAre(1, 1, 1, 0, 0));
}

}  // namespace
