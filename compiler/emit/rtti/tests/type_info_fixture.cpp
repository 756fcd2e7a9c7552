// The compile fixture of run-time type information.

#include "type_info_fixture.h"

#include <cstring>
#include <set>

#include "managed_types.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_info_predicates.h"
#include "type_info_records.h"
#include "type_records.h"
#include "unit.h"

namespace {

struct Requested {
    UnitRecord* unit;
    Symbol* typeSym;
    bool local;  // requested inside a routine
};
std::vector<Requested> requested;
std::set<Symbol*> writtenByTest;
void (*originalEndUnit)(UnitRecord*, UnitRoutine*) = nullptr;
std::function<void(UnitRecord*)> atEndOfU;

void Request(Symbol* typeSym) {
    TypeRecord* type = typeSym->type;
    if (type && HasRTTI(type)) {
        if (ShouldDestroy(type, nullptr)) MarkMustDestroy(type);
        type->rttiFlag = 1;
    }
    requested.push_back({symtabState.curUnit, typeSym, decLevel > 0});
}

void WriteRequestedThenEnd(UnitRecord* unit, UnitRoutine* routines) {
    const bool runtime = unit->unitSym && (std::strcmp(unit->unitSym->name, "System") == 0 ||
                                           std::strcmp(unit->unitSym->name, "SysInit") == 0);
    if (atEndOfU && !runtime) atEndOfU(unit);
    for (auto& [owner, typeSym, local] : requested)
        if (owner == unit && !runtime)
            TypeInfoCompileTest::qualified[typeSym->name] = typeSym->type && HasRTTI(typeSym->type);
    // A record the test wrote itself is not written again; a routine's local types would have been
    // written inside their routine.
    for (auto& [owner, typeSym, local] : requested)
        if (owner == unit && !local && !writtenByTest.count(typeSym)) GenTypeInfoCore(typeSym);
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
    savedSections = sectionServices;
    savedUnitServices = unitCompileServices;
    requested.clear();
    writtenByTest.clear();
    qualified.clear();
    sectionServices.genTypeInfo = Request;
    originalEndUnit = unitCompileServices.endUnit;
    unitCompileServices.endUnit = WriteRequestedThenEnd;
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
    writtenByTest.insert(typeSym);
    GenTypeInfoCoreWithMethods(typeSym, methodList);
}
