// Members and layout of instantiated records, objects and classes, compiled from source: field
// offsets against g++'s layout of the same struct, variant parts against the same record written
// out, the VMT pointer of objects, shared interface slots, overloads made identical by
// instantiation, class variables and a class that names its own instance.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "attributes.h"
#include "compile_fixture.h"
#include "instance_members.h"
#include "options.h"
#include "interface_entries.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

constexpr char kClassSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";

// A root class with a virtual method, so that its instances begin with their VMT pointer and an
// implemented interface's slot lies beyond it.
constexpr char kVmtClassSystem[] =
    "unit System; interface type TObject = class destructor Destroy; virtual; end; IInterface = interface end;\n"
    "implementation destructor TObject.Destroy; begin end; end.";

class InstanceMembersTest : public CompileTest {
protected:
    UnitRecord* CompileUnit(const std::string& text, const char* system = nullptr) {
        AddRuntimeUnits();
        if (system) Source("System", system);
        Source("U", text);
        return Compile("U");
    }
    // The concrete type of a variable's instance type.
    static TypeRecord* Concrete(UnitRecord* unit, const char* var) {
        Symbol* v = Own(unit, var);
        if (!v || !v->type) return nullptr;
        TypeRecord* t = v->type;
        return t->form == kFormInstantiated ? t->inst.resolved : t;
    }
    static Symbol* Member(TypeRecord* type, const char* name) {
        for (Symbol* m = type ? type->st.members : nullptr; m; m = m->next)
            if (std::strcmp(m->name, name) == 0) return m;
        return nullptr;
    }
    static std::int64_t Offset(TypeRecord* type, const char* field) {
        Symbol* m = Member(type, field);
        return m ? static_cast<std::int64_t>(static_cast<std::int32_t>(m->value)) : -1000;
    }
    static std::int32_t PointerBytes() { return StdType(kStdPointer)->size; }
};

TEST_F(InstanceMembersTest, AFieldOfTheArgumentsTypeMovesTheFieldsAfterIt) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface {$A8} type R<T> = record A: Byte; B: T; C: Word; end;\n"
        "var X: R<Byte>; Y: R<Int64>;\nimplementation end.");
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    struct Expected {
        const char* var;
        std::int64_t a, b, c, size;
    };
    for (const Expected& e : {Expected{"X", 0, 1, 2, 4}, Expected{"Y", 0, 8, 16, 24}}) {
        TypeRecord* r = Concrete(unit, e.var);
        ASSERT_NE(r, nullptr) << e.var;
        ASSERT_EQ(r->form, kFormRecord) << e.var;
        EXPECT_EQ(Offset(r, "A"), e.a) << e.var;
        EXPECT_EQ(Offset(r, "B"), e.b) << e.var;
        EXPECT_EQ(Offset(r, "C"), e.c) << e.var;
        EXPECT_EQ(r->size, e.size) << e.var;
        EXPECT_EQ(Own(unit, e.var)->type->size, e.size) << e.var;
    }
    // The generic keeps its own members.
    TypeRecord* generic = Own(unit, "R`1")->type;
    EXPECT_NE(Concrete(unit, "X")->st.members, generic->st.members);
    EXPECT_EQ(Member(generic, "B")->type->form, kFormTypeParam);
}

// The layouts g++ gave the same struct templates, instantiated for each argument type.
struct OracleRow {
    const char* fields;  // 'T' is the parameter
    char argument;
    std::int64_t size;
    std::vector<std::int64_t> offsets;
};
const OracleRow kOracle[] = {
#include "instance_layout_oracle.inc"
    {nullptr, 0, 0, {}},
};

