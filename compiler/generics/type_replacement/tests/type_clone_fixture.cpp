// The units of the type import and cloning tests.

#include "type_clone_fixture.h"

#include "generic_instances.h"

#include "generic_fixture.h"

#include "name_hash.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_clones.h"
#include "type_records.h"
#include "lookup_services.h"
#include "unit.h"

const char* const kRunTimeTypeNames[kRunTimeTypeNameCount] = {
    "Boolean", "AnsiChar",  "WideChar",   "ShortInt", "Byte",     "SmallInt", "Word",   "Integer", "Cardinal", "Int64",
    "UInt64",  "NativeInt", "NativeUInt", "Extended", "Currency", "Pointer",  "Real48", "Single",  "Double",   "Comp",
};

void TypeCloneTest::SetUp() {
    LookupTest::SetUp();
    // The instances of earlier tests went with their unit zones.
    ResetGenericInstances();
    sys = OpenUnit("System");
    systemUnit = sys;
    for (const char* n : kRunTimeTypeNames) DeclareType(n, NewRecordType(nullptr));
    other = OpenUnit("Other");
    Uses(sys);
    box = Class("TBox`1");
    t = TypeParam("T", box, 0);
    box->gen.typeParams = t;
    main = OpenUnit("Main");
    Uses(sys);
    Uses(other);
}

void TypeCloneTest::TearDown() {
    systemUnit = nullptr;
    LookupTest::TearDown();
}

TypeRecord* TypeCloneTest::System(const char* name) {
    Symbol* s = ImportFromSystem(HashName(name), name);
    return s ? s->type : nullptr;
}

Symbol* TypeCloneTest::TypeParam(const char* name, TypeRecord* owner, std::uint16_t pos) {
    return MakeTestTypeParam(name, owner, pos);
}

void TypeCloneTest::InitMapContext(CloneTypeContext* ctx, TRMap* map) {
    InitCloneTypeContext(ctx);
    ctx->replaceMap = map;
    ctx->replaceType = GenericReplaceTypeCallBack;
    ctx->findReplaceRec = GenericFindTypeReplaceRecCallBack;
    ctx->recordNewType = RecordNewTypeCallBack;
}

bool TypeCloneTest::IsCommon(const TypeRecord* type) {
    for (TypeList* e = symtabState.commonAnonTypes; e; e = e->next)
        if (e->type == type) return true;
    return false;
}
