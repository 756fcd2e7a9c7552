#pragma once
// What the compiler and the two outside libraries of resource binding exchange: the resource
// linker's callback table, its messages and the resource-section request, and the text
// translator's table of file entries.

#include <cstddef>
#include <cstdint>

#include "host_callbacks.h"

// A node of the list of resource files to bind, newest first.
struct ResListNode {
    ResListNode* next;
    char* name;
};

// What the resource section's writer asks of the resource linker; the linker fills in the size.
// The x86 build's record: ten 32-bit words in the 32-bit library, the section size the fifth.
struct X86ResSectionRequest {
    std::uint32_t headerSize;    // 24
    std::uint32_t fileAlign;     // 512
    std::uint32_t sectionAlign;  // 4096
    ResListNode* resources;
    std::uint32_t sectionSize;  // written by the library
    FileHandle imageFile;
    std::uint32_t rva;
    std::uint32_t fileOffset;
    std::uint32_t reserved[2];
};
static_assert(sizeof(void*) != 4 || sizeof(X86ResSectionRequest) == 40);
static_assert(sizeof(void*) != 4 ||
              (offsetof(X86ResSectionRequest, resources) == 12 && offsetof(X86ResSectionRequest, sectionSize) == 16 &&
               offsetof(X86ResSectionRequest, imageFile) == 20 && offsetof(X86ResSectionRequest, rva) == 24 &&
               offsetof(X86ResSectionRequest, fileOffset) == 28));
// The 64-bit build's record.
struct X64ResSectionRequest {
    std::uint32_t headerSize;    // 24
    std::uint32_t fileAlign;     // 512
    std::uint32_t sectionAlign;  // 4096
    ResListNode* resources;
    FileHandle imageFile;
    std::uint32_t rva;
    std::uint32_t sectionSize;  // written by the library
    std::uint32_t fileOffset;
    std::uint32_t reserved[5];
};
static_assert(sizeof(void*) != 8 || sizeof(X64ResSectionRequest) == 64);
#ifdef QX_TARGET_X86
using ResSectionRequest = X86ResSectionRequest;
#else
using ResSectionRequest = X64ResSectionRequest;
#endif

// A message of the resource linker.
enum : std::uint8_t {
    kResMsgWarning = 2,
    kResMsgHint = 5,
};
struct ResLinkerMessage {
    const char* text;
    std::uint8_t kind;
    const char* fileName;  // or null
};

using ResGetFileNameFn = const char*(QX_HOSTCALL*)(FileHandle h);
using ResFileOpenFn = FileHandle(QX_HOSTCALL*)(const char* name);
using ResFileCloseFn = std::int32_t(QX_HOSTCALL*)(FileHandle h);
using ResFileReadFn = std::int32_t(QX_HOSTCALL*)(FileHandle h, void* buffer, std::int32_t count);
using ResFileWriteFn = std::int32_t(QX_HOSTCALL*)(FileHandle h, const void* buffer, std::int32_t count);
using ResFileStatFn = std::int32_t(QX_HOSTCALL*)(FileHandle h, std::uint32_t* time, std::uint32_t* size);
using ResFileSeekFn = std::int32_t(QX_HOSTCALL*)(FileHandle h, std::int32_t offset, std::int32_t origin);
using ResFileCreateFn = FileHandle(QX_HOSTCALL*)(const char* name);
using ResFileCreateTmpFn = FileHandle(QX_HOSTCALL*)();
using ResMsgProcFn = void(QX_HOSTCALL*)(const ResLinkerMessage* message);

// The compiler's callbacks, passed with every call of the resource linker.
struct TebrolAPITable {
    ResGetFileNameFn getFileName;
    ResFileOpenFn open;
    ResFileCloseFn close;
    ResFileReadFn read;
    ResFileWriteFn write;
    ResFileStatFn stat;
    ResFileSeekFn seek;
    ResFileCreateFn create;
    ResFileCreateTmpFn createTmp;
    ResMsgProcFn msgProc;
};

// The resource linker's entry points.
using GetTebrolVersionFn = std::uint32_t(QX_HOSTCALL*)();
using ResObjFn = std::int32_t(QX_HOSTCALL*)(const TebrolAPITable* apis, ResSectionRequest* request);

// The text translator's file entries, filled by its InitializeTranslator.
constexpr std::int32_t kXLatInterfaceVersion = 10;
struct XLatCallbackTable {
    std::int32_t version;
    ResFileOpenFn open;
    ResFileCreateFn create;
    ResFileCreateTmpFn createTmp;
    ResFileCloseFn close;
    void* unused;
    ResFileSeekFn seek;
    ResFileReadFn read;
    ResFileWriteFn write;
    ResFileStatFn stat;
    ResGetFileNameFn getFileName;
};
using InitializeTranslatorFn = void(QX_HOSTCALL*)(XLatCallbackTable* table);
