// Types made usable in the current unit, and fresh parameter lists whose constraints name the new
// siblings.

#include <gtest/gtest.h>

#include <cstring>

#include "common_anonymous_types.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "memory.h"
#include "symbol_table.h"
#include "type_clone_fixture.h"
#include "type_imports.h"
#include "type_records.h"
#include "type_replace_maps.h"
#include "unit_symbols.h"

namespace {

using TypeImportTest = TypeCloneTest;

TEST_F(TypeImportTest, AnonymousTypesOfAnotherUnitBecomeSharedRecordsOrClones) {
    Resume(other);
    TypeRecord* range = NewSubrangeType(StdType(kStdInteger), 0, 255);
    TypeRecord* equalRange = NewSubrangeType(StdType(kStdInteger), 0, 255);
    TypeRecord* pointer = NewPointerType(StdType(kStdInteger), nullptr);
    Resume(main);

    TypeRecord* first = ImportTypeArg(range);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, range);
    EXPECT_EQ(first->form, kFormInteger);
    EXPECT_TRUE(IsCommon(first));
    EXPECT_EQ(ImportTypeArg(equalRange), first);

    // A pointer is never matched as a source, so each import is a clone of its own; both are
    // entered as common types.
    TypeRecord* p1 = ImportTypeArg(pointer);
    TypeRecord* p2 = ImportTypeArg(pointer);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p1, pointer);
    EXPECT_NE(p2, pointer);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1->form, kFormPointer);
    EXPECT_TRUE(IsCommon(p1));
    // Clones made for import always get a symbol.
    EXPECT_NE(p1->typeSym, nullptr);
    EXPECT_TRUE(IsCommon(p2));
}

TEST_F(TypeImportTest, StandardRecordsAndRealsTakeTheirSystemTypes) {
    struct Case {
        const char* what;
        TypeRecord* type;
        const char* systemName;  // null: the type itself
    } cases[] = {
        {"0..127 has no System name", StdType(kStdPosShortInt), nullptr},
        {"Byte", StdType(kStdByte), "Byte"},
        {"Comp of scale 1", NewRealType(kRealComp, 8, 1), "Currency"},
        {"Double", NewRealType(kRealDouble, 8, 0), "Double"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeRecord* got = ImportTypeArg(c.type);
        if (c.systemName) {
            ASSERT_NE(System(c.systemName), nullptr);
            EXPECT_EQ(got, System(c.systemName));
        } else {
            EXPECT_EQ(got, c.type);
        }
    }
    EXPECT_EQ(ImportTypeArg(nullptr), nullptr);
    EXPECT_EQ(ImportTypeArg(errorType), errorType);
    EXPECT_EQ(ImportTypeArg(t->type), t->type);
}

TEST_F(TypeImportTest, InstancesOfThisUnitStayAndOthersGetFreshOwnParameters) {
    TypeRecord* own = MakeGenericInstType(box, NewTypeList(StdType(kStdInteger)), 0);
    EXPECT_EQ(ImportTypeArg(own), own);

    // An instance Other made over a parameter X of its own.
    Resume(other);
    Symbol* x = TypeParam("X", nullptr, 0);
    TypeRecord* foreign = MakeGenericInstType(box, NewTypeList(x->type), 0);
    foreign->gen.typeParams = x;
    Resume(main);
    TypeRecord* got = ImportTypeArg(foreign);
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got, foreign);
    EXPECT_EQ(got->form, kFormInstantiated);
    EXPECT_EQ(got->inst.instUnit, main);
    // Instances of this unit name the generic as the unit sees it.
    EXPECT_EQ(got->gen.genericType, ImportTypeSymbol(box)->type);
    Symbol* fresh = got->gen.typeParams;
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, x);
    EXPECT_NE(fresh->type, x->type);
    EXPECT_STREQ(fresh->name, "X");
    ASSERT_NE(got->gen.typeArgs, nullptr);
    EXPECT_EQ(got->gen.typeArgs->type, fresh->type);
    // The source instance keeps its own parameter.
    EXPECT_EQ(foreign->gen.typeArgs->type, x->type);
}

