// The symbol table of a recorded body: one entry per symbol with its uses counted, outside symbols
// made addressable and filed by the unit they come from, compiler temporaries written by type only,
// members of generic instances through the instance's type, and generic method instances as the
// generic method plus a type index per argument.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "members.h"
#include "portable_body_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Records symbols by hand into a body owned by the routine Recorded and checks what the table
// holds before and after it is finished. PBRecordSym hands out references while the working tables
// exist. A test then sets localSymCount to mark where the routine's own symbols end, and Close
// turns the working tables into symRefEntries and unitGroups. Entry and Groups read those final
// tables, so they have nothing to show before Close. A few tests skip the tables and call the
// lookup functions directly.
class BodySymbolTableTest : public PortableBodyTest {
protected:
    void SetUp() override {
        PortableBodyTest::SetUp();
        owner = DeclareRoutine("Recorded", false);
        body = NewPortableBody(kBodyRoutine, nullptr, owner);
        PBSetupEncode(body);
        // The encoder enters the null type first.
        PBRecordNewType(body, nullptr);
    }
    void TearDown() override {
        // Close leaves the working symbol table null, so this shrinks just the bodies of tests
        // that never closed theirs, and no body twice.
        if (body->symbols) PBShrinkTable(body);
        PortableBodyTest::TearDown();
    }
    // Builds the final table and runs the closing steps in their order.
    void Close() {
        // Everything a test wants in the tables must be recorded before this sequence: afterwards
        // symbols, useCounts and types are null.
        PBEnterMTypeArgs(body);
        PBBuildSymRef(body);
        PBMakePermanentSym(body);
        PBShrinkTable(body);
        PBFinalize(body);
    }
    // A reference is twice the entry's index plus one, so the shift drops the marker bit:
    // reference 5 is entry 2. The reference 0 of a null symbol would also land on entry 0, so
    // don't pass it here.
    const SymRefEntry& Entry(std::int32_t ref) const { return body->symRefEntries[ref >> 1]; }
    // Each group's unit name ("" for the declaring unit) and symbol names.
    std::vector<std::string> Groups() const {
        // Groups and names keep their list order. A group without a unit symbol gives a line such
        // as ": UnitVar OwnProc".
        std::vector<std::string> out;
        for (UnitGroup* g = body->unitGroups; g; g = g->next) {
            std::string line = g->unitSym ? g->unitSym->name : "";
            line += ":";
            for (UnitGroupSym* s = g->symbols; s; s = s->next) line += std::string(" ") + s->symbol->name;
            out.push_back(line);
        }
        return out;
    }

    Symbol* owner = nullptr;
    PortableBody* body = nullptr;
};

TEST_F(BodySymbolTableTest, ANewBodyIsVersion12WithWideValuesOnTheX64Build) {
    EXPECT_EQ(body->version, 12u);
    EXPECT_EQ(body->bodyKind, kBodyRoutine);
    EXPECT_EQ(body->ownerSym, owner);
    // The fixture passes a null declaration. That counts as resolved to no symbol, which is
    // different from a reference that could not be resolved.
    EXPECT_EQ(body->declRef.state, kMemberRefResolved);
    EXPECT_EQ(body->declRef.symbol, nullptr);
#ifdef QX_TARGET_X86
    EXPECT_EQ(body->wideValues, 0u);
#else
    EXPECT_EQ(body->wideValues, 1u);
#endif
    // These are the starting sizes; the growth test below depends on the 240.
    EXPECT_EQ(body->symCapacity, 240u);
    EXPECT_EQ(body->typeCapacity, 240u);
    // A routine body's unit is its routine type's.
    EXPECT_EQ(PBGetDeclUnit(body), main);
}

TEST_F(BodySymbolTableTest, OneSymbolRecordedTwiceHasOneOddReferenceAndTwoUses) {
    Symbol* local = Local(kSymVar, "L", System("Integer"));
    std::int32_t first = PBRecordSym(body, local);
    std::int32_t second = PBRecordSym(body, local);
    EXPECT_EQ(first, second);
    // The low bit is set even for entry 0, whose reference is 1, so a real reference can't be
    // confused with the 0 that a null symbol gets.
    EXPECT_EQ(first & 1, 1);
    EXPECT_EQ(body->symCount, 1u);
    EXPECT_EQ(body->useCounts[first >> 1], 2);
    EXPECT_EQ(PBRecordSym(body, nullptr), 0);
    // A lookup that misses gives -1 and not 0, because 0 already stands for the null symbol.
    EXPECT_EQ(PBFindSym(body, Local(kSymVar, "M", System("Integer"))), -1);
    // A local variable of the routine itself stays where the register allocator may put it.
    EXPECT_EQ(local->flags & kSymFlagAddressTaken, 0);
}

