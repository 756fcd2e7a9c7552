// Temporaries and their reuse, frame slots, generated names, anonymous type symbols and the
// symbol-list helpers.

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "expression_fixture.h"
#include "members.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Checks the life of compiler-made symbols: temporaries that are taken, freed and reused, the
// frame slots given to variables whose address is taken, generated names, and type symbols without
// a source name. Most results are read back from the current scope, either from its declaration
// list through ScopeList or from its frame offset, so the order of calls within a test matters.
// Misuse is expected to end in a fatal error, which Protected reports as 1 and which leaves its
// text among the host messages.
class TemporariesTest : public ExpressionTest {
protected:
    std::vector<Symbol*> ScopeList() {
        std::vector<Symbol*> out;
        for (Symbol* s = symtabState.curScope->symList; s; s = s->next) out.push_back(s);
        return out;
    }
    Symbol* Param(std::uint8_t kind, TypeRecord* type) {
        // These symbols may all share the name "p", since the tests use the returned pointer. Kind
        // and level are overwritten afterwards because both decide whether a frame slot is given.
        Symbol* s = Var("p", type);
        s->kind = kind;
        s->level = decLevel;
        return s;
    }
    static std::string Name(const char* name) { return std::string(name); }
};

TEST_F(TemporariesTest, FreedTemporariesAreReusedOnlyForAMatchingType) {
    TypeRecord* oneToTen = NewSubrangeType(StdType(kStdInteger), 1, 10);
    TypeRecord* zeroToTen = NewSubrangeType(StdType(kStdInteger), 0, 10);
    Symbol* t = MakeTempVar(oneToTen, 0);
    // The first character of the name serves as the state mark: it tells a temporary in use from a
    // free one.
    EXPECT_EQ(t->name[0], kTempInUse);
    EXPECT_EQ(t->kind, kSymVar);
    EXPECT_EQ(t->flags, 0x03);
    EXPECT_EQ(t->level, decLevel);
    EXPECT_EQ(t->slot, -1);
    EXPECT_EQ(t->memberNo, 0xFFFF);
    EXPECT_EQ(ScopeList(), std::vector<Symbol*>{t});
    EXPECT_NE(MakeTempVar(oneToTen, 0), t);  // still in use
    FreeTempVar(t);
    EXPECT_EQ(t->name[0], kTempFree);

    Symbol* other = MakeTempVar(zeroToTen, 0);  // same form and size, other bounds
    EXPECT_NE(other, t);
    TypeRecord* sameBounds = NewSubrangeType(StdType(kStdInteger), 1, 10);
    EXPECT_EQ(MakeTempVar(sameBounds, 0), t);  // structurally equal
    // Reuse also replaces the type record with the one just asked for, even though the two are
    // equal in structure.
    EXPECT_EQ(t->type, sameBounds);
    // The three are t, the one still in use, and other. Reusing t added no entry.
    EXPECT_EQ(ScopeList().size(), 3u);

    Symbol* named = MakeTempVar(oneToTen, 1);
    EXPECT_STREQ(named->name, ".");
    EXPECT_EQ(ScopeList().back(), named);

    // A temporary made with 1 as second argument cannot be given back: its name is "." and carries
    // no in-use mark.
    EXPECT_EQ(Protected([&] { FreeTempVar(named); }), 1);
    FreeTempVar(other);
    // The first free already changed the mark, so freeing twice is caught.
    EXPECT_EQ(Protected([&] { FreeTempVar(other); }), 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"F2084 Internal Error: SY3301", "F2084 Internal Error: SY3301"}));
}

TEST_F(TemporariesTest, UnlinkingDropsReusableTemporariesFromTheDeclarationList) {
    Symbol* a = Var("a", StdType(kStdInteger));
    a->hashNext = a;  // as if chained in a table
    Symbol* t1 = MakeTempVar(StdType(kStdInteger), 0);
    Symbol* named = MakeTempVar(StdType(kStdInteger), 1);
    Symbol* t2 = MakeTempVar(StdType(kStdByte), 0);
    (void)t1;
    (void)t2;
    Symbol* b = Var("b", StdType(kStdInteger));
    UnlinkTempVars();
    // Both reusable temporaries are gone, while the one named "." stays in its place between a and
    // b.
    EXPECT_EQ(ScopeList(), (std::vector<Symbol*>{a, named, b}));
    EXPECT_EQ(a->hashNext, nullptr);
    Symbol* c = Var("c", StdType(kStdInteger));
    EXPECT_EQ(ScopeList().back(), c);  // the tail follows the last kept symbol
}

