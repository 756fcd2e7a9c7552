// The resource linker: reads the request's resource files through the compiler's callbacks, lays
// out the resource section and writes it into the image. Measuring reports what is wrong with the
// files; writing lays out the same section again and stays quiet.

#include "resource_linker_library.h"

#include <string>
#include <vector>

#include "resource_section_layout.h"

// The request is the build's own record: the x86 compiler's has its ten 32-bit words.
#ifdef QX_TARGET_X86
static_assert(sizeof(void*) != 4 || sizeof(ResSectionRequest) == 40);
#endif

namespace {
namespace tebrol {

// Any kind other than a warning or a hint is an error to the compiler.
constexpr std::uint8_t kMsgError = 0;
// Larger files than this are no resource files an image can hold.
constexpr std::uint32_t kLargestFile = 0x7FFFFFFFu;

void Report(const TebrolAPITable* apis, std::uint8_t kind, const std::string& text, const char* file) {
    if (!apis->msgProc) return;
    ResLinkerMessage message{text.c_str(), kind, file};
    apis->msgProc(&message);
}

// The file's bytes, or false with the reason.
bool ReadFile(const TebrolAPITable* apis, const char* name, std::string* bytes, const char** why) {
    FileHandle h = apis->open(name);
    if (h == kInvalidFileHandle) {
        *why = "Could not open the resource file";
        return false;
    }
    std::uint32_t time = 0, size = 0;
    bool ok = apis->stat(h, &time, &size) == 0 && size <= kLargestFile;
    if (ok) {
        bytes->assign(size, '\0');
        ok = size == 0 ||
             apis->read(h, bytes->data(), static_cast<std::int32_t>(size)) == static_cast<std::int32_t>(size);
    }
    apis->close(h);
    if (!ok) *why = "Could not read the resource file";
    return ok;
}

// The section of the request's files; with report set, what is wrong is reported.
bool Section(const TebrolAPITable* apis, const ResSectionRequest* request, bool report, BoundResSection* section) {
    // The list is newest first: the files are read in the order they were named.
    std::vector<const char*> names;
    for (const ResListNode* n = request->resources; n; n = n->next) names.insert(names.begin(), n->name);
    std::vector<BoundResource> entries;
    for (const char* name : names) {
        std::string bytes;
        const char* why = nullptr;
        if (!ReadFile(apis, name, &bytes, &why)) {
            if (report) Report(apis, kMsgError, why, name);
            continue;
        }
        if (!ReadBoundResources(bytes, &entries) && report)
            Report(apis, kMsgError, "Not a valid 32-bit resource file", name);
    }
    if (!LayOutResSection(entries, request->rva, section)) {
        if (report) Report(apis, kMsgError, "The resource section is too large", nullptr);
        section->bytes.clear();
        return false;
    }
    if (report)
        for (const BoundResource& d : section->duplicates)
            Report(apis, kResMsgWarning,
                   "Duplicate resource: type " + BoundResKeyText(d.type) + ", name " + BoundResKeyText(d.name) +
                       ", language " + std::to_string(d.language) + " (the first one is kept)",
                   nullptr);
    return true;
}

}  // namespace tebrol
}  // namespace

extern "C" {

std::uint32_t QX_HOSTCALL GetTebrolVersion() { return kResourceLinkerVersion; }

std::int32_t QX_HOSTCALL GetResObjSize(const TebrolAPITable* apis, ResSectionRequest* request) {
    BoundResSection section;
    tebrol::Section(apis, request, true, &section);
    request->sectionSize = static_cast<std::uint32_t>(section.bytes.size());
    return 0;
}

std::int32_t QX_HOSTCALL WriteResObj(const TebrolAPITable* apis, ResSectionRequest* request) {
    BoundResSection section;
    tebrol::Section(apis, request, false, &section);
    request->sectionSize = static_cast<std::uint32_t>(section.bytes.size());
    if (section.bytes.empty()) return 0;
    const std::int32_t size = static_cast<std::int32_t>(section.bytes.size());
    if (apis->seek(request->imageFile, static_cast<std::int32_t>(request->fileOffset), 0) !=
            static_cast<std::int32_t>(request->fileOffset) ||
        apis->write(request->imageFile, section.bytes.data(), size) != size) {
        tebrol::Report(apis, tebrol::kMsgError, "Could not write the resource section",
                       apis->getFileName ? apis->getFileName(request->imageFile) : nullptr);
        request->sectionSize = 0;
        return 1;
    }
    return 0;
}

std::int32_t QX_HOSTCALL BindToExe(const TebrolAPITable*, ResSectionRequest*) { return 0; }
}
