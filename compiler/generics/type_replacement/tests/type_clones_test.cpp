// The type copier: records left alone when nothing changes, copies made once per map, open
// arrays with their high bounds, parameters passed by reference, members and enumeration
// constants of copies, and sizes of copied arrays.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "generic_instances.h"
#include "memory.h"
#include "symbol_table.h"
#include "type_clone_fixture.h"
#include "type_clones.h"
#include "type_records.h"
#include "type_replace_maps.h"

namespace {

class TypeClonesTest : public MappedTypeCloneTest {
protected:
    // T of TBox replaced by type.
    void MapT(TypeRecord* type) { TRMapAdd(&map, t->type, type); }

    // A record of the given size.
    static TypeRecord* Block(std::int32_t size) {
        TypeRecord* r = NewRecordType(nullptr);
        SetTypeSize(r, size);
        return r;
    }

    static Symbol* Param(std::uint8_t kind, const char* name, TypeRecord* type) {
        Symbol* s = NewSymbol(kind, type, name);
        s->next = nullptr;
        return s;
    }

    static std::vector<std::string> Names(Symbol* list) {
        std::vector<std::string> out;
        for (Symbol* s = list; s; s = s->next) out.emplace_back(s->name);
        return out;
    }

    int TooLargeReports() const {
        int n = 0;
        for (const auto& m : host.messages)
            if (m.text.find("E2543 Instantiated data type '") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(TypeClonesTest, NothingToReplaceGivesTheSameRecord) {
    TypeRecord* foo = Class("TFoo");
    TypeRecord* pointer = NewPointerType(foo, nullptr);
    TypeRecord* rec = Record("TRec");
    Member(rec, kSymField, "F")->type = foo;
    MapT(StdType(kStdInteger));
    for (TypeRecord* type : {foo, pointer, rec}) {
        SCOPED_TRACE(type->form);
        EXPECT_EQ(CloneType(nullptr, type), type);
        EXPECT_EQ(CloneType(&ctx, type), type);
    }
    EXPECT_EQ(CloneType(&ctx, nullptr), nullptr);
    EXPECT_EQ(CloneType(&ctx, errorType), errorType);
    // A type parameter nothing replaces stays.
    Symbol* other = TypeParam("U", foo, 0);
    EXPECT_EQ(CloneType(&ctx, other->type), other->type);
}

TEST_F(TypeClonesTest, DynamicArrayOfTIsCopiedOncePerMap) {
    MapT(StdType(kStdInteger));
    TypeRecord* source = NewDynamicArrayType(t->type);
    TypeRecord* open = source->dyn.arrayType;
    ASSERT_NE(open, nullptr);
    TypeRecord* first = CloneType(&ctx, source);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, source);
    EXPECT_EQ(first->form, kFormDynArray);
    ASSERT_NE(first->dyn.arrayType, nullptr);
    EXPECT_NE(first->dyn.arrayType, open);
    EXPECT_EQ(first->dyn.arrayType->arr.elementType, StdType(kStdInteger));
    EXPECT_EQ(first->dyn.declUnit, main);
    // A copy that needs finalization is given a symbol of its own.
    ASSERT_NE(first->typeSym, nullptr);
    EXPECT_EQ(first->typeSym->type, first);
    // The source keeps its element.
    EXPECT_EQ(open->arr.elementType, t->type);
    EXPECT_EQ(CloneType(&ctx, source), first);
}

TEST_F(TypeClonesTest, CopiedArraysPastTwoGigabytesAreReportedOnce) {
    TypeRecord* mega = Block(1 << 20);
    TypeRecord* wholeUInt64 = NewIndexType(StdType(kStdUInt64), 0, -1);
    wholeUInt64->ord.rangeMask = kRangeUInt64;
    struct Case {
        const char* what;
        TypeRecord* index;
        TypeRecord* element;
        std::int32_t size;
        int reports;
    } cases[] = {
        {"2^44 elements of 2^20 bytes", NewIndexType(StdType(kStdInt64), 0, (std::int64_t{1} << 44) - 1), mega, 1 << 20,
         1},
        {"indexed by the whole UInt64 range", wholeUInt64, mega, 1 << 20, 1},
        {"ten elements", NewIndexType(StdType(kStdInt64), 0, 9), mega, 10 << 20, 0},
        {"empty range", NewIndexType(StdType(kStdInt64), 0, -1), mega, -1, 0},
    };
    MapT(mega);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        TypeRecord* array = NewArrayType(c.index, t->type, 1);
        TypeRecord* copy = CloneType(&ctx, array);
        ASSERT_NE(copy, array);
        EXPECT_EQ(copy->arr.elementType, mega);
        EXPECT_EQ(copy->size, c.size);
        EXPECT_EQ(TooLargeReports(), c.reports);
        // A plain copy stays anonymous and becomes the unit's shared record.
        EXPECT_EQ(copy->typeSym, nullptr);
        EXPECT_TRUE(IsCommon(copy));
    }
}

TEST_F(TypeClonesTest, AnAnonymousVariantIsNeverCopied) {
    TypeRecord* variant = NewVariantType(0);
    EXPECT_NE(Protected([&] { CloneType(&ctx, variant); }), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("G2489"), std::string::npos) << host.messages.back().text;
}

TEST_F(TypeClonesTest, RoutineTypesKeepHighBoundsAndPassLargeValuesByReference) {
    MapT(Block(16));
    // procedure (A: array of T; <high bound of A>; V: T; K: Integer)
    TypeRecord* routine = NewProcedureType();
    TypeRecord* openArray = NewOpenArray(t->type);
    Symbol* a = Param(kSymValParam, "A", openArray);
    Symbol* high = Param(kSymValParam, ".", openArray->arr.indexType);
    openArray->arr.indexType->typeSym = high;
    Symbol* v = Param(kSymValParam, "V", t->type);
    Symbol* k = Param(kSymValParam, "K", StdType(kStdInteger));
    // K = 7 by default: the hidden constant ends the parameter run.
    Symbol* kDefault = Param(kSymConst, ".K", StdType(kStdInteger));
    kDefault->value = 7;
    a->next = high;
    high->next = v;
    v->next = k;
    k->next = kDefault;
    routine->proc.params = a;
    auto* pair = static_cast<DefaultParam*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(DefaultParam))));
    pair->param = k;
    pair->constant = kDefault;
    routine->proc.defaultParams = pair;

    TypeRecord* copy = CloneType(&ctx, routine);
    ASSERT_NE(copy, routine);
    ASSERT_EQ(Names(copy->proc.params), (std::vector<std::string>{"A", ".", "V", "K", ".K"}));
    Symbol* a2 = copy->proc.params;
    Symbol* high2 = a2->next;
    Symbol* v2 = high2->next;
    EXPECT_NE(a2, a);
    EXPECT_NE(high2, high);
    ASSERT_NE(a2->type, nullptr);
    EXPECT_LT(a2->type->size, 0);
    EXPECT_NE(a2->type, openArray);
    // The hidden parameter is the symbol of the copy's own index type.
    EXPECT_EQ(a2->type->arr.indexType->typeSym, high2);
    EXPECT_EQ(high2->type, a2->type->arr.indexType);
    EXPECT_NE(high2->type, openArray->arr.indexType);
    // A value of 16 bytes goes by reference; an Integer stays a value parameter.
    EXPECT_EQ(v2->kind, kSymVarParam);
    EXPECT_EQ(v2->next->kind, kSymValParam);
    // The default pair names the copies at the same places.
    ASSERT_NE(copy->proc.defaultParams, nullptr);
    EXPECT_NE(copy->proc.defaultParams, pair);
    EXPECT_EQ(copy->proc.defaultParams->param, v2->next);
    EXPECT_EQ(copy->proc.defaultParams->constant, v2->next->next);
    EXPECT_EQ(v2->next->next->value, 7u);
    EXPECT_EQ(pair->param, k);
    // The source keeps its chain.
    EXPECT_EQ(a->next, high);
    EXPECT_EQ(openArray->arr.indexType->typeSym, high);
    EXPECT_EQ(v->kind, kSymValParam);
}

