// Resource files: the resources collected in memory and written when the file is closed.

#include "resource_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "compiler_files.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "map_file.h"
#include "memory.h"
#include "multibyte_text.h"
#include "options.h"
#include "resource_binary.h"
#include "resource_listing.h"
#include "utf8_files.h"

Resource* stringResource = nullptr;

namespace {
namespace res_files {

constexpr int kListingNameMax = 260;
char rcFileName[kFnMax] = "";

bool IdentifierChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

void FreeResource(Resource* r) {
    if (r->kind == kResKindData) {
        MemFree(r->data);
    } else {
        for (StringBlock* b = r->blocks; b;) {
            StringBlock* next = b->next;
            for (int i = 0; i < b->count; ++i) {
                MemFree(b->entries[i].chars);
                MemFree(b->entries[i].identifier);
            }
            MemFree(b);
            b = next;
        }
    }
    MemFree(r);
}

bool ListingWanted(bool listing) {
    return listing && (compOptions.mapFile >= kMapDetailed || (compOptions.featureFlags & kFeatureQrs));
}

// The listing's path: the output's directory, the listing name's name part, ".qrs".
void ListingPath(char* path) {
    char dir[kFnMax];
    char name[kFnMax];
    FnSepDir(compOptions.outputFileName, dir);
    FnSepName(rcFileName, name);
    FnMerge(path, dir, name, ".qrs");
}

// Opens the listing: an existing one removed first; F2039 when either fails.
std::FILE* OpenListing(char* path) {
    ListingPath(path);
    if (uremove(path) != 0 && errno != ENOENT) Fatal(kMsgResCannotCreate, path);
    std::FILE* f = ufopen(path, "wb");
    if (!f) Fatal(kMsgResCannotCreate, path);
    return f;
}

}  // namespace res_files
}  // namespace

void InitResource(const char* sourceName) {
    FnStrMaxCpy(res_files::rcFileName, sourceName ? sourceName : "", kFnMax);
    FnSetExt(res_files::rcFileName, ".qrs");
}

std::int32_t SaveResourceFileName(char* buffer, std::int32_t size) {
    auto needed = static_cast<std::int32_t>(std::strlen(res_files::rcFileName) + 1);
    if (buffer && needed <= size) std::memcpy(buffer, res_files::rcFileName, static_cast<std::size_t>(needed));
    return needed;
}

void RestoreResourceFileName(const char* name) {
    FnStrMaxCpy(res_files::rcFileName, name ? name : "", res_files::kListingNameMax);
}

const char* ResourceListingName() { return res_files::rcFileName; }

void SanitizeResIdentifier(char* text) {
    for (char* p = text; *p; ++p)
        if (!res_files::IdentifierChar(*p)) *p = '_';
}

ResFile* CreateResFile(const char* unitName, const char* extension, std::uint8_t mode) {
    char name[kFnMax];
    FnStrMaxCpy(name, FnFindName(unitName), kFnMax);
    FnStrMaxCat(name, extension, kFnMax);
    FileHandle h = FileCreateV(name);
    if (h == kInvalidFileHandle) Fatal(kMsgResCannotCreate, name);
    auto* file = static_cast<ResFile*>(MemAlloc(sizeof(ResFile)));
    std::memset(file, 0, sizeof(ResFile));
    file->file = h;
    file->mode = mode;
    FnStrMaxCpy(file->fileName, name, kFnMax);
    return file;
}

Resource* MakeResource(ResFile* file, int kind, std::uint8_t flags, const char* name) {
    if (std::strlen(name) >= static_cast<std::size_t>(kResNameSize)) InternalError("R", kRNameTooLong);
    if (kind != kResKindData && kind != kResKindStrings) InternalError("R", kRBadKind);
    auto* r = static_cast<Resource*>(MemAlloc(sizeof(Resource)));
    std::memset(r, 0, sizeof(Resource));
    r->kind = static_cast<std::uint8_t>(kind);
    r->flags = flags;
    std::strcpy(r->name, name);
    r->next = file->resources;
    file->resources = r;
    return r;
}

