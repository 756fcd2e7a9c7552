// InstallDocumentationWriters.

#include "documentation_hooks.h"

#include "compile_engine.h"
#include "doc_file.h"
#include "import_report.h"
#include "options.h"
#include "unit_output_files.h"

// Both hooks must be in place before a compile that should use them.
void InstallDocumentationWriters() {
    compileEngineServices.writeXmlDoc = [](UnitRecord* unit, const char* sourcePath) {
        // The option is tested at each call, so it may be set after installation.
        if (compOptions.featureFlags & kFeatureDoc) GenDocInfo(unit, sourcePath);
    };
    unitOutputServices.dumpUnitImports = [](FileHandle report, UnitRecord* unit) {
        return DumpUnitImportsFP(unit, report);
    };
}
