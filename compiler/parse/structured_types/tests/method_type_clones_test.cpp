// Method types copied for a new owner: the methods of classes read from source cloned under each
// flag, with Self remade, open arrays paired with their own high-bound parameters, default values
// on the parameters of the same names, attributes copied, and generic parameters replaced.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "class_types.h"
#include "members.h"
#include "method_lists.h"
#include "method_type_clones.h"
#include "record_fixture.h"
#include "routine_flags.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "type_clones.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class MethodTypeCloneTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        classTypeServices = {};
        InstallMethodLists();
        InstallClassTypeParsers();
        sectionServices.parseTypeParams = PlainTypeParams;
        Section(
            "TFoo = class "
            "procedure P(A: Integer; var B: string); "
            "class function C(X: Integer): Integer; "
            "procedure Q(const A: array of Integer; B: Integer); "
            "procedure D(A: Integer; B: Integer = 5; C: Double = 2.5); "
            "procedure V; virtual; abstract; "
            "end; "
            "TBar = class end; "
            "R = record end; "
            "TBig = record A, B, C: Int64; end; "
            "TBox<T> = class "
            "function Get(X: T; const Y: array of T): T; "
            "procedure Take(const X: T); "
            "function Map<U>(X: T): U; "
            "end;");
        EXPECT_THAT(Errors(), IsEmpty());
        foo = TypeOf("TFoo");
        bar = TypeOf("TBar");
        box = TypeOf("TBox`1");
    }
    void TearDown() override {
        methodListServices = {};
        classTypeServices = {};
        RecordTest::TearDown();
    }

    TypeRecord* Signature(TypeRecord* type, const char* name) {
        Symbol* m = MemberOf(type, name);
        EXPECT_NE(m, nullptr) << name;
        return m ? m->type : nullptr;
    }
    static std::vector<std::string> Names(const TypeRecord* routine) {
        return DeclarationTest::Names(routine->proc.params);
    }
    static std::vector<Symbol*> Params(const TypeRecord* routine) {
        std::vector<Symbol*> out;
        for (Symbol* p = routine->proc.params; p; p = p->next) out.push_back(p);
        return out;
    }
    // The map T of TBox -> to.
    TypeReplaceMap MapT(TypeRecord* to, int constToVar = 0) {
        TypeReplaceMap map;
        TRMapInitNoHash(&map);
        TRMapAdd(&map, box->gen.typeParams->type, to);
        map.constParToVarPar = constToVar;
        return map;
    }

    TypeRecord* foo = nullptr;
    TypeRecord* bar = nullptr;
    TypeRecord* box = nullptr;
};

TEST_F(MethodTypeCloneTest, EachFlagDecidesSelfAndTheParametersCopied) {
    TypeRecord* source = Signature(foo, "P");
    ASSERT_NE(source, nullptr);
    std::vector<Symbol*> before = Params(source);
    ASSERT_THAT(Names(source), ElementsAre("Self", "A", "B"));
    struct Case {
        std::uint32_t flags;
        std::vector<std::string> names;
        TypeRecord* selfType;  // type of the first parameter when it is Self
        std::uint32_t routineFlagsCleared;
    } cases[] = {
        {kCloneOwnSelf, {"Self", "A", "B"}, bar, 0},
        {kCloneAddSelf, {"Self", "Self", "A", "B"}, bar, 0},
        {kClonePlainRoutine, {"A", "B"}, nullptr, kProcFlagHasSelf | kProcFlagMethod},
        {0, {"Self", "A", "B"}, foo, 0},
    };
    for (const Case& c : cases) {
        TypeRecord* clone = CloneMethodType(bar, source, c.flags);
        ASSERT_NE(clone, source);
        EXPECT_EQ(Names(clone), c.names) << c.flags;
        if (c.selfType) {
            EXPECT_EQ(clone->proc.params->type, c.selfType) << c.flags;
        }
        EXPECT_EQ(clone->proc.routineFlags & c.routineFlagsCleared, 0u) << c.flags;
        EXPECT_EQ(clone->outerType, bar);
        EXPECT_EQ(clone->size, 0);
        EXPECT_EQ(clone->typeSym, nullptr);
        EXPECT_EQ(clone->proc.declUnit, main);
        // Every parameter is a symbol of the clone's own, of the same kind and type.
        for (Symbol* p = clone->proc.params; p; p = p->next) {
            for (Symbol* q : before) EXPECT_NE(p, q) << c.flags << " " << p->name;
            if (std::strcmp(p->name, "B") == 0) {
                EXPECT_EQ(p->kind, kSymVarParam);
                EXPECT_EQ(p->type, before[2]->type);
            }
        }
    }
    // The source is untouched.
    EXPECT_EQ(Params(source), before);
    EXPECT_EQ(source->outerType, foo);

    // A record owner gets a var Self.
    TypeRecord* r = TypeOf("R");
    TypeRecord* clone = CloneMethodType(r, source, kCloneOwnSelf);
    EXPECT_EQ(clone->proc.params->kind, kSymVarParam);
    EXPECT_EQ(clone->proc.params->type, r);
}

