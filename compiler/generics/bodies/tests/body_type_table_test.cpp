// The type table of a recorded body: the eight reference kinds each entry becomes, which local types
// a body may use, and every entry rebuilt from the body's unit-file form giving the recorded type;
// entries a damaged unit file names are reported as a corrupt unit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic_type_args.h"
#include "members.h"
#include "portable_body_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Records types into a body and checks the reference entry each one becomes, then rebuilds types
// from those entries. SetUp gives the body an owner method with an open-array parameter inside a
// generic class, so that the kinds depending on the owner or its class can occur. Enter adds a
// type and remembers it under the same index, Close turns the working table into typeRefs, and
// ParamOf supplies the owner's parameters when a type is rebuilt. As in the symbol tests,
// recording has to be finished before Close.
class BodyTypeTableTest : public PortableBodyTest {
protected:
    void SetUp() override {
        PortableBodyTest::SetUp();
        integer = System("Integer");
        // The recorded routine: procedure Recorded(X: Integer; A: array of Integer), A's high bound
        // a hidden parameter after it that names A's index type.
        generic = Class("TGen`1");
        Symbol* t = TypeParam("T", generic, 0);
        Symbol* u = TypeParam("U", generic, 1);
        // T has position 0 and U position 1. The tests use U, so an entry that wrongly stayed at
        // index 0 would show.
        t->next = u;
        generic->gen.typeParams = t;
        genericT = u->type;
        owner = Member(generic, kSymMethod, "Recorded");
        SetContainerType(owner, generic);
        AddParam(owner->type, kSymValParam, "X", integer);
        openIndex = NewIndexType(integer, 0, 0);
        openArray = NewArrayType(openIndex, integer, 0);
        openArray->size = -1;
        AddParam(owner->type, kSymValParam, "A", openArray);
        Symbol* high = AddParam(owner->type, kSymValParam, "High(A)", openIndex);
        // This link leads from the index type to the hidden parameter, and so to the array before
        // it. The owner's parameters are X at 0, A at 1 and High(A) at 2, and both the array and
        // its index type are expected to be recorded with position 1.
        openIndex->typeSym = high;
        body = NewPortableBody(kBodyRoutine, generic->typeSym, owner);
        PBSetupEncode(body);
        PBRecordNewType(body, nullptr);
    }
    void TearDown() override {
        if (body->symbols) PBShrinkTable(body);
        PortableBodyTest::TearDown();
    }
    // Enters a type as the walk does for a local symbol's type, keeping the recorded type.
    std::uint32_t Enter(TypeRecord* type) {
        // Position i of recorded matches table index i only while each type entered is new and
        // nothing else adds types. A test that compares the two by index has to check their sizes
        // first.
        recorded.push_back(type);
        return static_cast<std::uint32_t>(PBRecordNewType(body, type));
    }
    void Close() {
        PBEnterMTypeArgs(body);
        // The type entries are built from the working table, so this has to come before
        // PBShrinkTable discards it.
        PBBuildTypeRef(body);
        PBBuildSymRef(body);
        PBMakePermanentSym(body);
        PBShrinkTable(body);
        PBFinalize(body);
    }
    // A local type of the routine: its symbol has level 1.
    static TypeRecord* LocalRecord(const char* name) {
        TypeRecord* r = NewRecordType(nullptr);
        // The record and its symbol point at each other; a type without the symbol would be
        // anonymous, not a named local type.
        r->typeSym = Local(kSymType, name, r);
        return r;
    }
    // Positions count from 0 over the owner's parameter list. A position past its end gives null,
    // which the rebuilding code must report as a corrupt unit. The last argument is the callback's
    // context and is not used.
    static Symbol* ParamOf(PortableBody* body, std::uint32_t position, void*) {
        Symbol* p = body->ownerSym->type->proc.params;
        for (; p && position > 0; --position) p = p->next;
        return p;
    }

    TypeRecord* integer = nullptr;
    TypeRecord* generic = nullptr;
    TypeRecord* genericT = nullptr;  // TGen's second parameter U
    TypeRecord* openIndex = nullptr;
    TypeRecord* openArray = nullptr;
    Symbol* owner = nullptr;
    PortableBody* body = nullptr;
    // Starts with null to match entry 0, the null type recorded in SetUp.
    std::vector<TypeRecord*> recorded{nullptr};
};

