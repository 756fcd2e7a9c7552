#pragma once
// The resources the compiler makes itself, collected in memory per resource file: data resources
// (the package information, for one) and the string table of every resource string of an image.
// Closing a file writes it as a 32-bit ".res" file and, when asked, a ".qrs" resource-script
// listing of the same resources, so that the strings can be translated and bound again.

#include <cstdint>

#include "file_names.h"
#include "host_callbacks.h"

enum : std::uint8_t {
    kResKindData = 0,
    kResKindStrings = 1,
};
// Resource flags: left out of the listing.
constexpr std::uint8_t kResFlagUnlisted = 0x02;
// File modes: not registered as a dependency output of the unit.
constexpr std::uint8_t kResModeNoDependency = 0x02;

// A resource's name holds at most 31 characters.
constexpr int kResNameSize = 32;
constexpr int kStringBlockEntries = 16;
// The first block of a table; each new block takes the number below.
constexpr std::uint16_t kFirstStringBlock = 4095;
constexpr std::int32_t kResDataGrowth = 1024;

// Message ids.
constexpr std::int32_t kMsgResCannotCreate = 121 * 4 + 1;  // F2039
constexpr std::int32_t kMsgResFileNotFound = 26 * 4 + 1;   // x1026

// Internal errors (tag "R").
enum : int {
    kRNameTooLong = 1401,
    kRBadKind = 1402,
    kRNotData = 1403,
    kRNotStrings = 1404,
};

struct StringEntry {
    std::uint8_t charSize;  // 1: ANSI in the code page of string constants, 2: UTF-16
    std::int32_t length;    // characters
    void* chars;
    char* identifier;  // only '0'-'9', 'a'-'z', 'A'-'Z' and '_'
};

struct StringBlock {
    StringBlock* next;
    std::uint16_t number;
    std::int32_t count;
    StringEntry entries[kStringBlockEntries];
};

struct Resource {
    std::uint8_t kind;
    std::uint8_t flags;
    Resource* next;
    char name[kResNameSize];
    // Data resources.
    std::int32_t capacity;
    std::int32_t length;
    std::uint8_t* data;
    // String tables: the most recent block first.
    StringBlock* blocks;
};

struct ResFile {
    FileHandle file;
    Resource* resources;  // the most recently made first
    std::uint8_t mode;
    char fileName[kFnMax];
};

// The string table of the image being linked; resource strings are added to it as the fixups are
// resolved. Null while no link writes one.
extern Resource* stringResource;

// The listing's name: the main source's name with the extension ".qrs".
void InitResource(const char* sourceName);
// Copies the listing's name into the buffer when it fits; its size with the NUL either way.
std::int32_t SaveResourceFileName(char* buffer, std::int32_t size);
void RestoreResourceFileName(const char* name);
const char* ResourceListingName();

// The file named as the unit with the extension, created through the host's virtual files: F2039
// when it cannot be created.
ResFile* CreateResFile(const char* unitName, const char* extension, std::uint8_t mode);
Resource* MakeResource(ResFile* file, int kind, std::uint8_t flags, const char* name);
void ExpandDataResource(Resource* resource, std::int32_t length, const void* bytes);
// Appends a string and returns its string identifier: entry i of block b has b * 16 + i.
std::uint16_t AddStringResource(Resource* table, const char* identifier, int charSize, const void* characters,
                                std::int32_t length);
// Writes the listing (when listing is set and the map is detailed or --qrs is given) and the binary
// file, frees the resources, registers the file and closes it.
void CloseResFile(ResFile* file, bool listing);

// The identifier of a resource string: the unit's name, an underscore and the symbol's name, with
// every character other than a letter, a digit or '_' made '_'.
void SanitizeResIdentifier(char* text);
