// The compiler library's start and the start of each compile job.

#include "body_recall.h"
#include "inline_expansion.h"
#include "compiler_library.h"

#include "anonymous_methods.h"
#include "asm_block_services.h"
#include "block_services.h"
#include "calc_temps.h"
#include "expr_optimize.h"
#include "code_gen_hooks.h"
#include "built_hooks.h"
#include "compile_context.h"
#include "compile_driver.h"
#include "compile_engine.h"
#include "compile_state_file.h"
#include "designators.h"
#include "constant_entries.h"
#include "constant_expressions.h"
#include "constant_sections.h"
#include "diagnostics.h"
#include "emission_services.h"
#include "directive_words.h"
#include "debug_image_form.h"
#include "documentation_buffer.h"
#include "documentation_hooks.h"
#include "expression_state.h"
#include "header_file.h"
#include "image_writer.h"
#include "initialization_parts.h"
#include "library_output.h"
#include "link_names.h"
#include "memory.h"
#include "multibyte_text.h"
#include "object_loading.h"
#include "options.h"
#include "proc_block_flush.h"
#include "resource_services.h"
#include "resource_string_sections.h"
#include "routine_blocks.h"
#include "runtime_init_tables.h"
#include "scanner.h"
#include "section_services.h"
#include "standard_routine_hooks.h"
#include "statement_parser.h"
#include "symbol_names.h"
#include "symbol_versions.h"
#include "symbol_table.h"
#include "type_info_services.h"
#include "type_sections.h"
#include "unit_services.h"
#include "unit_use.h"
#include "variant_dispatch.h"
#include "vmt_services.h"
#include "compilation_units.h"

#ifdef QX_TARGET_X86
#include "classic_link_names.h"
#include "coverage_hooks.h"
#include "entry_parameters.h"
#include "listing_disassembler.h"
#include "omf_module.h"
#include "x86_entry_parameters.h"
#include "package_library.h"
#endif

void StartCompilerLibrary() {
    HZStartup();
    InitMbcsTable();
    InitScanner();
    InitDefOptions();
    InitSymtab();
    InitDecl();
    // Initial values are read by the expression parser and checked by the analyser: its tables
    // and hooks start with the library.
    InitExpr();
    UnitInit();
    InstallCompilerLibraryServices();
    InitializeCompileEngine();
}

void InstallCompilerLibraryServices() {
    blockServices.constSection = [] { ConstSection(nullptr, 0); };
    blockServices.typeSection = [] { TypeSection(nullptr, 0); };
    blockServices.resStringSection = ResStringSection;
    blockServices.parseProgramMain = ParseProgramMain;
    blockServices.makeRuntimeInitTables = MakeRuntimeInitTables;
    blockServices.parseInitialization = ParseInitialization;
    blockServices.makeFinalization = MakeFinalization;
    blockServices.appendUnitRoutine = AppendUnitRoutine;
    InstallProcBlockFlush();
    // Every body is parsed into its statement tree, identifiers resolved by the designators.
    InstallStatementParser();
    InstallDesignators();
    InstallVariantDispatch();
    // Calls of standard routines, and System's declarations of them.
    InstallStandardRoutines();
    // Constant sections, typed constants and directives read their values through the analyser.
    sectionConstants = {analyser::ConstExpr, analyser::ConstExprOfType, analyser::ConstExprWithSym};
    directiveConstExpr = analyser::DirectiveConstExpr;
    // Anonymous methods, method references and method values in expressions.
    InstallAnonymousMethods();
    // Calls of inline routines are replaced by their recorded bodies before code is generated.
    InstallInlineExpansion();
    // Instances of generic routines and constants get their code from their generic's recorded body.
    InstallBodyRecall();
    sectionServices.appendUnitRoutine = AppendUnitRoutine;
    // Code, data, fixups, lines, scopes, references and link symbols go to the emission buffer.
    InstallEmissionServices();
    InstallResourceServices();
    // Object files named by $L are loaded into the unit when its body begins.
    InstallObjectLoading();
    // The constant pool, stubs, routine alignment and the code listing of the code generator.
    InstallCodeGenerationServices();
    // The map file lists the line pairs of the debug information's line walk.
    InstallDebugInfoGeneration();
    // Routine bodies are prepared by the temporaries pass before the x86 code generator runs.
    InstallTemporariesPass();
    // Before them, the common-subexpression walk weighs the variables and shares repeated values.
    InstallExprOptimizer();
    // The package information table refers to type information records.
    InstallTypeInfoServices();
    // Classes, helpers and objects get their virtual method tables when pending symbols are flushed.
    InstallVmtServices();
    InstallUnitServices();
    InstallUnitUses();
    // Packages export their symbols under their C++ link names.
    InstallLinkNameMangling();
#ifdef QX_TARGET_X86
    // The x86 library's packages export under classic C++ link names instead.
    InstallClassicLinkNames();
    // Routines' parameters are laid out by the x86 code generator's conventions.
    x86::InstallParameterAllocation();
    // The call stack of a routine stopped on its first instruction finds its parameters the same way.
    InstallX86EntryParameters();
    // The code listing decodes the x86 build's instructions into assembler text.
    InstallListingDisassembler();
    // Units compiled under -J or -JP are also written as OMF object modules.
    InstallObjectFileOutput();
    // With -VC statements and conditions are probed, and the link updates the coverage library.
    InstallCoverage();
#endif
    InstallBuiltHooks();
    // A finished package's C++ header, when C++ output is asked for.
    InstallCppHeaders();
    // A finished package compiled for C or C++ use gets its header through the library output steps.
    InstallLibraryOutput();
#ifdef QX_TARGET_X86
    // The x86 build writes a package's static OMF library (-JL) or its librarian response file.
    InstallPackageLibraryOutput();
#endif
    // Assembler bodies of routines, and the x86 build's asm statements, through the target's assembler.
    InstallAsmBlocks();
    // --doc writes each finished unit's XML documentation; --symbol-report its imports.
    InstallDocumentationWriters();
    // The link step writes the program, library or package image, and the compile-state file with -VR.
    compileDriverServices.linkToDisk = LinkToDisk;
    compileDriverServices.saveCompState = [](const char* name) { SaveCompStateImpl(name); };
    // Messages carry the lines of the unit's own source.
    msgSourceHooks.translateLine = [](std::int32_t, std::int32_t*, char*) { return 0; };
}

void StartCompileJob() {
    totalLines = 0;
    userBreakFlag = false;
    fatalErrorFlag = false;
    errStatus = 0;
    errCnt = 0;
    jobErrCnt = 0;
    // Units compiled under these options carry their fingerprint.
    compOptions.optionsVersion = CompOptionsVersion(compOptions);
    ClearMultipleMessageSupressionCache();
    InitLinker();
}