TEST_F(BodySymbolTableTest, TheTableDoublesAndKeepsEveryReference) {
    std::vector<Symbol*> symbols;
    std::vector<std::int32_t> refs;
    for (int i = 0; i < 500; ++i) {
        symbols.push_back(Local(kSymVar, ("V" + std::to_string(i)).c_str(), System("Integer")));
        refs.push_back(PBRecordSym(body, symbols.back()));
    }
    // Starting from 240, doubling gives 480, which is still too small for 500 symbols, and then
    // 960.
    EXPECT_EQ(body->symCapacity, 960u);
    for (int i = 0; i < 500; ++i) {
        // References follow the order of recording, and code already emitted may hold them, so
        // growth must not renumber: the symbol at 300 keeps 601. ASSERT stops at the first wrong
        // one instead of reporting hundreds.
        ASSERT_EQ(refs[i], 2 * i + 1);
        ASSERT_EQ(PBFindSym(body, symbols[i]), refs[i]);
        ASSERT_EQ(body->useCounts[i], 1);
    }
}

TEST_F(BodySymbolTableTest, OutsideSymbolsAreAddressableAndFiledByTheirUnit) {
    // These two are declared while the other unit is current, so recording them later from main
    // crosses a unit boundary.
    Resume(other);
    Symbol* otherProc = DeclareRoutine("OtherProc", false);
    Symbol* otherVar = Declare(kSymVar, "OtherVar", System("Integer"));
    ResumeMain();
    Symbol* unitVar = Declare(kSymVar, "UnitVar", System("Integer"));
    Symbol* ownProc = DeclareRoutine("OwnProc", false);
    Symbol* local = Local(kSymVar, "L", System("Integer"));
    // The one-byte name \x01 is what marks this variable as a compiler temporary.
    Symbol* temp = Local(kSymVar, "\x01", System("Byte"));

    PBRecordSym(body, local);
    std::int32_t tempRef = PBRecordSym(body, temp);
    // PBRecordSym is not relied on for the types of locals; the test fills the slots itself. The
    // temporary was recorded second, so its reference 3 selects slot 1, and the local has slot 0.
    body->symTypeIndexes[tempRef >> 1] = PBRecordType(body, System("Byte"));
    body->symTypeIndexes[0] = PBRecordType(body, System("Integer"));
    // The boundary is taken here, with two symbols recorded. Entries 0 and 1 are local, and
    // whatever is recorded from now on lies at 2 or above and is treated as outside. Moving this
    // line would change how the symbols are filed.
    body->localSymCount = body->symCount;
    std::int32_t unitVarRef = PBRecordSym(body, unitVar);
    std::int32_t otherRef = PBRecordSym(body, otherProc);
    std::int32_t otherVarRef = PBRecordSym(body, otherVar);
    std::int32_t ownRef = PBRecordSym(body, ownProc);
    EXPECT_GE(static_cast<std::uint32_t>(unitVarRef >> 1), body->localSymCount);
    // The flag is already set by recording, before Close runs.
    EXPECT_NE(unitVar->flags & kSymFlagAddressTaken, 0);
    EXPECT_EQ(local->flags & kSymFlagAddressTaken, 0);
    Close();

    // The local keeps its symbol and type; the temporary is its type only.
    EXPECT_EQ(body->symRefEntries[0].symbol, local);
    EXPECT_EQ(body->symRefEntries[0].typeIndex, static_cast<std::uint32_t>(body->symTypeIndexes[0]));
    EXPECT_EQ(Entry(tempRef).symbol, nullptr);
    // Type index 0 is the null type entered in SetUp, so a temporary written by type alone needs a
    // nonzero index to mean anything.
    EXPECT_NE(Entry(tempRef).typeIndex, 0u);
    EXPECT_EQ(Entry(tempRef).typeIndex, static_cast<std::uint32_t>(body->symTypeIndexes[tempRef >> 1]));
    // Outside entries: this unit's as they are, another unit's through their import entries.
    EXPECT_EQ(Entry(unitVarRef).symbol, unitVar);
    EXPECT_EQ(Entry(ownRef).symbol, ownProc);
    EXPECT_EQ(Entry(ownRef).implementation, 1);
    const SymRefEntry& imported = Entry(otherRef);
    ASSERT_NE(imported.symbol, nullptr);
    EXPECT_TRUE(PBIsImportEntry(imported.symbol));
    EXPECT_STREQ(imported.symbol->name, "OtherProc");
    EXPECT_EQ(imported.implementation, 1);
    EXPECT_TRUE(PBIsImportEntry(Entry(otherVarRef).symbol));
    // OwnProc was recorded last, after both symbols of the other unit, yet it joins UnitVar in the
    // first group. Inside a group the order of recording holds, and the two locals appear in no
    // group.
    EXPECT_EQ(Groups(), (std::vector<std::string>{": UnitVar OwnProc", "Other: OtherProc OtherVar"}));
    // The working tables are gone; the final ones are the unit zone's.
    EXPECT_EQ(body->symbols, nullptr);
    EXPECT_EQ(body->useCounts, nullptr);
    EXPECT_EQ(body->types, nullptr);
    EXPECT_EQ(body->symCapacity, body->symCount);
    EXPECT_EQ(body->typeCapacity, 0u);
}

