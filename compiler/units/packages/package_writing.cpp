// The package file of a finished package unit: header, library name, required names and
// directory first, then each member's image, the header and directory rewritten once every image
// offset is known.

#include "package_writing.h"

#include <cstring>
#include <string>
#include <vector>

#include "compile_driver.h"
#include "compiler_files.h"
#include "diagnostics.h"
#include "file_names.h"
#include "header_symbols.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "package_file.h"
#include "package_records.h"
#include "header_symbol_index.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_image.h"
#include "unit_list.h"

// Turns a compiled package unit into a package file. WritePackage finds the record, checks for
// recursion and creates the file; WritePackageFile then lays out header, names and directory, and
// appends the images in unit-list order. The directory is built in memory with zero offsets,
// written once to reserve its space, patched as each image is placed, and written again at the
// same position. Member flags on the units decide what goes in, so they must be set beforehand.
// The hooks in packageWriteServices are optional; a null one is skipped.
PackageWriteServices packageWriteServices;

namespace {

constexpr std::int32_t kMsgPkgRecursivelyRequired = ErrId(296);      // E2214
constexpr std::int32_t kMsgPkgCannotCreate = ErrId(121);             // F2039
constexpr std::int32_t kMsgPkgWriteFailed = ErrId(124);              // x2042
constexpr std::int32_t kMsgDenyPackageUnit = ErrId(305);             // E2223
constexpr std::int32_t kMsgNeverBuildNeedsAlwaysBuild = ErrId(548);  // E2466

// The never-build bit among the package-control options, and the header flags it gives.
constexpr std::uint8_t kPkgControlNeverBuild = 0x01;
// A never-build package carries both bits: 0x01 | 0x08 = 0x09.
constexpr std::uint32_t kPkgFileNeverBuiltFlags = kPkgNeverBuild | kPkgBuiltOrChecked;
// The directory buffer grows by this much at a time.
constexpr std::size_t kPkgDirGrowth = 512;
constexpr FileHandle kNoPackageFile = static_cast<FileHandle>(-1);

const char* MemberName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

// True only with kUnitWeakPackage set and kUnitWeakUnpackaged clear. Such a member gets neither a
// directory entry nor an image.
bool WeakInPackage(const UnitRecord* unit) {
    return (unit->flags & (kUnitWeakPackage | kUnitWeakUnpackaged)) == kUnitWeakPackage;
}

// Low byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
void PutWord(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The terminator is written too; it is what separates one name from the next.
void PutName(std::vector<std::uint8_t>* out, const char* name) {
    out->insert(out->end(), name, name + std::strlen(name) + 1);
}

void SetWord(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The open package file; every write is checked, a short one stops the compilation.
struct PackageOutput {
    FileHandle file;
    const char* path;
    // Doubles as the file offset of the next image. That holds only until the first Seek, so
    // offsets must be taken before the rewrite at the end.
    std::uint32_t written;

    void Write(const void* data, std::size_t size) {
        // A package that requires nothing has an empty name block, for which data() may be null.
        if (!size) return;
        if (FileWrite(file, data, static_cast<std::int32_t>(size)) != static_cast<std::int32_t>(size)) Fail();
        written += static_cast<std::uint32_t>(size);
    }
    void Seek(std::uint32_t offset) {
        if (FileSeek(file, static_cast<std::int32_t>(offset), 0) != static_cast<std::int32_t>(offset)) Fail();
    }
    [[noreturn]] void Fail() { Fatal(kMsgPkgWriteFailed, path); }
};

// Step 1: a package that one of its required packages requires in turn.
void CheckNotRecursive(UnitRecord* packageUnit, PackageRecord* package) {
    // A package given by an explicit file is not checked for recursion.
    if (package->flags & kPkgExplicitFile) return;
    // The search starts at each required package and looks for the way back to this one. Required
    // names without a record are passed over.
    for (Symbol* required = packageUnit->packages; required; required = required->next) {
        PackageRecord* other = FindPackage(required->name);
        if (other && HasCycle(other, package->name)) Fatal(kMsgPkgRecursivelyRequired, package->name);
    }
}

// The directory of the members, in unit-list order, with image offsets still 0; the in-memory
// directory nodes take the same values.
std::vector<std::uint8_t> MakeDirectory(PackageRecord* package, std::uint32_t* count) {
    // Must run before the image loop, which changes the weak flags that decide membership of the
    // directory.
    std::vector<std::uint8_t> dir;
    *count = 0;
    for (UnitRecord* unit = unitList; unit; unit = unit->next) {
        if (!(unit->flags & kUnitPackageMember) || WeakInPackage(unit)) continue;
        const char* name = MemberName(unit);
        // A namespace equal to the name is stored as an empty string; AllocDirNode turns an empty
        // namespace back into the name.
        const char* ns = unit->nsName && NameCmp(unit->nsName, name) != 0 ? unit->nsName : "";
        std::size_t need = dir.size() + kPkgEntryFixedSize + std::strlen(name) + std::strlen(ns) + 2;
        // Rounds up to a multiple of 512: a need of 600 gives (600 + 511) / 512 * 512 = 1024.
        if (need > dir.capacity()) dir.reserve((need + kPkgDirGrowth - 1) / kPkgDirGrowth * kPkgDirGrowth);
        std::uint32_t flags = unit->flags & kUnitImageFlags;
        PutWord(&dir, 0);
        PutWord(&dir, unit->timeStamp);
        PutWord(&dir, unit->optionsFingerprint);
        for (const SectionLinkInfo& s : unit->sectionInfo) PutWord(&dir, s.address);
        PutWord(&dir, flags);
        PutName(&dir, name);
        PutName(&dir, ns);
        ++*count;
        if (PackageDirNode* node = FindContents(package, HashName(name), name)) {
            node->timeStamp = unit->timeStamp;
            node->optionsFingerprint = unit->optionsFingerprint;
            for (int s = 0; s < kUnitSections; ++s) node->linkAddresses[s] = unit->sectionInfo[s].address;
            node->unitFlags = flags;
        }
    }
    return dir;
}

// Step 5 for a unit that is not weak: readied as a unit of the package with its own zone and
// record current.
void PrepareMember(UnitRecord* packageUnit, UnitRecord* unit, const char* path) {
    // The hooks work on the current zone and unit, so both are switched to this member and put
    // back afterwards.
    HZDesc* savedZone = unitZone;
    UnitRecord* savedUnit = symtabState.curUnit;
    unitZone = unit->zone;
    symtabState.curUnit = unit;
    if (packageWriteServices.startPackageUnit) packageWriteServices.startPackageUnit(unit);
    RemoveNoAlignSpecialSymInfo(unit);
    if (packageWriteServices.makeImportStubs) packageWriteServices.makeImportStubs(packageUnit, unit);
    if (packageWriteServices.finalMarks) packageWriteServices.finalMarks(packageUnit, unit);
    if (packageWriteServices.endPackageUnit) packageWriteServices.endPackageUnit(unit);
    unitZone = savedZone;
    symtabState.curUnit = savedUnit;
    // Set after the hooks have run. From here on IncludeImports treats the unit as packaged and
    // leaves it out of other packages.
    unit->flags |= kUnitInPackage;
    SetUnitPackageName(unit, path);
}

void WriteImage(PackageOutput* out, UnitRecord* unit) {
    // The image carries its own length in bytes 4 to 7, low byte first: 00 02 01 00 means
    // 0x00010200, or 66048 bytes. The caller owns the image and frees it.
    std::uint8_t* image = WrUnit(unit, kSectUnitFile);
    std::uint32_t length = static_cast<std::uint32_t>(image[4]) | static_cast<std::uint32_t>(image[5]) << 8 |
                           static_cast<std::uint32_t>(image[6]) << 16 | static_cast<std::uint32_t>(image[7]) << 24;
    // Written directly, not through Write, because Fail does not return and the image has to be
    // freed before it.
    if (FileWrite(out->file, image, static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length)) {
        MemFree(image);
        out->Fail();
    }
    out->written += length;
    MemFree(image);
}

// Steps 3 to 6 into the created file.
void WritePackageFile(UnitRecord* packageUnit, PackageRecord* package, PackageOutput* out) {
    bool neverBuild = (compOptions.packageFlags & kPkgControlNeverBuild) != 0;
    char library[kFnMax];
    MakeLibPackageName(library, package->name);
    std::uint32_t libLength = static_cast<std::uint32_t>(std::strlen(library));
    // Every required name written is counted: a reader takes the whole block before the directory.
    std::vector<std::uint8_t> names;
    std::uint32_t requiredCount = 0;
    for (Symbol* required = packageUnit->packages; required; required = required->next) {
        PutName(&names, required->name);
        ++requiredCount;
        PackageRecord* other = FindPackage(required->name);
        // A never-build package may only require packages that are themselves never-build or given
        // by an explicit file; a required name without a record is an error too.
        if (neverBuild && !(other && (other->flags & (kPkgNeverBuild | kPkgExplicitFile))))
            Error(kMsgNeverBuildNeedsAlwaysBuild, package->name, required->name);
    }
    std::uint32_t unitCount = 0;
    std::vector<std::uint8_t> dir = MakeDirectory(package, &unitCount);
    // The directory follows the library name and the required names. A library name of 9
    // characters with "rtl" and "vcl" required puts it 10 + 8 = 18 bytes past the header.
    std::uint32_t dirOffset = kPkgHeaderSize + libLength + 1 + static_cast<std::uint32_t>(names.size());

    std::uint8_t header[kPkgHeaderSize];
    std::memcpy(header, "PKX0", 4);
    SetWord(header + kPkgHdrRequiredCount, requiredCount);
    SetWord(header + kPkgHdrUnitCount, unitCount);
    SetWord(header + kPkgHdrDirSize, static_cast<std::uint32_t>(dir.size()));
    SetWord(header + kPkgHdrDirOffset, dirOffset);
    SetWord(header + kPkgHdrImageBase, compOptions.imageBase);
    // The explicit-file bit is carried over from the record, independent of the never-build
    // option.
    SetWord(header + kPkgHdrFlags, (neverBuild ? kPkgFileNeverBuiltFlags : 0) | (package->flags & kPkgExplicitFile));
    SetWord(header + kPkgHdrLibNameLength, libLength);
    out->Write(header, sizeof header);
    out->Write(library, libLength + 1);
    out->Write(names.data(), names.size());
    // The offsets in this first copy are still 0. Its size must not change from here on, since the
    // images start right behind it.
    out->Write(dir.data(), dir.size());

    if (packageWriteServices.pauseLineNumbers) packageWriteServices.pauseLineNumbers(1);
    for (UnitRecord* unit = unitList; unit; unit = unit->next) {
        if (neverBuild) unit->timeStamp = 0xFFFFFFFFu;
        if (!(unit->flags & kUnitPackageMember)) continue;
        std::uint32_t weak = unit->flags & (kUnitDenyPackage | kUnitWeakPackage | kUnitWeakUnpackaged);
        // The deny flag counts only when neither weak flag is set; a weak unit passes this test.
        if (weak == kUnitDenyPackage) {
            Error(kMsgDenyPackageUnit, MemberName(unit));
            continue;
        }
        // With both weak flags set the unit already has its directory entry, because WeakInPackage
        // was false then. Clearing one flag makes the written image plain weak. With only
        // kUnitWeakPackage set the unit is skipped.
        if ((unit->flags & (kUnitWeakPackage | kUnitWeakUnpackaged)) == (kUnitWeakPackage | kUnitWeakUnpackaged))
            unit->flags &= ~kUnitWeakUnpackaged;
        else if (WeakInPackage(unit))
            continue;
        // The entry takes the current end of the file, so it must be patched before WriteImage
        // advances the count.
        FixupDirEntry(unit, out->written, dir.data(), static_cast<std::uint32_t>(dir.size()));
        // Weak units are written without stubs, final marks or a package name.
        if (!(unit->flags & kUnitWeakPackage)) PrepareMember(packageUnit, unit, out->path);
        WriteImage(out, unit);
        unit->flags &= ~kUnitPackageMember;
    }
    if (packageWriteServices.pauseLineNumbers) packageWriteServices.pauseLineNumbers(0);

    // The final directory has the same size as the first copy, so it overwrites exactly that space
    // and leaves the images untouched.
    out->Seek(0);
    out->Write(header, sizeof header);
    out->Seek(dirOffset);
    out->Write(dir.data(), dir.size());
}

}  // namespace

// Entries of kind exactly 1 are unlinked; the others stay with bit 0 cleared, so kind 3 becomes 2.
// After an unlink the link stays where it is, as it already points at the next entry.
void RemoveNoAlignSpecialSymInfo(UnitRecord* unit) {
    for (SpecialSymInfo** link = &unit->specialSyms; *link;) {
        SpecialSymInfo* info = *link;
        if (info->kind == 1) {
            *link = info->next;
            continue;
        }
        info->kind &= static_cast<std::uint8_t>(~1u);
        link = &info->next;
    }
    // Dropped after the list has changed, so that no index built from the old entries remains.
    SpecialSymIndexDrop(unit);
}

void WritePackage(UnitRecord* packageUnit) {
    // The unit's name may begin with a dot; FindPackage ignores it. The record must exist already.
    PackageRecord* package = FindPackage(MemberName(packageUnit));
    if (!package) InternalError("P", kPNoPackageNamedLikeUnit);
    CheckNotRecursive(packageUnit, package);

    char path[kFnMax];
    FnMerge(path, compOptions.packageOutputDir, package->name, ".xqg");
    FileHandle file = FileCreate(path);
    if (file == kNoPackageFile) Fatal(kMsgPkgCannotCreate, path);
    // The record of an explicit-file package now points at the file just created.
    if (package->flags & kPkgExplicitFile) FnStrMaxCpy(package->path, path, kPkgPathMax);
    PackageOutput out{file, path, 0};
    // The file is closed on the way out of an exception as well, and the exception goes on to the
    // caller. The partly written file is not deleted here.
    try {
        WritePackageFile(packageUnit, package, &out);
    } catch (...) {
        FileClose(file);
        throw;
    }
    // A failure that shows only on closing counts as a failed write.
    if (FileClose(file) != 0) Fatal(kMsgPkgWriteFailed, path);
}
