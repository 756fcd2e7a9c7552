// InstallLibraryHooks.

#include "library_hooks.h"

#include "address_queries.h"
#include "browser_source_lines.h"
#include "browser_unit_linking.h"
#include "compile_jobs.h"
#include "line_table_symbols.h"
#include "source_file_tables.h"
#include "symtab_line_views.h"
#include "debug_symbol_tables.h"
#include "find_error.h"
#include "image_writer.h"
#include "value_format.h"

void InstallLibraryHooks() {
    browserLinkServices.relinkUnit = RelinkUnit;
    browserLineServices.routineAtLine = RoutineAtFlatLine;
    valueFormatHooks.findRoutine = FindRoutineAtLoad;
    // A compile that linked rebuilds the evaluator's table of the loaded units' source files.
    compileJobHooks.buildFileTable = [](UnitRecord*) { MakeFileTab(); };
    // The linker's sizes, its clean-up after each compile, and the lookup of a run-time error's line.
    compileJobHooks.linkedSizes = LinkedSizes;
    compileJobHooks.shutdownLinker = DoneLinker;
    compileJobHooks.findError = FindErrorInMainUnit;
    // The line and call-stack queries read the debug symbol tables' runs and file tables.
    InstallSymtabLineViews();
}