// For every random list of fields around a field of T, the instance's offsets and size must be g++'s.
TEST_F(InstanceMembersTest, RandomRecordsAgreeWithGxxForEveryArgument) {
#ifdef INSTANCE_LAYOUT_ORACLE_MISSING
    FAIL() << "the layouts of g++ are missing: the build found no working g++";
#endif
    const std::map<char, const char*> names = {
        {'b', "Byte"}, {'w', "Word"}, {'i', "Integer"}, {'q', "Int64"}, {'d', "Double"}};
    std::map<std::string, int> records;  // field list -> record number
    std::ostringstream types, vars;
    std::vector<std::string> varOfRow;
    for (const OracleRow& row : kOracle) {
        if (!row.fields) break;
        auto [at, fresh] = records.emplace(row.fields, static_cast<int>(records.size()));
        std::string record = "R" + std::to_string(at->second);
        if (fresh) {
            types << record << "<T> = record ";
            for (std::size_t i = 0; row.fields[i]; ++i)
                types << "F" << i << ": " << (row.fields[i] == 'T' ? "T" : names.at(row.fields[i])) << "; ";
            types << "end;\n";
        }
        std::string var = "V" + std::to_string(varOfRow.size());
        vars << var << ": " << record << "<" << names.at(row.argument) << ">;\n";
        varOfRow.push_back(var);
    }
    ASSERT_GE(varOfRow.size(), 50u);
    UnitRecord* unit =
        CompileUnit("unit U; interface {$A8} type\n" + types.str() + "var\n" + vars.str() + "implementation end.");
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    for (std::size_t n = 0; n < varOfRow.size(); ++n) {
        const OracleRow& row = kOracle[n];
        SCOPED_TRACE(std::string(row.fields) + " over " + names.at(row.argument));
        TypeRecord* r = Concrete(unit, varOfRow[n].c_str());
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->form, kFormRecord);
        EXPECT_EQ(r->size, row.size);
        for (std::size_t i = 0; i < row.offsets.size(); ++i)
            EXPECT_EQ(Offset(r, ("F" + std::to_string(i)).c_str()), row.offsets[i]) << "F" << i;
    }
}

// Each branch of a variant part starts after the tag, a nested part after its branch's fields, and
// the size is the largest branch end: the instance lays out as the same record written with the
// argument in place.
TEST_F(InstanceMembersTest, AVariantPartLaysOutAsTheRecordWrittenOut) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface {$A8} type\n"
        "R<T: record> = record Tag: Byte; case Integer of 0: (A: T); 1: (B: Byte; case Byte of 0: (D: T); 1: (E: Word; "
        "F: T)); "
        "2: (G: Word); end;\n"
        "W = record Tag: Byte; case Integer of 0: (A: Int64); 1: (B: Byte; case Byte of 0: (D: Int64); 1: (E: Word; F: "
        "Int64)); 2: (G: Word); end;\n"
        "var X: R<Int64>; Y: W;\nimplementation end.");
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    TypeRecord* r = Concrete(unit, "X");
    TypeRecord* w = Own(unit, "W")->type;
    ASSERT_NE(r, nullptr);
    for (const char* f : {"Tag", "A", "B", "D", "E", "F", "G"}) EXPECT_EQ(Offset(r, f), Offset(w, f)) << f;
    EXPECT_EQ(r->size, w->size);
    // Every branch starts at one offset after the tag; the nested branches start together too.
    EXPECT_EQ(Offset(r, "A"), Offset(r, "B"));
    EXPECT_EQ(Offset(r, "A"), Offset(r, "G"));
    EXPECT_GT(Offset(r, "A"), Offset(r, "Tag"));
    EXPECT_EQ(Offset(r, "D"), Offset(r, "E"));
    EXPECT_GT(Offset(r, "D"), Offset(r, "B"));
    EXPECT_EQ(r->size, Offset(r, "F") + 8);
}

TEST_F(InstanceMembersTest, AnObjectPlacesItsVmtPointerAtTheAlignedEndOfItsFields) {
    // Objects take no parameters of their own: this one is generic through its class. The unit is
    // not written, as the unit writer does not store generic routines yet.
    const std::uint8_t savedMode = defOptions.compileMode;
    defOptions.compileMode = 2;
    UnitRecord* unit = CompileUnit(
        "unit U; interface {$A8} type C<T> = class type O = object A: Byte; B: T; procedure M; virtual; "
        "end; end;\n"
        "var X: C<Byte>; Y: C<Word>;\nimplementation\nprocedure C<T>.O.M; begin end;\nend.",
        kClassSystem);
    defOptions.compileMode = savedMode;
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    const std::int32_t p = PointerBytes();
    struct Expected {
        const char* var;
        std::int32_t fieldsEnd;
    };
    for (const Expected& e : {Expected{"X", 2}, Expected{"Y", 4}}) {
        // The object nested in the class instance.
        Symbol* nested = Member(Concrete(unit, e.var), "O");
        ASSERT_NE(nested, nullptr) << e.var;
        TypeRecord* o = nested->type;
        if (o && o->form == kFormInstantiated) o = o->inst.resolved;
        ASSERT_NE(o, nullptr) << e.var;
        ASSERT_EQ(o->form, kFormObject) << e.var;
        std::int32_t vmt = (e.fieldsEnd + p - 1) / p * p;
        EXPECT_EQ(o->st.cls.vmtOffset, vmt) << e.var;
        EXPECT_EQ(static_cast<std::int32_t>(o->st.cls.instanceSize), vmt + p) << e.var;
        EXPECT_EQ(o->size, vmt + p) << e.var;
    }
}

