// The in-process resource linker's loader.

#include "in_process_resource_linker.h"

#include <cstring>
#include <string>

#include "resource_binding.h"
#include "resource_linker_library.h"

namespace {
namespace in_process_linker {

int linkerModule;

void* Load(const char* path) {
    std::string text = path;
    std::size_t slash = text.find_last_of("\\/");
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    return name == kResourceLinkerLibrary ? &linkerModule : nullptr;
}

void* Entry(void* module, const char* name) {
    return module == &linkerModule ? InProcessResourceLinkerEntry(name) : nullptr;
}

void Release(void*) {}

// In place before any test runs.
struct Installed {
    Installed() { outsideLibraryLoader = inProcessResourceLinker; }
} installed;

}  // namespace in_process_linker
}  // namespace

const OutsideLibraryLoader inProcessResourceLinker = {in_process_linker::Load, in_process_linker::Entry,
                                                      in_process_linker::Release};

void* InProcessResourceLinkerEntry(const char* name) {
    struct Named {
        const char* name;
        void* entry;
    };
    const Named entries[] = {
        {"GetTebrolVersion", reinterpret_cast<void*>(GetTebrolVersion)},
        {"GetResObjSize", reinterpret_cast<void*>(GetResObjSize)},
        {"WriteResObj", reinterpret_cast<void*>(WriteResObj)},
        {"BindToExe", reinterpret_cast<void*>(BindToExe)},
    };
    for (const Named& e : entries)
        if (std::strcmp(e.name, name) == 0) return e.entry;
    return nullptr;
}
