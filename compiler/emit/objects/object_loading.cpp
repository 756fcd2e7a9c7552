// The unit's object files: listed while the unit is parsed, loaded once its body begins.

#include "object_loading.h"

#include <cstring>
#include <vector>

#include "block_services.h"
#include "coff_objects.h"
#include "compile_progress.h"
#include "compiler_files.h"
#include "diagnostics.h"
#include "object_bytes.h"
#include "directive_services.h"
#include "elf_objects.h"
#include "emission_state.h"
#include "external_routines.h"
#include "line_correspondence.h"
#include "memory.h"
#include "name_hash.h"
#include "object_symbols.h"
#include "scanner_state.h"
#ifdef QX_TARGET_X86
#include "omf_objects.h"
#endif

char objName[261];

namespace {

constexpr std::size_t kObjNameBytes = 260;

using ObjReader = void (*)(const std::uint8_t* image, std::int64_t size);
#ifdef QX_TARGET_X86
// By format: none, OMF, COFF; the x86 build reads no ELF.
const ObjReader loadObjFileProc[4] = {nullptr, LoadOmfObject, LoadCoffObject, nullptr};
#else
// By format: none, OMF (read by the x86 build alone), COFF, ELF.
const ObjReader loadObjFileProc[5] = {nullptr, nullptr, LoadCoffObject, LoadElfObject, nullptr};
#endif

void LoadFile(const LoadObjEntry* entry) {
    std::strncpy(objName, entry->name, kObjNameBytes - 1);
    objName[kObjNameBytes - 1] = 0;
    objName[kObjNameBytes] = kObjFormatNone;
    FileHandle file = FileOpen(entry->name);
    if (file == kInvalidFileHandle) Fatal(kObjMsgFileNotFound, objName);
    std::int32_t size = FileSeek(file, 0, 2);
    FileSeek(file, 0, 0);
    std::vector<std::uint8_t> image(size > 0 ? static_cast<std::size_t>(size) : 0);
    std::int32_t read = size > 0 ? FileRead(file, image.data(), size) : 0;
    if (size < 0 || read != size) {
        FileClose(file);
        Fatal(kObjMsgReadError, objName);
    }
    FileClose(file);
    std::uint8_t format = DetectObjFileFormat(image.data(), size);
    objName[kObjNameBytes] = static_cast<char>(format);
    ObjReader reader = loadObjFileProc[format];
    if (!reader) {
        Error(kObjMsgBadFormat, objName);
        return;
    }
    reader(image.data(), size);
}

}  // namespace

void InitLoadObj() { loadObjState = {}; }

void LoadName(const char* file, std::int32_t line) {
    std::size_t length = std::strlen(file);
    auto* entry =
        static_cast<LoadObjEntry*>(HZAllocZ(utmpZone, static_cast<std::int32_t>(sizeof(LoadObjEntry) + length)));
    entry->line = line;
    std::memcpy(entry->name, file, length + 1);
    if (loadObjState.loadTail)
        loadObjState.loadTail->next = entry;
    else
        loadObjState.loadList = entry;
    loadObjState.loadTail = entry;
}

void EnterLoadObjNameMap(Symbol* symbol, const char* name) {
    std::size_t length = std::strlen(name);
    auto* entry = static_cast<LoadObjNameEntry*>(
        HZAllocZ(utmpZone, static_cast<std::int32_t>(sizeof(LoadObjNameEntry) + length)));
    entry->symbol = symbol;
    entry->hash = HashName(name);
    std::memcpy(entry->name, name, length + 1);
    if (loadObjState.nameTail)
        loadObjState.nameTail->next = entry;
    else
        loadObjState.nameMap = entry;
    loadObjState.nameTail = entry;
}

bool ObjectLoadPending() { return loadObjState.loadList != nullptr; }

void LoadObjects() {
    LoadObjEntry* list = loadObjState.loadList;
    if (!list) return;
    // Consumed once: a second call of the same unit loads nothing again.
    loadObjState.loadList = loadObjState.loadTail = nullptr;
    std::int32_t mark = heapZone ? HZSize(heapZone) : 0;
    UICompProgress();
    GenLineStretch();
    for (const LoadObjEntry* entry = list; entry; entry = entry->next) LoadFile(entry);
    if (heapZone) HZShrink(heapZone, mark);
}

std::uint8_t DetectObjFileFormat(const std::uint8_t* image, std::int64_t size) {
#ifdef QX_TARGET_X86
    if (size >= 1 && image[0] == 0x80) return kObjFormatOmf;
    if (size >= 20 && ObjLong(image + 8) < size && ObjWord(image + 16) == 0 && ObjWord(image) == kCoffMachineI386)
        return kObjFormatCoff;
    return kObjFormatNone;
#else
    if (size >= 4 && image[0] == 0x7F && image[1] == 'E' && image[2] == 'L' && image[3] == 'F') return kObjFormatElf;
    if (size >= 20 && ObjLong(image + 8) < size && ObjWord(image + 16) == 0 && ObjWord(image) == kCoffMachineAmd64)
        return kObjFormatCoff;
    return kObjFormatNone;
#endif
}

void InstallObjectLoading() {
    directiveServices.loadObjectFile = [](const char* path) { LoadName(path, scannerState.line); };
    importCodeServices.enterLoadObjNameMap = EnterLoadObjNameMap;
    blockServices.objectLoaderPending = [] { return ObjectLoadPending() ? 1 : 0; };
    blockServices.loadObjects = LoadObjects;
}
