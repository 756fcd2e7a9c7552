/*
 * Builds the units of a small image by hand and reads the tables of a written image back.
 * BeginImage starts System, SysInit and the main unit; a test then adds routines, imports and
 * exports through the Unit methods, which collect code blocks; EndImage finishes the units and
 * hands them to the base fixture. The code bytes are copied in only after the fixture has laid out
 * the blocks. The readers start from a data directory and turn each RVA into a file offset through
 * At.
 */
#include "import_fixture.h"

#include <cstring>

#include "MissingPrerequisite.h"
#ifndef _WIN32
#include "command_output.h"
#endif
#include "export_sections.h"
#include "fixups.h"
#include "memory.h"
#include "name_hash.h"
#include "needed_symbols.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

#ifdef QX_TARGET_X86
constexpr std::uint32_t kReadSlot = 4;
#else
constexpr std::uint32_t kReadSlot = 8;
#endif

// The name is stored at the end of the symbol, so the allocation is the fixed part, the name's
// length and 1 for the NUL; the memory belongs to the unit's zone.
Symbol* NewEntry(UnitRecord* unit, std::uint8_t kind, const char* name) {
    auto* s = static_cast<Symbol*>(
        HZAllocAlignedZ(unit->zone, kSymFixedSize + static_cast<std::int32_t>(std::strlen(name)) + 1));
    std::strcpy(s->name, name);
    s->kind = kind;
    return s;
}

// The delay-load helper: rcx the DLL's descriptor, rdx the routine's address slot. It loads the
// DLL by the descriptor's name, finds the routine by the hint/name entry at the slot's place in the
// name table, stores its address in the slot and returns it.
const std::vector<std::uint8_t> kHelperCode = {0x53, 0x56, 0x57,                 // push rbx; push rsi; push rdi
                                               0x48, 0x83, 0xEC, 0x20,           // sub rsp, 0x20
                                               0x48, 0x89, 0xCE,                 // mov rsi, rcx
                                               0x48, 0x89, 0xD7,                 // mov rdi, rdx
                                               0x48, 0x8D, 0x1D, 0,    0, 0, 0,  // lea rbx, [__ImageBase]
                                               0x8B, 0x4E, 0x04,                 // mov ecx, [rsi + 4]: the DLL name
                                               0x48, 0x01, 0xD9,                 // add rcx, rbx
                                               0xFF, 0x15, 0,    0,    0, 0,     // call [LoadLibraryA]
                                               0x48, 0x89, 0xC1,                 // mov rcx, rax
                                               0x8B, 0x56, 0x0C,              // mov edx, [rsi + 12]: the address table
                                               0x48, 0x01, 0xDA,              // add rdx, rbx
                                               0x49, 0x89, 0xF8,              // mov r8, rdi
                                               0x49, 0x29, 0xD0,              // sub r8, rdx
                                               0x8B, 0x56, 0x10,              // mov edx, [rsi + 16]: the name table
                                               0x48, 0x01, 0xDA,              // add rdx, rbx
                                               0x42, 0x8B, 0x14, 0x02,        // mov edx, [rdx + r8]
                                               0x48, 0x01, 0xDA,              // add rdx, rbx
                                               0x48, 0x83, 0xC2, 0x02,        // add rdx, 2: past the hint
                                               0xFF, 0x15, 0,    0,    0, 0,  // call [GetProcAddress]
                                               0x48, 0x89, 0x07,              // mov [rdi], rax
                                               0x48, 0x83, 0xC4, 0x20,        // add rsp, 0x20
                                               0x5F, 0x5E, 0x5B, 0xC3};       // pop rdi; pop rsi; pop rbx; ret

}  // namespace

Symbol* ImportTablesTest::Unit::Routine(const char* name, bool stub) {
    Symbol* s = fixture->Add(kSymProc, name, fixture->Type(0, 2, kFormProcedure));
    if (stub) s->memberFlags |= kLinkSymImportStub;
    return s;
}

Symbol* ImportTablesTest::Unit::Data(const char* name, std::int32_t size, std::uint8_t alignCode) {
    return fixture->Add(kSymTypedConst, name, fixture->Type(size, alignCode));
}

void ImportTablesTest::Unit::Code(Symbol* sym, std::vector<std::uint8_t> bytes, std::vector<FixtureUnit::Fix> fixes) {
    blocks.push_back({sym, std::move(bytes), std::move(fixes)});
}

// Finds the DLL by exact spelling, so "A.dll" and "a.dll" in one unit become two libraries. A new
// library and each entry go to the front of their lists, so the last one added is met first.
Symbol* ImportTablesTest::Unit::Import(const char* dll, const char* name, std::int16_t number) {
    UnitRecord* u = fixture->unit;
    Symbol* lib = u->libraries;
    while (lib && std::strcmp(lib->name, dll) != 0) lib = lib->next;
    if (!lib) {
        lib = NewEntry(u, kSymUnit, dll);
        lib->next = u->libraries;
        u->libraries = lib;
    }
    Symbol* entry = NewEntry(u, kSymClassVarStorage, name);
    entry->flags = kLinkSymEndsRun;
    entry->slot = number;
    entry->next = lib->symLink;
    lib->symLink = entry;
    return entry;
}