TEST_F(TemporariesTest, AddressTakenVariablesGetFrameSlots) {
    Scope* scope = symtabState.curScope;
    TypeRecord* rec6 = NewRecordType(nullptr);
    SetTypeSizeAndAlignCode(rec6, 6, 1);
    Symbol* p = Param(kSymValParam, rec6);
    MakeVarAddressable(p);
#ifdef QX_TARGET_X86
    // Six bytes are taken as they are here; on other targets the offset is rounded down further,
    // from -6 to -8.
    EXPECT_EQ(scope->frameOffset, -6);
#else
    EXPECT_EQ(scope->frameOffset, -8);
#endif
    EXPECT_EQ(p->flags & (kSymFlagAddressTaken | kSymFlagFrameSlot), kSymFlagAddressTaken | kSymFlagFrameSlot);
    std::int32_t before = scope->frameOffset;
    // Without this rule each further use of the address would take another slot and move the
    // variable.
    MakeVarAddressable(p);  // once only
    EXPECT_EQ(scope->frameOffset, before);

    Symbol* v = Param(kSymVarParam, StdType(kStdByte));
    MakeVarAddressable(v);
    std::int32_t pointer = StdType(kStdPointer)->size;
    // A var parameter's slot holds a pointer, so the size of the byte type plays no part. With
    // 4-byte pointers and before at -6, -10 is aligned down to -12.
    EXPECT_EQ(scope->frameOffset, (before - pointer) & ~(pointer - 1));  // taken, then aligned down
    EXPECT_EQ(static_cast<std::int64_t>(v->value), scope->frameOffset);

    Symbol* b = Param(kSymVar, StdType(kStdByte));
    MakeVarAddressable(b);
    EXPECT_EQ(static_cast<std::int64_t>(b->value), scope->frameOffset);

    Symbol* typed = Param(kSymTypedConst, StdType(kStdInteger));
    std::int32_t at = scope->frameOffset;
    // A typed constant takes no room in the frame, so the offset must stand still.
    MakeVarAddressable(typed);
    EXPECT_EQ(scope->frameOffset, at);
    EXPECT_EQ(typed->flags & kSymFlagFrameSlot, 0);

    Symbol* routine = Param(kSymProc, StdType(kStdInteger));
    // A routine is left alone altogether: not even the address-taken flag is set.
    MakeVarAddressable(routine);
    EXPECT_EQ(routine->flags & kSymFlagAddressTaken, 0);

    // Upward allocation: the slot's value is the negated offset before the size is taken.
    scope->frameUpward = 1;
    // The offset -5 is first aligned down to -8 for the 4-byte integer, which gives the value 8;
    // taking the size then leaves -12.
    scope->frameOffset = -5;
    Symbol* i = Param(kSymVar, StdType(kStdInteger));
    MakeVarAddressable(i);
    EXPECT_EQ(static_cast<std::int64_t>(i->value), 8);
    EXPECT_EQ(scope->frameOffset, -12);

    // Unit-level variables keep no frame slot unless they are temporaries.
    Symbol* global = Param(kSymVar, StdType(kStdInteger));
    global->level = 0;
    global->value = 77;
    MakeVarAddressable(global);
    EXPECT_EQ(global->value, 77u);
    // The flag is set all the same, so it alone does not prove that the value is a frame offset.
    EXPECT_NE(global->flags & kSymFlagFrameSlot, 0);
}

TEST_F(TemporariesTest, GeneratedNamesWriteTheirDigitsReversedPerCounter) {
    char name[16];
    std::vector<std::string> names;
    for (int i = 1; i <= 123; ++i) {
        NextGeneratedSymName(name, sizeof name);
        names.push_back(name);
    }
    // Number n is at index n - 1. The lowest digit is written first, so 10 becomes ".01" and 123
    // becomes ".321".
    EXPECT_EQ(names[0], ".1");
    EXPECT_EQ(names[9], ".01");
    EXPECT_EQ(names[122], ".321");

    TypeRecord* owner = Class("TOwner");
    NextGeneratedSymNameEx(owner, name, sizeof name);
    EXPECT_STREQ(name, ".1");  // the owner counts for itself
    // While bodyType is set, the plain call draws from that type's counter, so it continues after
    // the ".1" above.
    symtabState.bodyType = owner;
    NextGeneratedSymName(name, sizeof name);
    EXPECT_STREQ(name, ".2");
    // Back to the first counter, which stands at 123 and gives 124 next.
    symtabState.bodyType = nullptr;

    EXPECT_EQ(Protected([&] { NextGeneratedSymName(name, 4); }), 1);  // ".421" needs five bytes
    EXPECT_EQ(Texts(), std::vector<std::string>{"F2084 Internal Error: SY3303"});
}