TEST_F(TypeClonesTest, RecordCopiesKeepOnlyFieldsAndMethods) {
    MapT(StdType(kStdInteger));
    TypeRecord* rec = NewRecordType(nullptr);
    Member(rec, kSymField, "F")->type = t->type;
    Member(rec, kSymConst, "C")->type = StdType(kStdInteger);
    Member(rec, kSymProperty, "P")->type = t->type;
    Symbol* method = Member(rec, kSymMethod, "M");
    method->type->outerType = rec;
    method->type->proc.resultType = t->type;
    Member(rec, kSymType, "TNested")->type = NewRecordType(nullptr);
    Member(rec, kSymField, "G")->type = StdType(kStdByte);

    TypeRecord* copy = CloneType(&ctx, rec);
    ASSERT_NE(copy, rec);
    // The member list runs newest first; the copy keeps the order of what it keeps.
    EXPECT_EQ(Names(copy->st.members), (std::vector<std::string>{"G", "M", "F"}));
    Symbol* m = copy->st.members->next;
    Symbol* f = m->next;
    EXPECT_EQ(f->type, StdType(kStdInteger));
    ASSERT_NE(m->type, nullptr);
    EXPECT_NE(m->type, method->type);
    EXPECT_EQ(m->type->outerType, copy);
    EXPECT_EQ(GetContainerType(f), copy);
    EXPECT_EQ(GetContainerType(m), copy);
    EXPECT_EQ(m->type->proc.resultType, StdType(kStdInteger));
    EXPECT_EQ(Names(rec->st.members), (std::vector<std::string>{"G", "TNested", "M", "P", "C", "F"}));
    EXPECT_EQ(method->type->proc.resultType, t->type);
}

