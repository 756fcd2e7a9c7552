// A compile driver over in-memory sources: start-up, per-compile and per-unit steps, the phases
// of each unit, and used units compiled from source before their users go on.

#include "compile_driver.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_services.h"
#include "initialization_parts.h"
#include "runtime_init_tables.h"
#include "code_pages.h"
#include "compilation_units.h"
#include "conditional_symbols.h"
#include "constant_sections.h"
#include "resource_string_sections.h"
#include "type_sections.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "expression_state.h"
#include "include_files.h"
#include "lookup_services.h"
#include "memory.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "options.h"
#include "routine_block_generation.h"
#include "routine_blocks.h"
#include "scanner.h"
#include "scanner_code_pages.h"
#include "section_services.h"
#include "source_reader.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_services.h"
#include "unit_symbols.h"
#include "dependency_files.h"
#include "uses_clauses.h"
#include "message_ids.h"

namespace {

struct Source {
    std::string name;
    std::string text;
};
struct Loaded {
    std::string name;
    UnitRecord* unit;
};

std::vector<Source> sources;
std::vector<Loaded> loaded;
int nesting = 0;

bool SameName(const std::string& a, const char* b) { return NameCmp(a.c_str(), b) == 0; }

const Source* FindSource(const char* name) {
    for (const Source& s : sources)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

// The special-unit bit of a run-time unit's name.
std::uint8_t SpecialBit(const char* name) {
    if (NameCmp(name, "System") == 0) return 0x01;
    if (NameCmp(name, "SysInit") == 0) return 0x02;
    if (NameCmp(name, "System.Variants") == 0) return 0x04;
    return 0;
}

// Everything of the unit that uses another one, put aside while that one compiles; restored
// also when a fatal error unwinds through the nested compile.
class SuspendedUnit {
public:
    SuspendedUnit()
        : scanner_(scannerState),
          token_(std::make_unique<Token>(token)),
          options_(std::make_unique<OptionsRecord>(compOptions)),
          symtab_(symtabState),
          level_(decLevel),
          zone_(unitZone),
          tmpZone_(utmpZone),
          special_(specialUnits),
          root_(rootBlock),
          current_(currBlock),
          temps_(tempVarCounter) {}
    ~SuspendedUnit() {
        ScannerCleanup();
        scannerState = scanner_;
        token = *token_;
        compOptions = *options_;
        symtabState = symtab_;
        decLevel = level_;
        unitZone = zone_;
        utmpZone = tmpZone_;
        specialUnits = special_;
        rootBlock = root_;
        currBlock = current_;
        tempVarCounter = temps_;
        ResetScannerCodePage();
    }
    SuspendedUnit(const SuspendedUnit&) = delete;
    SuspendedUnit& operator=(const SuspendedUnit&) = delete;

private:
    ScannerState scanner_;
    std::unique_ptr<Token> token_;
    std::unique_ptr<OptionsRecord> options_;
    SymtabState symtab_;
    std::int8_t level_;
    HZDesc* zone_;
    HZDesc* tmpZone_;
    std::uint8_t special_;
    ProcBlock* root_;
    ProcBlock* current_;
    std::int32_t temps_;
};

// The steps of one unit: fresh scanner and options, the unit's zones and tables, the phases.
UnitRecord* CompileUnit(const Source& source, bool main) {
    scannerState = ScannerState{};
    token = Token{};
    compOptions = defOptions;
    SetScannerCodePage(defaultScannerCodePage);
    InitDefines();
    EnterDefines(compOptions.defines);
    specialUnits = static_cast<std::uint8_t>(specialUnits & ~SpecialBit(source.name.c_str()));

    symtabState = SymtabState{};
    symtabState.genFwdTail = &symtabState.genFwdSyms;
    symtabState.pendingGenTail = &symtabState.pendingGenSyms;
    rootBlock = currBlock = nullptr;
    tempVarCounter = 0;
    UnitRecord* unit = NewUnit(source.name.c_str());
    StartSymtab(unit);
    if (main) unit->flags |= kUnitMain;
    AttachUnit(unit);
    loaded.push_back({source.name, unit});

    // A source in memory is read as a file is: a UTF-8 byte-order mark makes it UTF-8 text (and
    // is not part of it); without one it is in the default source code page.
    const char* text = source.text.c_str();
    bool utf8 = std::strncmp(text, "\xEF\xBB\xBF", 3) == 0;
    OpenString(utf8 ? text + 3 : text);
    if (utf8) SetScannerCodePage(kCpUtf8);
    std::string fileName = source.name + ".pas";
    std::strncpy(scannerState.fileName, fileName.c_str(), sizeof scannerState.fileName - 1);
    scannerState.fileIndex = AttachDepFile(kDepSource, 0, scannerState.fileName);
    Scan();
    scannerState.unitKind = UnitKindOfFirstToken();
    if (scannerState.unitKind == tPackageStart) unit->flags |= kUnitPackage;
    if (scannerState.unitKind == tLibrary) unit->flags |= kUnitLibrary;
    ParseHeader();
    CompileUnitHeader();
    if (unit->phase == 1) CompileUnitInterface();
    CompileUnitImplementation();
    // A driver would compile other units meanwhile; here the passes simply run again.
    for (int rounds = 0; !CompileUnitFinalize() && rounds < 16; ++rounds) {}
    HZStop(unit->zone);
    return unit;
}

UnitRecord* UseFromSource(const char* name, UnitRecord*) {
    if (UnitRecord* unit = FindCompiledUnit(name)) return unit;
    const Source* source = FindSource(name);
    if (!source) Fatal(kMsgUnitNotFound, name, ".xqu");
    SuspendedUnit suspended;
    ++nesting;
    UnitRecord* unit = nullptr;
    struct Guard {
        ~Guard() { --nesting; }
    } guard;
    unit = CompileUnit(*source, false);
    return unit;
}

UnitRecord* FindLoaded(const char* name) { return FindCompiledUnit(name); }

}  // namespace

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
    InstallCompileDriver();
}

