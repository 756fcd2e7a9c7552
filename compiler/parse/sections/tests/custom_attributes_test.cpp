// Custom attributes: the class a name finds, where pending attributes go, the bits of the known
// attributes and their checks, argument values, skipping, GUID groups and the leftover report.

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "memory.h"
#include "block_fixture.h"
#include "block_services.h"
#include "class_types.h"
#include "method_lists.h"
#include "code_insight.h"
#include "constant_sections.h"
#include "constant_values.h"
#include "custom_attributes.h"
#include "host_callbacks.h"
#include "name_hash.h"
#include "parse_fixture.h"
#include "permanent_types.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "source_reader.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_insight.h"
#include "type_sections.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CustomAttributeTest : public BlockTest {
protected:
    void SetUp() override {
        BlockTest::SetUp();
        savedSections = sectionServices;
        InstallAttributeHooks(&blockServices);
        InstallAttributeHooks(&sectionServices);
        Resume(sys);
        TypeRecord* object = Class("TObject");
        TypeRecord* base = AttributeClass("TCustomAttribute", object);
        customAttribute = base;
        for (const char* name : {"WeakAttribute", "UnsafeAttribute", "RefAttribute", "VolatileAttribute",
                                 "AlignAttribute", "FooAttribute", "Foo", "InfoAttribute", "InAttribute"})
            AttributeClass(name, base);
        TypeRecord* named = AttributeClass("NamedAttribute", base);
        Member(named, kSymField, "Name")->type = StdType(kStdInteger);
        rtti = AttributeClass("TRttiType", object);
        AttributeClass("TRttiOrdinalType", rtti);
        plain = Class("TPlain");
        Resume(main);
    }
    void TearDown() override {
        sectionServices = savedSections;
        BlockTest::TearDown();
    }

    // A class derived from base with a constructor Create.
    TypeRecord* AttributeClass(const char* name, TypeRecord* base) {
        TypeRecord* t = Class(name, base);
        if (!base) return t;
        Symbol* create = Member(t, kSymConstructor, "Create");
        create->type->outerType = t;
        return t;
    }

    // The attribute class names on a symbol, newest first.
    static std::vector<std::string> Names(const Symbol* sym) {
        std::vector<std::string> out;
        const auto* a = static_cast<const SymbolAttr*>(GetAttr(sym, kAttrSymbol));
        for (const CustomAttribute* c = a ? a->customAttrs : nullptr; c; c = c->next)
            out.push_back(c->attrType && c->attrType->typeSym ? c->attrType->typeSym->name : "?");
        return out;
    }
    static CustomAttribute* First(const Symbol* sym) {
        const auto* a = static_cast<const SymbolAttr*>(GetAttr(sym, kAttrSymbol));
        return a ? a->customAttrs : nullptr;
    }
    // Parses attribute groups alone, as a declaration would meet them.
    int Groups(const std::string& text, GuidReceiver* guid = nullptr) {
        int result = -1;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      result = ParseCustomAttributes(guid);
                  }),
                  0);
        return result;
    }

    SectionServices savedSections{};
    TypeRecord* rtti = nullptr;
    TypeRecord* plain = nullptr;
    TypeRecord* customAttribute = nullptr;
};

TEST_F(CustomAttributeTest, ANameFindsItsAttributeClassFirstAndQualifiedNamesResolve) {
    struct Case {
        const char* source;
        const char* found;
    };
    for (Case c : {Case{"var [Foo] V: Integer;", "FooAttribute"},
                   {"var [FooAttribute] V: Integer;", "FooAttribute"},
                   {"var [System.Weak] V: TPlain;", "WeakAttribute"},
                   {"var [field: Volatile] V: Integer;", "VolatileAttribute"},
                   {"var [in] V: Integer;", "InAttribute"},
                   {"var [field: in] V: Integer;", "InAttribute"}}) {
        NextCase();
        Unit(std::string(c.source) + " end.");
        EXPECT_THAT(Errors(), IsEmpty()) << c.source;
        EXPECT_THAT(Names(Find("V")), ElementsAre(c.found)) << c.source;
    }
}