TEST_F(TypeClonesTest, EnumerationInAGenericTypeGetsNewConstants) {
    // Other declares, inside TBox<T>, the enumeration (Red = 0, Green = 1) followed by a variable.
    Resume(other);
    Symbol* red = NewSymbol(kSymConst, nullptr, "Red");
    Symbol* green = NewSymbol(kSymConst, nullptr, "Green");
    Symbol* after = NewSymbol(kSymVar, nullptr, "After");
    red->value = 0;
    green->value = 1;
    red->next = green;
    green->next = after;
    TypeRecord* colours = NewEnumType(nullptr, 2, 0, 1, red);
    red->type = colours;
    green->type = colours;
    Symbol* sym = Member(box, kSymType, "TColour");
    sym->type = colours;
    sym->level = 1;
    colours->typeSym = sym;
    colours->outerType = box;
    Resume(main);

    TypeRecord* copy = CloneType(&ctx, colours);
    ASSERT_NE(copy, colours);
    EXPECT_EQ(copy->form, kFormEnum);
    EXPECT_EQ(copy->ord.declUnit, main);
    std::vector<std::string> names;
    std::vector<std::uint64_t> values;
    for (Symbol* c = copy->ord.firstLiteral; c && c->type == copy; c = c->next) {
        EXPECT_NE(c, red);
        EXPECT_NE(c, green);
        EXPECT_EQ(c->kind, kSymConst);
        names.emplace_back(c->name);
        values.push_back(c->value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Red", "Green"}));
    EXPECT_EQ(values, (std::vector<std::uint64_t>{0, 1}));
    // The source's constants stay its own.
    EXPECT_EQ(colours->ord.firstLiteral, red);
    EXPECT_EQ(red->type, colours);
    EXPECT_EQ(green->next, after);
}

TEST_F(TypeClonesTest, InstancesAreMadeAgainOverClonedArguments) {
    MapT(StdType(kStdInteger));
    TypeRecord* overT = MakeGenericInstType(box, NewTypeList(t->type), 0);
    // A class record that carries arguments, as an instance made earlier does.
    TypeRecord* carrying = NewInstanceType(nullptr);
    carrying->gen.genericType = box;
    carrying->gen.typeArgs = NewTypeList(t->type);
    for (TypeRecord* source : {overT, carrying}) {
        SCOPED_TRACE(source->form);
        TypeRecord* got = CloneType(&ctx, source);
        ASSERT_NE(got, nullptr);
        ASSERT_NE(got, source);
        EXPECT_EQ(got->form, kFormInstantiated);
        EXPECT_EQ(got->inst.instUnit, main);
        ASSERT_NE(got->gen.typeArgs, nullptr);
        EXPECT_EQ(got->gen.typeArgs->type, StdType(kStdInteger));
        EXPECT_EQ(got->gen.typeArgs->next, nullptr);
    }
    // With an instantiate callback its answer is what the walk takes.
    static TypeRecord* seen = nullptr;
    ctx.instantiate = [](CloneTypeContext*, TypeRecord* instance) {
        seen = instance;
        return StdType(kStdByte);
    };
    EXPECT_EQ(CloneType(&ctx, overT), StdType(kStdByte));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->form, kFormInstantiated);
}

TEST_F(TypeClonesTest, GenericTypesMetWhileInstantiatingTakeTheArguments) {
    // TOuter<P> and, inside it, TNode<P, X>: this unit's own generic types.
    TypeRecord* outer = Class("TOuter`1");
    Symbol* p = TypeParam("P", outer, 0);
    outer->gen.typeParams = p;
    TypeRecord* node = Class("TNode`1", nullptr, outer);
    Symbol* px = CloneSymbol(p);
    px->next = TypeParam("X", node, 1);
    node->gen.typeParams = px;
    struct Case {
        const char* what;
        TypeRecord* instGeneric;
        TypeList* instArgs;
        TypeRecord* type;
        int argCount;
    } cases[] = {
        {"a type inside the generic type", outer, NewTypeList(StdType(kStdInteger)), node, 1},
        {"the generic type around the one instantiated", node, NewTypeList(StdType(kStdInteger)), outer, 1},
    };
    cases[1].instArgs->next = NewTypeList(StdType(kStdByte));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.instGeneric = c.instGeneric;
        ctx.instArgs = c.instArgs;
        TypeRecord* got = CloneType(&ctx, c.type);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->form, kFormInstantiated);
        EXPECT_EQ(got->gen.genericType, c.type);
        ASSERT_NE(got->gen.typeArgs, nullptr);
        // The arguments are cloned: the standard record becomes System's Integer.
        EXPECT_EQ(got->gen.typeArgs->type, System("Integer"));
        int n = 0;
        for (TypeList* a = got->gen.typeArgs; a; a = a->next) ++n;
        EXPECT_EQ(n, c.argCount);
    }
}

