// The resource linker's loading, calls, file callbacks and messages.

#include "resource_binding.h"

#include <cstring>

#include "compiler_files.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "memory.h"
#include "needed_symbols.h"
#include "outside_libraries.h"
#include "resource_locations.h"
#include "text_translator.h"
#include "unit.h"
#include "unit_list.h"
#include "utf8_files.h"

TebrolAPITable TebrolAPIs = {};
ResSectionRequest CurrentConfig = {};

namespace {
namespace resource_linker {

constexpr std::int32_t kMsgTranslatorMissing = 67;       // x1067, a warning
constexpr std::int32_t kMsgFileWarning = 56;             // x1056, a warning
constexpr std::int32_t kMsgLinkerText = ErrId(243);      // x2161
constexpr std::int32_t kMsgLinkerFileText = ErrId(244);  // x2162

bool initialized = false;
void* tebrolModule = nullptr;
GetTebrolVersionFn getTebrolVersion = nullptr;
ResObjFn getObjSize = nullptr;
ResObjFn writeResObj = nullptr;
void* bindResources = nullptr;

// Whether a handle goes to the translator: it is loaded and the handle is not the image's.
bool Translated(FileHandle h) { return ResTranslatorLoaded && h != CurrentConfig.imageFile; }

const char* QX_HOSTCALL ResGetFileName(FileHandle h) {
    if (Translated(h) && XLatCallbacks.getFileName) return XLatCallbacks.getFileName(h);
    return GetMapName(h);
}

FileHandle QX_HOSTCALL ResFileOpen(const char* name) {
    if (ResTranslatorLoaded) return XLatCallbacks.open(name);
    return FileOpen(name);
}

std::int32_t QX_HOSTCALL ResFileClose(FileHandle h) {
    if (Translated(h)) return XLatCallbacks.close(h);
    UnmapHandle(h);
    return FileClose(h);
}

std::int32_t QX_HOSTCALL ResFileRead(FileHandle h, void* buffer, std::int32_t count) {
    std::int32_t n = Translated(h) ? XLatCallbacks.read(h, buffer, count) : FileRead(h, buffer, count);
    return n == count ? count : -1;
}

std::int32_t QX_HOSTCALL ResFileWrite(FileHandle h, const void* buffer, std::int32_t count) {
    std::int32_t n = Translated(h) ? XLatCallbacks.write(h, buffer, count) : FileWrite(h, buffer, count);
    return n == count ? count : -1;
}

std::int32_t QX_HOSTCALL ResFileStat(FileHandle h, std::uint32_t* time, std::uint32_t* size) {
    if (Translated(h)) return XLatCallbacks.stat(h, time, size);
    return FileStatus(h, time, size);
}

std::int32_t QX_HOSTCALL ResFileSeek(FileHandle h, std::int32_t offset, std::int32_t origin) {
    if (Translated(h)) return XLatCallbacks.seek(h, offset, origin);
    return FileSeek(h, offset, origin);
}

FileHandle QX_HOSTCALL ResFileCreate(const char* name) {
    if (ResTranslatorLoaded) return XLatCallbacks.create(name);
    return FileCreate(name);
}

FileHandle QX_HOSTCALL ResFileCreateTmp() {
    if (ResTranslatorLoaded) return XLatCallbacks.createTmp();
    char dir[kFnMax];
    char name[kFnMax];
    if (uGetTempPath(kFnMax, dir) <= 0 || uGetTempFileName(dir, "res", 0, name) == 0) return kInvalidFileHandle;
    return FileCreate(name);
}

void InitializeTebrolAPI() {
    TebrolAPIs = {ResGetFileName, ResFileOpen, ResFileClose,  ResFileRead,      ResFileWrite,
                  ResFileStat,    ResFileSeek, ResFileCreate, ResFileCreateTmp, MsgProc};
}

void Release() {
    if (tebrolModule) outsideLibraryLoader.release(tebrolModule);
    tebrolModule = nullptr;
    getTebrolVersion = nullptr;
    getObjSize = writeResObj = nullptr;
    bindResources = nullptr;
    initialized = false;
}

std::int32_t Initialize() {
    if (initialized) return kResLinkerLoaded;
    InitializeTebrolAPI();
    tebrolModule = LoadOutsideLibrary(kResourceLinkerLibrary);
    if (!tebrolModule) return kResLinkerMissing;
    getTebrolVersion =
        reinterpret_cast<GetTebrolVersionFn>(outsideLibraryLoader.entry(tebrolModule, "GetTebrolVersion"));
    getObjSize = reinterpret_cast<ResObjFn>(outsideLibraryLoader.entry(tebrolModule, "GetResObjSize"));
    writeResObj = reinterpret_cast<ResObjFn>(outsideLibraryLoader.entry(tebrolModule, "WriteResObj"));
    bindResources = outsideLibraryLoader.entry(tebrolModule, "BindToExe");
    if (!getTebrolVersion || !getObjSize || !writeResObj || !bindResources) {
        Release();
        return kResLinkerEntryMissing;
    }
    if (getTebrolVersion() >> 16 != kResourceLinkerMajor) {
        Release();
        return kResLinkerWrongVersion;
    }
    initialized = true;
    return kResLinkerLoaded;
}

int MsgProcProtected(void* arg) {
    const auto* m = static_cast<const ResLinkerMessage*>(arg);
    if (ResTranslatorLoadErrorMessage) {
        ResTranslatorLoadErrorMessage = false;
        Warn(kMsgTranslatorMissing, kTranslatorLibrary);
    }
    const char* text = m->text ? m->text : "";
    bool quiet = m->kind == kResMsgWarning || m->kind == kResMsgHint;
    if (!m->fileName) {
        if (quiet)
            Hint(kMsgLinkerText, text);
        else
            Error(kMsgLinkerText, text);
    } else if (m->kind == kResMsgWarning) {
        Warn(kMsgFileWarning, m->fileName, ": ", text);
    } else if (m->kind == kResMsgHint) {
        Hint(kMsgLinkerFileText, m->fileName, text);
    } else {
        Error(kMsgLinkerFileText, m->fileName, text);
    }
    return 0;
}

}  // namespace resource_linker
}  // namespace

