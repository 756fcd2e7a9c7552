// Symbols of generic code mapped to an instance: members by position, routines to the instance's
// implementation, typed constants of generic methods to new constants named after the instance,
// and the name paths of nested and generic routines.

#include <gtest/gtest.h>

#include <string>

#include "attributes.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol_replacement.h"
#include "type_clone_fixture.h"
#include "type_clones.h"
#include "type_records.h"
#include "type_replace_maps.h"

namespace {

class SymbolReplacementTest : public MappedTypeCloneTest {
protected:
    // A member of type with its container recorded.
    Symbol* Owned(TypeRecord* type, std::uint8_t kind, const char* name) {
        Symbol* m = Member(type, kind, name);
        SetContainerType(m, type);
        return m;
    }
    // A method member whose implementation routine is named "Type.name" and has the given level.
    Symbol* Method(TypeRecord* type, const char* qualified, const char* name) {
        Symbol* m = Owned(type, kSymMethod, name);
        Symbol* routine = NewSymbol(kSymProc, m->type, qualified);
        routine->level = 1;
        SetContainerType(routine, type);
        m->value = reinterpret_cast<std::uintptr_t>(routine);
        return m;
    }
    static Symbol* Impl(Symbol* method) {
        return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value));
    }
};

TEST_F(SymbolReplacementTest, MembersAndLocalsOfAGenericClassMapToTheInstance) {
    // TGen<T> in this unit: field FValue, method Run with the typed constant Count: T inside it;
    // its instance over Integer has the parallel members with a Run of its own.
    TypeRecord* gen = Class("TGen`1");
    Symbol* param = TypeParam("T", gen, 0);
    gen->gen.typeParams = param;
    Symbol* field = Owned(gen, kSymField, "FValue");
    Symbol* run = Method(gen, "TGen`1.Run", "Run");
    Symbol* count = NewSymbol(kSymTypedConst, param->type, "Count");
    count->level = 2;
    count->flags = 0x21;
    SetOuterProcSym(count, Impl(run));
    static TypeRecord* concrete = nullptr;
    concrete = Class("TGenOfInteger");
    concrete->gen.genericType = gen;
    concrete->gen.typeArgs = NewTypeList(System("Integer"));
    Symbol* concreteField = Owned(concrete, kSymField, "FValue");
    Symbol* concreteRun = Method(concrete, "TGen<Integer>.Run", "Run");
    TRMapAdd(&map, param->type, System("Integer"));
    ctx.instGeneric = gen;
    ctx.instArgs = NewTypeList(System("Integer"));
    ctx.instantiate = [](CloneTypeContext*, TypeRecord*) { return concrete; };

    EXPECT_EQ(ReplaceSymbol(&ctx, field), concreteField);
    // The routine of a method stands for the instance's routine; its member entry for the member.
    EXPECT_EQ(ReplaceSymbol(&ctx, Impl(run)), Impl(concreteRun));
    EXPECT_EQ(ReplaceSymbol(&ctx, run), concreteRun);

    Symbol* made = ReplaceSymbol(&ctx, count);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, count);
    EXPECT_EQ(made->kind, kSymTypedConst);
    EXPECT_EQ(std::string(made->name), "{Main}TGen<System.Integer>.Run.Count");
    EXPECT_EQ(made->type, System("Integer"));
    EXPECT_EQ(made->flags, 0x21);
    EXPECT_EQ(made->level, 2);
    EXPECT_EQ(GetOuterProcSym(made), Impl(concreteRun));
    EXPECT_STREQ(GetLocalName(made), "Count");
    // The generic's own constant is left as it was.
    EXPECT_EQ(count->type, param->type);
    EXPECT_EQ(GetOuterProcSym(count), Impl(run));
}

TEST_F(SymbolReplacementTest, SymbolsThatNothingReplacesStayThemselves) {
    TypeRecord* plain = Class("TPlain");
    Symbol* field = Owned(plain, kSymField, "FData");
    Symbol* method = Method(plain, "TPlain.Go", "Go");
    Symbol* global = Declare(kSymVar, "GCount", StdType(kStdInteger));
    TRMapAdd(&map, t->type, StdType(kStdInteger));
    for (Symbol* s : {field, method, Impl(method), global}) {
        SCOPED_TRACE(s->name);
        EXPECT_EQ(ReplaceSymbol(&ctx, s), s);
    }
    EXPECT_EQ(ReplaceSymbol(&ctx, nullptr), nullptr);
    // A type parameter's symbol stands for its replacement's symbol.
    TypeRecord* integer = System("Integer");
    TRMapAdd(&map, TypeParam("P", plain, 0)->type, integer);
    Symbol* p = TypeParam("Q", plain, 1);
    TRMapAdd(&map, p->type, integer);
    EXPECT_EQ(ReplaceSymbol(&ctx, p), integer->typeSym);
}

TEST_F(SymbolReplacementTest, NestedRoutinesAreNamedThroughTheirEnclosingRoutines) {
    // TGen<T>.Map<U> holds the nested routine Inner; Map's arguments come first.
    TypeRecord* gen = Class("TGen`1");
    Symbol* map2 = Method(gen, "TGen`1.Map`1", "Map`1");
    map2->type->gen.typeParams = TypeParam("U", gen, 1);
    Symbol* inner = NewSymbol(kSymProc, NewProcedureType(), "Inner");
    inner->level = 2;
    SetOuterProcSym(inner, Impl(map2));
    TypeList* args = NewTypeList(System("Byte"));
    struct Case {
        Symbol* routine;
        TypeList* args;
        const char* name;
        std::int32_t used;
    } cases[] = {
        {inner, args, "Map`1<System.Byte>.Inner", 1},
        {Impl(map2), args, "Map`1<System.Byte>", 1},
    };
    for (const Case& c : cases) {
        char storage[64];
        StrBuf sb;
        StrBufInitTemp(&sb, &ExprAllocator, storage, sizeof storage);
        EXPECT_EQ(AppendNestedProcName(&sb, c.routine, c.args), c.used);
        EXPECT_EQ(std::string(sb.data), c.name);
        StrBufFree(&sb);
    }
}

}  // namespace
