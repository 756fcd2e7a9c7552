// InstallBuiltHooks.

#include "built_hooks.h"

#include <cstdint>

#include "absolute_targets.h"
#include "attributes.h"
#include "compile_engine.h"
#include "compiler_files.h"
#include "constant_values.h"
#include "data_emission_services.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "directive_services.h"
#include "documentation_buffer.h"
#include "dynamic_array_building.h"
#include "designators.h"
#include "expression_services.h"
#include "file_names.h"
#include "include_files.h"
#include "lookup_services.h"
#include "memory.h"
#include "overload_sets.h"
#include "package_exports.h"
#include "section_services.h"
#include "string_conversions.h"
#include "symbol.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "symbol_versions.h"
#include "type_layout.h"
#include "type_records.h"
#include "unit_compile_services.h"
#include "unit_freeing.h"
#include "unit_symbols.h"
#include "variable_sections.h"

namespace {

// Scanner kinds of the unit's file list: includes, objects and resources.
constexpr int kScannerInclude = 0;

// The file a $LINE directive names: one of the unit's files, else an include file that joins them.
std::int32_t UnitFileIndex(const char* name, char* path, int* added) {
    std::int32_t index = DepFileIndexOf(name);
    if (index >= 0) return index;
    if (!SearchFile(kSearchIncludeFile, name, path)) return -1;
    index = ScannerAttachDepFile(kScannerInclude, 1, name, path);
    if (index >= 0) *added = 1;
    return index;
}

}  // namespace

void InstallBuiltHooks() {
    // Declarations.
    variableSectionServices.absoluteTarget = ParseAbsoluteTarget;
    attrServices.cloneConstValue = [](const Symbol* sym) -> std::uint64_t {
        void* copy = nullptr;
        CloneConstValue(&copy, reinterpret_cast<void*>(static_cast<std::uintptr_t>(sym->value)), sym->type,
                        &UnitAllocator);
        return reinterpret_cast<std::uintptr_t>(copy);
    };
    nameServices.docTakeString = [] { return static_cast<const char*>(DocBuffer_TakeString()); };
    symtabServices.setSymDoc = SetSymDoc;
    sectionServices.alignClassSize = AlignClassSize;
    dataEmission.isPackageDataImport = IsPackageDataImport;
    // Expressions: a type parameter's default constructor, string constants of System's types.
    designatorHooks.genericDefaultConstructor = ParseGenericParamDefaultConstructor;
    expressionServices.ansiStringType = AnsiStringType;
    expressionServices.wideStringType = WideStringType;
    expressionServices.unicodeStringType = UnicodeStringType;
    unitSymServices.stringType = [](std::uint8_t form) {
        return form == kFormAnsiString   ? AnsiStringType()
               : form == kFormWideString ? WideStringType()
                                         : UnicodeStringType();
    };
    lookupServices.concatOverload = [](Symbol* set, Symbol* routine) { return ConcatOverload(set, routine, nullptr); };
    lookupServices.nextOverload = NextOverload;
    // Messages name a symbol by its full name.
    symtabServices.fullName = [](const Symbol* sym) { return SymFullName(const_cast<Symbol*>(sym)); };
    // Directives: the unit's files and the files it depends on.
    directiveServices.addDependency = [](const char* path, int kind) {
        ScannerAttachDepFile(kind, FileNameDate_Orig(path) != 0, path, path);
    };
    directiveServices.unitFileIndex = UnitFileIndex;
    // Units: a program's dotted name searches its namespace; freeing every unit ends every compile.
    unitCompileServices.addNamespaceSearch = [](const char* ns) { NewDir(kNamespaceList, ns); };
    unitFreeServices.cleanupCompStack = CleanupCompStack;
    // A complete unit's interface versions, once its imports were read again.
    compileEngineServices.calcFingerprints = [](UnitRecord* unit) { CalcSymbolVersions(unit, nullptr); };
}