TEST_F(BodySymbolTableTest, AStatementTemporaryOfAnotherKindGetsAPermanentTwoByteName) {
    // The name is that of a temporary but the kind is a value parameter, so the entry has to keep
    // a symbol and not just a type index.
    Symbol* temp = Local(kSymValParam, "\x01", System("Integer"));
    std::int32_t ref = PBRecordSym(body, temp);
    body->localSymCount = body->symCount;
    Close();
    Symbol* kept = Entry(ref).symbol;
    ASSERT_NE(kept, nullptr);
    // The entry holds a new symbol with the same kind, type and name, so it does not depend on the
    // statement's own temporary.
    EXPECT_NE(kept, temp);
    EXPECT_EQ(kept->kind, kSymValParam);
    EXPECT_EQ(kept->type, temp->type);
    EXPECT_EQ(kept->name[0], '\x01');
    EXPECT_EQ(kept->name[1], '\0');
}

TEST_F(BodySymbolTableTest, AMethodOfAGenericInstanceIsTheInstancesTypeAndFieldNumber) {
    Resume(other);
    Member(box, kSymField, "Value")->type = t->type;
    Member(box, kSymMethod, "Put");
    ResumeMain();
    TypeRecord* instance = nullptr;
    TypeRecord* concrete = Instance(box, {System("Integer")}, &instance);
    Symbol* put = MemberNamed(concrete, "Put");
    ASSERT_NE(put, nullptr);
    ASSERT_EQ(GetContainerType(put), concrete);
    // With a local count of 0 the method is treated as an outside symbol.
    body->localSymCount = 0;
    std::int32_t ref = PBRecordSym(body, put);
    Close();
    // The instance as this unit makes it again, named by its own symbol.
    ASSERT_NE(instance->typeSym, nullptr);
    EXPECT_EQ(Entry(ref).symbol, instance->typeSym);
    // The number is looked up in the concrete instance's own members, while the entry's symbol is
    // the type symbol of the instance.
    EXPECT_EQ(Entry(ref).fieldNumber, static_cast<std::int32_t>(GetFldNum(concrete, put)));
    EXPECT_NE(Entry(ref).fieldNumber, 0);
    EXPECT_EQ(Entry(ref).implementation, 0);
    // Put has no type parameters of its own. The Integer belongs to the instance type, so it is
    // not listed as a method argument.
    EXPECT_EQ(Entry(ref).methodTypeArgCount, 0u);
}

TEST_F(BodySymbolTableTest, AGenericMethodInstanceIsTheGenericMethodAndATypeIndexPerArgument) {
    TypeRecord* cls = Class("TConv");
    Symbol* generic = Member(cls, kSymMethod, "Convert");
    SetContainerType(generic, cls);
    Symbol* a = TypeParam("A", generic->type, 0);
    Symbol* b = TypeParam("B", generic->type, 1);
    a->next = b;
    generic->type->gen.typeParams = a;
    generic->type->outerType = cls;
    // The instance Convert<Byte, Word>: a copy whose routine type carries the arguments.
    Symbol* instance = CloneSymbol(generic);
    // The routine type is duplicated because the next lines rewrite its generic data; writing
    // through a shared type would strip the parameters from Convert itself.
    instance->type = static_cast<TypeRecord*>(UnitDupMem(generic->type, typeSizeOfForm[kFormProcedure]));
    instance->type->gen.typeParams = nullptr;
    instance->type->gen.genericType = generic->type;
    TypeList* args = NewTypeList(System("Byte"));
    args->next = NewTypeList(System("Word"));
    instance->type->gen.typeArgs = args;
    // The instance is not added to the class's members. This link leads back to Convert, whose
    // field number the entry takes.
    SetOrgGenericMethod(instance, generic);
    SetContainerType(instance, cls);

    body->localSymCount = 0;
    std::int32_t ref = PBRecordSym(body, instance);
    Close();
    const SymRefEntry& e = Entry(ref);
    EXPECT_EQ(e.symbol, cls->typeSym);
    EXPECT_EQ(e.fieldNumber, static_cast<std::int32_t>(GetFldNum(cls, generic)));
    ASSERT_EQ(e.methodTypeArgCount, 2u);
    ASSERT_LT(e.methodTypeArgs[0], body->typeCount);
    ASSERT_LT(e.methodTypeArgs[1], body->typeCount);
    // Byte and Word must get separate entries, and neither may be 0, the index of the null type.
    EXPECT_NE(e.methodTypeArgs[0], e.methodTypeArgs[1]);
    EXPECT_NE(e.methodTypeArgs[0], 0u);
}