TEST_F(TypeClonesTest, MemberTypesOfAnInstanceAreTakenFromTheRemadeInstance) {
    MapT(StdType(kStdInteger));
    // TList<X> declares the class TItem; an earlier instance over T declares its own TItem at the
    // same place, and the instance over Integer (what the instantiate callback answers) another.
    TypeRecord* list = Class("TList`1");
    list->gen.typeParams = TypeParam("X", list, 0);
    Class("TItem", nullptr, list);
    static TypeRecord* overInteger = nullptr;
    TypeRecord* overT = Class("TListOfT");
    overT->gen.genericType = list;
    overT->gen.typeArgs = NewTypeList(t->type);
    TypeRecord* item = Class("TItem", nullptr, overT);
    overInteger = Class("TListOfInteger");
    TypeRecord* integerItem = Class("TItem", nullptr, overInteger);
    ctx.instantiate = [](CloneTypeContext*, TypeRecord* instance) {
        return instance->gen.typeArgs && instance->gen.typeArgs->type == StdType(kStdInteger) ? overInteger : instance;
    };
    EXPECT_EQ(CloneType(&ctx, item), integerItem);
    // The pair is recorded with the member's symbol, so the next look-up answers at once.
    TypeReplaceRec* rec = map.findRec(&map, item);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->newTypeSym, integerItem->typeSym);
    EXPECT_EQ(CloneType(&ctx, item), integerItem);
}

}  // namespace
