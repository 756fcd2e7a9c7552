// The survey of the hooks between the compiler's parts: after the library's start every hook is as
// this table says. Filled by the start-up (a few named by their filler); filled when an evaluation
// starts; filled while a code-insight job runs, or while one other operation runs; empty because
// empty is the built answer (the hook's comment says what is done then); or empty because the part
// that fills it is not built yet, named in the row. A hook added to a table without a row here
// fails the build (the sizes below), one filled without its row changing fails the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "absolute_targets.h"
#include "activation_records.h"
#include "address_queries.h"
#include "argument_passing.h"
#include "argument_ranks.h"
#include "array_constructor_services.h"
#include "attributes.h"
#include "block_services.h"
#include "body_copies.h"
#include "body_recall.h"
#include "generic_body_clones.h"
#include "browser_routine_results.h"
#include "browser_source_lines.h"
#include "browser_unit_linking.h"
#include "call_hooks.h"
#include "call_stack_symbols.h"
#include "class_types.h"
#include "code_insight.h"
#include "code_listing.h"
#include "compile_driver.h"
#include "compile_engine.h"
#include "compile_jobs.h"
#include "compile_state_file.h"
#include "compiler_fixture.h"
#include "constant_folding.h"
#include "data_emission_services.h"
#include "debug_symbol_services.h"
#include "debug_symbol_tables.h"
#include "designators.h"
#include "diagnostics.h"
#include "directive_services.h"
#include "dynamic_array_building.h"
#include "enumerable_methods.h"
#include "image_writer.h"
#include "evaluator_engine.h"
#include "evaluator_operations.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "external_routines.h"
#include "fake_kernel.h"
#include "file_names.h"
#include "for_in_statements.h"
#include "generic_constants.h"
#include "hpp_declaration_writers.h"
#include "import_links.h"
#include "insight_job.h"
#include "map_file.h"
#include "instantiated_code.h"
#include "interface_tables.h"
#include "library_lifecycle.h"
#include "line_table_symbols.h"
#include "lookup_services.h"
#include "member_selection.h"
#include "method_calls.h"
#include "method_lists.h"
#include "options.h"
#include "overload_sets.h"
#include "package_emission_services.h"
#include "package_exports.h"
#include "package_import_stubs.h"
#include "package_loading.h"
#include "package_writing.h"
#include "parameter_passing.h"
#include "process_lifecycle.h"
#include "property_declarations.h"
#include "recall_fixup_services.h"
#include "record_services.h"
#include "retired_units.h"
#include "scanner_services.h"
#include "section_services.h"
#include "self_and_result.h"
#include "statement_parser.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "symbol_versions.h"
#include "type_clones.h"
#include "type_compatibility.h"
#include "type_declarations.h"
#include "type_instantiation.h"
#include "type_layout.h"
#include "type_section_items.h"
#include "unit_coder.h"
#include "unit_compile_services.h"
#include "unit_file_loading.h"
#include "unit_freeing.h"
#include "unit_image.h"
#include "unit_output_files.h"
#include "unit_symbols.h"
#include "unit_type_entries.h"
#include "unit_uses.h"
#include "value_format.h"
#include "variable_sections.h"

