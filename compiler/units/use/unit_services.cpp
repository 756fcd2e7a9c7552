// Installing the unit manager's hooks and resetting its state.

#include "unit_services.h"

#include "compile_context.h"
#include "cx_stack.h"
#include "dependency_files.h"
#include "import_links.h"
#include "options.h"
#include "package_building.h"
#include "package_loading.h"
#include "scanner_services.h"
#include "std_name_entries.h"
#include "symbol_versions.h"
#include "unique_names.h"
#include "unit_aliases.h"
#include "unit_compile_services.h"
#include "unit_file_loading.h"
#include "unit_file_names.h"
#include "unit_freeing.h"
#include "unit_image.h"
#include "unit_list.h"
#include "unit_name_checks.h"
#include "unit_output_files.h"
#include "unit_symbol_entries.h"
#include "unit_type_entries.h"
#include "unit_uses.h"
#include "unit_variant_parts.h"
#include "volatile_options.h"

// Connects the unit code to the parts that reach it through function pointers, and puts its state
// back to empty. InstallUnitServices assigns single hooks and calls the installers of neighbouring
// parts. ResetUnits clears the stack, the compile contexts, the unit list, the recorded names and
// the package state, but does not itself touch the single hooks assigned here.
void InstallUnitServices() {
    unitUseServices.isAliasUnit = IsAliasUnit;
    optionServices.enterUnitAliases = EnterUnitAliases;
    optionServices.fillDefOptionsAliasList = FillDefOptionsAliasList;
    unitCompileServices.checkUnitNameCase = CheckUnitNameCase;
    unitCompileServices.setUnitFileName = SetUnitFileName;
    unitCompileServices.enterStdNames = EnterStdNames;
    unitCompileServices.copyVolatileOptions = CopyUnitVolatileOptions;
    unitCompileServices.startingPackageControl = CCGetStartingPkgControl;
    unitCompileServices.setDisassemblyStream = SetCurrentDisassemblyStream;
    scannerServices.attachDepFile2 = ScannerAttachDepFile;
    InstallCompileContextServices();
    InstallUnitImageCoder();
    InstallUnitSymbolEntries();
    InstallUnitTypeEntries();
    InstallImportLinking();
    // The braces fill the record by position, so the two functions must follow the order of its
    // members. The whole record is replaced, including anything set in it earlier.
    unitTypeEntryServices = UnitTypeEntryServices{ImageVariantPartsOf, SetRecordVariantParts};
    InstallSymbolVersions();
    InstallPackages();
    InstallPackageBuilding();
}

void ResetUnits() {
    ClearCXStack();
    ResetCompileContexts();
    ResetUnitList();
    ClrUnitAliases();
    DeleteUnitFileNames();
    DeleteUniqueNames();
    DeleteForceBuildUnitNames();
    ResetUnitFreeing();
    // Assigning a fresh record puts every member back to its initial value, so a member added
    // later is reset too.
    unitImageServices = UnitImageServices{};
    unitPackageLoading = UnitPackageLoading{};
    ResetPackages();
    UnitRdWrShutdown();
}