TEST_F(BodySymbolTableTest, ClassMembersAreFoundThroughTheirStorage) {
    TypeRecord* cls = Class("TStore");
    Symbol* classVar = Member(cls, kSymClassVar, "Count");
    Symbol* storage = Declare(kSymClassVarStorage, "TStore.Count", System("Integer"));
    // A member's value holds the address of the symbol that implements it: the storage for a class
    // variable, the routine for a method. The search for a member goes by this link.
    classVar->value = reinterpret_cast<std::uintptr_t>(storage);
    SetContainerType(storage, cls);
    Symbol* method = Member(cls, kSymMethod, "Run");
    Symbol* code = DeclareRoutine("TStore.Run", false);
    method->value = reinterpret_cast<std::uintptr_t>(code);
    SetContainerType(code, cls);
    // The container is set but no method's value points here, so knowing the class alone must not
    // be enough to find a member.
    Symbol* lonely = DeclareRoutine("TStore.Other", false);
    SetContainerType(lonely, cls);

    struct Case {
        const char* what;
        Symbol* symbol;
        Symbol* member;
    } cases[] = {
        {"class-var storage", storage, classVar},
        {"a method's routine", code, method},
        {"a member itself", method, method},
        {"a routine no method names", lonely, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Symbol* member = nullptr;
        TypeRecord* container = nullptr;
        EXPECT_EQ(GetClassMember(c.symbol, &member, &container), c.member ? 1 : 0);
        if (c.member) {
            EXPECT_EQ(member, c.member);
            EXPECT_EQ(container, cls);
        }
    }
    // The storage and the code behind a member are entries with the implementation flag.
    SymRefEntry entry{};
    PBSetSymRefBase(&entry, storage);
    EXPECT_EQ(entry.symbol, cls->typeSym);
    EXPECT_EQ(entry.fieldNumber, static_cast<std::int32_t>(GetFldNum(cls, classVar)));
    EXPECT_EQ(entry.implementation, 1);
    // For comparison, the method recorded as itself has the flag clear, while the storage above,
    // which names a member through its implementation, has it set.
    SymRefEntry member{};
    PBSetSymRefBase(&member, method);
    EXPECT_EQ(member.implementation, 0);
}

TEST_F(BodySymbolTableTest, TheDeclaringUnitFollowsTheBodyKind) {
    Resume(other);
    Symbol* genericRoutine = DeclareRoutine("Make", false);
    Symbol* constant = Member(box, kSymConst, "Size");
    SetContainerType(constant, box);
    ResumeMain();
    PortableBody* typeConst = NewPortableBody(kBodyTypeConst, box->typeSym, constant);
    EXPECT_EQ(PBGetDeclUnit(typeConst), other);
    // Unresolvable: the owner's containing type decides.
    typeConst = NewPortableBody(kBodyTypeConst, nullptr, constant);
    // Neither the declaration nor field number 999 can settle the unit here, so the answer has to
    // come from the constant's container, box, which lives in the other unit.
    typeConst->declRef = MemberRef{kMemberRefUnresolved, box->typeSym, 999};
    EXPECT_EQ(PBGetDeclUnit(typeConst), other);
    PortableBody* routineConst = NewPortableBody(kBodyRoutineConst, genericRoutine, constant);
    EXPECT_EQ(PBGetDeclUnit(routineConst), other);
    // A declaring unit that is already set wins over the one derived from the routine, which would
    // still be the other unit.
    routineConst->declUnit = main;
    EXPECT_EQ(PBGetDeclUnit(routineConst), main);
    // Body kind 3 is none of those handled, so asking for its unit raises an internal error, which
    // Protected reports as 1.
    PortableBody* bad = NewPortableBody(3, nullptr, owner);
    EXPECT_EQ(Protected([&] { PBGetDeclUnit(bad); }), 1);
    EXPECT_EQ(Reports().back(), "F2084 Internal Error: I3101");
}

}  // namespace