namespace {

// The state a row claims for its hook, and so the checks SurveyMismatches makes on it. Only
// kStartUp and kEvaluation demand a filled hook, each at its own moment. The other four demand an
// empty hook after the start and are told apart just for the reader: turning a row from kNotBuilt
// into kEmptyIsBuilt changes no result, while turning it into kStartUp does.
enum HookState {
    // Checked once, right after CompilerInit0, where an empty hook counts as a mismatch. The
    // second pass, inside the evaluation, does not look at these rows again.
    kStartUp,       // filled where the library starts
    // Checked only between initEvaluate and doneEvaluate. The first pass leaves these rows out in
    // both directions, so the table makes no claim on whether such a hook is filled or empty
    // before an evaluation begins.
    kEvaluation,    // filled when an evaluation starts
    // The survey runs no code-insight job, so what is tested is that these hooks are empty after
    // the start. A filler installed by the start-up itself would be reported.
    kInsight,       // filled while a code-insight job runs, empty again after it
    // Tested as empty after the start, since none of the operations named is running then. The
    // state alone does not say when the hook is set, so a row of this kind needs its reason to
    // name the operation, as "while a {$IF} expression is read" does.
    kWhileInUse,    // set only while one operation runs (the reason says which)
    // A filler appearing in such a hook is a mismatch, because the row says that callers work with
    // the slot empty. Whoever adds one must change the state and the reason in the same step.
    kEmptyIsBuilt,  // empty: the caller's own answer is the built one (the reason says which)
    // When the part is built and its filler is installed at the start, the row begins to fail with
    // "is filled after the start". The row then has to become kStartUp, or the state that fits the
    // moment the hook is filled.
    kNotBuilt,      // empty until the part the reason names is built
};

// Calls into the debuggee are built for both targets.
constexpr HookState kDebuggeeCalls = kEvaluation;

// Asm blocks among ordinary statements are the x86 build's; the Win64 one refuses them with x1025.
#ifdef QX_TARGET_X86
constexpr HookState kAsmStatements = kStartUp;
#else
// Used by one row, exprParserHooks.assemblerBlock. The separate hook blockServices.parseAsmBlock
// is kStartUp on both targets, so an empty hook here does not mean that one may be empty too.
constexpr HookState kAsmStatements = kEmptyIsBuilt;
#endif

// The x86 code generator allocates parameters itself and reserves no constructor frame slots; in
// the Win64 library the emission buffer does both.
#ifdef QX_TARGET_X86
constexpr HookState kConstructorFrameSlots = kEmptyIsBuilt;
#else
// One of the two target constants that turn the other way round, with kMulDivComp: here Win64
// needs the filler and x86 must be left empty. The reason text in its row therefore explains the
// x86 side, while the kWin64 texts explain the Win64 one.
constexpr HookState kConstructorFrameSlots = kStartUp;
#endif

// The x86 build lists its routines through its own decoder; the Win64 listing has none yet.
constexpr const char* kWin64ListingDecoder = "no decoder for the Win64 code listing is built";
#ifdef QX_TARGET_X86
// On this target codeListingDecoder.disassembleInstruction must be filled by the start. The reason
// text is declared outside the #ifdef because the row names it in both builds, so a mismatch on
// x86 prints the Win64 wording as well.
constexpr HookState kListingDecoder = kStartUp;
#else
// kNotBuilt rather than kEmptyIsBuilt marks the empty slot as a gap still to be filled. Installing
// a decoder at the start without changing this line makes the survey fail on Win64 only.
constexpr HookState kListingDecoder = kNotBuilt;
#endif

// Object files of units are the x86 build's OMF modules; the Win64 library writes none.
constexpr const char* kWin64ObjectFiles = "the Win64 library writes no object files of units";
#ifdef QX_TARGET_X86
// Applies to compileEngineServices.writeObjectFile alone. The row of
// directiveServices.setObjPriority also speaks of object files, but it is kNotBuilt on both
// targets and does not follow this constant.
constexpr HookState kObjectFiles = kStartUp;
#else
// With this state the survey insists that writeObjectFile is empty on Win64, so a filler installed
// for both targets by shared start-up code would be reported here.
constexpr HookState kObjectFiles = kNotBuilt;
#endif

// The package import library is the x86 build's; the Win64 library writes none.
constexpr const char* kWin64ImportLibrary = "the Win64 library writes no package import library";
#ifdef QX_TARGET_X86
// Applies to compileEngineServices.writeImportLibrary. Its neighbours in the same table,
// exportPackageToDll and writePackageHeaders, are kStartUp on both targets, so of the three
// package outputs only the import library depends on the target.
constexpr HookState kImportLibrary = kStartUp;
#else
// The state is chosen when the file is compiled, so one build tests one side only. A change to the
// start-up that touches this hook needs the survey run for both targets.
constexpr HookState kImportLibrary = kNotBuilt;
#endif

// The Win64 library's fixed-point multiply-divide of Comp is an intrinsic; the x86 one keeps real nodes.
#ifdef QX_TARGET_X86
constexpr HookState kMulDivComp = kEmptyIsBuilt;
#else
// Demands a filler for exprParserHooks.makeIntrinsicMulDivComp on Win64. On x86 the same hook must
// stay empty, so a filler may not be installed without regard to the target.
constexpr HookState kMulDivComp = kStartUp;
#endif

// The open-array constructors' analysis is the x86 code generator's; the Win64 library has none.
constexpr const char* kWin64ArrayConstructors = "the Win64 library has no open-array constructor analysis";
#ifdef QX_TARGET_X86
// Covers the three arrayConstructorServices rows together, so they change state as one group. A
// target that filled countLiterals but not buildInitialData would need a constant for each row.
constexpr HookState kArrayConstructors = kStartUp;
#else
// All three slots of the table must be empty on Win64; each one found filled is reported
// separately, so installing the whole group here would add three mismatches.
constexpr HookState kArrayConstructors = kNotBuilt;
#endif

// Code coverage is the x86 build's; the Win64 library instruments nothing.
constexpr const char* kWin64Coverage = "the Win64 library has no code coverage";
#ifdef QX_TARGET_X86
// Shared by seven rows in four tables: blockServices.instrumentCoverage, the two of
// imageCoverageServices, the two probes of statementHooks, and emitCoverageModuleInfo and
// keepCoverageProbes of unitCompileServices. On x86 the start must fill all seven, or the survey
// fails for the ones left out.
constexpr HookState kCoverage = kStartUp;
#else
// The empty slots count as the finished answer on this target, not as a gap, hence kEmptyIsBuilt.
// The hook unitCompileServices.reserveCounterStorage is not part of the group: its row is kStartUp
// on both targets.
constexpr HookState kCoverage = kEmptyIsBuilt;
#endif

// Interface tables and their adjustors are the x86 code generator's; the Win64 library builds none.
#ifdef QX_TARGET_X86
constexpr HookState kInterfaceTables = kStartUp;
#else
// Both rows of interfaceTableServices take this state, and each has a reason of its own instead of
// a shared text. For the test it is the same as kNotBuilt; the choice only says that the empty
// slots are meant to stay.
constexpr HookState kInterfaceTables = kEmptyIsBuilt;
#endif

// One hook as the survey sees it: how to ask whether it is filled, and what the answer should be.
// The row holds no copy of the hook's value, so the same row can be asked after the start and
// again inside the evaluation and give different answers.
struct HookRow {
    // Table and slot joined by a dot, such as "callHooks.readTypeArgs". It is printed through %s,
    // so it must not be null, and it is what leads from a line of the output back to the row.
    const char* name;
    // Reads the live table at each call. Rows made with HOOK compare the slot with null; the eight
    // rows written out by hand compare it with one named function, so false there means that the
    // slot is empty or holds some other filler.
    bool (*filled)();
    // The expected state. Where it depends on the target it is one of the constants above, already
    // settled by the compiler, so no target test is made while the survey runs.
    HookState state;
    // Explains the expected state, or names the expected function in the hand-written rows. It
    // takes no part in any check, but it is printed with every disagreement, so it has to be a
    // valid string and never null.
    const char* reason;
};

// Builds a row from the bare names of a table and its slot. HOOK(callHooks, readTypeArgs,
// kStartUp, "") gets the name "callHooks.readTypeArgs" by joining three literals, and a lambda
// that reads callHooks.readTypeArgs when it is called. The lambda captures nothing, which is what
// lets it become the plain function pointer of HookRow. A slot that is renamed or removed stops
// the build at its row, because the name is also used as code.
#define HOOK(table, slot, state, reason)                                      \
    {                                                                         \
#table "." #slot, [] { return table.slot != nullptr; }, state, reason \
    }

// The expected state of each hook, grouped by table and walked in this order, so mismatches are
// printed in the same order. Rows are independent of one another. Where it matters which function
// fills a slot, the row is written without HOOK and compares with that function: routineAtLine,
// for instance, must hold RoutineAtFlatLine, and any other filler makes filled() return false.
// Such rows use the function's name as their reason, so the output shows what was expected.
const HookRow kHooks[] = {
    // actRecEmissionHooks
    HOOK(actRecEmissionHooks, genLinkSym, kStartUp, ""),
    HOOK(actRecEmissionHooks, removeDefEntry, kStartUp, ""),
    HOOK(actRecEmissionHooks, rewriteScopeSymbol, kStartUp, ""),
    // argumentPassing
    HOOK(argumentPassing, parseParameters, kStartUp, ""),
    HOOK(argumentPassing, passOpenArray, kStartUp, ""),
    HOOK(argumentPassing, passAsConstParam, kStartUp, ""),
    HOOK(argumentPassing, passAsVarOrUntypedConstParam, kStartUp, ""),
    HOOK(argumentPassing, passAsVarargsParam, kStartUp, ""),
    HOOK(argumentPassing, parseSliceIntoFakeCall, kStartUp, ""),
    // arrayConstructorServices
    HOOK(arrayConstructorServices, countLiterals, kArrayConstructors, kWin64ArrayConstructors),
    HOOK(arrayConstructorServices, shouldUseInitialData, kArrayConstructors, kWin64ArrayConstructors),
    HOOK(arrayConstructorServices, buildInitialData, kArrayConstructors, kWin64ArrayConstructors),
    // attrServices
    HOOK(attrServices, cloneType, kStartUp, ""),
    HOOK(attrServices, typeSymbolOf, kStartUp, ""),
    HOOK(attrServices, replaceSymbol, kStartUp, ""),
    HOOK(attrServices, importType, kStartUp, ""),
    HOOK(attrServices, importTypeSymbol, kStartUp, ""),
    HOOK(attrServices, importMethodOrProc, kStartUp, ""),
    HOOK(attrServices, importMethodOrVMT, kStartUp, ""),
    HOOK(attrServices, fldLookupByFldNum, kStartUp, ""),
    HOOK(attrServices, cloneConstValue, kStartUp, ""),
    HOOK(attrServices, shouldWriteBodyBlob, kStartUp, ""),
    HOOK(attrServices, writeBodyBlob, kStartUp, ""),
    HOOK(attrServices, readBodyBlob, kStartUp, ""),
    HOOK(attrServices, cloneBodyBlob, kStartUp, ""),
    // blockServices
    HOOK(blockServices, constSection, kStartUp, ""),
    HOOK(blockServices, typeSection, kStartUp, ""),
    HOOK(blockServices, resStringSection, kStartUp, ""),
    HOOK(blockServices, exportSection, kStartUp, ""),
    HOOK(blockServices, parseCustomAttributes, kStartUp, ""),
    HOOK(blockServices, applyCustomAttributes, kStartUp, ""),
    HOOK(blockServices, verifyRoutineAttributes, kStartUp, ""),
    HOOK(blockServices, parseTypeParams, kStartUp, ""),
    HOOK(blockServices, markTemporaryInstantiation, kStartUp, ""),
    HOOK(blockServices, body, kStartUp, ""),
    HOOK(blockServices, parseAsmBlock, kStartUp, ""),
    HOOK(blockServices, allocateAsmLocals, kStartUp, ""),
    HOOK(blockServices, instrumentCoverage, kCoverage, kWin64Coverage),
    HOOK(blockServices, parseProgramMain, kStartUp, ""),
    HOOK(blockServices, makeRuntimeInitTables, kStartUp, ""),
    HOOK(blockServices, parseInitialization, kStartUp, ""),
    HOOK(blockServices, makeFinalization, kStartUp, ""),
    HOOK(blockServices, prepareToFinalizePackage, kStartUp, ""),
    HOOK(blockServices, objectLoaderPending, kStartUp, ""),
    HOOK(blockServices, loadObjects, kStartUp, ""),
    HOOK(blockServices, appendUnitRoutine, kStartUp, ""),
    HOOK(blockServices, expandInline, kStartUp, ""),
    HOOK(blockServices, recordInlineBody, kStartUp, ""),
    HOOK(blockServices, finalizeAutoInline, kStartUp, ""),
    HOOK(blockServices, recordGenericMethodBody, kStartUp, ""),
    HOOK(blockServices, flushProcBlockTree, kStartUp, ""),
    HOOK(blockServices, cleanFixedHelpersFromScope, kStartUp, ""),
    HOOK(blockServices, genLineNum, kStartUp, ""),
    HOOK(blockServices, setProcAlign, kStartUp, ""),
    HOOK(blockServices, genBody, kStartUp, ""),
    HOOK(blockServices, genEmptyCodeRange, kStartUp, ""),
    HOOK(blockServices, reserveConstructorFrameSlots, kConstructorFrameSlots,
         "the x86 code generator reserves no frame slots for constructors"),
    HOOK(blockServices, allocParms, kStartUp, ""),
    HOOK(blockServices, paramAreaSize, kStartUp, ""),
    HOOK(blockServices, paramPlace, kStartUp, ""),
    // bodyCopyServices
    HOOK(bodyCopyServices, generateInstantiatedConst, kStartUp, ""),
    // browserLineServices
    {"browserLineServices.routineAtLine", [] { return browserLineServices.routineAtLine == &RoutineAtFlatLine; },
     kStartUp, "RoutineAtFlatLine"},
    // browserLinkServices
    {"browserLinkServices.relinkUnit", [] { return browserLinkServices.relinkUnit == &RelinkUnit; }, kStartUp,
     "RelinkUnit"},
    // callHooks
    HOOK(callHooks, parseListLiteral, kStartUp, ""),
    HOOK(callHooks, normalizeListLiteralArgs, kStartUp, ""),
    HOOK(callHooks, constructClosure, kStartUp, ""),
    HOOK(callHooks, inferTypeArgs, kStartUp, ""),
    HOOK(callHooks, checkValidTypeArg, kStartUp, ""),
    HOOK(callHooks, instantiateGenericProc, kWhileInUse,
         "filled at each unit's start while the decoder of generic bodies is there"),
    HOOK(callHooks, readTypeArgs, kStartUp, ""),
    // callStackSymbols
    HOOK(callStackSymbols, lineRuns, kStartUp, ""),
    HOOK(callStackSymbols, fileTab, kStartUp, ""),
    HOOK(callStackSymbols, symtabOfUnit, kStartUp, ""),
    HOOK(callStackSymbols, routineLines, kStartUp, ""),
    HOOK(callStackSymbols, findUnitByLoad, kStartUp, ""),
    HOOK(callStackSymbols, unitHasVarLocs, kStartUp, ""),
    HOOK(callStackSymbols, unitHasLineRecords, kStartUp, ""),
    HOOK(callStackSymbols, findProcByLoad, kStartUp, ""),
    HOOK(callStackSymbols, findVarLocHeader, kStartUp, ""),
    HOOK(callStackSymbols, allocParms, kStartUp, ""),
    HOOK(callStackSymbols, remoteUnwind, kStartUp, ""),
    HOOK(callStackSymbols, findVarReg, kStartUp, ""),
    // classTypeServices
    HOOK(classTypeServices, startAutomation, kStartUp, ""),
    HOOK(classTypeServices, inheritDispIds, kStartUp, ""),
    HOOK(classTypeServices, addHelperMethods, kStartUp, ""),
    HOOK(classTypeServices, enumAbstractMethods, kEmptyIsBuilt, "the analyser's EnumAbstractMethods"),
    HOOK(classTypeServices, genAbstractStub, kStartUp, ""),
    // compStateHooks
    HOOK(compStateHooks, resetBrowser, kStartUp, ""),
    HOOK(compStateHooks, buildFileTable, kStartUp, ""),
    // codeListingDecoder
    HOOK(codeListingDecoder, disassembleInstruction, kListingDecoder, kWin64ListingDecoder),
    // compileDriverServices
    {"compileDriverServices.linkToDisk", [] { return compileDriverServices.linkToDisk == &LinkToDisk; }, kStartUp,
     "LinkToDisk"},
    HOOK(compileDriverServices, saveCompState, kStartUp, ""),
    // compileEngineServices
    HOOK(compileEngineServices, unitUse, kStartUp, ""),
    HOOK(compileEngineServices, linkImports, kStartUp, ""),
    HOOK(compileEngineServices, resumeCompile, kStartUp, ""),
    HOOK(compileEngineServices, startRecompile, kStartUp, ""),
    HOOK(compileEngineServices, linkImportSymbols, kStartUp, ""),
    HOOK(compileEngineServices, finishUnitCode, kStartUp, ""),
    HOOK(compileEngineServices, relinkImportVersions, kStartUp, ""),
    HOOK(compileEngineServices, calcFingerprints, kStartUp, ""),
    HOOK(compileEngineServices, exportPackageToDll, kStartUp, ""),
    HOOK(compileEngineServices, writePackageHeaders, kStartUp, ""),
    HOOK(compileEngineServices, writeImportLibrary, kImportLibrary, kWin64ImportLibrary),
    HOOK(compileEngineServices, writeXmlDoc, kStartUp, ""),
    HOOK(compileEngineServices, writeObjectFile, kObjectFiles, kWin64ObjectFiles),
    // compileJobHooks
    HOOK(compileJobHooks, shutdownLinker, kStartUp, ""),
    HOOK(compileJobHooks, resetBrowser, kStartUp, ""),
    HOOK(compileJobHooks, buildFileTable, kStartUp, ""),
    HOOK(compileJobHooks, linkedSizes, kStartUp, ""),
    HOOK(compileJobHooks, findError, kStartUp, ""),
    // dataEmission
    HOOK(dataEmission, genByte, kStartUp, ""),
    HOOK(dataEmission, genWord, kStartUp, ""),
    HOOK(dataEmission, genLong, kStartUp, ""),
    HOOK(dataEmission, genBlock, kStartUp, ""),
    HOOK(dataEmission, genFixStart, kStartUp, ""),
    HOOK(dataEmission, genFixEnd, kStartUp, ""),
    HOOK(dataEmission, bufferConst, kStartUp, ""),
    HOOK(dataEmission, flushConst, kStartUp, ""),
    HOOK(dataEmission, convertReal, kStartUp, ""),
    HOOK(dataEmission, openScope, kStartUp, ""),
    HOOK(dataEmission, closeScope, kStartUp, ""),
    HOOK(dataEmission, appendGeneratedDataSym, kStartUp, ""),
    HOOK(dataEmission, isPackageDataImport, kStartUp, ""),
    // debugSymbolServices
    HOOK(debugSymbolServices, blockOfSymbol, kStartUp, ""),
    HOOK(debugSymbolServices, blockLoadBase, kStartUp, ""),
    HOOK(debugSymbolServices, lookupSymbol, kStartUp, ""),
    HOOK(debugSymbolServices, findExecutionUnit, kStartUp, ""),
    HOOK(debugSymbolServices, findCompilerHelper, kStartUp, ""),
    HOOK(debugSymbolServices, typeInfoSymbol, kNotBuilt, "run-time type information and method tables are not built"),
    HOOK(debugSymbolServices, isPresent, kEmptyIsBuilt, "the symbol's present flag"),
    HOOK(debugSymbolServices, relinkUnit, kStartUp, ""),
    HOOK(debugSymbolServices, blockOfLoad, kStartUp, ""),
    HOOK(debugSymbolServices, runtimeUnit, kStartUp, ""),
    HOOK(debugSymbolServices, allMembersVisible, kEmptyIsBuilt,
         "no unit lets debugger lookups see its private members"),
    // designatorHooks
    HOOK(designatorHooks, doCallAnyWay, kEmptyIsBuilt, "DoCallAnyWay's own rule"),
    HOOK(designatorHooks, returnValue, kStartUp, ""),
    HOOK(designatorHooks, callStdProc, kStartUp, ""),
    HOOK(designatorHooks, makeClassMethodCall, kStartUp, ""),
    HOOK(designatorHooks, makeInheritedMethodCall, kStartUp, ""),
    HOOK(designatorHooks, constructClosure, kStartUp, ""),
    HOOK(designatorHooks, parseVariantArrayAccess, kStartUp, ""),
    HOOK(designatorHooks, parseVariantDispatch, kStartUp, ""),
    HOOK(designatorHooks, genericTypeLookAhead, kStartUp, ""),
    {"designatorHooks.genericDefaultConstructor",
     [] { return designatorHooks.genericDefaultConstructor == &ParseGenericParamDefaultConstructor; }, kStartUp,
     "ParseGenericParamDefaultConstructor"},
    HOOK(designatorHooks, getInstantiatedMember, kStartUp, ""),
    HOOK(designatorHooks, anonMethShouldCapture, kStartUp, ""),
    // directiveServices
    HOOK(directiveServices, openInclude, kEmptyIsBuilt, "the include reader opens the file"),
    HOOK(directiveServices, searchFile, kStartUp, ""),
    HOOK(directiveServices, loadObjectFile, kStartUp, ""),
    HOOK(directiveServices, addDependency, kStartUp, ""),
    HOOK(directiveServices, unitFileIndex, kStartUp, ""),
    HOOK(directiveServices, setSourceLine, kEmptyIsBuilt, "the scanner's line correspondence"),
    HOOK(directiveServices, setObjPriority, kNotBuilt, "object files are not built"),
    // dynArrayBuildingServices
    HOOK(dynArrayBuildingServices, setDynArrayLength, kStartUp, ""),
    // enumerableServices
    HOOK(enumerableServices, makeVirtualHelperCall, kStartUp, ""),
    // evaluatorEngine
    HOOK(evaluatorEngine, initEvaluate, kStartUp, ""),
    HOOK(evaluatorEngine, doneEvaluate, kStartUp, ""),
    HOOK(evaluatorEngine, startProcess, kStartUp, ""),
    HOOK(evaluatorEngine, doneProcess, kStartUp, ""),
    HOOK(evaluatorEngine, newProcess, kStartUp, ""),
    HOOK(evaluatorEngine, switchToProcess, kStartUp, ""),
    HOOK(evaluatorEngine, deleteProcess, kStartUp, ""),
    HOOK(evaluatorEngine, addSymTab, kStartUp, ""),
    HOOK(evaluatorEngine, delSymTab, kStartUp, ""),
    HOOK(evaluatorEngine, getSymTabPath, kStartUp, ""),
    HOOK(evaluatorEngine, findLineCode, kStartUp, ""),
    HOOK(evaluatorEngine, findLineCodes, kStartUp, ""),
    HOOK(evaluatorEngine, getSrcLines, kStartUp, ""),
    HOOK(evaluatorEngine, findSourceLine, kStartUp, ""),
    HOOK(evaluatorEngine, getFileCount, kStartUp, ""),
    HOOK(evaluatorEngine, getFileName, kStartUp, ""),
    HOOK(evaluatorEngine, setFileName, kStartUp, ""),
    HOOK(evaluatorEngine, getFileIndex, kStartUp, ""),
    HOOK(evaluatorEngine, getCompUnitCnt, kStartUp, ""),
    HOOK(evaluatorEngine, getCompUnitNames, kStartUp, ""),
    HOOK(evaluatorEngine, getFuncEntryPoints, kStartUp, ""),
    HOOK(evaluatorEngine, getCodeRanges, kStartUp, ""),
    HOOK(evaluatorEngine, getCodePosRanges, kStartUp, ""),
    HOOK(evaluatorEngine, getNearestSymName, kStartUp, ""),
    HOOK(evaluatorEngine, getFunctionAddress, kStartUp, ""),
    HOOK(evaluatorEngine, isClassDerived, kStartUp, ""),
    HOOK(evaluatorEngine, evaluateEx, kStartUp, ""),
    HOOK(evaluatorEngine, modify, kStartUp, ""),
    HOOK(evaluatorEngine, evalCondition, kStartUp, ""),
    HOOK(evaluatorEngine, getCallCount, kStartUp, ""),
    HOOK(evaluatorEngine, getCallHeaderEx, kStartUp, ""),
    HOOK(evaluatorEngine, getCallPos, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorCreate, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorDestroy, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorInspect, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorInspectLocals, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorRefresh, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorDelete, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorVerify, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorSubInspect, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorModifyItem, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorModifyProperty, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetErrorString, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetItem, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetProperty, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetMethod, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetFlags, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetKind, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetNofField, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetNofProperty, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetNofMethod, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetTitleLine, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetTypeName, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetAddress, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetValue, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetOriginalString, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorSetRange, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetRangeIndex, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetSourcePos, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorSetDisplayOptions, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetBaseCount, kStartUp, ""),
    HOOK(evaluatorEngine, inspectorGetBaseInfo, kStartUp, ""),
    // evaluatorOperationServices
    HOOK(evaluatorOperationServices, canEvaluatePropertyWrite, kDebuggeeCalls, ""),
    HOOK(evaluatorOperationServices, evaluatePropertyWrite, kDebuggeeCalls, ""),
    HOOK(evaluatorOperationServices, exprAssign, kDebuggeeCalls, ""),
    HOOK(evaluatorOperationServices, cleanupTemps, kDebuggeeCalls, ""),
    // evaluatorServices
    HOOK(evaluatorServices, fetchValue, kEvaluation, ""),
    HOOK(evaluatorServices, symbolAddr, kEvaluation, ""),
    HOOK(evaluatorServices, evaluateCall, kDebuggeeCalls, ""),
    HOOK(evaluatorServices, evaluatePropertyRead, kDebuggeeCalls, ""),
    HOOK(evaluatorServices, evaluateStrLength, kEvaluation, ""),
    HOOK(evaluatorServices, evaluateDynArrayLength, kEvaluation, ""),
    HOOK(evaluatorServices, evaluateTakeAddress, kDebuggeeCalls, ""),
    HOOK(evaluatorServices, evaluateIs, kDebuggeeCalls, ""),
    HOOK(evaluatorServices, evaluateCast2, kDebuggeeCalls, ""),
    HOOK(evaluatorServices, intfCast, kDebuggeeCalls, ""),
    // defExprCallBack
    HOOK(defExprCallBack, newTemp, kStartUp, ""),
    // exprParserHooks
    HOOK(exprParserHooks, stmt, kStartUp, ""),
    HOOK(exprParserHooks, dropValue, kStartUp, ""),
    HOOK(exprParserHooks, notAssignable, kStartUp, ""),
    HOOK(exprParserHooks, assignValue, kEmptyIsBuilt, "TypeAssignmentValue, by the target type's form"),
    HOOK(exprParserHooks, identifier, kStartUp, ""),
    HOOK(exprParserHooks, designator, kStartUp, ""),
    HOOK(exprParserHooks, postfix, kStartUp, ""),
    HOOK(exprParserHooks, keywordStatement, kStartUp, ""),
    HOOK(exprParserHooks, labelStatement, kStartUp, ""),
    HOOK(exprParserHooks, makeGoto, kStartUp, ""),
    HOOK(exprParserHooks, typeCast, kStartUp, ""),
    HOOK(exprParserHooks, callInherited, kStartUp, ""),
    HOOK(exprParserHooks, inheritedMember, kStartUp, ""),
    HOOK(exprParserHooks, inExceptionHandler, kStartUp, ""),
    HOOK(exprParserHooks, assemblerBlock, kAsmStatements, "the Win64 build has no asm statements: x1025"),
    HOOK(exprParserHooks, handleOp, kStartUp, ""),
    HOOK(exprParserHooks, resolveOperator, kStartUp, ""),
    HOOK(exprParserHooks, checkConstCompare, kStartUp, ""),
    HOOK(exprParserHooks, makeIntrinsicMulDivComp, kMulDivComp, "the x86 build multiplies and divides Comp as reals"),
    HOOK(exprParserHooks, tryConversion, kStartUp, ""),
    HOOK(exprParserHooks, staticIsAs, kStartUp, ""),
    // expressionHooks
    HOOK(expressionHooks, makeAssign, kEmptyIsBuilt, "the statement parser's MakeAssign through expressionServices"),
    HOOK(expressionHooks, isDerived, kEmptyIsBuilt,
         "the symbol tables' TypeIsDerived, which the analyser's IsDerived answers"),
    HOOK(expressionHooks, identicalTypes, kEmptyIsBuilt, "the symbol tables' TypesIdentical"),
    HOOK(expressionHooks, instantiateGenericType, kStartUp, ""),
    HOOK(expressionHooks, selfInstance, kNotBuilt,
         "generic instances: no filler is built (the empty answer keeps the generic type)"),
    HOOK(expressionHooks, instanceResultType, kNotBuilt,
         "generic instances: no filler is built (the empty answer keeps the generic type)"),
    HOOK(expressionHooks, genericFldLookup, kStartUp, ""),
    HOOK(expressionHooks, codeInsightInGeneric, kInsight, ""),
    HOOK(expressionHooks, isAnonMethodBlock, kStartUp, ""),
    HOOK(expressionHooks, convertToMethRef, kStartUp, ""),
    HOOK(expressionHooks, initOverload, kStartUp, ""),
    HOOK(expressionHooks, resetOverload, kStartUp, ""),
    HOOK(expressionHooks, fixAssignmentIntoString, kStartUp, ""),
    HOOK(expressionHooks, accessProperty, kStartUp, ""),
    HOOK(expressionHooks, defaultValue, kStartUp, ""),
    HOOK(expressionHooks, classTypeValue, kStartUp, ""),
    HOOK(expressionHooks, fixupTableFill, kStartUp, ""),
    HOOK(expressionHooks, scopeTableFill, kStartUp, ""),
    HOOK(expressionHooks, scopeTable, kStartUp, ""),
    HOOK(expressionHooks, hasImplicitConversion, kStartUp, ""),
    HOOK(expressionHooks, constraintRating, kStartUp, ""),
    // expressionServices
    HOOK(expressionServices, loopGroupFlags, kStartUp, ""),
    HOOK(expressionServices, scannerLine, kStartUp, ""),
    HOOK(expressionServices, nop, kStartUp, ""),
    HOOK(expressionServices, cast, kStartUp, ""),
    HOOK(expressionServices, makeAssign, kStartUp, ""),
    HOOK(expressionServices, ansiStringType, kStartUp, ""),
    HOOK(expressionServices, wideStringType, kStartUp, ""),
    HOOK(expressionServices, unicodeStringType, kStartUp, ""),
    HOOK(expressionServices, isSideEffectStdProcCall, kStartUp, ""),
    HOOK(expressionServices, hasAnyReferenceConstraint, kStartUp, ""),
    HOOK(expressionServices, constraintFlags, kStartUp, ""),
    HOOK(expressionServices, isMethodRefInterface, kStartUp, ""),
    HOOK(expressionServices, declaringTypeInstance, kNotBuilt,
         "generic instances: no filler is built (the empty answer keeps the generic type)"),
    HOOK(expressionServices, unitKind, kEmptyIsBuilt, "the unit's flag word"),
    // fnCurrentDirs
    HOOK(fnCurrentDirs, currentDrive, kStartUp, ""),
    HOOK(fnCurrentDirs, driveDir, kStartUp, ""),
    // foldingServices
    HOOK(foldingServices, makeIsConstValueNode, kStartUp, ""),
    HOOK(foldingServices, makeSizeOfValueNode, kStartUp, ""),
    // forInServices
    HOOK(forInServices, callStdProc, kStartUp, ""),
    HOOK(forInServices, callDynArrayLength, kStartUp, ""),
    // genericBodyDecoder
    {"genericBodyDecoder.inlineReplaceGenericTypes",
     [] { return genericBodyDecoder.inlineReplaceGenericTypes == &InlineReplaceGenericTypes; }, kStartUp,
     "InlineReplaceGenericTypes"},
    {"genericBodyDecoder.recallBody", [] { return genericBodyDecoder.recallBody == &RecallBody; }, kStartUp,
     "RecallBody"},
    // genericConstServices
    HOOK(genericConstServices, emitInstantiatedTypedConstant, kStartUp, ""),
    HOOK(genericConstServices, appendUnitSymbol, kStartUp, ""),
    // hppDeclarationWriters
    HOOK(hppDeclarationWriters, forwardRefType, kStartUp, ""),
    HOOK(hppDeclarationWriters, printTypedef, kStartUp, ""),
    HOOK(hppDeclarationWriters, printDecl, kStartUp, ""),
    HOOK(hppDeclarationWriters, printConstDecl, kStartUp, ""),
    HOOK(hppDeclarationWriters, printProcedure, kStartUp, ""),
    HOOK(hppDeclarationWriters, printParmNames, kStartUp, ""),
    HOOK(hppDeclarationWriters, hppGenFlags, kStartUp, ""),
    // imageCoverageServices
    HOOK(imageCoverageServices, whompCoverageLibraryName, kCoverage, kWin64Coverage),
    HOOK(imageCoverageServices, genCoverageLibrary, kCoverage, kWin64Coverage),
    // importCodeServices
    HOOK(importCodeServices, genImportStub, kStartUp, ""),
    HOOK(importCodeServices, genDelayImportStub, kStartUp, ""),
    HOOK(importCodeServices, genDelayImportThunkEntry, kStartUp, ""),
    HOOK(importCodeServices, genDelayImportThunkTail, kStartUp, ""),
    HOOK(importCodeServices, enterLoadObjNameMap, kStartUp, ""),
    HOOK(importCodeServices, noteDebugLine, kStartUp, ""),
    // importLinkServices
    HOOK(importLinkServices, fixInstantiatedProcList, kStartUp, ""),
    // importStubServices
    HOOK(importStubServices, importJump, kStartUp, ""),
    HOOK(importStubServices, delayLoadStub, kStartUp, ""),
    HOOK(importStubServices, delayThunkEntry, kStartUp, ""),
    HOOK(importStubServices, delayThunkTail, kStartUp, ""),
    HOOK(importStubServices, typeInitImportStub, kStartUp, ""),
    HOOK(importStubServices, importStub, kStartUp, ""),
    // insightJobHooks
    HOOK(insightJobHooks, runTrapped, kEmptyIsBuilt, "the library's own error trap"),
    HOOK(insightJobHooks, forgetContext, kNotBuilt, "code insight's saved parse context is not built"),
    // interfaceTableServices
    HOOK(interfaceTableServices, genIntfAdjustor, kInterfaceTables, "the Win64 library writes no adjustors"),
    HOOK(interfaceTableServices, makeInterfaceTable, kInterfaceTables, "the Win64 library builds no interface tables"),
    // lineTableSymbols
    HOOK(lineTableSymbols, fileTab, kStartUp, ""),
    HOOK(lineTableSymbols, iterateLines, kStartUp, ""),
    HOOK(lineTableSymbols, blockOfUnitSymTab, kStartUp, ""),
    // lookupServices
    HOOK(lookupServices, unitUse, kStartUp, ""),
    HOOK(lookupServices, unitFind, kStartUp, ""),
    HOOK(lookupServices, qualifiedUnitUse, kStartUp, ""),
    HOOK(lookupServices, inConditionalExpression, kWhileInUse, "while a {$IF} expression is read"),
    HOOK(lookupServices, tokenText, kWhileInUse, "while a {$IF} expression is read"),
    HOOK(lookupServices, genRefEntry, kStartUp, ""),
    HOOK(lookupServices, concatOverload, kStartUp, ""),
    HOOK(lookupServices, nextOverload, kStartUp, ""),
    HOOK(lookupServices, overloadSetMethod, kNotBuilt, "overload sets of methods through stubs are not built"),
    HOOK(lookupServices, matchingParLists, kEmptyIsBuilt, "MatchingParLists"),
    HOOK(lookupServices, isDerived, kStartUp, ""),
    HOOK(lookupServices, identicalTypes, kStartUp, ""),
    HOOK(lookupServices, exprIsContainedBy, kStartUp, ""),
    HOOK(lookupServices, instantiateGenericType, kStartUp, ""),
    HOOK(lookupServices, enterGenInstToTypeReplaceList, kStartUp, ""),
    HOOK(lookupServices, applyTypeReplace, kStartUp, ""),
    HOOK(lookupServices, identicalTypeArgs, kStartUp, ""),
    HOOK(lookupServices, makeGenericInstType, kStartUp, ""),
    HOOK(lookupServices, getContainerOf, kStartUp, ""),
    HOOK(lookupServices, findCorrespondingMemberSymLevel, kStartUp, ""),
    // mapFileHooks
    HOOK(mapFileHooks, lineNumbers, kStartUp, ""),
    // memberSelectionHooks
    HOOK(memberSelectionHooks, parseDotMethod, kStartUp, ""),
    HOOK(memberSelectionHooks, makeIDispatchCall, kStartUp, ""),
    // methodCallServices
    HOOK(methodCallServices, makeGetClassTypeValueNode, kStartUp, ""),
    // methodListServices
    HOOK(methodListServices, property, kStartUp, ""),
    HOOK(methodListServices, methodResolution, kStartUp, ""),
    HOOK(methodListServices, verifyOperatorParams, kStartUp, ""),
    HOOK(methodListServices, autoMethod, kStartUp, ""),
    HOOK(methodListServices, extendedRttiCandidate, kStartUp, ""),
    HOOK(methodListServices, checkAttributes, kStartUp, ""),
    // msgSourceHooks
    HOOK(msgSourceHooks, currentLoc, kStartUp, ""),
    HOOK(msgSourceHooks, lineDelta, kStartUp, ""),
    HOOK(msgSourceHooks, translateLine, kStartUp, ""),
    // nameServices
    HOOK(nameServices, operatorDeclName, kStartUp, ""),
    HOOK(nameServices, docTakeString, kStartUp, ""),
    HOOK(nameServices, skipUnitNameOfInstantiatedType, kStartUp, ""),
    HOOK(nameServices, declPosition, kStartUp, ""),
    HOOK(nameServices, unitFirstSourceFile, kNotBuilt,
         "declaration positions of messages are not built (a message names the unit being compiled)"),
    HOOK(nameServices, unitOwningMemory, kNotBuilt,
         "declaration positions of messages are not built (a message names the unit being compiled)"),
    // optionServices
    HOOK(optionServices, enterUnitAliases, kStartUp, ""),
    HOOK(optionServices, fillDefOptionsAliasList, kStartUp, ""),
    HOOK(optionServices, enterPackageList, kStartUp, ""),
    // overloadServices
    HOOK(overloadServices, symbolArgument, kNotBuilt, "overload sets of methods through stubs are not built"),
    HOOK(overloadServices, resolveOverloadEx2, kStartUp, ""),
    HOOK(overloadServices, findOverloadedPropSetter, kStartUp, ""),
    // packageBuildServices
    HOOK(packageBuildServices, compilePackage, kStartUp, ""),
    // packageEmissionServices
    HOOK(packageEmissionServices, makeStringPoolSym, kEmptyIsBuilt, "a nameless string-pool symbol"),
    HOOK(packageEmissionServices, genTypeRef, kStartUp, ""),
    HOOK(packageEmissionServices, genTypeRefWeak, kStartUp, ""),
    HOOK(packageEmissionServices, genSymName, kStartUp, ""),
    HOOK(packageEmissionServices, genGetPackageInfoTable, kStartUp, ""),
    HOOK(packageEmissionServices, genDynaPackageEntry, kStartUp, ""),
    HOOK(packageEmissionServices, referenceRecords, kStartUp, ""),
    HOOK(packageEmissionServices, hasRtti, kStartUp, ""),
    HOOK(packageEmissionServices, requiredPackage, kNotBuilt,
         "code emission (emission buffer, data and code) is not built"),
    HOOK(packageEmissionServices, createResFile, kStartUp, ""),
    HOOK(packageEmissionServices, makeResource, kStartUp, ""),
    HOOK(packageEmissionServices, expandDataResource, kStartUp, ""),
    HOOK(packageEmissionServices, closeResFile, kStartUp, ""),
    // packageExportServices
    // The C++ ABI's link names in the Win64 library, the classic scheme's in the x86 one.
    HOOK(packageExportServices, mangleName, kStartUp, ""),
    // packageImportServices
    HOOK(packageImportServices, restoreRedirectedImport, kNotBuilt, "import stubs are not built"),
    // packageWriteServices
    HOOK(packageWriteServices, pauseLineNumbers, kStartUp, ""),
    HOOK(packageWriteServices, startPackageUnit, kStartUp, ""),
    HOOK(packageWriteServices, makeImportStubs, kStartUp, ""),
    HOOK(packageWriteServices, finalMarks, kStartUp, ""),
    HOOK(packageWriteServices, endPackageUnit, kStartUp, ""),
    // parameterPassingServices
    HOOK(parameterPassingServices, callDynArrayHigh, kStartUp, ""),
    HOOK(parameterPassingServices, argumentInsight, kInsight, ""),
    HOOK(parameterPassingServices, calleeInsight, kInsight, ""),
    // propertyServices
    HOOK(propertyServices, checkAutoType, kStartUp, ""),
    HOOK(propertyServices, checkAutoPropertySlot, kStartUp, ""),
    HOOK(propertyServices, autoProperty, kStartUp, ""),
    HOOK(propertyServices, nextDispId, kStartUp, ""),
    HOOK(propertyServices, cloneAccessorType, kStartUp, ""),
    HOOK(propertyServices, updateRefEntryFieldNumber, kStartUp, ""),
    HOOK(propertyServices, checkAttributes, kStartUp, ""),
    // rankServices
    HOOK(rankServices, findImplicitConvMethod, kStartUp, ""),
    HOOK(rankServices, tryConvertToMethRef, kStartUp, ""),
    HOOK(rankServices, selectOverloadProc, kStartUp, ""),
    HOOK(rankServices, associatedType, kNotBuilt,
         "generic instances: no filler is built (the empty answer keeps the generic type)"),
    // recallFixUpServices
    HOOK(recallFixUpServices, defaultValue, kStartUp, ""),
    HOOK(recallFixUpServices, sizeOfValue, kStartUp, ""),
    HOOK(recallFixUpServices, typeInfoValue, kStartUp, ""),
    HOOK(recallFixUpServices, initializeValue, kStartUp, ""),
    HOOK(recallFixUpServices, assignedValue, kStartUp, ""),
    HOOK(recallFixUpServices, classTypeValue, kStartUp, ""),
    HOOK(recallFixUpServices, vmtPtrOffsetValue, kStartUp, ""),
    HOOK(recallFixUpServices, newMemValue, kStartUp, ""),
    HOOK(recallFixUpServices, disposeMemValue, kStartUp, ""),
    HOOK(recallFixUpServices, isConstValue, kStartUp, ""),
    HOOK(recallFixUpServices, isManagedType, kStartUp, ""),
    HOOK(recallFixUpServices, hasWeakRef, kStartUp, ""),
    HOOK(recallFixUpServices, typeKind, kStartUp, ""),
    // recordServices
    HOOK(recordServices, methodList, kStartUp, ""),
    HOOK(recordServices, makeStubTypeInitializers, kStartUp, ""),
    HOOK(recordServices, fragmentExtendsInPlace, kEmptyIsBuilt, "a continued fragment extends the record in place"),
    HOOK(recordServices, alignRecordSize, kEmptyIsBuilt, "the layout engine's"),
    HOOK(recordServices, getTypeSize, kEmptyIsBuilt, "the layout engine's"),
    HOOK(recordServices, updateTypeSize, kEmptyIsBuilt, "the layout engine's"),
    // scannerServices
    HOOK(scannerServices, genCorrEntry, kStartUp, ""),
    HOOK(scannerServices, codeSize, kStartUp, ""),
    HOOK(scannerServices, attachDepFile2, kStartUp, ""),
    // sectionServices
    HOOK(sectionServices, objectType, kStartUp, ""),
    HOOK(sectionServices, recordType, kStartUp, ""),
    HOOK(sectionServices, interfaceType, kStartUp, ""),
    HOOK(sectionServices, helperType, kStartUp, ""),
    HOOK(sectionServices, parseTypeParams, kStartUp, ""),
    HOOK(sectionServices, parseCustomAttributes, kStartUp, ""),
    HOOK(sectionServices, attachPendingAttributes, kStartUp, ""),
    HOOK(sectionServices, flushPendingAttributes, kStartUp, ""),
    HOOK(sectionServices, verifyAttributes, kStartUp, ""),
    HOOK(sectionServices, createPseudoGenericMethodRec, kStartUp, ""),
    HOOK(sectionServices, flushPendingGenInstTypes, kStartUp, ""),
    HOOK(sectionServices, genTypeInfo, kStartUp, ""),
    HOOK(sectionServices, emitVmt, kStartUp, ""),
    HOOK(sectionServices, alignClassSize, kStartUp, ""),
    HOOK(sectionServices, genAbstractStubs, kStartUp, ""),
    HOOK(sectionServices, initialize, kStartUp, ""),
    HOOK(sectionServices, appendUnitRoutine, kStartUp, ""),
    HOOK(sectionServices, genSegmentStart, kStartUp, ""),
    HOOK(sectionServices, genSegmentEnd, kStartUp, ""),
    HOOK(sectionServices, bufferPosition, kStartUp, ""),
    HOOK(sectionServices, genNilPointer, kStartUp, ""),
    HOOK(sectionServices, genFixupAt, kStartUp, ""),
    HOOK(sectionServices, genIntPtr, kStartUp, ""),
    // standardRoutineTexts
    HOOK(standardRoutineTexts, parameters, kStartUp, ""),
    HOOK(standardRoutineTexts, result, kStartUp, ""),
    HOOK(standardRoutineTexts, procType, kStartUp, ""),
    // statementHooks
    HOOK(statementHooks, tamblorStatement, kInsight, ""),
    HOOK(statementHooks, canDropStdProcResult, kStartUp, ""),
    HOOK(statementHooks, openScope, kStartUp, ""),
    HOOK(statementHooks, closeScope, kStartUp, ""),
    HOOK(statementHooks, statementProbe, kCoverage, kWin64Coverage),
    HOOK(statementHooks, conditionProbe, kCoverage, kWin64Coverage),
    // structuredTypeParsers
    HOOK(structuredTypeParsers, record, kStartUp, ""),
    HOOK(structuredTypeParsers, object, kStartUp, ""),
    HOOK(structuredTypeParsers, interfaceType, kStartUp, ""),
    HOOK(structuredTypeParsers, procedural, kStartUp, ""),
    // symbolVersionServices
    HOOK(symbolVersionServices, inlineBlobVersion, kStartUp, ""),
    // symtabCompStates
    HOOK(symtabCompStates, ensureCurrent, kStartUp, ""),
    HOOK(symtabCompStates, find, kStartUp, ""),
    HOOK(symtabCompStates, holder, kStartUp, ""),
    HOOK(symtabCompStates, current, kStartUp, ""),
    HOOK(symtabCompStates, makeCurrent, kStartUp, ""),
    HOOK(symtabCompStates, select, kStartUp, ""),
    HOOK(symtabCompStates, clear, kStartUp, ""),
    HOOK(symtabCompStates, restoreOptions, kStartUp, ""),
    HOOK(symtabCompStates, invalidateOptions, kStartUp, ""),
    HOOK(symtabCompStates, hasPackages, kStartUp, ""),
    HOOK(symtabCompStates, setLastLinkedPath, kStartUp, ""),
    HOOK(symtabCompStates, checkCapacity, kStartUp, ""),
    // symtabFileTables
    HOOK(symtabFileTables, build, kStartUp, ""),
    HOOK(symtabFileTables, release, kStartUp, ""),
    HOOK(symtabFileTables, addToProcess, kStartUp, ""),
    // symtabServices
    HOOK(symtabServices, setSymDoc, kStartUp, ""),
    HOOK(symtabServices, genDefEntry, kStartUp, ""),
    HOOK(symtabServices, fullName, kStartUp, ""),
    HOOK(symtabServices, methodMemberClash, kNotBuilt,
         "the check of a method's locals against its object's members is not built"),
    HOOK(symtabServices, typeForm, kStartUp, ""),
    HOOK(symtabServices, routineFlags, kStartUp, ""),
    HOOK(symtabServices, typeHasTypeInfo, kStartUp, ""),
    HOOK(symtabServices, appendParam, kStartUp, ""),
    HOOK(symtabServices, setParamList, kStartUp, ""),
    HOOK(symtabServices, lookup, kNotBuilt, "special-symbol requests by name are not built"),
    HOOK(symtabServices, overloadNext, kNotBuilt, "special-symbol requests by name are not built"),
    HOOK(symtabServices, unitOf, kStartUp, ""),
    HOOK(symtabServices, newSpecialSymInfo, kStartUp, ""),
    HOOK(symtabServices, routineParams, kStartUp, ""),
    HOOK(symtabServices, hasTypeParams, kStartUp, ""),
    HOOK(symtabServices, possibleGenericType, kStartUp, ""),
    HOOK(symtabServices, declaringType, kStartUp, ""),
    HOOK(symtabServices, helperExtendedType, kStartUp, ""),
    HOOK(symtabServices, genericOf, kStartUp, ""),
    HOOK(symtabServices, cacheHelper, kStartUp, ""),
    HOOK(symtabServices, bumpHelperSequence, kStartUp, ""),
    HOOK(symtabServices, startUnitGenerics, kStartUp, ""),
    // tamblorHooks
    HOOK(tamblorHooks, token, kInsight, ""),
    HOOK(tamblorHooks, tokens, kInsight, ""),
    HOOK(tamblorHooks, procDecl, kInsight, ""),
    HOOK(tamblorHooks, type, kInsight, ""),
    HOOK(tamblorHooks, expr, kInsight, ""),
    HOOK(tamblorHooks, exprSymbol, kInsight, ""),
    HOOK(tamblorHooks, invalidExpr, kInsight, ""),
    HOOK(tamblorHooks, constExpr, kInsight, ""),
    HOOK(tamblorHooks, field, kInsight, ""),
    HOOK(tamblorHooks, recordTypeField, kInsight, ""),
    HOOK(tamblorHooks, unit, kInsight, ""),
    // typeCheckServices
    HOOK(typeCheckServices, identicalInstantiatedTypes, kStartUp, ""),
    HOOK(typeCheckServices, isSameGenericType, kStartUp, ""),
    HOOK(typeCheckServices, identicalClassRefType, kStartUp, ""),
    HOOK(typeCheckServices, identicalGenericMethodParam, kStartUp, ""),
    HOOK(typeCheckServices, identicalGenericMethodParamPos, kStartUp, ""),
    HOOK(typeCheckServices, matchingParamTypesGB, kStartUp, ""),
    HOOK(typeCheckServices, isOpenInstantiatedType, kStartUp, ""),
    HOOK(typeCheckServices, cloneTypeReplaceList, kStartUp, ""),
    HOOK(typeCheckServices, typeReplaceListIsEmpty, kStartUp, ""),
    // typeCloneHooks
    HOOK(typeCloneHooks, enterPendingGenTypeInfo, kStartUp, ""),
    HOOK(typeCloneHooks, instantiateGenericConst, kStartUp, ""),
    HOOK(typeCloneHooks, instantiateGenericProc, kWhileInUse,
         "filled at each unit's start while the decoder of generic bodies is there"),
    // typeInitializerServices
    HOOK(typeInitializerServices, makeInitializeValueNode, kStartUp, ""),
    HOOK(typeInitializerServices, compileBody, kStartUp, ""),
    HOOK(typeInitializerServices, emitFlagStorage, kStartUp, ""),
    // typeInstantiationHooks
    HOOK(typeInstantiationHooks, cloneMembers, kStartUp, ""),
    HOOK(typeInstantiationHooks, instantiateMembers, kStartUp, ""),
    HOOK(typeInstantiationHooks, instantiateInterfaceList, kStartUp, ""),
    HOOK(typeInstantiationHooks, finalizeAggregateType, kStartUp, ""),
    HOOK(typeInstantiationHooks, instantiateGenericTypeCore, kStartUp, ""),
    // typeLayoutServices
    HOOK(typeLayoutServices, alignAttributeValue, kEmptyIsBuilt, "the value read from the symbol's custom attributes"),
    HOOK(typeLayoutServices, consolidateImplementsPropType, kStartUp, ""),
    // typeSectionServices
    HOOK(typeSectionServices, calcInstanceSize, kEmptyIsBuilt, "the type layout"),
    HOOK(typeSectionServices, genLinkSym, kStartUp, ""),
    HOOK(typeSectionServices, verifyInterfaceMethods, kStartUp, ""),
    HOOK(typeSectionServices, updateInstantiatedTypeFlag, kStartUp, ""),
    HOOK(typeSectionServices, importGenericInstType, kStartUp, ""),
    // unitCoderServices
    HOOK(unitCoderServices, symIndex, kStartUp, ""),
    HOOK(unitCoderServices, symAt, kStartUp, ""),
    HOOK(unitCoderServices, typeIndex, kStartUp, ""),
    HOOK(unitCoderServices, typeAt, kStartUp, ""),
    HOOK(unitCoderServices, symRefInto, kStartUp, ""),
    HOOK(unitCoderServices, typeRefInto, kStartUp, ""),
    HOOK(unitCoderServices, writeConst, kStartUp, ""),
    HOOK(unitCoderServices, readConst, kStartUp, ""),
    HOOK(unitCoderServices, corrupt, kWhileInUse, "while a reader that refuses damaged files reads"),
    // unitCompileServices
    HOOK(unitCompileServices, checkUnitNameCase, kStartUp, ""),
    HOOK(unitCompileServices, setUnitFileName, kStartUp, ""),
    HOOK(unitCompileServices, reImportSymbolVersions, kStartUp, ""),
    HOOK(unitCompileServices, calcSymbolVersions, kStartUp, ""),
    HOOK(unitCompileServices, linkImports, kStartUp, ""),
    HOOK(unitCompileServices, implicitlyUnitUse, kStartUp, ""),
    HOOK(unitCompileServices, startingPackageControl, kStartUp, ""),
    HOOK(unitCompileServices, addNamespaceSearch, kStartUp, ""),
    HOOK(unitCompileServices, copyVolatileOptions, kStartUp, ""),
    HOOK(unitCompileServices, enterStdNames, kStartUp, ""),
    HOOK(unitCompileServices, initStdProc, kStartUp, ""),
    HOOK(unitCompileServices, isCurrentTargetUnit, kEmptyIsBuilt, "every unit is one of the current target"),
    HOOK(unitCompileServices, usePackage, kStartUp, ""),
    HOOK(unitCompileServices, makeDllSym, kStartUp, ""),
    HOOK(unitCompileServices, multiPackageUnitError, kStartUp, ""),
    HOOK(unitCompileServices, prepareToFinalizePackage, kStartUp, ""),
    HOOK(unitCompileServices, finalizePackage, kStartUp, ""),
    HOOK(unitCompileServices, genPackageBody, kStartUp, ""),
    HOOK(unitCompileServices, findPackage, kStartUp, ""),
    HOOK(unitCompileServices, hasInitialisedData, kStartUp, ""),
    HOOK(unitCompileServices, uninitialisedDataSize, kStartUp, ""),
    HOOK(unitCompileServices, flushPendingGenInstTypes, kStartUp, ""),
    HOOK(unitCompileServices, generateInstantiatedProcs, kStartUp, ""),
    HOOK(unitCompileServices, reserveCounterStorage, kStartUp, ""),
    HOOK(unitCompileServices, emitCoverageModuleInfo, kCoverage, kWin64Coverage),
    HOOK(unitCompileServices, keepCoverageProbes, kCoverage, kWin64Coverage),
    HOOK(unitCompileServices, setDisassemblyStream, kStartUp, ""),
    HOOK(unitCompileServices, genDefEntryAt, kStartUp, ""),
    HOOK(unitCompileServices, endUnit, kStartUp, ""),
    HOOK(unitCompileServices, verifyUnitAttributes, kNotBuilt, "custom attributes of unit symbols are not checked yet"),
    HOOK(unitCompileServices, openBrowseScope, kStartUp, ""),
    HOOK(unitCompileServices, closeBrowseScope, kStartUp, ""),
    HOOK(unitCompileServices, tamblorNamespaceIdent, kInsight, ""),
    HOOK(unitCompileServices, tamblorSymbol, kInsight, ""),
    // unitFreeServices
    HOOK(unitFreeServices, notifyHelperTypes, kStartUp, ""),
    HOOK(unitFreeServices, unitFinishCG, kStartUp, ""),
    HOOK(unitFreeServices, unlinkImports, kStartUp, ""),
    HOOK(unitFreeServices, detachCompileContext, kStartUp, ""),
    HOOK(unitFreeServices, switchCompileContext, kStartUp, ""),
    HOOK(unitFreeServices, clearContextReferences, kStartUp, ""),
    HOOK(unitFreeServices, finalizeCompileContext, kStartUp, ""),
    HOOK(unitFreeServices, forEachContextUnit, kStartUp, ""),
    HOOK(unitFreeServices, cleanupCompStack, kStartUp, ""),
    // unitImageServices
    HOOK(unitImageServices, writeSymbols, kStartUp, ""),
    HOOK(unitImageServices, writeAttributes, kStartUp, ""),
    HOOK(unitImageServices, writeType, kStartUp, ""),
    HOOK(unitImageServices, readEntry, kStartUp, ""),
    HOOK(unitImageServices, symVersion, kStartUp, ""),
    HOOK(unitImageServices, setSymVersion, kStartUp, ""),
    HOOK(unitImageServices, forEachInstance, kStartUp, ""),
    HOOK(unitImageServices, addInstance, kStartUp, ""),
    HOOK(unitImageServices, finishRead, kStartUp, ""),
    HOOK(unitImageServices, restoreInstantiatedMethods, kStartUp, ""),
    HOOK(unitImageServices, restoreGenericParamOwners, kStartUp, ""),
    // unitOutputServices
    HOOK(unitOutputServices, writeUnitCG, kStartUp, ""),
    HOOK(unitOutputServices, setDisassemblyStream, kStartUp, ""),
    HOOK(unitOutputServices, dumpUnitImports, kStartUp, ""),
    // unitPackageLoading
    HOOK(unitPackageLoading, loadUnitFromPackage, kStartUp, ""),
    // unitSymServices
    HOOK(unitSymServices, stringType, kStartUp, ""),
    // unitTypeEntryServices
    HOOK(unitTypeEntryServices, variantPartsOf, kStartUp, ""),
    HOOK(unitTypeEntryServices, setVariantParts, kStartUp, ""),
    // unitUseServices
    HOOK(unitUseServices, isAliasUnit, kStartUp, ""),
    // valueFormatHooks
    {"valueFormatHooks.findRoutine", [] { return valueFormatHooks.findRoutine == &FindRoutineAtLoad; }, kStartUp,
     "FindRoutineAtLoad"},
    HOOK(valueFormatHooks, varToLStr, kDebuggeeCalls, ""),
    // valueTextServices
    HOOK(valueTextServices, exprValToOut, kEvaluation, ""),
    HOOK(valueTextServices, outError, kEvaluation, ""),
    HOOK(valueTextServices, outType, kEvaluation, ""),
    // variableSectionServices
    HOOK(variableSectionServices, initialize, kStartUp, ""),
    {"variableSectionServices.absoluteTarget",
     [] { return variableSectionServices.absoluteTarget == &ParseAbsoluteTarget; }, kStartUp, "ParseAbsoluteTarget"},
};

#undef HOOK

// These checks work on sizes: a struct holding only function pointers takes one pointer's size for
// each hook. With three hooks that is 12 bytes on x86 and 24 on Win64; a fourth makes 16 or 32 and
// the build stops. The number is written by hand and is not compared with the rows, so a new hook
// needs three edits: the struct, its row in kHooks and the number here.
static_assert(sizeof(ActRecEmissionHooks) == 3 * sizeof(void*),
              "a hook of actRecEmissionHooks is missing from the table");
// All six rows are kStartUp with no target constant, so both builds expect the whole table to be
// filled by the start.
static_assert(sizeof(ArgumentPassing) == 6 * sizeof(void*), "a hook of argumentPassing is missing from the table");
// The size is the same on both targets even though the three hooks are filled on x86 alone: an
// empty slot still takes its place in the struct.
static_assert(sizeof(ArrayConstructorServices) == 3 * sizeof(void*),
              "a hook of arrayConstructorServices is missing from the table");
// Thirteen slots, all expected from the start. The four BodyBlob hooks have separate rows, so a
// start that sets the writer and forgets the reader is reported by name.
static_assert(sizeof(AttrServices) == 13 * sizeof(void*), "a hook of attrServices is missing from the table");
// The largest table with a size check: 35 slots make 140 bytes on x86 and 280 on Win64.
// Thirty-three rows are kStartUp on both targets. The other two turn in opposite directions:
// instrumentCoverage is filled on x86 only and reserveConstructorFrameSlots on Win64 only, so each
// build expects exactly one empty slot here.
static_assert(sizeof(BlockServices) == 35 * sizeof(void*), "a hook of blockServices is missing from the table");
// With one hook the struct is as large as a single pointer; a second hook doubles it and trips the
// check.
static_assert(sizeof(BodyCopyServices) == 1 * sizeof(void*), "a hook of bodyCopyServices is missing from the table");
// The size check guards the number of hooks only. That the one slot holds RoutineAtFlatLine is
// checked when the survey runs, by the hand-written row.
static_assert(sizeof(BrowserLineServices) == 1 * sizeof(void*),
              "a hook of browserLineServices is missing from the table");
// The hook must hold RelinkUnit itself. The slot of the same name in debugSymbolServices is tested
// only for being filled, so a different function may stand there.
static_assert(sizeof(BrowserLinkServices) == 1 * sizeof(void*),
              "a hook of browserLinkServices is missing from the table");
// Six of the seven must be filled by the start. The seventh, instantiateGenericProc, must be empty
// then, because its row has it filled at the start of a unit and the survey compiles none. Setting
// it from the start-up would be reported as filled after the start.
static_assert(sizeof(CallHooks) == 7 * sizeof(void*), "a hook of callHooks is missing from the table");
// All twelve are expected right after the start, before StartProcess is called, so their fillers
// may not depend on a process having been started.
static_assert(sizeof(CallStackSymbols) == 12 * sizeof(void*), "a hook of callStackSymbols is missing from the table");
// Four slots come from the start; enumAbstractMethods stays empty on both targets because the
// analyser's own routine answers.
static_assert(sizeof(ClassTypeServices) == 5 * sizeof(void*), "a hook of classTypeServices is missing from the table");
// One slot whose expected state depends on the target, through kListingDecoder; the size does not.
static_assert(sizeof(CodeListingDecoder) == 1 * sizeof(void*),
              "a hook of codeListingDecoder is missing from the table");
// Both hook names, resetBrowser and buildFileTable, occur again in compileJobHooks. The two tables
// are separate objects, so filling one does not fill the other, and each has rows of its own.
static_assert(sizeof(CompStateHooks) == 2 * sizeof(void*), "a hook of compStateHooks is missing from the table");
// The two rows differ in strictness: linkToDisk must be LinkToDisk, while saveCompState may be any
// function.
static_assert(sizeof(CompileDriverServices) == 2 * sizeof(void*),
              "a hook of compileDriverServices is missing from the table");
// Eleven of the thirteen are filled on both targets. writeImportLibrary and writeObjectFile are
// filled on x86 and must be empty on Win64, so on Win64 the survey fails if the start sets either
// of them.
static_assert(sizeof(CompileEngineServices) == 13 * sizeof(void*),
              "a hook of compileEngineServices is missing from the table");
// Five slots, all from the start. A job hook left for the first compile to install would be
// reported, since the survey looks before anything is compiled.
static_assert(sizeof(CompileJobHooks) == 5 * sizeof(void*), "a hook of compileJobHooks is missing from the table");
// The struct is DataEmissionServices but its object is dataEmission; the message uses the object's
// name because that is how the rows are labelled.
static_assert(sizeof(DataEmissionServices) == 13 * sizeof(void*), "a hook of dataEmission is missing from the table");
// Eight slots are filled by the start and three must be empty, for two different reasons:
// isPresent and allMembersVisible because the empty answer is the intended one, typeInfoSymbol
// because its part is not built. Only the last is expected to change state when that part arrives.
static_assert(sizeof(DebugSymbolServices) == 11 * sizeof(void*),
              "a hook of debugSymbolServices is missing from the table");
// Four filled and three empty. Of the empty ones, openInclude and setSourceLine leave the work to
// the reader and the scanner, and setObjPriority waits for a part that is not built.
static_assert(sizeof(DirectiveServices) == 7 * sizeof(void*), "a hook of directiveServices is missing from the table");
// A single kStartUp hook, so any addition to the struct stops the build until it has a row.
static_assert(sizeof(DynArrayBuildingServices) == 1 * sizeof(void*),
              "a hook of dynArrayBuildingServices is missing from the table");
// The struct is EnumerableServices and its one hook, makeVirtualHelperCall, comes from the start
// on both targets.
static_assert(sizeof(EnumerableServices) == 1 * sizeof(void*),
              "a hook of enumerableServices is missing from the table");
// All four rows are kDebuggeeCalls, which is kEvaluation on both targets, so the first pass passes
// over this table and the second one demands all four slots.
static_assert(sizeof(EvaluatorOperationServices) == 4 * sizeof(void*),
              "a hook of evaluatorOperationServices is missing from the table");
// All ten rows end up as kEvaluation. Four name it directly: fetchValue, symbolAddr,
// evaluateStrLength and evaluateDynArrayLength. The other six go through kDebuggeeCalls, so a
// target without calls into the debuggee could change those six in one place and leave the four
// alone.
static_assert(sizeof(EvaluatorServices) == 10 * sizeof(void*), "a hook of evaluatorServices is missing from the table");
// The table with the widest mix of states among those checked here. Fifteen of its 21 slots come
// from the start. makeAssign, isDerived and identicalTypes are empty by design, selfInstance and
// instanceResultType wait for a filler, and codeInsightInGeneric is set only during a code-insight
// job. Nothing can be said of the table as a whole, so each new hook needs its state worked out
// separately.
static_assert(sizeof(ExpressionHooks) == 21 * sizeof(void*), "a hook of expressionHooks is missing from the table");
// Both slots must be filled by the start, before any file name is worked on in the survey.
static_assert(sizeof(FnCurrentDirs) == 2 * sizeof(void*), "a hook of fnCurrentDirs is missing from the table");
// Two hooks that make value nodes, both kStartUp. Neither row depends on the target.
static_assert(sizeof(FoldingServices) == 2 * sizeof(void*), "a hook of foldingServices is missing from the table");
// callStdProc is also a slot of designatorHooks; the rows are separate because each table has to
// be filled for itself.
static_assert(sizeof(ForInServices) == 2 * sizeof(void*), "a hook of forInServices is missing from the table");
// Both slots are compared with named functions, InlineReplaceGenericTypes and RecallBody.
// Replacing either by a wrapper makes the survey fail until the row names the new function.
static_assert(sizeof(GenericBodyDecoder) == 2 * sizeof(void*),
              "a hook of genericBodyDecoder is missing from the table");
// Both hooks come from the start on both targets, so a generic constant may be instantiated
// without any further set-up of this table.
static_assert(sizeof(GenericConstServices) == 2 * sizeof(void*),
              "a hook of genericConstServices is missing from the table");
// All seven are expected from the start whether or not any header is ever written, since the
// survey writes none.
static_assert(sizeof(HppDeclarationWriters) == 7 * sizeof(void*),
              "a hook of hppDeclarationWriters is missing from the table");
// Both slots follow kCoverage: two filled on x86, two empty on Win64. The size is checked in the
// same way on both.
static_assert(sizeof(ImageCoverageServices) == 2 * sizeof(void*),
              "a hook of imageCoverageServices is missing from the table");
// Six slots, four of them for import stubs and thunks. Their counterparts in importStubServices
// have other names and rows of their own, so a missing filler is reported for the table that lacks
// it.
static_assert(sizeof(ImportCodeServices) == 6 * sizeof(void*),
              "a hook of importCodeServices is missing from the table");
// One hook, filled from the start on both targets.
static_assert(sizeof(ImportLinkServices) == 1 * sizeof(void*),
              "a hook of importLinkServices is missing from the table");
// All six are kStartUp, including the delay-load ones, so they must be present even when nothing
// is loaded with delay.
static_assert(sizeof(ImportStubServices) == 6 * sizeof(void*),
              "a hook of importStubServices is missing from the table");
// Neither slot may be filled. runTrapped is empty because the library's own error trap is the
// answer, so a host or test that sets it must not do so during the start-up the survey looks at.
// forgetContext is empty because the saved context it would drop is not built.
static_assert(sizeof(InsightJobHooks) == 2 * sizeof(void*), "a hook of insightJobHooks is missing from the table");
// Both slots turn together with kInterfaceTables: filled on x86, empty on Win64.
static_assert(sizeof(InterfaceTableServices) == 2 * sizeof(void*),
              "a hook of interfaceTableServices is missing from the table");
// Three slots, all kStartUp. fileTab is also the name of a slot in callStackSymbols, which has a
// row of its own.
static_assert(sizeof(LineTableSymbols) == 3 * sizeof(void*), "a hook of lineTableSymbols is missing from the table");
// Sixteen of the twenty come from the start. inConditionalExpression and tokenText must be empty
// between two {$IF} expressions, so one left set by the start is reported. matchingParLists is
// empty because MatchingParLists itself answers, and overloadSetMethod because its part is not
// built.
static_assert(sizeof(LookupServices) == 20 * sizeof(void*), "a hook of lookupServices is missing from the table");
// The map file has one hook, lineNumbers, expected from the start even if no map is written.
static_assert(sizeof(MapFileHooks) == 1 * sizeof(void*), "a hook of mapFileHooks is missing from the table");
// Both ways of calling through a dot must be filled by the start, on both targets.
static_assert(sizeof(MemberSelectionHooks) == 2 * sizeof(void*),
              "a hook of memberSelectionHooks is missing from the table");
// One hook, kStartUp on both targets; a second one changes the size from one pointer to two and
// stops the build.
static_assert(sizeof(MethodCallServices) == 1 * sizeof(void*),
              "a hook of methodCallServices is missing from the table");
// checkAttributes is also a slot of propertyServices. A start-up that fills one of the two tables
// and forgets the other is caught, because the row names carry the table.
static_assert(sizeof(MethodListServices) == 6 * sizeof(void*),
              "a hook of methodListServices is missing from the table");
// Three hooks that place a message in the source, all expected from the start.
static_assert(sizeof(MsgSourceHooks) == 3 * sizeof(void*), "a hook of msgSourceHooks is missing from the table");
// Four slots are filled. unitFirstSourceFile and unitOwningMemory share one reason and wait for
// the same part, so both rows are due to change when declaration positions of messages are built.
// Until then filling just one of them already fails the survey.
static_assert(sizeof(NameServices) == 6 * sizeof(void*), "a hook of nameServices is missing from the table");
// The three lists of options each have a hook filled by the start, before any option is read by
// the survey.
static_assert(sizeof(OptionServices) == 3 * sizeof(void*), "a hook of optionServices is missing from the table");
// resolveOverloadEx2 and findOverloadedPropSetter are filled; symbolArgument waits for the same
// part as lookupServices.overloadSetMethod, so these two rows belong together and should change
// together.
static_assert(sizeof(OverloadServices) == 3 * sizeof(void*), "a hook of overloadServices is missing from the table");
// One hook through which packages are compiled, filled from the start on both targets.
static_assert(sizeof(PackageBuildServices) == 1 * sizeof(void*),
              "a hook of packageBuildServices is missing from the table");
// Eleven of the thirteen are filled. makeStringPoolSym stays empty because a nameless symbol is
// the intended answer, and requiredPackage is kNotBuilt. The four resource hooks, from
// createResFile to closeResFile, have a row each, so a start that fills the opening one but not
// the closing one is reported.
static_assert(sizeof(PackageEmissionServices) == 13 * sizeof(void*),
              "a hook of packageEmissionServices is missing from the table");
// The row asks only whether mangleName is filled. It does not tell which of the two naming schemes
// was installed, so a wrong choice for the target would not show here.
static_assert(sizeof(PackageExportServices) == 1 * sizeof(void*),
              "a hook of packageExportServices is missing from the table");
// The one slot is kNotBuilt, so after the start the whole table is expected to be empty on both
// targets.
static_assert(sizeof(PackageImportServices) == 1 * sizeof(void*),
              "a hook of packageImportServices is missing from the table");
// Five steps of writing a package, each with its own row, so a step left without a filler is
// reported by its name.
static_assert(sizeof(PackageWriteServices) == 5 * sizeof(void*),
              "a hook of packageWriteServices is missing from the table");
// callDynArrayHigh is filled by the start, while the two insight hooks must be empty once it is
// over. If the start left either of those two set, it would be reported.
static_assert(sizeof(ParameterPassingServices) == 3 * sizeof(void*),
              "a hook of parameterPassingServices is missing from the table");
// Seven slots, all from the start and the same on both targets.
static_assert(sizeof(PropertyServices) == 7 * sizeof(void*), "a hook of propertyServices is missing from the table");
// Three filled, and associatedType empty. It shares its reason with selfInstance and
// instanceResultType of expressionHooks and declaringTypeInstance of expressionServices, so work
// on generic instances concerns four rows in three tables.
static_assert(sizeof(RankServices) == 4 * sizeof(void*), "a hook of rankServices is missing from the table");
// All thirteen come from the start. Several names, such as defaultValue and classTypeValue, are
// slots of expressionHooks as well, and each table has to be filled for itself.
static_assert(sizeof(RecallFixUpServices) == 13 * sizeof(void*),
              "a hook of recallFixUpServices is missing from the table");
// Two slots are filled and four are empty by design. Three of the empty ones leave sizes to the
// layout engine, so installing a filler there would add a second answer next to it and fails the
// survey until the row is changed.
static_assert(sizeof(RecordServices) == 6 * sizeof(void*), "a hook of recordServices is missing from the table");
// Three hooks the scanner uses, all kStartUp, so they are in place before any source is read.
static_assert(sizeof(ScannerServices) == 3 * sizeof(void*), "a hook of scannerServices is missing from the table");
// Three texts of standard routines, each with a filler from the start on both targets.
static_assert(sizeof(StandardRoutineTexts) == 3 * sizeof(void*),
              "a hook of standardRoutineTexts is missing from the table");
// Three slots are filled on both targets: canDropStdProcResult, openScope and closeScope. The two
// probes follow kCoverage, and tamblorStatement must be empty outside a code-insight job. After
// the start x86 therefore has five of the six filled and Win64 three.
static_assert(sizeof(StatementHooks) == 6 * sizeof(void*), "a hook of statementHooks is missing from the table");
// Four kinds of structured type, each with its own parser, all expected from the start.
static_assert(sizeof(StructuredTypeParsers) == 4 * sizeof(void*),
              "a hook of structuredTypeParsers is missing from the table");
// One hook, kStartUp on both targets.
static_assert(sizeof(SymbolVersionServices) == 1 * sizeof(void*),
              "a hook of symbolVersionServices is missing from the table");
// Twelve slots, all from the start. They include select, makeCurrent and clear, which have to be
// filled even though the survey never checks what they do.
static_assert(sizeof(SymtabCompStates) == 12 * sizeof(void*), "a hook of symtabCompStates is missing from the table");
// build and release form a pair with separate rows, so a table that can be built but not released
// is reported.
static_assert(sizeof(SymtabFileTables) == 3 * sizeof(void*), "a hook of symtabFileTables is missing from the table");
// Nineteen of the 22 are filled. lookup and overloadNext wait for one part and share one reason,
// so filling them is one step. methodMemberClash waits for another part and can change state
// without them.
static_assert(sizeof(SymtabServices) == 22 * sizeof(void*), "a hook of symtabServices is missing from the table");
// The only table of several hooks in which every row is kInsight: after the start all eleven slots
// must be empty. A hook still set at that point would be active in an ordinary compile, with no
// code-insight job running.
static_assert(sizeof(TamblorHooks) == 11 * sizeof(void*), "a hook of tamblorHooks is missing from the table");
// Nine checks on types, all filled from the start, with no exception for either target.
static_assert(sizeof(TypeCheckServices) == 9 * sizeof(void*), "a hook of typeCheckServices is missing from the table");
// instantiateGenericProc must be empty after the start, like the slot of the same name in
// callHooks. Both rows give the same reason, so a change to when the decoder fills them concerns
// both tables.
static_assert(sizeof(TypeCloneHooks) == 3 * sizeof(void*), "a hook of typeCloneHooks is missing from the table");
// Three slots from the start; makeInitializeValueNode, compileBody and emitFlagStorage are filled
// on both targets.
static_assert(sizeof(TypeInitializerServices) == 3 * sizeof(void*),
              "a hook of typeInitializerServices is missing from the table");
// The five steps of instantiating a type are all installed by the start, so none may be left for
// the first generic type to install.
static_assert(sizeof(TypeInstantiationHooks) == 5 * sizeof(void*),
              "a hook of typeInstantiationHooks is missing from the table");
// One slot of each kind: consolidateImplementsPropType is filled, and alignAttributeValue is empty
// because the value comes from the symbol's custom attributes.
static_assert(sizeof(TypeLayoutServices) == 2 * sizeof(void*),
              "a hook of typeLayoutServices is missing from the table");
// Eight slots are filled for good; corrupt is set only while a reader that refuses damaged files
// is reading. It must be empty after the start, so a start-up that reads such a file has to clear
// the slot again before it returns.
static_assert(sizeof(UnitCoderServices) == 9 * sizeof(void*), "a hook of unitCoderServices is missing from the table");
// Of the 34 slots 28 are filled on both targets. The two coverage hooks follow kCoverage, the two
// tamblor hooks must be empty outside a code-insight job, isCurrentTargetUnit is empty by design,
// and verifyUnitAttributes waits for its part. That leaves 30 filled on x86 and 28 on Win64.
static_assert(sizeof(UnitCompileServices) == 34 * sizeof(void*),
              "a hook of unitCompileServices is missing from the table");
// Nine hooks for freeing a unit, all from the start. They have to be present before the first unit
// exists, which is the moment the survey looks.
static_assert(sizeof(UnitFreeServices) == 9 * sizeof(void*), "a hook of unitFreeServices is missing from the table");
// Writers and readers of a unit's image share this table, and each slot has a row, so a start that
// fills writeSymbols but forgets readEntry is reported.
static_assert(sizeof(UnitImageServices) == 11 * sizeof(void*), "a hook of unitImageServices is missing from the table");
// setDisassemblyStream is also a slot of unitCompileServices; both rows are kStartUp and are
// tested separately.
static_assert(sizeof(UnitOutputServices) == 3 * sizeof(void*),
              "a hook of unitOutputServices is missing from the table");
// One hook, expected from the start even when no package is in use.
static_assert(sizeof(UnitPackageLoading) == 1 * sizeof(void*),
              "a hook of unitPackageLoading is missing from the table");
// One hook, stringType, the same on both targets.
static_assert(sizeof(UnitSymServices) == 1 * sizeof(void*), "a hook of unitSymServices is missing from the table");
// variantPartsOf and setVariantParts are the two directions of one exchange, and the survey
// requires both to be filled.
static_assert(sizeof(UnitTypeEntryServices) == 2 * sizeof(void*),
              "a hook of unitTypeEntryServices is missing from the table");
// One hook, isAliasUnit, filled from the start.
static_assert(sizeof(UnitUseServices) == 1 * sizeof(void*), "a hook of unitUseServices is missing from the table");
// The two rows are checked at different times. findRoutine must be FindRoutineAtLoad after the
// start, while varToLStr is looked at only inside the evaluation.
static_assert(sizeof(ValueFormatHooks) == 2 * sizeof(void*), "a hook of valueFormatHooks is missing from the table");
// All three hooks are kEvaluation, so nothing is demanded of this table until an evaluation has
// been started.
static_assert(sizeof(ValueTextServices) == 3 * sizeof(void*), "a hook of valueTextServices is missing from the table");
// initialize may be any filler, while absoluteTarget must be ParseAbsoluteTarget. The same number
// of hooks with other fillers would satisfy this size check, and only the survey itself would
// notice.
static_assert(sizeof(VariableSectionServices) == 2 * sizeof(void*),
              "a hook of variableSectionServices is missing from the table");

// The rows that disagree after the library's start, then in an evaluation, each written out; their count.
int SurveyMismatches() {
    // Counts disagreements, not rows. A failed start of the evaluation adds one more that belongs
    // to no row, and the caller only asks whether the total is zero.
    int mismatches = 0;
    // Reports a row and goes on, so that one run shows all disagreements and not just the first.
    // The counter is captured by reference; with a copy the function would return zero whatever
    // was found.
    auto disagree = [&](const HookRow& row, const char* what) {
        // Written to stderr because GoogleTest collects the stderr of a death test's child process
        // and shows it when the test fails. For an empty callHooks.readTypeArgs the line begins
        // "callHooks.readTypeArgs is empty after the start".
        std::fprintf(stderr, "%s %s (%s)\n", row.name, what, row.reason);
        // Only this line and the check of processState change the count, so each printed line
        // stands for exactly one mismatch.
        ++mismatches;
    };
    // Must come before the first pass, which looks at what this start leaves behind. Nothing in
    // this function touches the library earlier, so the hooks seen are not the result of other
    // work.
    CompilerInit0();
    // The first pass, with no process, evaluation or code-insight job started by the survey. It
    // also runs before the fake kernel is installed, so that nothing the evaluation sets can be
    // taken for the work of the start-up.
    for (const HookRow& row : kHooks) {
        // Asked once and kept, as both conditions below need the same answer.
        bool filled = row.filled();
        // For a row that compares with a named function this text also appears when another
        // function is in the slot, because filled() is false then as well. The reason printed
        // after it gives the expected name.
        if (row.state == kStartUp && !filled) disagree(row, "is empty after the start");
        // Covers kInsight, kWhileInUse, kEmptyIsBuilt and kNotBuilt in one test. kEvaluation is
        // left out because this pass makes no claim about those hooks. For one row this condition
        // and the one above exclude each other, so a row is counted at most once in this pass.
        if (row.state != kStartUp && row.state != kEvaluation && filled) disagree(row, "is filled after the start");
    }
    // An evaluation fills the evaluator's own hooks.
    FakeKernel kernel;
    // Set before StartProcess and initEvaluate, so that both find the fake kernel in place of a
    // real debugger. The pointer refers to a local object and must therefore be cleared before
    // this function returns.
    evalClientOps = &kernel;
    // The process is started first and the evaluation opened in it. The order matters, since the
    // state tested just below is that of processState.
    StartProcess();
    // The step after which the kEvaluation hooks are expected to be filled. It needs the matching
    // doneEvaluate below, once the rows have been asked.
    initEvaluate();
    // Makes sure that an evaluation is really under way; otherwise empty hooks in the second pass
    // would be blamed on their fillers. The survey still goes on after this message, so the rows
    // are listed too, and this line explains why they are empty.
    if (processState.state != kProcEvaluating) {
        std::fprintf(stderr, "no evaluation started\n");
        // Counted as well as printed, so the survey fails even if all the kEvaluation hooks happen
        // to be filled without an evaluation.
        ++mismatches;
    }
    // The second pass has to stand between initEvaluate and doneEvaluate. It asks only the
    // kEvaluation rows, eighteen of them in four tables, and looks only for empty slots; the other
    // states are not tested again while the evaluation runs.
    for (const HookRow& row : kHooks)
        if (row.state == kEvaluation && !row.filled()) disagree(row, "is empty in an evaluation");
    // Ends the evaluation while the kernel is still installed. Clearing evalClientOps first would
    // leave the closing step without the kernel the evaluation was opened with.
    doneEvaluate();
    // The kernel is destroyed when the function returns, so the global pointer is dropped first
    // and does not point at a dead object during the process's exit.
    evalClientOps = nullptr;
    // The plain count. The caller turns it into an exit code of 0 or 1.
    return mismatches;
}

// In a process of its own, so that no other test's fillers or emptied tables are seen: the hooks
// are as a host's first start of the library leaves them.
TEST(LibraryHookSurvey, EveryHookIsAsTheTableSaysAfterTheLibrarysStart) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // In the "threadsafe" style GoogleTest starts the test program anew for the child and runs
    // only this test there, so the library's tables begin unfilled; the flag has to be set before
    // this statement to take effect. The count becomes 0 or 1 because POSIX systems keep only
    // eight bits of an exit status: 256 mismatches passed on directly would read as 0. std::exit
    // keeps SurveyMismatches from returning into the test body of the child.
    EXPECT_EXIT(std::exit(SurveyMismatches() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
