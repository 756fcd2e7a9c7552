#include "image_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "base_relocations.h"
#include "compile_driver.h"
#include "compile_states.h"
#include "compiler_files.h"
#include "compiler_signature.h"
#include "debug_image_form.h"
#include "delay_import_table.h"
#include "diagnostics.h"
#include "export_directory.h"
#include "file_names.h"
#include "find_error.h"
#include "import_table.h"
#include "fixup_resolution.h"
#include "indirection_cells.h"
#include "link_attributes.h"
#include "link_sections.h"
#include "linker_fixed_symbols.h"
#include "linker_output.h"
#include "lookup_services.h"
#include "map_file.h"
#include "memory.h"
#include "name_hash.h"
#include "needed_symbols.h"
#include "options.h"
#include "package_records.h"
#include "package_writing.h"
#include "pe_headers.h"
#include "resource_binding.h"
#include "resource_files.h"
#include "resource_section.h"
#include "shared_symbols.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_placement.h"
#include "unit.h"
#include "unit_list.h"
#include "utf8_files.h"

ImageCoverageServices imageCoverageServices;

namespace {
namespace image_layout {

#ifdef QX_TARGET_X86
constexpr std::uint32_t kDataRound = 4;
constexpr std::uint32_t kTlsDirectorySize = 24;
#else
constexpr std::uint32_t kDataRound = 8;
constexpr std::uint32_t kTlsDirectorySize = 40;
#endif
constexpr std::uint32_t kSignatureBuffer = 256;
// The DllCharacteristics bit of a randomised image base.
constexpr std::uint32_t kDllCharDynamicBase = 0x0040;

// Debug information bits of the options: -V, and -VT for a separate file.
constexpr std::uint8_t kDebugInfoOn = 0x02;
constexpr std::uint8_t kDebugInfoSeparate = 0x20;

constexpr std::uint32_t kCharCode = 0x60000020;
constexpr std::uint32_t kCharData = 0xC0000040;
constexpr std::uint32_t kCharBss = 0xC0000000;
constexpr std::uint32_t kCharReadOnly = 0x40000040;
constexpr std::uint32_t kCharReloc = 0x42000040;

std::uint32_t Align(std::uint32_t value, std::uint32_t to) { return (value + to - 1) / to * to; }

struct ImageState {
    PEHeader header;
    std::uint8_t sectionTable[kSectionSlots * kSectionHeaderSize];
    int sections = 0;
    std::uint32_t nextRva = kImageCodeRva;
    std::uint32_t nextFile = kImageSizeOfHeaders;
    const char* fileName = nullptr;
    bool isPackage = false;
    FileHandle file = kInvalidFileHandle;
};

ImageState image;

std::uint8_t* Slot(int index) { return image.sectionTable + index * kSectionHeaderSize; }

// Takes the next slot for a section of size bytes; file data: whether it has any, and its raw size
// (0: the size rounded to 512). Its RVA.
std::uint32_t AddSection(const char* name, std::uint32_t size, std::uint32_t characteristics, bool fileData,
                         std::uint32_t rawSize = 0) {
    if (image.sections >= kSectionSlots) InternalError("L", kLSectionTableFull);
    std::uint8_t* s = Slot(image.sections++);
    std::strncpy(reinterpret_cast<char*>(s), name, 8);
    std::uint32_t rva = image.nextRva;
    PutU32(s + 8, size);
    PutU32(s + 12, rva);
    if (fileData) {
        if (!rawSize) rawSize = Align(size, 512);
        PutU32(s + 16, rawSize);
        PutU32(s + 20, image.nextFile);
        image.nextFile += rawSize;
    }
    PutU32(s + 36, characteristics);
    // A loader maps at least the file data of a section: an empty section with its block of zeros
    // takes that much room too.
    image.nextRva = Align(rva + std::max(size, fileData ? rawSize : 0), 0x1000);
    return rva;
}

std::uint32_t SlotFileOffset(int index) { return GetU32(Slot(index) + 20); }

void CheckOverflow(std::uint32_t size, std::uint32_t rva) {
    if (Overflow(size, rva)) Fatal(kMsgImageTooHigh);
}

void WriteHeaders() {
    WritePEHeader(image.header);
    WriteCode(image.sectionTable, sizeof image.sectionTable);
}

// The last values of the headers, known once every section is written.
void CompleteHeaders(std::uint32_t entryRva, std::uint32_t dataRva) {
    std::uint8_t* h = image.header.bytes;
    PutU16(h + kPENumberOfSections, static_cast<std::uint16_t>(image.sections));
    PutU32(h + kPEEntryPoint, entryRva);
    PutU32(h + kPESizeOfHeaders, kImageSizeOfHeaders);
    PutU32(h + kPEBaseOfCode, kImageCodeRva);
    PutU32(h + kPEBaseOfData, dataRva);
    std::uint32_t sums[3] = {};
    std::uint32_t end = kImageCodeRva;
    for (int i = 0; i < image.sections; ++i) {
        const std::uint8_t* s = Slot(i);
        std::uint32_t flags = GetU32(s + 36);
        std::uint32_t raw = GetU32(s + 16);
        if (flags & 0x20) sums[0] += raw;
        if (flags & 0x40) sums[1] += raw;
        if (flags & 0x80) sums[2] += raw;
        end = GetU32(s + 12) + std::max(GetU32(s + 8), raw);
    }
    PutU32(h + kPESizeOfCode, sums[0]);
    PutU32(h + kPESizeOfInitializedData, sums[1]);
    PutU32(h + kPESizeOfUninitializedData, sums[2]);
    PutU32(h + kPESizeOfImage, Align(end, 0x1000));
    PutU32(h + kPETimeDateStamp, static_cast<std::uint32_t>(std::time(nullptr)));
}

void WriteTlsDirectory(std::uint32_t rva, std::uint32_t tlsRva, std::uint32_t tlsSize, Symbol* tlsIndex) {
    std::uint32_t index = tlsIndex ? tlsIndex->value - compOptions.imageBase : 0;
#ifdef QX_TARGET_X86
    constexpr std::uint32_t kField = 4;
    auto write = WriteAddr;
#else
    constexpr std::uint32_t kField = 8;
    auto write = WriteAddr64;
#endif
    write(tlsRva, rva);
    write(tlsRva + tlsSize, rva + kField);
    write(index, rva + 2 * kField);
    // The callback list is the directory's own zero tail: empty and terminated.
    write(rva + 4 * kField, rva + 3 * kField);
    ZeroFill(8);
}

#ifndef QX_TARGET_X86
// The HIGHLOW entries of the relocation chain, read as one stream of blocks.
std::uint32_t CountHighLowRelocations() {
    std::vector<std::uint8_t> stream;
    for (BuffBlock* b = reloHead; b; b = b->next) stream.insert(stream.end(), b->data, b->data + b->used);
    std::uint32_t count = 0;
    for (std::size_t at = 0; at + 8 <= stream.size();) {
        std::uint32_t size = GetU32(stream.data() + at + 4);
        if (size < 8 || at + size > stream.size()) break;
        for (std::size_t e = at + 8; e + 2 <= at + size; e += 2)
            if ((GetU16(stream.data() + e) & 0xF000) == kRelocHighLow) ++count;
        at += size;
    }
    return count;
}

// A PE32+ image is large-address-aware: a loader that moves it above 4 GB cannot fit a 32-bit absolute
// address, so an image asking for a random base while holding such addresses gets a warning.
void WarnHighLowInDynamicBase() {
    if (!(compOptions.peOptFlags & kDllCharDynamicBase)) return;
    std::uint32_t count = CountHighLowRelocations();
    if (count == 0) return;
    Warn(kWarnHighLowInDynamicBase, static_cast<long>(count));
}
#endif

// Closes and deletes whatever of the image exists after an error.
void DropImage() {
    ShutdownLinkerIO();
    if (image.file != kInvalidFileHandle) FileClose(image.file);
    image.file = kInvalidFileHandle;
    if (image.fileName) uunlink(image.fileName);
}

void WriteSeparateDebugFile(const char* outputName, const std::uint32_t* bases) {
    char name[kFnMax];
    MakeExtOutputFileName(name, outputName, ".qds");
    FileHandle file = FileCreate(name);
    if (file == kInvalidFileHandle) Fatal(kMsgImageCannotCreate, name);
    InitLinkerIO(file, name);
    WriteImageDebugInfo(bases[kLinkSecText], 0, bases[kLinkSecData], bases[kLinkSecBss], 0, 0);
    FlushBuffer();
    ShutdownLinkerIO();
    if (FileClose(file) != 0) Error(kMsgImageCloseError, name);
}

void LinkImage(UnitRecord* main, const char* outputName) {
    // 1-2: the special symbols, the tables of the last link forgotten.
    SpecialSym_init();
    Symbol* tlsIndex = nullptr;
    Symbol* tlsLast = nullptr;
    if (sysinitUnit) {
        tlsIndex = GetSymbol(sysinitUnit, "TlsIndex");
        tlsLast = SymLookupScope(sysinitUnit->symTab, HashName("TlsLast"), "TlsLast");
    }
    InitLinkAttrs(1);
    std::memset(&image.header, 0, sizeof image.header);
    std::memset(image.sectionTable, 0, sizeof image.sectionTable);
    image.sections = 0;
    image.nextRva = kImageCodeRva;
    image.nextFile = kImageSizeOfHeaders;
    ResetPEFixups();
    ResetLinkerIO();
    image.fileName = outputName;
    image.isPackage = (main->flags & kUnitPackage) != 0;
    bool library = (main->flags & (kUnitPackage | kUnitLibrary)) != 0;

    // 3-5: the units prepared, what the image needs marked and measured.
    CheckMainUnitCollision(main);
    PutSystemUnitFirst();
    InitUnits();
    Symbol* ptrToNil = sysinitUnit ? GetSymbol(sysinitUnit, "PtrToNil") : nullptr;
    std::memset(linkedSectionSizes, 0, sizeof linkedSectionSizes);
    ResetIndirCells();
    InitSharedSymbolTable();
    GatherSharedSymbols();
    linkingPackage = image.isPackage;
    // A main block without code (no code generator ran for it) leaves the image without an entry.
    if (main->unitSym && DefinitionOf(main->unitSym)) MarkNeeded(main->unitSym);
    MarkExports();
    if (ptrToNil && !(ptrToNil->flags & kSymFlagUsed)) MarkNeeded(ptrToNil);
    if (tlsIndex) MarkNeeded(tlsIndex);
#ifndef QX_TARGET_X86
    MarkUnwindSections();
#endif
    MarkContinuousSectionItems();
    CalculateSectionSizes();

    // 6-7: the file, the stub and the first form of the headers.
    image.file = FileCreate(outputName);
    if (image.file == kInvalidFileHandle) {
        image.fileName = nullptr;
        Fatal(kMsgImageCannotCreate, outputName);
    }
    InitLinkerIO(image.file, outputName);
    CreateStub(nullptr);
    InitPEHeader(&image.header, library);
    const std::uint32_t base = compOptions.imageBase;

    // 8: the indirection cells follow the unit data.
    std::uint32_t dataSize = linkedSectionSizes[kLinkSecData];
    if (dataSize || IndirCellCount()) dataSize = Align(dataSize, kDataRound) + kIndirCellSize * IndirCellCount();

    // 9: a package's record learns the name of its image.
    if (image.isPackage) {
        PackageRecord* record = FindPackage(main->unitSym ? main->unitSym->name : main->name);
        if (!record) InternalError("L", kLNoPackageRecord);
        char namePart[kFnMax];
        FnSepName(outputName, namePart);
        FnStrMaxCpy(record->libraryName, namePart, kPkgPathMax);
    }
    if (imageCoverageServices.whompCoverageLibraryName) imageCoverageServices.whompCoverageLibraryName(outputName);

    // 10: the sections up to the import tables, and the symbols placed in them.
    std::uint32_t bases[kUnitSections] = {};
    CheckOverflow(linkedSectionSizes[kLinkSecText], kImageCodeRva);
    AddSection(".text", linkedSectionSizes[kLinkSecText], kCharCode, true);
    bases[kLinkSecText] = base + kImageCodeRva;
    const std::uint32_t afterText = image.nextRva;
    bases[kLinkSecIText] = base + afterText;
    int itextSlot = -1;
#ifdef QX_TARGET_X86
    if (linkedSectionSizes[kLinkSecIText] > 0) {
        itextSlot = image.sections;
        AddSection(".itext", linkedSectionSizes[kLinkSecIText], kCharCode, true);
    }
#endif
    int dataSlot = -1;
    bases[kLinkSecData] = base + image.nextRva;
    if (dataSize > 0) {
        CheckOverflow(dataSize, image.nextRva);
        dataSlot = image.sections;
        AddSection(".data", dataSize, kCharData, true);
    }
    bases[kLinkSecBss] = base + image.nextRva;
    if (linkedSectionSizes[kLinkSecBss] > 0) {
        CheckOverflow(linkedSectionSizes[kLinkSecBss], image.nextRva);
        AddSection(".bss", linkedSectionSizes[kLinkSecBss], kCharBss, false);
    }
    LocateLocalSymbols(bases, false);
    // The import tables follow, their slots giving the imported symbols their addresses; the
    // delay-import table's relocations are the first ones recorded.
    EmitImportTable(image.nextRva);
    int idataSlot = -1;
    if (importSize) {
        idataSlot = image.sections;
        std::uint32_t rva = AddSection(".idata", importSize, kCharData, true);
        SetDataDirectory(&image.header, kDirImport, rva, importSize);
        SetDataDirectory(&image.header, kDirIat, importAddressRVA, importAddressSize);
    }
    EmitDelayImportTable(image.nextRva);
    int didataSlot = -1;
    if (delayImportSize) {
        didataSlot = image.sections;
        std::uint32_t rva = AddSection(".didata", delayImportSize, kCharData, true);
        SetDataDirectory(&image.header, kDirDelayImport, rva, delayImportDescriptorsSize);
    }

    // 11-12: the image base symbols; the headers as placeholders.
    SpecialSym_setAddr(2, base);
    SpecialSym_setAddr(3, base);
    SeekTo(kPEHeaderOffset);
    WriteHeaders();
    ZeroFillTo(kImageSizeOfHeaders);

    // 13: references to TlsLast resolve to the end of the thread-local block.
    std::uint32_t tlsSize = linkedSectionSizes[kLinkSecTls];
    if (tlsLast) {
        tlsLast->value = tlsSize;
        tlsLast->kind = kSymThreadVar;
    }
    if (imageCoverageServices.genCoverageLibrary) imageCoverageServices.genCoverageLibrary(outputName);

    // 14: the image's resource strings collect in a string table of their own.
    const char* mainName = main->unitSym ? main->unitSym->name : main->name;
    ResFile* strings = CreateResFile(mainName, ".str", 2);
    stringResource = MakeResource(strings, 1, 0, "");
    ResListNode* resourceFiles = AddResList(nullptr, GetMapName(strings->file));

    // 15: code and data with their fixups.
    FixReferences(bases[kLinkSecText], kLinkSecText);
    if (itextSlot >= 0) {
        ZeroFillTo(SlotFileOffset(itextSlot));
        FixReferences(bases[kLinkSecIText], kLinkSecIText);
    }
    if (dataSlot >= 0) {
        ZeroFillTo(SlotFileOffset(dataSlot));
        std::uint32_t end = FixReferences(bases[kLinkSecData], kLinkSecData);
        std::uint32_t cells = Align(end, kDataRound);
        ZeroFill(cells - end);
        GenIndirections(cells, 0);
    }

    // 16-18: the string resources, the import tables and the export directory.
    CloseResFile(strings, true);
    stringResource = nullptr;
    if (idataSlot >= 0) {
        ZeroFillTo(SlotFileOffset(idataSlot));
        WriteCode(importBuf, importSize);
    }
    FreeImportTable();
    if (didataSlot >= 0) {
        ZeroFillTo(SlotFileOffset(didataSlot));
        WriteCode(delayImportBuf, delayImportSize);
    }
    FreeDelayImportTable();
    {
        std::uint32_t rva = image.nextRva;
        ZeroFillTo(image.nextFile);
        std::uint32_t size = GenExports(rva, outputName);
        if (size) {
            AddSection(".edata", size, kCharReadOnly, true);
            SetDataDirectory(&image.header, kDirExport, rva, size);
        }
    }

    // 19: libraries get no thread-local block.
    if (tlsLast) tlsLast->kind = 6;
    if (GetU16(image.header.bytes + kPECharacteristics) & kPEDll) tlsSize = 0;

    // 20-21: the compiler signature, the thread-local block and ".rdata".
    char signatureText[kSignatureBuffer];
    StrBuf signature;
    StrBufInitTemp(&signature, nullptr, signatureText, sizeof signatureText);
    CSAppendCompilerSig(&signature);
    std::uint32_t signatureSize =
        (compOptions.featureFlags & kFeatureNoSignature) ? 0 : static_cast<std::uint32_t>(StrBufLength(&signature)) + 1;
    std::uint32_t tlsRva = 0;
    if (tlsSize > 0) tlsRva = AddSection(".tls", tlsSize, kCharBss, false);
    std::uint32_t descriptionSize =
        compOptions.description[0] ? static_cast<std::uint32_t>(std::strlen(compOptions.description)) + 1 : 0;
    if (descriptionSize || tlsSize || signatureSize) {
        std::uint32_t size = (tlsSize ? kTlsDirectorySize : 0) + descriptionSize + signatureSize;
        int slot = image.sections;
        std::uint32_t rva = AddSection(".rdata", size, kCharReadOnly, true);
        ZeroFillTo(SlotFileOffset(slot));
        std::uint32_t at = rva;
        if (tlsSize) {
            WriteTlsDirectory(at, tlsRva, tlsSize, tlsIndex);
            SetDataDirectory(&image.header, kDirTls, at, kTlsDirectorySize);
            at += kTlsDirectorySize;
        }
        if (descriptionSize) {
            WriteCode(compOptions.description, descriptionSize);
            SetDataDirectory(&image.header, kDirDescription, at, descriptionSize);
            at += descriptionSize;
        }
        if (signatureSize) WriteCode(signature.data, signatureSize);
    }
    StrBufFree(&signature);

    // 22: the base relocations.
    TerminatePEFixups();
#ifndef QX_TARGET_X86
    WarnHighLowInDynamicBase();
#endif
    bool stripped = (GetU16(image.header.bytes + kPECharacteristics) & kPERelocsStripped) != 0;
    if (!stripped && reloHead) {
        std::uint32_t size = PEFixupsSize();
        int slot = image.sections;
        std::uint32_t rva = AddSection(".reloc", size, kCharReloc, true);
        ZeroFillTo(SlotFileOffset(slot));
        WriteBuffList(reloHead);
        reloHead = reloTail = nullptr;
        SetDataDirectory(&image.header, kDirBaseReloc, rva, size);
    }
    ResetPEFixups();

#ifndef QX_TARGET_X86
    // 23: the function table.
    if (HasUnwindSection()) {
        std::uint32_t rva = image.nextRva;
        ZeroFillTo(image.nextFile);
        std::uint32_t size = WriteUnwindSection(rva);
        bases[kLinkSecPData] = base + rva;
        AddSection(".pdata", size, kCharReadOnly, true);
        SetDataDirectory(&image.header, kDirException, rva, size);
    }
#endif

    // 24: the resources; an empty section still has one block of file data.
    {
        std::uint32_t rva = image.nextRva;
        std::uint32_t offset = image.nextFile;
        ZeroFillTo(offset);
        std::uint32_t size = WriteResources(image.file, rva, offset, resourceFiles);
        if (size == 0) ZeroFill(512);
        AddSection(".rsrc", size, kCharReadOnly, true, size ? Align(size, 512) : 512);
        ZeroFillTo(image.nextFile);
        SetDataDirectory(&image.header, kDirResource, rva, size);
    }
#ifndef QX_TARGET_X86
    // The x86 build's section writer frees the list with the units' files it adds.
    FreeResList(resourceFiles);
#endif

    // 25: the debug information inside the image.
    if ((compOptions.debugInfoFlags & (kDebugInfoOn | kDebugInfoSeparate)) == kDebugInfoOn) {
        std::uint32_t rva = image.nextRva;
        std::uint32_t offset = image.nextFile;
        ZeroFillTo(offset);
        std::uint32_t size =
            WriteImageDebugInfo(bases[kLinkSecText], 0, bases[kLinkSecData], bases[kLinkSecBss], rva, offset);
        AddSection(".debug", size, kCharReadOnly, true, size);
        SetDataDirectory(&image.header, kDirDebug, rva, 1);
    }

    // 26: the headers completed and written again.
    const bool hasEntry = main->unitSym && (main->unitSym->flags & kSymFlagUsed);
    std::uint32_t entry = hasEntry ? static_cast<std::uint32_t>(main->unitSym->value) - base : 0;
    FlushBuffer();
    CompleteHeaders(entry, afterText);
    SeekTo(kPEHeaderOffset);
    WriteHeaders();
    FlushBuffer();
    ShutdownLinkerIO();
    FileHandle file = image.file;
    image.file = kInvalidFileHandle;
    if (FileClose(file) != 0) Error(kMsgImageCloseError, outputName);

    // 27-28: the separate debug file and the map.
    if ((compOptions.debugInfoFlags & (kDebugInfoOn | kDebugInfoSeparate)) == (kDebugInfoOn | kDebugInfoSeparate))
        WriteSeparateDebugFile(outputName, bases);
    std::uint32_t mapBases[kUnitSections] = {};
    for (int s : {kLinkSecText, kLinkSecIText, kLinkSecData, kLinkSecBss, kLinkSecPData}) mapBases[s] = bases[s];
    CreateMapFile(outputName, mapBases, hasEntry ? static_cast<std::uint32_t>(main->unitSym->value) : 0);

    // 29-31.
    FreeLinkAttrs();
    FnAbs(outputName, lastLinkedAbsPath);
    ExprReset();
    if (image.isPackage) WritePackage(main);
    SpecialSym_shutdown();
    UnlinkUnits();
}

}  // namespace image_layout
}  // namespace