TEST_F(InstanceMembersTest, AnInterfaceAndOneDerivedFromItShareOneSlot) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface type IA = interface end; IB = interface(IA) end;\n"
        "C<T> = class(TObject, IA, IB) F: T; end; D<T> = class(TObject, IA) F: T; end;\n"
        "var X: C<Byte>; Y: D<Byte>;\nimplementation end.",
        kClassSystem);
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    TypeRecord* c = Concrete(unit, "X");
    TypeRecord* d = Concrete(unit, "Y");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(c->st.interfaces, nullptr);
    ASSERT_NE(c->st.interfaces->next, nullptr);
    // Its own entries, with one slot for both.
    EXPECT_NE(c->st.interfaces, Own(unit, "C`1")->type->st.interfaces);
    EXPECT_EQ(InterfaceSlotOffsetOf(c->st.interfaces), InterfaceSlotOffsetOf(c->st.interfaces->next));
    EXPECT_EQ(c->st.cls.instanceSize, d->st.cls.instanceSize);
    // A class type is a reference.
    EXPECT_EQ(c->size, PointerBytes());
}

// A generic class implementing its generic interface over its own parameter, named by an instance
// in a type section: the flush at the section's end makes the interface's instance as well, where
// it was refused as not yet completely defined. The instance implements the same concrete
// interface a variable of that instance has.
TEST_F(InstanceMembersTest, AnInstanceNamedInATypeSectionImplementsItsInterfacesInstance) {
    const char* namings[] = {
        "TI = TGen<Integer>;",
        "type TI = TGen<Integer>;",
        "TH = class F: TGen<Integer>; end; TI = TGen<Integer>;",
    };
    for (const char* naming : namings) {
        SCOPED_TRACE(naming);
        ReleaseCompiledUnits();
        host.messages.clear();
        UnitRecord* unit = CompileUnit(std::string("unit U; interface type IGen<T> = interface function Get: T; end;\n"
                                                   "TGen<T> = class(TObject, IGen<T>) function Get: T; end;\n") +
                                           naming +
                                           "\nvar X: TI; I: IGen<Integer>;\n"
                                           "implementation function TGen<T>.Get: T; begin Result := Default(T); end;\n"
                                           "procedure F; begin I := X; end; end.",
                                       kVmtClassSystem);
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        TypeRecord* x = Concrete(unit, "X");
        TypeRecord* i = Concrete(unit, "I");
        ASSERT_NE(x, nullptr);
        ASSERT_NE(i, nullptr);
        ASSERT_NE(x->st.interfaces, nullptr);
        EXPECT_EQ(x->st.interfaces->interfaceType, i);
        EXPECT_EQ(i->form, kFormInterface);
    }
}

