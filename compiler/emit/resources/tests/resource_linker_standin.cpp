// A stand-in of the outside resource linker, built as "Tebrol32.DLL" for the Windows tests of both
// compilers (with TEBROL_STANDIN_X86 set it reads the x86 compiler's record): it exports the four
// entry points, answers the version that TEBROL_STANDIN_VERSION names (0x20000 without it), and
// makes the section of the bound files' bytes, one after the other, read and written through the
// compiler's callbacks. Built as "SODRAK220.DLL" it serves as a decoy translator that must never be
// loaded: its InitializeTranslator creates the file TEBROL_STANDIN_DECOY names.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resource_linker_interface.h"

namespace {

std::string ReadAll(const TebrolAPITable* apis, const char* name) {
    FileHandle h = apis->open(name);
    if (h == kInvalidFileHandle) return "";
    std::uint32_t time = 0, size = 0;
    apis->stat(h, &time, &size);
    std::string bytes(size, '\0');
    if (size && apis->read(h, bytes.data(), static_cast<std::int32_t>(size)) != static_cast<std::int32_t>(size))
        bytes.clear();
    apis->close(h);
    return bytes;
}

// The x86 compiler's record orders its words otherwise: the test program says which one it passes.
bool X86Record() { return std::getenv("TEBROL_STANDIN_X86") != nullptr; }

template <typename Request>
std::string Section(const TebrolAPITable* apis, const Request* request) {
    std::string out;
    for (ResListNode* n = request->resources; n; n = n->next) out += ReadAll(apis, n->name);
    return out;
}

template <typename Request>
std::int32_t Size(const TebrolAPITable* apis, Request* request) {
    ResLinkerMessage note{"stand-in sized the section", kResMsgHint, nullptr};
    apis->msgProc(&note);
    request->sectionSize = static_cast<std::uint32_t>(Section(apis, request).size());
    return 0;
}

template <typename Request>
std::int32_t Write(const TebrolAPITable* apis, Request* request) {
    std::string bytes = Section(apis, request);
    apis->seek(request->imageFile, static_cast<std::int32_t>(request->fileOffset), 0);
    apis->write(request->imageFile, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    request->sectionSize = static_cast<std::uint32_t>(bytes.size());
    return 0;
}

}  // namespace

extern "C" {

__declspec(dllexport) std::uint32_t QX_HOSTCALL GetTebrolVersion() {
    const char* text = std::getenv("TEBROL_STANDIN_VERSION");
    return text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) : 0x20000u;
}

__declspec(dllexport) std::int32_t QX_HOSTCALL GetResObjSize(const TebrolAPITable* apis, void* request) {
    return X86Record() ? Size(apis, static_cast<X86ResSectionRequest*>(request))
                       : Size(apis, static_cast<X64ResSectionRequest*>(request));
}

__declspec(dllexport) std::int32_t QX_HOSTCALL WriteResObj(const TebrolAPITable* apis, void* request) {
    return X86Record() ? Write(apis, static_cast<X86ResSectionRequest*>(request))
                       : Write(apis, static_cast<X64ResSectionRequest*>(request));
}

__declspec(dllexport) std::int32_t QX_HOSTCALL BindToExe(const TebrolAPITable*, void*) { return 0; }

__declspec(dllexport) void QX_HOSTCALL InitializeTranslator(XLatCallbackTable* table) {
    if (const char* mark = std::getenv("TEBROL_STANDIN_DECOY"))
        if (std::FILE* f = std::fopen(mark, "w")) std::fclose(f);
    table->version = kXLatInterfaceVersion;
}
}
