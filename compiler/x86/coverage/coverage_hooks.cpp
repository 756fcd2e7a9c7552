// The coverage hooks.

#include "coverage_hooks.h"

#include "block_services.h"
#include "image_writer.h"
#include "library_update.h"
#include "module_record.h"
#include "probe_table.h"
#include "probe_trees.h"
#include "statement_parser.h"
#include "tree_nodes.h"
#include "unit_compile_services.h"

namespace {

// Stores the coverage functions in the service tables of the front end, the unit compile and the
// image writer, so that those stages reach coverage through their tables. Nothing here takes
// effect until InstallCoverage has run.
constexpr std::uint8_t kNodeAsmBlock = 194;

// An assembler body keeps its own frame: no probe goes before it.
Node* ProbeBody(Node* tree, std::int32_t line) {
    // A symbol leaf is ruled out before kind is read. A null body falls through and still gets a
    // probe.
    if (tree && !IsSymbolLeaf(tree) && tree->kind == kNodeAsmBlock) return tree;
    return MakeCoverageProbeStmt(kProbeBody, tree, line);
}

}  // namespace

void InstallCoverage() {
    blockServices.instrumentCoverage = ProbeBody;
    statementHooks.statementProbe = [](int kind, std::int32_t line) {
        return MakeCoverageProbeStmt(kind, nullptr, line);
    };
    statementHooks.conditionProbe = [](Node* condition, int kind, std::int32_t line) {
        return MakeCoverageCondProbe(kind, condition, line);
    };
    unitCompileServices.emitCoverageModuleInfo = GenCoverageModInfo;
    unitCompileServices.keepCoverageProbes = KeepCoverageProbes;
    imageCoverageServices.whompCoverageLibraryName = WhompCoverageLibraryName;
    imageCoverageServices.genCoverageLibrary = GenCoverageLibrary;
}
