// The compile fixture of run-time type information.

#include "type_info_fixture.h"

#include <cstring>

#include "managed_types.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_info_predicates.h"
#include "type_info_records.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Compiles small units for the tests and lets them read the type information that comes out. SetUp
// puts two hooks into the compiler's service tables: one notes each request for type information
// and passes it on, the other runs at the end of a unit and stores whether each requested type
// qualifies. The hooks are plain functions, so they share their state through the variables here.
// TearDown puts the saved tables back, which keeps one test from affecting the next.
struct Requested {
    UnitRecord* unit;
    Symbol* typeSym;
};
std::vector<Requested> requested;
void (*libraryGenTypeInfo)(Symbol*) = nullptr;
void (*originalEndUnit)(UnitRecord*, UnitRoutine*) = nullptr;
std::function<void(UnitRecord*)> atEndOfU;

// The request is filed under the unit being compiled at that moment, which lets the end-of-unit
// hook pick out its own requests.
void NoteRequest(Symbol* typeSym) {
    requested.push_back({symtabState.curUnit, typeSym});
    libraryGenTypeInfo(typeSym);
}

void NoteQualifiedThenEnd(UnitRecord* unit, UnitRoutine* routines) {
    // The two runtime units pass through the same hook; leaving them out keeps the test's action
    // and the answers to the unit under test.
    const bool runtime = unit->unitSym && (std::strcmp(unit->unitSym->name, "System") == 0 ||
                                           std::strcmp(unit->unitSym->name, "SysInit") == 0);
    if (atEndOfU && !runtime) atEndOfU(unit);
    // HasRTTI is asked before the saved endUnit runs. Answers are kept by name, so a later type of
    // the same name replaces an earlier one.
    for (auto& [owner, typeSym] : requested)
        if (owner == unit && !runtime)
            TypeInfoCompileTest::qualified[typeSym->name] = typeSym->type && HasRTTI(typeSym->type);
    if (originalEndUnit) originalEndUnit(unit, routines);
}

}  // namespace

std::map<std::string, bool> TypeInfoCompileTest::qualified;

const char TypeInfoCompileTest::kSystem[] =
    "unit System;\n"
    "interface\n"
    "type\n"
    "  TObject = class end;\n"
    "  TClass = class of TObject;\n"
    "  IInterface = interface end;\n"
    "  TCustomAttribute = class(TObject) constructor Create; end;\n"
    "  WeakAttribute = class(TCustomAttribute) end;\n"
    "  UnsafeAttribute = class(TCustomAttribute) end;\n"
    "var HInstance: NativeUInt;\n"
    "implementation\n"
    "constructor TCustomAttribute.Create; begin end;\n"
    "end.\n";

void TypeInfoCompileTest::SetUp() {
    CompileTest::SetUp();
    // Saved before the hooks go in; saved later, the tables would bring the hooks back in
    // TearDown.
    savedSections = sectionServices;
    savedUnitServices = unitCompileServices;
    requested.clear();
    qualified.clear();
    libraryGenTypeInfo = sectionServices.genTypeInfo;
    // A failed assertion leaves SetUp here, so NoteRequest is not installed with nothing to call.
    ASSERT_NE(libraryGenTypeInfo, nullptr);
    sectionServices.genTypeInfo = NoteRequest;
    originalEndUnit = unitCompileServices.endUnit;
    unitCompileServices.endUnit = NoteQualifiedThenEnd;
    Source("System", kSystem);
    Source("SysInit", "unit SysInit; interface implementation end.");
}

void TypeInfoCompileTest::TearDown() {
    ReleaseCompiledUnits();
    requested.clear();
    atEndOfU = nullptr;
    sectionServices = savedSections;
    unitCompileServices = savedUnitServices;
    CompileTest::TearDown();
}

UnitRecord* TypeInfoCompileTest::CompileTypes(const std::string& types, const std::string& implementation) {
    // The noted requests point at symbols of the previous compilation, so they are dropped
    // together with its units.
    ReleaseCompiledUnits();
    requested.clear();
    host.messages.clear();
    Source("U", "unit U;\ninterface\ntype\n" + types + "\nimplementation\n" + implementation + "\nend.\n");
    return Compile("U");
}

std::string TypeInfoCompileTest::Record(const std::string& name) {
    if (!main) return "error: nothing compiled";
    return TypeInfoReader(main).Decode(name);
}

bool TypeInfoCompileTest::HasRecord(const std::string& name) { return main && TypeInfoReader(main).Has(name); }

void TypeInfoCompileTest::AtEndOfU(std::function<void(UnitRecord*)> action) { atEndOfU = std::move(action); }

void TypeInfoCompileTest::WriteNow(Symbol* typeSym, const ClassMethodList* methodList) {
    GenTypeInfoCoreWithMethods(typeSym, methodList);
}

Symbol* TypeInfoCompileTest::CopyOfType(Symbol* typeSym, const char* name) {
    Symbol* s = NewSymbol(kSymType, nullptr, name);
    auto* t = static_cast<TypeRecord*>(NewAlloc(typeSizeOfForm[typeSym->type->form]));
    // A shallow copy: whatever the type record points to is shared with the original, and only its
    // symbol is replaced. The size is looked up by form, since a type record is allocated by its
    // form.
    std::memcpy(static_cast<void*>(t), typeSym->type, typeSizeOfForm[typeSym->type->form]);
    t->typeSym = s;
    s->type = t;
    LinkSymbolToUnitScope(s);
    return s;
}
