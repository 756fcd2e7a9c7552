#include "image_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "base_relocations.h"
#include "diagnostics.h"
#include "fixups.h"
#include "image_writer.h"
#include "link_attributes.h"
#include "linker_fixed_symbols.h"
#include "linker_output.h"
#include "lookup_services.h"
#include "memory.h"
#include "needed_symbols.h"
#include "options.h"
#include "resource_files.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"

ImageView::ImageView(const std::string& b) : bytes(b) {
    if (bytes.size() < 64) return;
    file = U32(60) + 4;
    optional = file + 20;
    plus = U16(optional) == 0x20B;
    std::size_t table = optional + U16(file + 16);
    for (std::uint32_t i = 0; i < U16(file + 2); ++i) {
        std::size_t at = table + 40 * i;
        ImageSection s;
        s.name = bytes.substr(at, 8);
        s.name.resize(std::strlen(s.name.c_str()));
        s.virtualSize = U32(at + 8);
        s.rva = U32(at + 12);
        s.rawSize = U32(at + 16);
        s.rawOffset = U32(at + 20);
        s.characteristics = U32(at + 36);
        sections.push_back(s);
    }
}

std::uint32_t ImageView::U16(std::size_t at) const {
    return static_cast<std::uint8_t>(bytes.at(at)) | static_cast<std::uint8_t>(bytes.at(at + 1)) << 8;
}
std::uint32_t ImageView::U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
std::uint64_t ImageView::U64(std::size_t at) const { return U32(at) | static_cast<std::uint64_t>(U32(at + 4)) << 32; }

std::pair<std::uint32_t, std::uint32_t> ImageView::Directory(int index) const {
    std::size_t at = optional + (plus ? 112 : 96) + 8 * index;
    return {U32(at), U32(at + 4)};
}