TEST_F(CustomAttributeTest, KnownAttributesSetTheirBitsOnData) {
    Unit("var [Weak] W: TPlain; var [Unsafe] U: Integer; var [Volatile, Unsafe] V: Integer; var N: Integer; end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(GetSymFlagsEx(Find("W")) & (kSymExWeak | kSymExUnsafe | kSymExVolatile), kSymExWeak);
    EXPECT_EQ(GetSymFlagsEx(Find("U")) & (kSymExWeak | kSymExUnsafe | kSymExVolatile), kSymExUnsafe);
    EXPECT_EQ(GetSymFlagsEx(Find("V")) & (kSymExWeak | kSymExUnsafe | kSymExVolatile), kSymExUnsafe | kSymExVolatile);
    EXPECT_EQ(GetSymFlagsEx(Find("N")), 0u);
    EXPECT_THAT(Names(Find("V")), ElementsAre("VolatileAttribute", "UnsafeAttribute"));
}

TEST_F(CustomAttributeTest, AnAttributeBeforeANameListIsCopiedToTheFirstAndMovedToTheLast) {
    Unit("var [Weak] A, B: TPlain; end.");
    EXPECT_THAT(Errors(), IsEmpty());
    CustomAttribute* a = First(Find("A"));
    CustomAttribute* b = First(Find("B"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->attrType, b->attrType);
    EXPECT_EQ(a->ctor, b->ctor);
    EXPECT_TRUE(TestSymFlagsEx(Find("A"), kSymExWeak));
    EXPECT_TRUE(TestSymFlagsEx(Find("B"), kSymExWeak));
    EXPECT_EQ(PendingAttributes(), nullptr);
}

TEST_F(CustomAttributeTest, WeakNeedsAClassOrInterfaceAndAlignAPowerOfTwo) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
        int align;
    };
    for (const Case& c : {Case{"var [Weak] V: Integer;",
                               {"E2584 Weak attribute only allowed on fields and variables of type class or "
                                "interface: V"},
                               0},
                          Case{"var [Align(3)] V: Integer;",
                               {"E2573 Illegal value for the ALIGN directive (valid for one of 1, 2, 4, 8 or 16)"},
                               0},
                          Case{"var [Align(32)] V: Integer;",
                               {"E2573 Illegal value for the ALIGN directive (valid for one of 1, 2, 4, 8 or 16)"},
                               0},
                          Case{"var [Align(16)] V: Integer;", {}, 16}, Case{"var [Align(1)] V: Integer;", {}, 1}}) {
        NextCase();
        Unit(std::string(c.source) + " end.");
        EXPECT_EQ(Errors(), c.errors) << c.source;
        EXPECT_EQ(GetAlignAttributeValue(Find("V")), c.align) << c.source;
    }
}

TEST_F(CustomAttributeTest, UnsafeOnAResultNeedsAClassAndMarksTheRoutine) {
    Unit(
        "[Result: Unsafe] function F: Integer; begin end;\n"
        "[return: Unsafe] function G: TPlain; begin end;\n"
        "[Unsafe] function H: TPlain; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), ElementsAre("E2585 Unsafe attribute only allowed on functions returning a class or "
                                      "interface: F"));
    EXPECT_TRUE(Find("G")->type->proc.routineFlags & kProcFlagUnsafeResult);
    EXPECT_FALSE(Find("H")->type->proc.routineFlags & kProcFlagUnsafeResult);
}

TEST_F(CustomAttributeTest, LeftoverAttributesAreReportedUnlessAnErrorCameFirst) {
    // A method target applies to no variable: it stays pending and is reported when the
    // declaration list ends.
    Unit("var [method: Foo] V: Integer; end.");
    EXPECT_THAT(Errors(), ElementsAre("E2289 Unresolved custom attribute: FooAttribute"));
    EXPECT_THAT(Names(Find("V")), IsEmpty());

    NextCase();
    Unit("var X: Undeclared; var [method: Foo] V: Integer; end.");
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'Undeclared'"));

    // Unit targets reach the unit symbol, with or without a declaration after them.
    NextCase();
    Unit("var [unit: Foo] V: Integer; end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Names(Find("V")), IsEmpty());
    EXPECT_THAT(Names(main->unitSym), ElementsAre("FooAttribute"));

    NextCase();
    EXPECT_EQ(Groups("[assembly: Foo]"), 0);
    FlushAttributes();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Names(main->unitSym), ElementsAre("FooAttribute"));
}

TEST_F(CustomAttributeTest, WrongAndUnknownNamesAreReportedAndTheirArgumentsSkipped) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
        std::vector<std::string> attached;
    };
    for (const Case& c :
         {Case{"var [Bar(1, (2, [3]), F(X<Y>, Z<>), 'x'), Foo] V: Integer;",
               {"W1025 Unsupported language feature: 'custom attribute'"},
               {"FooAttribute"}},
          Case{"var [TPlain] V: Integer;", {"E2010 Incompatible types: 'TPlain' and 'TCustomAttribute'"}, {}},
          Case{"var [Named(1, Name = 2), Foo] V: Integer;",
               {"E2029 ',' or ']' expected but identifier 'Name' found"},
               {"NamedAttribute", "FooAttribute"}},
          Case{"var [Foo Foo] V: Integer;",
               {"E2029 ',' or ']' expected but identifier 'Foo' found"},
               {"FooAttribute"}}}) {
        NextCase();
        Unit(std::string(c.source) + " end.");
        EXPECT_EQ(Errors(), c.errors) << c.source;
        EXPECT_EQ(Names(Find("V")), c.attached) << c.source;
    }
}