ResListNode* AddResList(ResListNode* list, const char* name) {
    auto* node = static_cast<ResListNode*>(MemAlloc(sizeof(ResListNode)));
    node->next = list;
    node->name = MemDupStr(name);
    return node;
}

void FreeResList(ResListNode* list) {
    while (list) {
        ResListNode* next = list->next;
        MemFree(list->name);
        MemFree(list);
        list = next;
    }
}

ResListNode* FindResources(ResListNode* list) {
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!UnitLinkedIntoImage(u)) continue;
        for (const DepFile* d = u->depFiles; d; d = d->next) {
            if (d->kind != kDepResource) continue;
            char found[kFnMax];
            if (LocateBoundResource(u, d->name, found)) list = AddResList(list, found);
        }
    }
    return list;
}

std::int32_t GetResSectionSize(ResSectionRequest* request) {
    LoadTextTranslator();
    std::int32_t code = resource_linker::Initialize();
    CurrentConfig = *request;
    if (code == kResLinkerLoaded) resource_linker::getObjSize(&TebrolAPIs, request);
    return code;
}

std::int32_t WriteResSection(ResSectionRequest* request) {
    if (!resource_linker::initialized) return 1;
    LoadTextTranslator();
    CurrentConfig = *request;
    resource_linker::writeResObj(&TebrolAPIs, request);
    UnloadTextTranslator();
    return 0;
}

void ShutdownResourceLinker() {
    resource_linker::Release();
    UnloadTranslator();
}

void QX_HOSTCALL MsgProc(const ResLinkerMessage* message) {
    if (!message) return;
    // Only an error counts toward the link's errors: a hint or warning of the linker keeps the image.
    std::int32_t saved = errCnt;
    errCnt = 0;
    UnwindProtect(resource_linker::MsgProcProtected, const_cast<ResLinkerMessage*>(message));
    bool counted = errCnt > 0;
    errCnt = saved + (counted ? 1 : 0);
}