TEST_F(BodyTypeTableTest, EachEntryTakesTheKindOfWhatItNames) {
    TypeRecord* param = LocalRecord("TLocalParam");
    TypeRecord* result = LocalRecord("TLocalResult");
    TypeRecord* routineType = NewProcedureType();
    routineType->proc.resultType = result;
    AddParam(routineType, kSymValParam, "First", integer);
    AddParam(routineType, kSymVarParam, "Second", param);
    Symbol* routine = Local(kSymProc, "Helper", routineType);
    body->localSymCount = 0;
    // Helper has to be in the symbol table, because the types local to its signature are recorded
    // as a position in that routine.
    PBRecordSym(body, routine);

    TypeRecord* cls = Class("TConv");
    Symbol* method = Member(cls, kSymMethod, "Convert");
    SetContainerType(method, cls);
    Member(cls, kSymMethod, "Other");
    Symbol* s = TypeParam("S", method->type, 0);
    method->type->gen.typeParams = s;
    method->type->outerType = cls;
    TypeRecord* classRef = NewClassRefType(cls);

    struct Case {
        const char* what;
        TypeRecord* type;
        std::uint8_t kind;
        // The number of pointer layers taken off before the kind is decided: a pointer to a
        // pointer to a record gives 2 and the record's own kind.
        std::uint32_t depth;
        // The meaning depends on the kind. For a routine's signature 0 is the result and
        // parameters count from 1, so Second is 2. For open arrays and type parameters it is the
        // position counted from 0, so A and U are both 1.
        std::uint32_t index;
        TypeRecord* entryType;
        Symbol* symbol;
    } cases[] = {
        {"pointer to pointer to a parameter's local record", NewPointerType(NewPointerType(param, nullptr), nullptr),
         kTypeRefLocalRoutine, 2, 2, param, routine},
        {"a routine's local result type", result, kTypeRefLocalRoutine, 0, 0, result, routine},
        {"the body's open-array parameter", openArray, kTypeRefOpenArray, 0, 1, nullptr, nullptr},
        {"its index type", openIndex, kTypeRefOpenArrayIndex, 0, 1, nullptr, nullptr},
        {"pointer to the open array's index", NewPointerType(openIndex, nullptr), kTypeRefOpenArrayIndex, 1, 1, nullptr,
         nullptr},
        {"the declaring class's U", genericT, kTypeRefGenericParam, 0, 1, generic, nullptr},
        {"a method's own parameter", NewPointerType(s->type, nullptr), kTypeRefMethodParam, 1, 0, cls, nullptr},
        {"an anonymous class reference", classRef, kTypeRefClassRef, 0, 0, cls, nullptr},
        {"a named type", integer, kTypeRefPlain, 0, 0, integer, nullptr},
    };
    std::vector<std::uint32_t> indexes;
    // All cases are entered before the one Close, and their indexes are kept because the entries
    // can be read only afterwards.
    for (const Case& c : cases) indexes.push_back(Enter(c.type));
    Close();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const TypeRefEntry& e = body->typeRefs[indexes[i]];
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.depth, c.depth);
        // Plain types and class references are fully named by their type, so their index is not
        // compared.
        if (c.kind != kTypeRefPlain && c.kind != kTypeRefClassRef) {
            EXPECT_EQ(e.index, c.index);
        }
        // A null here means the case makes no claim about the entry's type; the symbol below is
        // compared even when null.
        if (c.entryType) {
            EXPECT_EQ(e.type, c.entryType);
        }
        EXPECT_EQ(e.symbol, c.symbol);
    }
    // Case 6 is the pointer to the method's own parameter. Position 0 alone would not say which
    // method of TConv is meant, so the entry also carries Convert's field number.
    EXPECT_EQ(body->typeRefs[indexes[6]].methodFieldNumber, static_cast<std::int32_t>(GetFldNum(cls, method)));
    EXPECT_EQ(body->typeRefs[0].kind, kTypeRefPlain);
    EXPECT_EQ(body->typeRefs[0].type, nullptr);
}

