#pragma once
// Units for the type import and cloning tests: System declares the run-time type names as records
// of their own, so an answer tells which name it is; unit Other declares the generic class
// TBox<T>; Main uses both and is the unit being compiled.

#include "lookup_fixture.h"
#include "memory.h"
#include "symbol.h"
#include "type_clones.h"
#include "type_replace_maps.h"

struct TRMap;
struct TypeList;
struct TypeRecord;
struct CloneTypeContext;

// The run-time type names a System unit of the tests declares.
constexpr int kRunTimeTypeNameCount = 20;
extern const char* const kRunTimeTypeNames[kRunTimeTypeNameCount];

class TypeCloneTest : public LookupTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The type the current unit sees under a System name.
    static TypeRecord* System(const char* name);
    // A type-parameter symbol owned by owner, with a type of form TypeParam.
    static Symbol* TypeParam(const char* name, TypeRecord* owner, std::uint16_t pos);
    // A context with the standard callbacks over map.
    static void InitMapContext(CloneTypeContext* ctx, TRMap* map);
    // Whether the unit's list of common anonymous types holds type.
    static bool IsCommon(const TypeRecord* type);

    UnitRecord* sys = nullptr;
    UnitRecord* other = nullptr;
    UnitRecord* main = nullptr;
    TypeRecord* box = nullptr;  // Other's TBox<T>
    Symbol* t = nullptr;        // its T
};

// With a replacement map and a context over it, made for each test.
class MappedTypeCloneTest : public TypeCloneTest {
protected:
    void SetUp() override {
        TypeCloneTest::SetUp();
        TRMapInitNoHash(&map, &UnitTempAllocator);
        InitMapContext(&ctx, &map);
    }
    void TearDown() override {
        TRMapFinalize(&map);
        TypeCloneTest::TearDown();
    }

    TRMap map;
    CloneTypeContext ctx;
};