TEST_F(MethodTypeCloneTest, ClassMethodsAndTheRoutineTypeLink) {
    TypeRecord* source = Signature(foo, "C");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->proc.routineFlags & kProcFlagClassMethod);
    // A class method's Self becomes the new class's class reference.
    TypeRecord* clone = CloneMethodType(bar, source, kCloneOwnSelf);
    EXPECT_TRUE(clone->proc.routineFlags & kProcFlagClassMethod);
    ASSERT_THAT(Names(clone), ElementsAre("Self", "X"));
    TypeRecord* self = clone->proc.params->type;
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->form, kFormClassRef);
    EXPECT_EQ(self->ref.classType, bar);
    EXPECT_EQ(clone->proc.resultType, source->proc.resultType);

    // Flag 2 and an interface owner make it an instance method.
    EXPECT_FALSE(CloneMethodType(bar, source, kCloneNotClassMethod)->proc.routineFlags & kProcFlagClassMethod);
    TypeRecord* intf = NewInterfaceType(nullptr);
    EXPECT_FALSE(CloneMethodType(intf, source, 0)->proc.routineFlags & kProcFlagClassMethod);

    // The link to another type record goes unless flag 16 keeps it.
    TypeRecord* linked = NewProcedureType();
    source->helper = linked;
    EXPECT_EQ(CloneMethodType(bar, source, kCloneOwnSelf)->helper, nullptr);
    EXPECT_EQ(CloneMethodType(bar, source, kCloneOwnSelf | kCloneKeepLink)->helper, linked);
    source->helper = nullptr;

    // A plain routine type loses abstract and method with Self.
    TypeRecord* v = Signature(foo, "V");
    ASSERT_TRUE(v->proc.routineFlags & kProcFlagAbstract);
    TypeRecord* plain = CloneMethodType(nullptr, v, kClonePlainRoutine);
    EXPECT_EQ(plain->proc.routineFlags & (kProcFlagAbstract | kProcFlagMethod | kProcFlagHasSelf), 0u);
    EXPECT_EQ(plain->proc.params, nullptr);
}