Symbol* ImportTablesTest::Unit::ImportStub(const char* name, Symbol* entry) {
    Symbol* stub = Routine(name, true);
    // jmp [rip + disp32]: the displacement is at offset 2, and the entry stands for the slot
    // jumped through.
    Code(stub, {0xFF, 0x25, 0, 0, 0, 0}, {{2, fixRel32, entry}});
    return stub;
}

Symbol* ImportTablesTest::Unit::DelayedStub(const char* dll, const char* name, Symbol* helperRoutine) {
    UnitRecord* u = fixture->unit;
    bool firstOfDll = true;
    // Asked before DelayedImport adds this routine, or its DLL would look already present.
    for (Symbol* lib = u->delayedLibraries; lib; lib = lib->next) firstOfDll &= std::strcmp(lib->name, dll) != 0;
    Symbol* entry = fixture->DelayedImport(dll, name);
    // The last symbol of the chain that starts at the entry is taken as the DLL's descriptor.
    Symbol* descriptor = entry;
    while (descriptor->next) descriptor = descriptor->next;
    Symbol* stub = Routine(name, true);
    Code(stub, {0xFF, 0x25, 0, 0, 0, 0, 0x90, 0x90}, {{2, fixRel32, entry}});
    Symbol* loader = nullptr;
    std::string loaderName = std::string("$load_") + dll;
    if (firstOfDll) {
        // Entered by a jump from a thunk, with the thunk's rdx on the stack; the last pop takes it
        // back. The return address, four pushes and 0x28 bytes make 8 + 32 + 40 = 80, which keeps
        // the stack on a multiple of 16 at the call and leaves the callee its 32 bytes.
        loader = Routine(loaderName.c_str());
        // push rcx; lea rcx, [descriptor]; push r8; push r9; sub rsp, 0x28; call helper;
        // add rsp, 0x28; pop r9; pop r8; pop rcx; pop rdx; jmp rax
        Code(loader,
             {0x51, 0x48, 0x8D, 0x0D, 0,    0,    0,    0,    0x41, 0x50, 0x41, 0x51, 0x48, 0x83, 0xEC, 0x28, 0xE8,
              0,    0,    0,    0,    0x48, 0x83, 0xC4, 0x28, 0x41, 0x59, 0x41, 0x58, 0x59, 0x5A, 0xFF, 0xE0},
             {{4, fixRel32, descriptor}, {17, fixRel32, helperRoutine}});
    } else {
        for (const CodeBlock& b : blocks)
            if (loaderName == b.symbol->name) loader = b.symbol;
    }
    std::string thunkName = std::string("$thunk_") + name;
    // The thunk passes its slot in rdx, the helper's second argument. It jumps rather than calls,
    // so the caller's return address stays in place and the loader's jmp rax enters the routine as
    // if called directly.
    Symbol* thunk = Routine(thunkName.c_str(), true);
    // push rdx; lea rdx, [slot]; jmp loader
    Code(thunk, {0x52, 0x48, 0x8D, 0x15, 0, 0, 0, 0, 0xE9, 0, 0, 0, 0}, {{4, fixRel32, entry}, {9, fixRel32, loader}});
    return stub;
}

void ImportTablesTest::Unit::Export(Symbol* sym, const char* name, std::int32_t index) {
    NewExport(fixture->unit, sym, index, name);
}

void ImportTablesTest::Unit::Finish() {
    for (const CodeBlock& b : blocks) fixture->Block(b.symbol, static_cast<std::uint32_t>(b.bytes.size()), b.fixes);
    fixture->Finish();
    auto* code = static_cast<std::uint8_t*>(fixture->unit->emitted[kEmitCode].data);
    for (const CodeBlock& b : blocks) {
        // An empty vector may give a null data pointer, which memcpy must not get even for 0
        // bytes.
        if (!b.bytes.empty()) std::memcpy(code, b.bytes.data(), b.bytes.size());
        code += b.bytes.size();
    }
}

void ImportTablesTest::SetUp() {
    ImageTest::SetUp();
    sys = {};
    init = {};
    prog = {};
    helper = nullptr;
}

// Starts from empty units, so one test can build several images in turn. The helper and its two
// imports are made only when a name is given.
void ImportTablesTest::BeginImage(std::uint32_t mainFlags, const char* helperName) {
    sys = {};
    init = {};
    prog = {};
    sys.fixture = std::make_unique<FixtureUnit>("System");
    systemUnit = sys.fixture->unit;
    init.fixture = std::make_unique<FixtureUnit>("SysInit");
    sysinitUnit = init.fixture->unit;
    Symbol* ptrToNil = init.Data("PtrToNil", 8);
    init.fixture->Add(kSymVar, "TlsIndex", init.fixture->Type(4, 2));
    Symbol* imageBase = init.fixture->Add(kSymAbsolute, "__ImageBase");
    init.Code(ptrToNil, std::vector<std::uint8_t>(8, 0));
    helper = nullptr;
    if (helperName) {
        helper = init.Routine(helperName);
        Symbol* load = init.Import("kernel32.dll", "LoadLibraryA");
        Symbol* find = init.Import("kernel32.dll", "GetProcAddress");
        // The offsets are those of three displacements in kHelperCode: the lea's at 16 and the two
        // calls' at 28 and 66. A change to the code's length before them moves them.
        init.Code(helper, kHelperCode, {{16, fixRel32, imageBase}, {28, fixRel32, load}, {66, fixRel32, find}});
    }
    prog.fixture = std::make_unique<FixtureUnit>("P", kUnitMain | mainFlags);
    mainBlock = prog.Routine("P");
    prog.fixture->unit->unitSym = mainBlock;
}