TEST_F(BodyTypeTableTest, AnAnonymousSetOfAnotherUnitsEnumerationBecomesThisUnitsCopy) {
    Resume(other);
    TypeRecord* colors = NewEnumType(nullptr, 3, 0, 2, nullptr);
    DeclareType("TColor", colors);
    // The set gets no name and is made while the other unit is current, so main has no symbol
    // through which it could refer to it.
    TypeRecord* set = NewSetType(colors, 1);
    ResumeMain();
    std::int32_t index = PBRecordType(body, set);
    ASSERT_GT(index, 0);
    TypeRecord* copy = body->types[index];
    ASSERT_NE(copy, set);
    EXPECT_EQ(copy->form, kFormSet);
    EXPECT_EQ(copy->typeSym, nullptr);
    // The copy's element is main's import of TColor, not the other unit's enumeration.
    EXPECT_EQ(copy->set.elementType, ImportTypeSymbol(colors)->type);
    EXPECT_EQ(GetUnitOfType(copy), main);
    // Entered once: the copy is found again.
    EXPECT_EQ(PBFindType(body, copy), index);
    EXPECT_EQ(PBRecordType(body, nullptr), 0);
}

TEST_F(BodyTypeTableTest, OnlyTypesAnotherUnitCanRebuildAreAcceptableLocalTypes) {
    // This class is the unacceptable part that the cases below wrap in a pointer, a class
    // reference, a field, a parameter and an array.
    TypeRecord* localClass = NewInstanceType(nullptr);
    localClass->typeSym = Local(kSymType, "TLocalClass", localClass);
    TypeRecord* plainRecord = LocalRecord("TPlain");
    Symbol* field = Member(plainRecord, kSymField, "F");
    field->type = integer;
    TypeRecord* recordWithClass = LocalRecord("THolder");
    Member(recordWithClass, kSymField, "C")->type = localClass;
    TypeRecord* recordWithMethod = LocalRecord("TActive");
    Member(recordWithMethod, kSymField, "F")->type = integer;
    Member(recordWithMethod, kSymMethod, "Run");
    TypeRecord* methodRef = NewInterfaceType(nullptr);
    // This flag is the one difference from plainInterface, and it turns the answer from 0 to 1.
    methodRef->st.intf.intfFlags = 0x40;
    TypeRecord* plainInterface = NewInterfaceType(nullptr);
    TypeRecord* procWithClass = NewProcedureType();
    AddParam(procWithClass, kSymValParam, "C", localClass);
    TypeRecord* procPlain = NewProcedureType();
    AddParam(procPlain, kSymValParam, "P", plainRecord);
    procPlain->proc.resultType = integer;
    // A record that points at itself is decided by its fields, once.
    TypeRecord* node = LocalRecord("TNode");
    // The check follows pointers and fields, so without remembering that TNode is already being
    // decided it would go round forever.
    Member(node, kSymField, "Next")->type = NewPointerType(node, nullptr);

    struct Case {
        const char* what;
        TypeRecord* type;
        // One unacceptable part rejects the whole type: THolder fails through its field C, and the
        // array through its element type. Null and the error type are answered with 0 as well.
        int acceptable;
    } cases[] = {
        {"a locally declared class", localClass, 0},
        {"a pointer to it", NewPointerType(localClass, nullptr), 0},
        {"its class reference", NewClassRefType(localClass), 0},
        {"a global class", box, 1},
        {"a record of plain fields", plainRecord, 1},
        {"a record with a class field", recordWithClass, 0},
        {"a record with a method", recordWithMethod, 0},
        {"a record that points at itself", node, 1},
        {"a method-reference interface", methodRef, 1},
        {"another interface", plainInterface, 0},
        {"a routine type taking a local class", procWithClass, 0},
        {"a routine type of acceptable types", procPlain, 1},
        {"a set of a named type", NewSetType(integer, 4), 1},
        {"an array of local classes", NewArrayType(NewIndexType(integer, 0, 1), localClass, 2), 0},
        {"a type parameter", genericT, 1},
        {"a variant", NewVariantType(0), 0},
        {"a file", NewFileType(integer), 0},
        {"an ordinal", NewIndexType(integer, 1, 5), 1},
        {"no type", nullptr, 0},
        {"the error type", errorType, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsAcceptableLocalType(c.type), c.acceptable);
    }
}

