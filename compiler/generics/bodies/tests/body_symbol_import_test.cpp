// The form in which a recorded body names an outside symbol and an outside type, as seen from any
// unit: import entries of the units they come from, instances made again in this unit, anonymous
// types copied into it with their routine parameters, and the faults that only a broken compiler
// can cause reported as internal errors.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "attributes.h"
#include "generic_instances.h"
#include "generic_type_args.h"
#include "members.h"
#include "name_hash.h"
#include "portable_body_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

class BodySymbolImportTest : public PortableBodyTest {
protected:
    // The symbol an import entry stands for.
    static Symbol* Behind(Symbol* s) {
        return s && PBIsImportEntry(s) && s->value ? reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value))
                                                   : s;
    }
    int Fails(const std::function<void()>& body) {
        host.messages.clear();
        return Protected(body);
    }
    PortableBody* body = nullptr;
};

TEST_F(BodySymbolImportTest, OutsideSymbolsAreNamedThroughTheirUnitsImportEntries) {
    Resume(sys);
    Symbol* inc = Declare(kSymStdProc, "Inc", nullptr);
    Resume(other);
    Symbol* otherVar = Declare(kSymVar, "OtherVar", System("Integer"));
    Symbol* otherProc = DeclareRoutine("OtherProc", false);
    Symbol* otherConst = Declare(kSymConst, "OtherConst", StdType(kStdInteger));
    Symbol* nameless = Declare(kSymVar, "", System("Integer"));
    Symbol* otherType = box->typeSym;
    ResumeMain();
    Symbol* ownVar = Declare(kSymVar, "OwnVar", System("Integer"));
    Symbol* local = Local(kSymVar, "L", System("Integer"));
    Symbol* label = Local(kSymLabel, "Again", nullptr);
    Symbol* incCopy = NewSymbol(kSymStdProc, nullptr, "Inc");
    incCopy->hash = HashName("Inc");
    incCopy->level = 0;

    struct Case {
        const char* what;
        Symbol* symbol;
        Symbol* behind;    // what the result stands for
        bool importEntry;  // the result is this unit's import entry
    } cases[] = {
        {"another unit's variable", otherVar, otherVar, true},
        {"another unit's routine", otherProc, otherProc, true},
        {"another unit's constant", otherConst, otherConst, true},
        {"another unit's type", otherType, otherType, true},
        {"a nameless variable", nameless, nameless, false},
        {"this unit's variable", ownVar, ownVar, false},
        {"a local", local, local, false},
        {"a label", label, label, false},
        {"a standard routine", incCopy, nullptr, false},
    };
    for (const Case& c : cases) {
        if (!c.behind) continue;
        SCOPED_TRACE(c.what);
        Symbol* imported = PBImportSymbol(nullptr, c.symbol, nullptr, nullptr);
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(PBIsImportEntry(imported), c.importEntry);
        EXPECT_EQ(imported->kind, c.symbol->kind);
        EXPECT_STREQ(imported->name, c.symbol->name);
        // Entries of most kinds keep the symbol they stand for; a constant's keeps its value.
        if (!c.importEntry || (impSymDesc[imported->kind] & 0x01)) {
            EXPECT_EQ(Behind(imported), c.behind);
        }
        // Importing an import entry gives the same entry again.
        EXPECT_EQ(PBImportSymbol(nullptr, imported, nullptr, nullptr), imported);
    }
    // A standard routine is System's of the same name, never the copy a body held.
    Symbol* std = PBImportSymbol(nullptr, incCopy, nullptr, nullptr);
    EXPECT_NE(std, incCopy);
    EXPECT_EQ(std->kind, kSymStdProc);
    EXPECT_STREQ(std->name, "Inc");
    EXPECT_EQ(std, ImportFromSystem(inc->hash, "Inc"));
    // A routine asked for from a unit it does not come from is a fault of the compiler.
    EXPECT_EQ(Fails([&] { PBImportSymbol(nullptr, otherProc, main, nullptr); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: I3103");
    EXPECT_EQ(Behind(PBImportSymbol(nullptr, otherProc, other, nullptr)), otherProc);
}

TEST_F(BodySymbolImportTest, AnImportedConstantIsFoundAgainInItsUnitByName) {
    Resume(other);
    Symbol* size = Declare(kSymConst, "Size", StdType(kStdInteger));
    Symbol* loose = NewSymbol(kSymConst, StdType(kStdInteger), "Loose");
    loose->hash = HashName("Loose");
    ResumeMain();
    Symbol* otherSym = GetUnitSym(other, nullptr);
    Symbol* entry = ImportedSymbol(size, otherSym, size->hash);
    ASSERT_TRUE(PBIsImportEntry(entry));
    EXPECT_EQ(PBImportSymbol_Const1(entry), otherSym);
    EXPECT_EQ(PBImportSymbol(nullptr, entry, nullptr, nullptr), entry);
    // An entry whose constant its unit does not declare.
    Symbol* lost = ImportedSymbol(loose, otherSym, loose->hash);
    EXPECT_EQ(Fails([&] { PBImportSymbol(nullptr, lost, nullptr, nullptr); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: I3105");
}

TEST_F(BodySymbolImportTest, AnotherUnitsInstanceIsMadeAgainInThisUnit) {
    Resume(other);
    Member(box, kSymField, "Value")->type = t->type;
    TypeRecord* otherInstance = nullptr;
    TypeRecord* otherConcrete = Instance(box, {System("Integer")}, &otherInstance);
    ASSERT_NE(otherConcrete, nullptr);
    ResumeMain();
    TypeRecord* local = PBImportType(nullptr, otherConcrete);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local, otherInstance);
    EXPECT_EQ(GetUnitOfType(local), main);
    // The generic as this unit names it.
    EXPECT_EQ(local->gen.genericType, PBImportType(nullptr, box));
    ASSERT_NE(local->gen.typeArgs, nullptr);
    EXPECT_EQ(local->gen.typeArgs->type, System("Integer"));
    // Closed: instantiated on the way.
    EXPECT_NE(local->inst.resolved, nullptr);
    // The type symbol of the other unit's instance names this unit's.
    Symbol* sym = PBImportSymbol(nullptr, otherInstance->typeSym, nullptr, nullptr);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym, local->typeSym);
    // A type parameter stays; an open instance is made but not instantiated.
    EXPECT_EQ(PBImportType(nullptr, t->type), t->type);
    TypeRecord* open = nullptr;
    Resume(other);
    TypeList* args = NewTypeList(t->type);
    open = MakeGenericInstTypeImported(box, args, kGenInstMade);
    ResumeMain();
    TypeRecord* openLocal = PBImportType(nullptr, open);
    EXPECT_EQ(openLocal->inst.resolved, nullptr);
}

TEST_F(BodySymbolImportTest, AnAnonymousRoutineTypeIsCopiedWithItsParameters) {
    Resume(other);
    TypeRecord* routine = NewProcedureType();
    routine->proc.resultType = System("Integer");
    Symbol* plain = AddParam(routine, kSymValParam, "P", System("Byte"));
    plain->flags |= 0x38;
    TypeRecord* index = NewIndexType(System("Integer"), 0, 0);
    TypeRecord* open = NewArrayType(index, System("Word"), 0);
    open->size = -1;
    Symbol* array = AddParam(routine, kSymValParam, "A", open);
    Symbol* high = AddParam(routine, kSymValParam, "High(A)", index);
    index->typeSym = high;
    high->flags |= 0x38;
    ResumeMain();

    TypeRecord* copy = PBImportType(nullptr, routine);
    ASSERT_NE(copy, routine);
    EXPECT_EQ(copy->form, kFormProcedure);
    EXPECT_EQ(copy->proc.declUnit, main);
    EXPECT_EQ(copy->proc.resultType, System("Integer"));
    std::vector<Symbol*> params;
    for (Symbol* p = copy->proc.params; p; p = p->next) params.push_back(p);
    ASSERT_EQ(params.size(), 3u);
    EXPECT_NE(params[0], plain);
    EXPECT_STREQ(params[0]->name, "P");
    EXPECT_EQ(params[0]->flags & 0x38, 0);
    EXPECT_EQ(params[0]->type, System("Byte"));
    // The open array's high bound is a parameter of the copy naming the copy's own index type.
    EXPECT_NE(params[1], array);
    ASSERT_EQ(params[1]->type->form, kFormArray);
    EXPECT_LT(params[1]->type->size, 0);
    EXPECT_EQ(params[1]->type->arr.elementType, System("Word"));
    TypeRecord* newIndex = params[1]->type->arr.indexType;
    EXPECT_NE(newIndex, index);
    EXPECT_EQ(newIndex->typeSym, params[2]);
    EXPECT_NE(params[2], high);
    EXPECT_EQ(params[2]->type, newIndex);
    EXPECT_EQ(params[2]->flags & 0x38, 0);
    // The source is untouched.
    EXPECT_EQ(routine->proc.params, plain);
    EXPECT_EQ(index->typeSym, high);
    // A routine type with the method-pointer flag is two pointers wide in a body's own copy.
    routine->proc.routineFlags |= 0x10;
    body = NewPortableBody(kBodyRoutine, nullptr, DeclareRoutine("Owner", false));
    PBSetupEncode(body);
    TypeRecord* cloned = PBCloneType(body, routine);
    EXPECT_EQ(cloned->size, 2 * StdType(kStdPointer)->size);
    EXPECT_EQ(cloned->align & 0x0F, 3);
    PBShrinkTable(body);
}

TEST_F(BodySymbolImportTest, AnAnonymousRecordCopyKeepsItsFieldsAndMethodsOnly) {
    Resume(other);
    TypeRecord* rec = NewRecordType(nullptr);
    Symbol* field = Member(rec, kSymField, "F");
    field->type = System("Integer");
    Member(rec, kSymProperty, "P");
    Symbol* method = Member(rec, kSymMethod, "M");
    ResumeMain();
    body = NewPortableBody(kBodyRoutine, nullptr, DeclareRoutine("Owner", false));
    PBSetupEncode(body);
    TypeRecord* copy = PBCloneType(body, rec);
    PBShrinkTable(body);
    ASSERT_NE(copy, rec);
    EXPECT_EQ(copy->typeSym, nullptr);
    std::vector<std::string> names;
    for (Symbol* m = copy->st.members; m; m = m->next) {
        names.push_back(m->name);
        EXPECT_EQ(GetContainerType(m), copy);
        EXPECT_NE(m, field);
        EXPECT_NE(m, method);
    }
    std::vector<std::string> expected;
    for (Symbol* m = rec->st.members; m; m = m->next)
        if (m->kind != kSymProperty) expected.push_back(m->name);
    EXPECT_EQ(names, expected);
    // The copy's name buckets hold its own members.
    Symbol* bucket = copy->st.memberTable[HashName("F") & 31];
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(GetContainerType(bucket), copy);
    EXPECT_EQ(bucket->type, System("Integer"));
}

TEST_F(BodySymbolImportTest, AnonymousClassesAndTheUntypedFormAreImportedByRule) {
    EXPECT_EQ(PBImportType(nullptr, nullptr), nullptr);
    EXPECT_EQ(PBImportType(nullptr, errorType), errorType);
    TypeRecord* untyped = NewProcedureType();
    untyped->form = kFormUntyped;
    EXPECT_EQ(PBImportType(nullptr, untyped), StdType(kStdUntyped));
    TypeRecord* anonymousClass = NewInstanceType(nullptr);
    EXPECT_EQ(Fails([&] { PBImportType(nullptr, anonymousClass); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: I3111");
    // The decoder's replace callback answers first for what is no instance.
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    static TypeRecord* answer = nullptr;
    answer = System("Word");
    ctx.replaceType = [](CloneTypeContext*, TypeRecord*) { return answer; };
    EXPECT_EQ(PBImportType(&ctx, NewPointerType(System("Byte"), nullptr)), answer);
}

}  // namespace

namespace {

TEST_F(BodySymbolImportTest, AReplaceCallbacksClosedInstanceIsInstantiatedAsWithoutOne) {
    Resume(other);
    Member(box, kSymField, "Value")->type = t->type;
    TypeRecord* otherInstance = nullptr;
    Instance(box, {System("Integer")}, &otherInstance);
    // Declared where another unit cannot name it: the decoder's callback decides.
    box->typeSym->flags = 0;
    ResumeMain();
    static TypeRecord* answer = nullptr;
    answer = MakeGenericInstTypeImported(box, NewTypeList(System("Word")), kGenInstMade);
    ASSERT_EQ(answer->inst.resolved, nullptr);
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.replaceType = [](CloneTypeContext*, TypeRecord*) { return answer; };
    EXPECT_EQ(PBMakeLocalGenericInstType(&ctx, otherInstance, 0, nullptr), answer);
    EXPECT_NE(answer->inst.resolved, nullptr);
    box->typeSym->flags = kSymFlagInterface;
}

}  // namespace