TEST_F(CustomAttributeTest, AGenericOrInstantiatedAttributeClassIsRefusedAndTheGroupGoesOn) {
    // A generic attribute class seen by its plain name (as inside its own declaration), and an
    // alias of one of its instances.
    Resume(sys);
    Symbol* param = NewSymbol(kSymType, nullptr, "T");
    param->hash = HashName("T");
    TypeRecord* generic = AttributeClass("GenAttribute", customAttribute);
    param->type = NewGenericParamType(param, generic, nullptr);
    generic->gen.typeParams = param;
    TypeList argument{nullptr, StdType(kStdInteger)};
    DeclareType("TInst", NewGenericInstType(generic, &argument));
    Resume(main);
    const std::string parameterized = "E2565 Cannot use parameterized or instantiated type as custom attribute";
    struct Case {
        const char* source;
        std::vector<std::string> attached;
    };
    for (const Case& c : {Case{"var [Gen] V: Integer;", {}}, Case{"var [TInst, Foo] V: Integer;", {"FooAttribute"}},
                          Case{"var [Gen(1, (2, 3)), Foo] V: Integer;", {"FooAttribute"}},
                          Case{"var [Foo, TInst(4, 5)] V: Integer;", {"FooAttribute"}}}) {
        NextCase();
        Unit(std::string(c.source) + " end.");
        EXPECT_THAT(Errors(), ElementsAre(parameterized)) << c.source;
        EXPECT_EQ(Names(Find("V")), c.attached) << c.source;
    }
}

// Attribute groups read from a file in code-insight mode with the insight point on line 1 at
// column (counted from 0); true when the parse ended there.
class AttributeInsightTest : public CustomAttributeTest {
protected:
    bool InsightAt(const std::string& text, std::int32_t column) {
        host.Add("insight.pas", text);
        bool ended = false;
        tamblorFlag = 1;
        EXPECT_EQ(Protected([&] {
                      ScannerCleanup();
                      OpenSource("insight.pas");
                      SetTamblor(scannerState.fileName, 1, column);
                      ScannerCleanup();
                      OpenSource("insight.pas");
                      Scan();
                      try {
                          ParseCustomAttributes(nullptr);
                      } catch (const TamblorUnwind&) {
                          ended = true;
                      }
                  }),
                  0);
        tamblorFlag = 0;
        EXPECT_EQ(scannerState.scanMode & kScanQuiet, 0);
        PurgePendingAttributes();
        request = lastTamblorRequest;
        ResetCodeInsight();
        return ended;
    }

    TamblorRequest request{0, 0};
};

TEST_F(AttributeInsightTest, ANameAfterAQualifierIsAskedForInAContextExpectingATypeIdentifier) {
    ASSERT_TRUE(InsightAt("[System.]", 8));
    EXPECT_EQ(request.kind, 16);
    EXPECT_EQ(request.contextKind, 9);
    EXPECT_EQ(request.contextMode, 3);
    EXPECT_EQ(tamblorContext, nullptr);
}

TEST_F(AttributeInsightTest, AReservedWordRightBeforeThePointIsOfferedAsATypeName) {
    // "class" after an attribute may be the start of a class name being typed.
    ASSERT_TRUE(InsightAt("[Foo class]", 10));
    EXPECT_EQ(request.kind, 16);
    EXPECT_EQ(request.value, 16u);  // attribute classes
    EXPECT_THAT(Errors(), IsEmpty());
    // Any other stray token goes the usual way: reported, and the skip stops at the point.
    NextCase();
    ASSERT_TRUE(InsightAt("[Foo 12]", 7));
    EXPECT_EQ(request.kind, 10);
    EXPECT_THAT(Errors(), ElementsAre("E2029 ',' or ']' expected but number found"));
}