TEST_F(TemporariesTest, NamedTemporariesAreEnteredAndEndTheEvaluatorsCompile) {
    Symbol* t = NewTemp(StdType(kStdInteger));
    EXPECT_STREQ(t->name, ".1");
    EXPECT_EQ(t->kind, kSymVar);
    EXPECT_EQ(t->flags, 0x03);
    EXPECT_EQ(t->type, StdType(kStdInteger));
    EXPECT_EQ(ScopeList().back(), t);

    dbugSymLookupProc = [](std::uint8_t, const char*) -> Symbol* { return nullptr; };
    EXPECT_EQ(Protected([&] { NewTemp(StdType(kStdInteger)); }), 1);
    // Left set, the hook would end later NewTemp calls as well.
    dbugSymLookupProc = nullptr;
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2156 Expression too complicated"});
}

TEST_F(TemporariesTest, AnonymousTypesOfAClassAreMembersAndQualifiedGlobals) {
    TypeRecord* outer = Class("Outer");
    TypeRecord* array = NewArrayType(StdType(kStdByte), StdType(kStdInteger), 4);
    Symbol* member = nullptr;
    // One type gets two symbols: the member is handed out through the last argument, the qualified
    // global is returned.
    Symbol* global = MakeAnonTypeSymbol(outer, array, &member);
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->name, ":1");
    EXPECT_EQ(member->kind, kSymType);
    EXPECT_EQ(member->type, array);
    EXPECT_EQ(FldLookup(outer, HashName(":1"), ":1"), member);
    EXPECT_STREQ(global->name, ":Outer.:1");
    EXPECT_EQ(global->kind, kSymType);
    EXPECT_EQ(GetContainerType(global), outer);
    // The type record points back to the global symbol, not to the member.
    EXPECT_EQ(array->typeSym, global);

    // Owner, type and member result may all be null; the name still starts with ":".
    Symbol* plain = MakeAnonTypeSymbol(nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(plain->name).substr(0, 1), ":");

    TypeRecord* notStructured = NewSubrangeType(StdType(kStdInteger), 0, 1);
    EXPECT_EQ(Protected([&] { MakeAnonTypeSymbol(notStructured, nullptr, nullptr); }), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"F2084 Internal Error: SY3304"});
}

TEST_F(TemporariesTest, AnOverlongQualifiedNameIsReportedAndCutOnACharacter) {
    // ":" + "a" + 511 two-byte characters: byte 1023 is the second byte of a character.
    std::string longName = "a";
    for (int i = 0; i < 511; ++i) longName += "\xC3\xA9";
    TypeRecord* outer = Class(longName.c_str());
    Symbol* global = MakeAnonTypeSymbol(outer, nullptr, nullptr);
    std::string name = global->name;
    // Two-byte characters start at even positions here, so a cut at 1023 bytes would keep only the
    // first byte of the last one.
    EXPECT_EQ(name.size(), 1022u);  // not 1023: that would keep half a character
    EXPECT_EQ(name.substr(name.size() - 2), "\xC3\xA9");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.substr(0, 5), "E2409");
}

TEST_F(TemporariesTest, ListHelpers) {
    Symbol* a = Var("a", StdType(kStdInteger));
    Symbol* extra = NewSymbol(kSymVar, StdType(kStdInteger), "Extra");
    // A stale link, so that the check below shows AddSymbolToSymtab clearing it.
    extra->hashNext = extra;
    AddSymbolToSymtab(extra);
    EXPECT_EQ(extra->hash, HashName("Extra"));
    EXPECT_EQ(extra->hashNext, nullptr);
    EXPECT_EQ(ScopeList(), (std::vector<Symbol*>{a, extra}));
    EXPECT_EQ(CountSymList(a), 2);
    // The list is reversed in place: the former last symbol is the new head, and a must end the
    // list.
    EXPECT_EQ(ReverseSymList(a), extra);
    EXPECT_EQ(extra->next, a);
    EXPECT_EQ(a->next, nullptr);

    EnterScope();
    // Inside a nested scope the call is refused with an internal error.
    EXPECT_EQ(Protected([&] { AddSymbolToSymtab(NewSymbol(kSymVar, nullptr, "x")); }), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"F2084 Internal Error: NC1304"});
}

}  // namespace