void ImportTablesTest::EndImage(std::vector<std::uint8_t> code, std::vector<FixtureUnit::Fix> fixes) {
    // The blocks a test added since BeginImage are already in the list, hence the insertion in
    // front of them.
    prog.blocks.insert(prog.blocks.begin(), CodeBlock{mainBlock, std::move(code), std::move(fixes)});
    // The main block was added first, so its block comes first too.
    Symbol* halt = sys.Routine("Halt");
    sys.Code(halt, {0xC3});
    sys.Finish();
    init.Finish();
    prog.Finish();
    main.reset(prog.fixture.release());
    prog.fixture.reset();
    system.reset(sys.fixture.release());
    sysinit.reset(init.fixture.release());
}

// Turns an RVA into a file offset: with a section at RVA 0x2000 whose data starts at 0x600 in the
// file, 0x2010 gives 0x610. An RVA in no section is recorded as a test failure and gives 0.
std::uint32_t ImportTablesTest::At(const ImageView& image, std::uint32_t rva) {
    for (const ImageSection& s : image.sections)
        if (rva >= s.rva && rva < s.rva + std::max(s.virtualSize, s.rawSize)) return s.rawOffset + rva - s.rva;
    ADD_FAILURE() << "no section holds " << rva;
    return 0;
}

std::string ImportTablesTest::StringAt(const ImageView& image, std::uint32_t rva) {
    return std::string(image.bytes.c_str() + At(image, rva));
}

// Walks the directory to its zero entry and each lookup table to its zero slot; an image without
// the directory gives an empty list.
std::vector<ReadImport> ImportTablesTest::ReadImports(const ImageView& image) {
    std::vector<ReadImport> out;
    std::uint32_t directory = image.Directory(1).first;
    if (!directory) return out;
    for (std::uint32_t d = directory;; d += 20) {
        std::uint32_t lookup = image.U32(At(image, d)), name = image.U32(At(image, d + 12)),
                      address = image.U32(At(image, d + 16));
        if (!lookup && !name && !address) break;
        std::string dll = StringAt(image, name);
        for (std::uint32_t i = 0;; ++i) {
            std::uint64_t entry =
                kReadSlot == 8 ? image.U64(At(image, lookup + 8 * i)) : image.U32(At(image, lookup + 4 * i));
            if (!entry) break;
            ReadImport r;
            r.dll = dll;
            r.entry = entry;
            // The lookup and address tables run in parallel, so the slot has the entry's index: a
            // table at 0x3040 with index 2 and 8-byte slots gives 0x3050.
            r.slotRva = address + kReadSlot * i;
            // The top bit, 63 or 31, tells an ordinal; without it the entry is the RVA of a 16-bit
            // hint with the name 2 bytes on.
            r.byOrdinal = (entry >> (8 * kReadSlot - 1)) != 0;
            if (!r.byOrdinal) {
                auto at = static_cast<std::uint32_t>(entry);
                r.hint = image.U16(At(image, at));
                r.name = StringAt(image, at + 2);
            }
            out.push_back(r);
        }
    }
    return out;
}

// Each block is an 8-byte header, the page's RVA and the block's size, then 16-bit entries with
// the type in the top 4 bits: page 0x1000 and entry 0xA010 give type 10 at 0x1010. Entries of type
// 0 are padding and left out.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ImportTablesTest::Relocations(const ImageView& image) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    auto [rva, size] = image.Directory(5);
    for (std::uint32_t at = 0; at + 8 <= size;) {
        std::uint32_t page = image.U32(At(image, rva + at)), block = image.U32(At(image, rva + at + 4));
        // A size below the header's own ends the walk; with 0 the loop would never move on.
        if (block < 8) break;
        for (std::uint32_t e = 8; e + 2 <= block; e += 2) {
            std::uint32_t entry = image.U16(At(image, rva + at + e));
            if (entry >> 12) out.emplace_back(entry >> 12, page + (entry & 0xFFF));
        }
        at += block;
    }
    return out;
}

#ifndef _WIN32
void ImportTablesTest::Readobj(const std::string& file, const char* options, std::string* out) {
    std::string path = OnDisk(file);
    int status = CommandOutput(std::string("llvm-readobj ") + options + " '" + path + "' 2>&1", out);
    // Asked before the status is checked, so that a missing tool is not reported as a failed
    // listing.
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("llvm-readobj");
    ASSERT_EQ(status, 0) << *out;
}
#endif