TEST_F(CustomAttributeTest, ArgumentsBecomeConstantAndTypeParameters) {
    // TypeOf is the analyser's (the standard routines' tests take it through whole compiles).
    Unit("var [Info(42, 'text', 2.5, TPlain, Integer, TRttiOrdinalType(Byte))] V: Integer; end.");
    EXPECT_THAT(Errors(), IsEmpty());
    CustomAttribute* a = First(Find("V"));
    ASSERT_NE(a, nullptr);
    std::vector<Symbol*> args;
    for (Symbol* p = a->args; p; p = p->next) args.push_back(p);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0]->kind, kSymConst);
    EXPECT_EQ(args[0]->flags, 5);
    EXPECT_EQ(args[0]->value, 42u);
    EXPECT_EQ(args[1]->type->form, kFormUnicodeString);
    EXPECT_EQ(args[2]->type->form, kFormReal);
    EXPECT_EQ(args[3]->kind, kSymType);
    EXPECT_EQ(args[3]->type->form, kFormClass);
    EXPECT_STREQ(args[3]->type->typeSym->name, "TPlain");
    EXPECT_EQ(args[4]->kind, kSymType);
    EXPECT_EQ(args[4]->type->form, kFormInteger);
    EXPECT_EQ(args[4]->type->size, 4);
    // The RTTI type class stands for the type it names.
    EXPECT_EQ(args[5]->kind, kSymType);
    EXPECT_EQ(args[5]->type->size, 1);

    // A type cast to a class that is no RTTI type, and a value that is not constant.
    NextCase();
    Unit("var Z: Integer; var [Info(TPlain(Byte))] V: Integer; var [Info(Z)] W: Integer; end.");
    EXPECT_THAT(Errors(), ElementsAre("E2008 Incompatible types", "E2026 Constant expression expected"));
    EXPECT_EQ(First(Find("V"))->args->type, errorType);
}

TEST_F(CustomAttributeTest, ArgumentTypesMadeForOneExpressionAreCopiedIntoTheUnit) {
    Unit("var [Info('abc', 7, 2.5, TPlain)] V: Integer; end.");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_NE(First(Find("V")), nullptr);
    for (Symbol* p = First(Find("V"))->args; p; p = p->next) {
        HZDesc* zone = HZFindPtr(p->type);
        ASSERT_NE(zone, nullptr);
        EXPECT_NE(zone, heapZone);
        EXPECT_NE(zone->user, 0u);
    }

    // A record of the heap zone, as an expression may make one, is copied.
    auto* temporary = static_cast<TypeRecord*>(HZAllocAlignedZ(heapZone, typeSizeOfForm[kFormInteger]));
    std::memcpy(static_cast<void*>(temporary), StdType(kStdWord), typeSizeOfForm[kFormInteger]);
    TypeRecord* kept = MakePermanentTypeIfNot(temporary);
    ASSERT_NE(kept, temporary);
    EXPECT_TRUE(HZhasPtr(unitZone, kept));
    EXPECT_EQ(kept->form, temporary->form);
    EXPECT_EQ(kept->ord.high, 65535);
    EXPECT_EQ(MakePermanentTypeIfNot(kept), kept);
    // Types of units and the error type stay themselves.
    TypeRecord* own = Class("TOwn");
    for (TypeRecord* t : {StdType(kStdWord), own, errorType}) EXPECT_EQ(MakePermanentTypeIfNot(t), t);
}

TEST_F(CustomAttributeTest, TheFirstGroupOfAnInterfaceMayHoldItsGuid) {
    GuidReceiver guid{};
    EXPECT_EQ(Groups("['{00020400-0000-0000-C000-000000000046}'] [Foo]", &guid), 1);
    EXPECT_THAT(Errors(), IsEmpty());
    const std::uint8_t expected[16] = {0x00, 0x04, 0x02, 0x00, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(std::memcmp(guid.guid, expected, 16), 0);
    EXPECT_EQ(guid.line, 1);
    // The second group was an attribute.
    ASSERT_NE(PendingAttributes(), nullptr);
    EXPECT_STREQ(PendingAttributes()->attrType->typeSym->name, "FooAttribute");
    PurgePendingAttributes();

    // Without a receiver a string is no attribute.
    EXPECT_EQ(Groups("['{00020400-0000-0000-C000-000000000046}']"), 0);
    EXPECT_THAT(Errors(), ElementsAre("W1025 Unsupported language feature: 'custom attribute'"));
}

TEST_F(CustomAttributeTest, ParametersTakeTheirOwnAttributesAndRefPassesThemByReference) {
    Unit(
        "[Foo] procedure P(const [Ref] A: Integer; [Ref] B: Integer; [Weak] C: TPlain; D: Integer); begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* routine = Find("P");
    ASSERT_NE(routine, nullptr);
    // The routine's own attribute waited while the parameters were read.
    EXPECT_THAT(Names(routine), ElementsAre("FooAttribute"));
    std::vector<Symbol*> params;
    for (Symbol* p = routine->type->proc.params; p; p = p->next) params.push_back(p);
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0]->kind, kSymVarParam);
    EXPECT_TRUE(params[0]->flags & 0x40);
    EXPECT_EQ(params[1]->kind, kSymVarParam);
    EXPECT_FALSE(params[1]->flags & 0x40);
    EXPECT_THAT(Names(params[1]), ElementsAre("RefAttribute"));
    EXPECT_TRUE(TestSymFlagsEx(params[2], kSymExWeak));
    EXPECT_EQ(params[3]->kind, kSymValParam);
    EXPECT_THAT(Names(params[3]), IsEmpty());

    NextCase();
    // A target that fits no parameter is reported when the list ends.
    Unit("procedure Q(A: Integer; [method: Foo] B: Integer); begin end; end.");
    EXPECT_THAT(Errors(), ElementsAre("E2289 Unresolved custom attribute: FooAttribute"));
}