using namespace image_layout;

bool Overflow(std::uint32_t size, std::uint32_t rva) {
    return static_cast<std::uint64_t>(rva) + size + compOptions.imageBase >= 0x80000000ull;
}

void WriteAddr(std::uint32_t rva, std::uint32_t where) {
    std::uint8_t* at = AllocCode(4);
    PutU32(at, rva + compOptions.imageBase);
    GenPEFixupEx(kRelocHighLow, where);
}

void WriteAddr64(std::uint32_t rva, std::uint32_t where) {
    std::uint8_t* at = AllocCode(8);
    PutU32(at, rva + compOptions.imageBase);
    PutU32(at + 4, 0);
    GenPEFixupEx(kRelocDir64, where);
}

bool HasUnwindSection() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!UnitLinkedIntoImage(u)) continue;
        for (Symbol* s = UnitSymbolList(u); s; s = s->next)
            if ((s->flags & kSymFlagUsed) && LinkImageSection(s) == kLinkSecPData) return true;
    }
    return linkedSectionSizes[kLinkSecPData] > 0;
}

std::uint32_t WriteUnwindSection(std::uint32_t rva) {
    // The entries were placed from 0: they move to the section's address.
    const std::uint32_t address = compOptions.imageBase + rva;
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!UnitLinkedIntoImage(u)) continue;
        u->sectionInfo[kLinkSecPData].address += address;
        for (Symbol* s = UnitSymbolList(u); s; s = s->next)
            if ((s->flags & kSymFlagUsed) && LinkImageSection(s) == kLinkSecPData) s->value += address;
    }
    return FixReferences(address, kLinkSecPData) - address;
}