void ExpandDataResource(Resource* resource, std::int32_t length, const void* bytes) {
    if (resource->kind != kResKindData) InternalError("R", kRNotData);
    if (length <= 0) return;
    if (resource->length + length > resource->capacity) {
        std::int32_t growth = length >= kResDataGrowth ? length + kResDataGrowth : kResDataGrowth;
        // Grown until the bytes fit however little room was left.
        while (resource->length + length > resource->capacity + growth) growth += kResDataGrowth;
        resource->capacity += growth;
        resource->data = static_cast<std::uint8_t*>(MemRealloc(resource->data, resource->capacity));
    }
    std::memcpy(resource->data + resource->length, bytes, static_cast<std::size_t>(length));
    resource->length += length;
}

std::uint16_t AddStringResource(Resource* table, const char* identifier, int charSize, const void* characters,
                                std::int32_t length) {
    if (table->kind != kResKindStrings) InternalError("R", kRNotStrings);
    StringBlock* block = table->blocks;
    if (!block || block->count == kStringBlockEntries) {
        auto* fresh = static_cast<StringBlock*>(MemAlloc(sizeof(StringBlock)));
        std::memset(fresh, 0, sizeof(StringBlock));
        fresh->number = block ? static_cast<std::uint16_t>(block->number - 1) : kFirstStringBlock;
        fresh->next = block;
        table->blocks = block = fresh;
    }
    StringEntry& e = block->entries[block->count];
    e.charSize = static_cast<std::uint8_t>(charSize == 2 ? 2 : 1);
    e.length = length > 0 ? length : 0;
    std::size_t bytes = static_cast<std::size_t>(e.length) * e.charSize;
    e.chars = MemAlloc(static_cast<std::int32_t>(bytes + 2));
    if (bytes) std::memcpy(e.chars, characters, bytes);
    std::memset(static_cast<std::uint8_t*>(e.chars) + bytes, 0, 2);
    e.identifier = MemDupStr(identifier);
    SanitizeResIdentifier(e.identifier);
    auto id = static_cast<std::uint16_t>(block->number * kStringBlockEntries + block->count);
    ++block->count;
    return id;
}

void CloseResFile(ResFile* file, bool listing) {
    bool wanted = res_files::ListingWanted(listing);
    char listingPath[kFnMax] = "";
    std::FILE* listingFile = nullptr;
    std::uint32_t savedCodePage = _codepage;
    if (wanted) {
        listingFile = res_files::OpenListing(listingPath);
        if (_codepage != 0) UpdateCurrentCodePage(0);
    }
    std::vector<std::uint8_t> bytes;
    {
        ResourceListing text(listingFile);
        if (wanted) text.Header();
        AppendEmptyResEntry(bytes);
        for (Resource* r = file->resources; r;) {
            Resource* next = r->next;
            if (wanted && !(r->flags & kResFlagUnlisted)) text.Write(r);
            AppendResEntries(bytes, r);
            res_files::FreeResource(r);
            r = next;
        }
        file->resources = nullptr;
        if (wanted) text.BoundFiles();
    }
    if (wanted) {
        std::fclose(listingFile);
        if (savedCodePage != 0) UpdateCurrentCodePage(savedCodePage);
    }
    auto size = static_cast<std::int32_t>(bytes.size());
    bool written = FileWrite(file->file, bytes.data(), size) == size;
    if (written && !(file->mode & kResModeNoDependency))
        AttachDepFile(kDepResource, static_cast<std::uint32_t>(-1), file->fileName);
    FileClose(file->file);
    char name[kFnMax];
    FnStrMaxCpy(name, file->fileName, kFnMax);
    MemFree(file);
    // A file that could not be written whole is as good as one never made.
    if (!written) Fatal(kMsgResCannotCreate, name);
}