TEST_F(CustomAttributeTest, EnumerationElementsTakeTheAttributesBeforeThem) {
    TypeRecord* t = Type("(A, [Foo] B, [Weak, Foo] C)");
    ASSERT_NE(t, errorType);
    EXPECT_THAT(Errors(), IsEmpty());
    std::vector<std::vector<std::string>> names;
    Symbol* e = t->ord.firstLiteral;
    for (int i = 0; i < 3 && e; ++i, e = e->next) names.push_back(Names(e));
    EXPECT_THAT(names,
                ElementsAre(IsEmpty(), ElementsAre("FooAttribute"), ElementsAre("WeakAttribute", "FooAttribute")));
}

TEST_F(CustomAttributeTest, ConstantsAndTypesTakeTheAttributesOfTheirSections) {
    blockServices.constSection = [] { ConstSection(nullptr, 0); };
    blockServices.typeSection = [] { TypeSection(nullptr, 0); };
    Unit(
        "const [Foo] C = 1; [field: Foo] D = 2;\n"
        "type [Align(8)] T = Integer; [class: Foo] U = Integer;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Names(Find("C")), ElementsAre("FooAttribute"));
    EXPECT_THAT(Names(Find("D")), ElementsAre("FooAttribute"));
    EXPECT_EQ(GetAlignAttributeValue(Find("T")), 8);
    EXPECT_THAT(Names(Find("U")), ElementsAre("FooAttribute"));

    NextCase();
    Unit("type [Align(12)] T = Integer; end.");
    EXPECT_THAT(Errors(),
                ElementsAre("E2573 Illegal value for the ALIGN directive (valid for one of 1, 2, 4, 8 or 16)"));
}

TEST_F(CustomAttributeTest, MethodsOfClassesHaveTheirAttributesChecked) {
    MethodListServices savedMethodLists = methodListServices;
    ClassTypeServices savedClassTypes = classTypeServices;
    methodListServices = {};
    classTypeServices = {};
    InstallMethodLists();
    InstallClassTypeParsers();
    blockServices.typeSection = [] { TypeSection(nullptr, 0); };
    Unit(
        "type TC = class\n"
        "  [Result: Unsafe] function M: Integer;\n"
        "  [Result: Unsafe] function N: TPlain;\n"
        "  [Unsafe] function O: Integer;\n"
        "end;\n"
        "end.");
    methodListServices = savedMethodLists;
    classTypeServices = savedClassTypes;
    EXPECT_THAT(Errors(), ElementsAre("E2585 Unsafe attribute only allowed on functions returning a class or "
                                      "interface: M"));
    TypeRecord* c = Find("TC")->type;
    ASSERT_NE(c, nullptr);
    auto method = [&](const char* name) {
        for (Symbol* m = c->st.members; m; m = m->next)
            if (std::strcmp(m->name, name) == 0) return m;
        return static_cast<Symbol*>(nullptr);
    };
    ASSERT_NE(method("N"), nullptr);
    EXPECT_TRUE(method("N")->type->proc.routineFlags & kProcFlagUnsafeResult);
    EXPECT_THAT(Names(method("O")), ElementsAre("UnsafeAttribute"));
}

TEST_F(CustomAttributeTest, PushedAttributesWaitWhileANestedListIsParsed) {
    EXPECT_EQ(Groups("[Foo]"), 0);
    CustomAttribute* outer = PushCustomAttributes();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(PendingAttributes(), nullptr);
    EXPECT_EQ(Groups("[Weak]"), 0);
    PurgePendingAttributes();
    PopCustomAttributes(outer);
    EXPECT_EQ(PendingAttributes(), outer);
    PurgePendingAttributes();
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