const ImageSection* ImageView::Find(const std::string& name) const {
    for (const ImageSection& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<std::string> ImageView::Names() const {
    std::vector<std::string> out;
    for (const ImageSection& s : sections) out.push_back(s.name);
    return out;
}

void ImageTest::SetUp() {
    CompilerTest::SetUp();
    host.Install();
    host.messages.clear();
    host.files.clear();
    ResetIndirCells();
    ResetPEFixups();
    compOptions.imageBase = 0x400000;
    compOptions.maxStackSize = 1048576;
    compOptions.minStackSize = 16384;
    compOptions.platform = 2;
    compOptions.appType = 0;
    // The x64 and x86 programs share their test names and may run at once, also from two clones.
#ifdef QX_TARGET_X86
    const std::string target = "x86_";
#else
    const std::string target = "x64_";
#endif
#ifdef _WIN32
    const std::string process = std::to_string(_getpid()) + "_";
#else
    const std::string process = std::to_string(getpid()) + "_";
#endif
    dir = (std::filesystem::temp_directory_path() /
           ("image_test_" + target + process +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
              .string();
    std::filesystem::create_directories(dir);
}

void ImageTest::TearDown() {
    ShutdownLinkerIO();
    ResetPEFixups();
    ResetIndirCells();
    InitSharedSymbolTable();
    FreeLinkAttrs();
    stringResource = nullptr;
    std::error_code ec;
    if (!std::getenv("KEEP_IMAGES")) std::filesystem::remove_all(dir, ec);
    CompilerTest::TearDown();
}

void ImageTest::MakeUnits(std::uint32_t mainFlags, const std::vector<std::uint8_t>& code, bool dataPointer, bool tls,
                          bool functionTable, bool absolute32) {
    system = std::make_unique<FixtureUnit>("System");
    systemRoutine = system->Add(kSymProc, "Halt", system->Type(0, 4, kFormProcedure));
    system->Block(systemRoutine, 0x10);
    system->Finish();
    systemUnit = system->unit;

    sysinit = std::make_unique<FixtureUnit>("SysInit");
    Symbol* ptrToNil = sysinit->Add(kSymTypedConst, "PtrToNil", sysinit->Type(8, 3));
    Symbol* tlsIndex = sysinit->Add(kSymVar, "TlsIndex", sysinit->Type(4, 2));
    sysinit->Block(ptrToNil, 8);
    if (tls) {
        Symbol* tlsLast = sysinit->Add(kSymThreadVar, "TlsLast", sysinit->Type(1, 0));
        (void)tlsLast;
    }
    (void)tlsIndex;
    sysinit->Finish();
    sysinitUnit = sysinit->unit;

    main = std::make_unique<FixtureUnit>("P", kUnitMain | mainFlags);
    mainBlock = main->Add(kSymProc, "P", main->Type(0, 4, kFormProcedure));
    main->unit->unitSym = mainBlock;
    std::vector<FixtureUnit::Fix> fixes = {{static_cast<std::uint32_t>(code.size()), fixRel32, systemRoutine}};
    Symbol* cell = nullptr;
    Symbol* target = nullptr;
    if (dataPointer) {
        target = main->Add(kSymTypedConst, "Target", main->Type(4, 2));
        cell = main->Add(kSymTypedConst, "Cell", main->Type(8, 3));
    }
    if (tls) {
        Symbol* tv = main->Add(kSymThreadVar, "TV", main->Type(16, 2));
        fixes.push_back({static_cast<std::uint32_t>(code.size()) + 4, fixAbs32, tv});
    }
    // The field the thread variable's offset would take; the fixups in the order of their fields.
    if (absolute32 && target && !tls) fixes.push_back({static_cast<std::uint32_t>(code.size()) + 4, fixAbs32, target});
    if (cell) fixes.push_back({static_cast<std::uint32_t>(code.size()) + 8, fixRel32, cell});
    main->Block(mainBlock, static_cast<std::uint32_t>(code.size()) + 12, fixes);
    dataCell = cell;
    dataTarget = target;
    if (dataPointer) {
        main->Block(target, 4);
#ifdef QX_TARGET_X86
        main->Block(cell, 4, {{0, fixAbs32, target}});
#else
        main->Block(cell, 8, {{0, fixAbs64, target}});
#endif
    }
    if (functionTable) {
        Symbol* entry = main->Add(kSymTypedConst, "$pdata$P", main->Type(12, 2, kFormUntyped));
        entry->flags |= kLinkSymReadOnly;
        main->Block(entry, 12, {{0, fixImageRel32, mainBlock}, {4, fixImageRel32, mainBlock}});
        // The section of function-table entries.
        main->Link(entry, 0x40);
    }
    main->Finish();
    auto* bytes = static_cast<std::uint8_t*>(main->unit->emitted[kEmitCode].data);
    std::memcpy(bytes, code.data(), code.size());
    if (dataPointer) {
        // The target holds 7: a loader that relocated the cell reads it through the pointer.
        std::uint32_t targetAt = static_cast<std::uint32_t>(code.size()) + 12;
        bytes[targetAt] = 7;
    }
}

void ImageTest::SetLines(UnitRecord* unit, const std::vector<std::pair<Symbol*, std::uint32_t>>& blocks,
                         const std::vector<std::pair<std::int16_t, std::uint16_t>>& steps) {
    auto* links = static_cast<LinkSymbolRecord*>(
        HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>((blocks.size() + 1) * sizeof(LinkSymbolRecord))));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        links[i] = {};
        links[i].symbol = blocks[i].first;
        links[i].size = blocks[i].second;
    }
    unit->emitted[kEmitLinkSymbols] = {links, static_cast<std::int32_t>(blocks.size() * sizeof(LinkSymbolRecord))};
    auto* lines = static_cast<LineRecord*>(
        HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>((steps.size() + 1) * sizeof(LineRecord))));
    for (std::size_t i = 0; i < steps.size(); ++i) lines[i] = {steps[i].first, steps[i].second};
    unit->emitted[kEmitLines] = {lines, static_cast<std::int32_t>(steps.size() * sizeof(LineRecord))};
}

bool ImageTest::Link(const char* name, int* trap) {
    bool written = false;
    int rc = Protected([&] { written = LinkToDisk(main->unit, name, "32STUB.EXE"); });
    if (trap) *trap = rc;
    return written && rc == 0;
}

std::vector<std::string> ImageTest::Messages() const {
    std::vector<std::string> out;
    for (const HostMessage& m : host.messages) out.push_back(m.text);
    return out;
}

std::string ImageTest::OnDisk(const std::string& name) {
    std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    const std::string& bytes = host.files.at(name);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}