// The hidden high-bound parameter follows its open array in the clone and belongs to the clone's
// own array type; the source's pair stays as it was.
TEST_F(MethodTypeCloneTest, OpenArraysKeepTheirHighBoundParameters) {
    struct Case {
        TypeRecord* source;
        TypeReplaceMap map;
        const char* array;
        TypeRecord* element;  // null: the source's
    } cases[] = {
        {Signature(foo, "Q"), {}, "A", nullptr},
        {Signature(box, "Get"), MapT(StdType(kStdInteger)), "Y", StdType(kStdInteger)},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.source, nullptr);
        std::vector<Symbol*> before = Params(c.source);
        Symbol* sourceArray = nullptr;
        for (Symbol* p : before)
            if (std::strcmp(p->name, c.array) == 0) sourceArray = p;
        ASSERT_NE(sourceArray, nullptr);
        Symbol* sourceHidden = sourceArray->next;

        TypeRecord* clone = CloneMethodTypeGM(bar, &c.map, c.source, kCloneOwnSelf);
        EXPECT_EQ(Names(clone), Names(c.source)) << c.array;
        Symbol* array = clone->proc.params;
        while (array && std::strcmp(array->name, c.array) != 0) array = array->next;
        ASSERT_NE(array, nullptr);
        ASSERT_NE(array->type, nullptr);
        EXPECT_LT(array->type->size, 0) << c.array;
        EXPECT_EQ(array->type->arr.elementType, c.element ? c.element : sourceArray->type->arr.elementType);
        Symbol* hidden = array->next;
        ASSERT_NE(hidden, nullptr);
        EXPECT_STREQ(hidden->name, ".");
        EXPECT_NE(hidden, sourceHidden);
        EXPECT_EQ(array->type->arr.indexType->typeSym, hidden);
        EXPECT_EQ(hidden->type, array->type->arr.indexType);
        // The source's pair is intact.
        EXPECT_EQ(Params(c.source), before);
        EXPECT_EQ(sourceArray->type->arr.indexType->typeSym, sourceHidden);
        EXPECT_EQ(sourceHidden->type, sourceArray->type->arr.indexType);
    }
}

TEST_F(MethodTypeCloneTest, DefaultValuesStayOnTheParametersOfTheSameNames) {
    TypeRecord* source = Signature(foo, "D");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->proc.defaultParams->next, nullptr);
    ASSERT_EQ(source->proc.defaultParams->next->constant->type->form, kFormReal);  // a value held apart
    for (std::uint32_t flags :
         {0u, std::uint32_t{kCloneOwnSelf}, std::uint32_t{kCloneAddSelf}, std::uint32_t{kClonePlainRoutine}}) {
        TypeRecord* clone = CloneMethodType(bar, source, flags);
        std::vector<Symbol*> params = Params(clone);
        std::vector<std::string> names;
        DefaultParam* s = source->proc.defaultParams;
        for (DefaultParam* d = clone->proc.defaultParams; d; d = d->next, s = s ? s->next : nullptr) {
            ASSERT_NE(s, nullptr) << flags;
            names.push_back(d->param->name);
            // The parameter is the clone's own one, the constant a copy holding the same value.
            EXPECT_NE(std::find(params.begin(), params.end(), d->param), params.end()) << flags;
            EXPECT_NE(d->constant, s->constant);
            EXPECT_EQ(d->constant->kind, kSymConst);
            EXPECT_EQ(d->constant->type->form, s->constant->type->form);
            if (s->constant->type->form == kFormReal) {
                EXPECT_NE(d->constant->value, s->constant->value);
                EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(d->constant->value),
                                      reinterpret_cast<const void*>(s->constant->value), 10),
                          0);
            } else {
                EXPECT_EQ(d->constant->value, s->constant->value);
            }
        }
        EXPECT_THAT(names, ElementsAre("B", "C")) << flags;
        // The default constants close the parameter chain, in order.
        ASSERT_GE(params.size(), 2u);
        EXPECT_EQ(params[params.size() - 2], clone->proc.defaultParams->constant);
        EXPECT_EQ(params.back(), clone->proc.defaultParams->next->constant);
    }

    // Lists whose names disagree are an internal error.
    TypeRecord* renamed = CloneMethodType(bar, source, 0);
    renamed->proc.params->next->next->name[0] = 'Z';
    renamed->proc.defaultParams = nullptr;
    host.messages.clear();
    EXPECT_NE(Protected([&] { CloneDefaultParms(renamed, source); }), 0);
    EXPECT_THAT(Errors(), ElementsAre("F2084 Internal Error: D4580"));
}