void UnlinkUnits() {
    for (UnitRecord* u = unitList; u; u = u->next)
        for (Symbol* ref = u->unitSyms; ref; ref = ref->next) {
            ref->value = 0;
            ref->flags |= kUnitImportRelink;
        }
}

void InitLinker() { InitLinkAttrs(0); }
void DoneLinker() { FreeLinkAttrs(); }

void LinkedSizes(std::uint32_t* codeSize, std::uint32_t* dataSize) {
    *codeSize = linkedSectionSizes[kLinkSecText] + linkedSectionSizes[kLinkSecIText];
    *dataSize = linkedSectionSizes[kLinkSecData] + linkedSectionSizes[kLinkSecBss] + linkedSectionSizes[kLinkSecRoData];
}

bool LinkToDisk(UnitRecord* main, const char* outputName, const char*) {
    std::int32_t errorsBefore = jobErrCnt;
    std::int32_t unitErrorsBefore = errCnt;
    image.file = kInvalidFileHandle;
    image.fileName = nullptr;
    try {
        LinkImage(main, outputName);
    } catch (...) {
        DropImage();
        FreeImportTable();
        FreeDelayImportTable();
        stringResource = nullptr;
        ResetPEFixups();
        FreeLinkAttrs();
        SpecialSym_shutdown();
        throw;
    }
    if (jobErrCnt > errorsBefore || errCnt > unitErrorsBefore) {
        uunlink(outputName);
        return false;
    }
    return true;
}