TEST_F(InstanceMembersTest, AnOverloadMadeIdenticalByTheArgumentIsHidden) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface type L<T> = interface procedure Add(Item: T); overload;\n"
        "procedure Add(Item: Integer); overload; end;\n"
        "var X: L<Integer>; Y: L<Byte>;\nimplementation end.",
        kClassSystem);
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    struct Expected {
        const char* var;
        bool firstHidden;
    };
    for (const Expected& e : {Expected{"X", true}, Expected{"Y", false}}) {
        TypeRecord* l = Concrete(unit, e.var);
        ASSERT_NE(l, nullptr);
        std::vector<Symbol*> adds;
        for (Symbol* m = l->st.members; m; m = m->next)
            if (std::strcmp(m->name, "Add") == 0) adds.push_back(m);
        ASSERT_EQ(adds.size(), 2u) << e.var;
        auto hidden = [](Symbol* m) { return (m->type->proc.routineFlags & kProcFlagHiddenOverload) != 0; };
        // The member list keeps the generic's order: Add(Item: T) first.
        EXPECT_EQ(hidden(adds[0]), e.firstHidden) << e.var;
        EXPECT_FALSE(hidden(adds[1])) << e.var;
        // Both are on one overload chain from the member table.
        Symbol* head = l->st.memberTable[adds[0]->hash & 31];
        while (head && std::strcmp(head->name, "Add") != 0) head = head->hashNext;
        ASSERT_NE(head, nullptr);
        int chained = 0;
        for (Symbol* s = head; s; s = s->type->proc.nextOverload) ++chained;
        EXPECT_EQ(chained, 2) << e.var;
    }
}

TEST_F(InstanceMembersTest, EachInstanceGetsItsOwnClassVariableListedOnce) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface type C<T> = class class var V: T; end;\n"
        "var X: C<Byte>; Y: C<Word>;\nimplementation end.",
        kClassSystem);
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    Symbol* generic = Member(Own(unit, "C`1")->type, "V");
    std::vector<Symbol*> storages;
    for (const char* var : {"X", "Y"}) {
        Symbol* v = Member(Concrete(unit, var), "V");
        ASSERT_NE(v, nullptr) << var;
        auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(v->value));
        ASSERT_NE(storage, nullptr) << var;
        EXPECT_NE(storage, reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(generic->value))) << var;
        EXPECT_EQ(storage->type, v->type) << var;
        storages.push_back(storage);
    }
    EXPECT_NE(storages[0], storages[1]);
    EXPECT_EQ(storages[0]->type->size, 1);
    EXPECT_EQ(storages[1]->type->size, 2);
}

TEST_F(InstanceMembersTest, AClassWithAFieldOfItsOwnInstanceIsInstantiatedOnce) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface type N<T> = class Next: N<T>; V: T; end;\n"
        "var X: N<Byte>; Y: N<Byte>;\nimplementation end.",
        kClassSystem);
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    TypeRecord* n = Concrete(unit, "X");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Own(unit, "X")->type, Own(unit, "Y")->type);
    TypeRecord* next = Member(n, "Next")->type;
    if (next && next->form == kFormInstantiated) next = next->inst.resolved;
    EXPECT_EQ(next, n);
    EXPECT_EQ(Member(n, "V")->type->size, 1);
}

// After a real compile each member of an instance names the instance as its container while the
// generic's member keeps the generic; a routine recorded as made from the generic method finds it
// again through its type and field number.
TEST_F(InstanceMembersTest, InstanceMembersNameTheInstanceAndGenericOriginsResolve) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface type IBox<T> = interface procedure Put(X: T); end;\n"
        "TCell<T> = record F: T; end;\n"
        "var B: IBox<Integer>; C: TCell<Byte>;\nimplementation end.",
        kClassSystem);
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    struct Case {
        const char* var;
        const char* generic;
        const char* member;
    } cases[] = {{"B", "IBox`1", "Put"}, {"C", "TCell`1", "F"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        TypeRecord* concrete = Concrete(unit, c.var);
        Symbol* generic = Own(unit, c.generic);
        ASSERT_NE(concrete, nullptr);
        ASSERT_NE(generic, nullptr);
        Symbol* member = Member(concrete, c.member);
        Symbol* origin = Member(generic->type, c.member);
        ASSERT_NE(member, nullptr);
        ASSERT_NE(origin, nullptr);
        EXPECT_EQ(GetContainerType(member), concrete);
        EXPECT_EQ(GetContainerType(origin), generic->type);
    }
    Symbol* put = Member(Own(unit, "IBox`1")->type, "Put");
    Symbol* instance = CloneSymbol(put);
    instance->attributes = nullptr;
    SetOrgGenericMethod(instance, put);
    EXPECT_EQ(GetOrgGenericMethod(instance), put);
}

}  // namespace