TEST_F(BodyTypeTableTest, EveryEntryRebuiltFromTheUnitFileFormGivesTheRecordedType) {
    TypeRecord* param = LocalRecord("TLocalParam");
    TypeRecord* routineType = NewProcedureType();
    routineType->proc.resultType = LocalRecord("TLocalResult");
    AddParam(routineType, kSymVarParam, "P", param);
    Symbol* routine = Local(kSymProc, "Helper", routineType);
    body->localSymCount = 0;
    PBRecordSym(body, routine);
    TypeRecord* cls = Class("TConv");
    Symbol* method = Member(cls, kSymMethod, "Convert");
    SetContainerType(method, cls);
    Symbol* s = TypeParam("S", method->type, 0);
    method->type->gen.typeParams = s;
    method->type->outerType = cls;
    TypeRecord* classRef = NewClassRefType(cls);
    // The VMT symbol has a class reference type of its own, a different record from classRef
    // though both refer to TConv.
    cls->st.cls.vmtSym = Declare(kSymClassVmt, "TConv.VMT", NewClassRefType(cls));

    for (TypeRecord* t :
         {NewPointerType(NewPointerType(param, nullptr), nullptr), routineType->proc.resultType, openArray, openIndex,
          NewPointerType(openIndex, nullptr), genericT, NewPointerType(s->type, nullptr), classRef, integer})
        Enter(t);
    Close();
    BodyFileImage file;
    file.Write(body);
    // The owner is handed to the reader because ParamOf takes the parameters from the body's
    // ownerSym.
    PortableBody* back = file.Read("Main.xqu", owner);
    // The null type plus nine entered ones make ten. If the sizes agree, entry i can be compared
    // with recorded[i] below.
    ASSERT_EQ(back->typeCount, recorded.size());
    for (std::uint32_t i = 1; i < back->typeCount; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const TypeRefEntry& e = back->typeRefs[i];
        TypeRecord* rebuilt = PBBuildTypeRefType(back, &e, ParamOf, nullptr);
        TypeRecord* expected = recorded[i];
        // Pointer types may be made anew when rebuilding, so each layer is compared by its form
        // alone and only the type beneath by identity. An entry of depth 2 takes two steps.
        for (std::uint32_t d = 0; d < e.depth; ++d) {
            ASSERT_EQ(rebuilt->form, kFormPointer);
            ASSERT_EQ(expected->form, kFormPointer);
            rebuilt = rebuilt->ptr.baseType;
            expected = expected->ptr.baseType;
        }
        // Which class reference record comes back is left open; what counts is that it refers to
        // the same class.
        if (e.kind == kTypeRefClassRef) {
            ASSERT_EQ(rebuilt->form, kFormClassRef);
            EXPECT_EQ(rebuilt->ref.classType, expected->ref.classType);
        } else {
            EXPECT_EQ(rebuilt, expected);
        }
    }
}