TEST_F(MethodTypeCloneTest, ParametersTakeTheirOwnAttributesAndLoseTheirUseFlags) {
    TypeRecord* source = Signature(foo, "P");
    Symbol* a = source->proc.params->next;
    SetSymFlagsEx(a, kSymExDeprecated);
    AttrAlloc(a, sizeof(DllImportAttr), kAttrDllImport);  // not carried over
    a->flags |= 0x38;
    TypeRecord* clone = CloneMethodType(bar, source, kCloneOwnSelf);
    Symbol* copy = clone->proc.params->next;
    ASSERT_STREQ(copy->name, "A");
    EXPECT_EQ(copy->flags, a->flags & ~0x38);
    EXPECT_TRUE(TestSymFlagsEx(copy, kSymExDeprecated));
    EXPECT_NE(GetAttr(copy, kAttrSymbol), GetAttr(a, kAttrSymbol));
    EXPECT_EQ(GetAttr(copy, kAttrDllImport), nullptr);
    ASSERT_NE(copy->attributes, nullptr);
    EXPECT_EQ(copy->attributes->next, nullptr);
    // The source keeps exactly its own two attributes.
    int count = 0;
    for (Attribute* at = a->attributes; at; at = at->next) ++count;
    EXPECT_EQ(count, 2);
}

TEST_F(MethodTypeCloneTest, GenericSignaturesTakeTheInstanceArguments) {
    TypeRecord* get = Signature(box, "Get");
    ASSERT_NE(get, nullptr);
    TypeReplaceMap map = MapT(StdType(kStdInteger));
    // What a parameter's attributes refer to is replaced too.
    SetContainerType(get->proc.params->next, box->gen.typeParams->type);
    TypeRecord* clone = CloneMethodTypeGM(bar, &map, get, kCloneOwnSelf);
    EXPECT_EQ(GetContainerType(clone->proc.params->next), StdType(kStdInteger));
    EXPECT_EQ(clone->proc.resultType, StdType(kStdInteger));
    EXPECT_EQ(clone->proc.params->next->type, StdType(kStdInteger));
    // The caller's map gains nothing.
    EXPECT_EQ(TRMapList(&map)->next, nullptr);

    // The instance's arguments replace the class's parameters; a generic method's own parameter
    // stays in place.
    EXPECT_THAT(Names(clone), ElementsAre("Self", "X", "Y", "."));
    ASSERT_NE(clone->gen.typeArgs, nullptr);
    EXPECT_EQ(clone->gen.typeArgs->type, StdType(kStdInteger));
    TypeRecord* mapMethod = Signature(box, "Map");
    ASSERT_NE(mapMethod, nullptr);
    TypeRecord* u = mapMethod->proc.resultType;
    ASSERT_EQ(u->form, kFormTypeParam);
    TypeRecord* generic = CloneMethodTypeGM(bar, &map, mapMethod, kCloneOwnSelf);
    EXPECT_EQ(generic->proc.resultType, u);
    EXPECT_EQ(generic->proc.params->next->type, StdType(kStdInteger));
    EXPECT_EQ(mapMethod->proc.params->next->type, box->gen.typeParams->type);

    // The same through a type-replace list.
    TypeRecord* viaList = CloneMethodTypeG(bar, TRMapList(&map), get, kCloneOwnSelf);
    EXPECT_EQ(viaList->proc.resultType, StdType(kStdInteger));
}

// A const parameter whose replaced type is passed by reference becomes var when the map says so.
TEST_F(MethodTypeCloneTest, ConstParametersBecomeVarWhereTheMapAsks) {
    TypeRecord* take = Signature(box, "Take");
    ASSERT_NE(take, nullptr);
    struct Case {
        TypeRecord* to;
        int constToVar;
        std::uint8_t kind;
    } cases[] = {
        {TypeOf("TBig"), 1, kSymVarParam},
        {TypeOf("TBig"), 0, kSymValParam},
        {StdType(kStdInteger), 1, kSymValParam},
    };
    for (const Case& c : cases) {
        TypeReplaceMap map = MapT(c.to, c.constToVar);
        TypeRecord* clone = CloneMethodTypeGM(bar, &map, take, kCloneOwnSelf);
        Symbol* x = clone->proc.params->next;
        ASSERT_STREQ(x->name, "X");
        EXPECT_EQ(x->type, c.to);
        EXPECT_EQ(x->kind, c.kind) << c.constToVar;
        EXPECT_EQ(x->flags & kParamNotConst, 0);
    }
}

}  // namespace