void InstallCompileDriver() {
    lookupServices.unitUse = UseFromSource;
    lookupServices.unitFind = FindLoaded;
    // This parser's own sections and initialization parts, whatever an earlier user installed.
    blockServices.constSection = [] { ConstSection(nullptr, 0); };
    blockServices.typeSection = [] { TypeSection(nullptr, 0); };
    blockServices.resStringSection = ResStringSection;
    blockServices.parseProgramMain = ParseProgramMain;
    blockServices.makeRuntimeInitTables = MakeRuntimeInitTables;
    blockServices.parseInitialization = ParseInitialization;
    blockServices.makeFinalization = MakeFinalization;
    blockServices.appendUnitRoutine = AppendUnitRoutine;
    blockServices.flushProcBlockTree = FlushProcBlockTree;
    sectionServices.appendUnitRoutine = AppendUnitRoutine;
    InstallUnitServices();
    // Messages carry the lines of the unit's own source.
    msgSourceHooks.translateLine = [](std::int32_t, std::int32_t*, char*) { return 0; };
}

void AddSourceUnit(const char* name, const char* text) {
    for (Source& s : sources) {
        if (SameName(s.name, name)) {
            s.text = text;
            return;
        }
    }
    sources.push_back({name, text});
}

void ClearSourceUnits() { sources.clear(); }

UnitRecord* FindCompiledUnit(const char* name) {
    for (const Loaded& l : loaded) {
        if (SameName(l.name, name)) return l.unit;
        if (l.unit->unitSym && NameCmp(l.unit->unitSym->name, name) == 0) return l.unit;
    }
    return nullptr;
}

UnitRecord* CompileSourceUnit(const char* name) {
    const Source* source = FindSource(name);
    if (!source) return nullptr;
    errCnt = 0;
    ClearMultipleMessageSupressionCache();
    std::uint8_t special = specialUnits;
    UnitRecord* unit = nullptr;
    struct Call {
        const Source* source;
        UnitRecord** unit;
    } call{source, &unit};
    int rc = UnwindProtect(
        [](void* arg) {
            auto* c = static_cast<Call*>(arg);
            SuspendedUnit outer;
            *c->unit = CompileUnit(*c->source, true);
            return 0;
        },
        &call);
    specialUnits = special;
    return rc == 0 ? unit : nullptr;
}

void ReleaseCompiledUnits() {
    UnitFreeAll();
    loaded.clear();
    unitZone = utmpZone = nullptr;
}