TEST_F(BodyTypeTableTest, WhatADamagedUnitFileNamesIsACorruptUnit) {
    TypeRecord* routineType = NewProcedureType();
    AddParam(routineType, kSymValParam, "Only", integer);
    Symbol* routine = Local(kSymProc, "Helper", routineType);
    body->localSymCount = 0;
    PBRecordSym(body, routine);
    Enter(integer);
    Close();
    // The declaring unit supplies the name in the message, so the reports below say 'Main'.
    body->declUnit = main;
    struct Case {
        const char* what;
        // The last three numbers are depth, method field number and index. Helper has one
        // parameter, so index 0 is its result, 1 is Only, and 2 lies past the list. The generic
        // class has type parameters 0 and 1, so 7 is missing, and the owner has three parameters,
        // so 9 is past them. Parameter 0 is the Integer X, which has no index type.
        TypeRefEntry entry;
    } cases[] = {
        {"kind 8", {8, integer, nullptr, 0, 0, 0}},
        {"kind 255", {255, integer, nullptr, 0, 0, 0}},
        {"parameter position past the list", {kTypeRefLocalRoutine, nullptr, routine, 0, 0, 2}},
        {"routine entry without a routine", {kTypeRefLocalRoutine, nullptr, nullptr, 0, 0, 0}},
        {"symbol-type entry without a symbol", {kTypeRefSymbolType, nullptr, nullptr, 0, 0, 0}},
        {"type parameter the generic lacks", {kTypeRefGenericParam, generic, nullptr, 0, 0, 7}},
        {"type parameter of a type without any", {kTypeRefGenericParam, integer, nullptr, 0, 0, 0}},
        {"method field number past the members", {kTypeRefMethodParam, generic, nullptr, 0, 99, 0}},
        {"open-array parameter past the list", {kTypeRefOpenArray, nullptr, nullptr, 0, 0, 9}},
        {"index type of a parameter that is no array", {kTypeRefOpenArrayIndex, nullptr, nullptr, 0, 0, 0}},
        {"a depth no body has", {kTypeRefPlain + 1, nullptr, routine, 0x7FFFFFFF, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports is compared as a whole, so messages from the previous case would make the next
        // one fail.
        host.messages.clear();
        EXPECT_EQ(Protected([&] { PBBuildTypeRefType(body, &c.entry, ParamOf, nullptr); }), 1);
        EXPECT_EQ(Reports(), std::vector<std::string>{"F2141 Bad file format: 'Main'"});
    }

    // The reader refuses entries and indexes outside its tables.
    BodyFileImage good;
    // Written before any damage is done and read at the very end, which shows that the refusals
    // come from the damage and not from the image as such.
    good.Write(body);
    struct Damage {
        const char* what;
        void (*damage)(PortableBody*);
    } damages[] = {
        {"type kind 8", [](PortableBody* b) { b->typeRefs[1].kind = 8; }},
        {"symbol's type index past the table", [](PortableBody* b) { b->symRefEntries[0].typeIndex = b->typeCount; }},
        {"local count past the symbols", [](PortableBody* b) { b->localSymCount = b->symCount + 1; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // The struct copy still shares its tables with body, so the two that are damaged are
        // duplicated first. The local count lies in the struct itself and needs nothing more.
        PortableBody copy = *body;
        copy.typeRefs = static_cast<TypeRefEntry*>(UnitDupMem(body->typeRefs, sizeof(TypeRefEntry) * body->typeCount));
        copy.symRefEntries =
            static_cast<SymRefEntry*>(UnitDupMem(body->symRefEntries, sizeof(SymRefEntry) * body->symCount));
        d.damage(&copy);
        BodyFileImage file;
        file.Write(&copy);
        host.messages.clear();
        EXPECT_EQ(Protected([&] { file.Read("Main.xqu"); }), 1);
        // While reading, the message names the file that was passed in; the rebuilding errors
        // above name the unit.
        EXPECT_EQ(Reports(), std::vector<std::string>{"F2141 Bad file format: 'Main.xqu'"});
    }
    // A symbol number the unit's table does not have.
    BodyFileImage file;
    file.Write(body);
    // With the image's symbol list empty, even symbol number 0 is out of range.
    file.symbols.resize(0);
    host.messages.clear();
    EXPECT_EQ(Protected([&] { file.Read("Main.xqu"); }), 1);
    EXPECT_EQ(Reports(), std::vector<std::string>{"F2141 Bad file format: 'Main.xqu'"});
    // The undamaged image reads.
    host.messages.clear();
    EXPECT_EQ(Protected([&] { good.Read("Main.xqu"); }), 0);
}

// A generic constant expression may name a method's type parameter whose method the declaring type
// does not list: inside a generic routine the entry takes field number 1, elsewhere the field number
// of the symbol the constant belongs to.
TEST_F(BodyTypeTableTest, AParameterOfAMethodNotFoundTakesTheFieldNumberThatFitsWhatIsCompiled) {
    TypeRecord* cls = Class("TConv");
    // First takes the lower field number, so that Second's is above 1 and the two expected results
    // can't coincide.
    Member(cls, kSymMethod, "First");
    Symbol* declaring = Member(cls, kSymMethod, "Second");
    SetContainerType(declaring, cls);
    ASSERT_GT(GetFldNum(cls, declaring), 1u);
    // The routine type names TConv as its outer type, but no member of TConv has this type, so the
    // search for its method fails.
    TypeRecord* unlisted = NewProcedureType();
    unlisted->outerType = cls;
    Symbol* s = TypeParam("S", unlisted, 0);
    unlisted->gen.typeParams = s;
    PortableBody* constant = NewPortableBody(kBodyRoutineConst, declaring, declaring);

    struct Case {
        const char* what;
        bool inGenericRoutine;
        std::uint32_t fieldNumber;
    } cases[] = {
        {"inside a generic routine", true, 1},
        {"outside one", false, GetFldNum(cls, declaring)},
    };
    Scope* saved = symtabState.curScope;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scope lives only for one pass of the loop, so curScope must be set back before the
        // pass ends or it would point at a dead object.
        Scope scope{};
        scope.inGeneric = c.inGenericRoutine ? 1 : 0;
        symtabState.curScope = &scope;
        TypeRefEntry entry{};
        PBSetTypeRef(constant, &entry, s->type, 0, 1);
        symtabState.curScope = saved;
        // The kind and the parameter's position are the same in both cases; the current scope
        // decides the field number alone.
        EXPECT_EQ(entry.kind, kTypeRefMethodParam);
        EXPECT_EQ(entry.methodFieldNumber, static_cast<std::int32_t>(c.fieldNumber));
        EXPECT_EQ(entry.index, 0u);
    }
}

}  // namespace