TEST_F(TypeImportTest, ClonedParametersAreConstrainedByTheirNewSiblings) {
    // T and U, U constrained by TBox<T>; cloned through a list and through a map.
    TypeRecord* owner = Class("TPair`2");
    Symbol* pt = TypeParam("T", owner, 0);
    Symbol* pu = TypeParam("U", owner, 1);
    pu->type->param.constraints = NewTypeList(MakeGenericInstType(box, NewTypeList(pt->type), 0));
    pu->type->param.flags = 4;
    pt->next = pu;
    TypeRecord* newOwner = Class("TPair2`2");
    TRMap outer;
    TRMapInitNoHash(&outer, &UnitTempAllocator);
    struct Case {
        const char* what;
        Symbol* copies;
    } cases[] = {
        {"list", CloneGenericParamListG(pt, newOwner, nullptr)},
        {"map", CloneGenericParamListGM(pt, newOwner, &outer)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Symbol* t2 = c.copies;
        ASSERT_NE(t2, nullptr);
        Symbol* u2 = t2->next;
        ASSERT_NE(u2, nullptr);
        EXPECT_EQ(u2->next, nullptr);
        EXPECT_STREQ(t2->name, "T");
        EXPECT_STREQ(u2->name, "U");
        EXPECT_NE(t2->type, pt->type);
        EXPECT_NE(u2->type, pu->type);
        EXPECT_EQ(t2->type->form, kFormTypeParam);
        EXPECT_EQ(t2->type->typeSym, t2);
        EXPECT_EQ(u2->type->param.owner, newOwner);
        EXPECT_EQ(u2->type->param.flags, 4u);
        ASSERT_NE(u2->type->param.constraints, nullptr);
        TypeRecord* constraint = u2->type->param.constraints->type;
        ASSERT_EQ(constraint->form, kFormInstantiated);
        EXPECT_EQ(constraint->gen.genericType, ImportTypeSymbol(box)->type);
        ASSERT_NE(constraint->gen.typeArgs, nullptr);
        EXPECT_EQ(constraint->gen.typeArgs->type, t2->type);
        EXPECT_EQ(SameTypeParam(t2->type, pt->type), 0);
    }
    // The source list is left as it was.
    EXPECT_EQ(pu->type->param.constraints->type->gen.typeArgs->type, pt->type);
    EXPECT_EQ(CloneGenericParamListGM(nullptr, newOwner, &outer), nullptr);
    TRMapFinalize(&outer);
}

TEST_F(TypeImportTest, CopiedGenericInformationIsMadeUsableHere) {
    // The information of Other's TBox<T> copied into a new record of this unit.
    TypeRecord* copy = Class("TCopy`1");
    GenericInfo info{};
    info.genericType = box;
    info.typeParams = t;
    info.typeArgs = NewTypeList(t->type);
    CloneGenericInfoG(&info, copy, nullptr);
    ASSERT_NE(info.genericType, nullptr);
    EXPECT_NE(info.genericType, box);
    EXPECT_EQ(info.genericType, ImportTypeSymbol(box)->type);
    ASSERT_NE(info.typeParams, nullptr);
    EXPECT_NE(info.typeParams, t);
    EXPECT_NE(info.typeParams->type, t->type);
    EXPECT_EQ(info.typeParams->type->param.owner, copy);
    // The arguments are imported, not replaced: the source parameter stays.
    ASSERT_NE(info.typeArgs, nullptr);
    EXPECT_EQ(info.typeArgs->type, t->type);
    EXPECT_EQ(box->gen.typeParams, t);
}

TEST_F(TypeImportTest, NewParameterListFromTypeArguments) {
    // A type nested in TBox<T> whose arguments are T, Integer and a parameter V of its own.
    TypeRecord* nested = Class("TInner", nullptr, box);
    Symbol* pv = TypeParam("V", nullptr, 5);
    TypeList* args = NewTypeList(t->type);
    args->next = NewTypeList(StdType(kStdInteger));
    args->next->next = NewTypeList(pv->type);
    Symbol* list = MakeNewGenericParamListFromTypeArgs(nested, args);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->next, nullptr);
    // The container's parameter keeps its record; V is a new parameter owned by the type and
    // numbered first among the new ones.
    EXPECT_EQ(list->type, t->type);
    EXPECT_NE(list, t);
    EXPECT_NE(list->next->type, pv->type);
    EXPECT_EQ(list->next->type->param.owner, nested);
    EXPECT_EQ(list->next->memberNo, 0);
    EXPECT_STREQ(list->next->name, "V");
}

}  // namespace
