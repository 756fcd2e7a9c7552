#include "resource_section.h"

#ifdef QX_TARGET_X86
#include "diagnostics.h"
#include "linker_output.h"
#include "resource_binding.h"

namespace {
namespace resource_section {

constexpr std::int32_t kMsgLinkerNotLoaded = ErrId(233);     // E2151
constexpr std::int32_t kMsgLinkerWrongVersion = ErrId(234);  // E2152
constexpr int kLUnknownLinkerCode = 1155;

}  // namespace resource_section
}  // namespace

std::uint32_t WriteResources(FileHandle file, std::uint32_t rva, std::uint32_t fileOffset, ResListNode* files) {
    using namespace resource_section;
    ResListNode* list = FindResources(files);
    if (!list) return 0;
    // The resource linker writes into the file itself: everything before it must be there.
    FlushBuffer();
    ResSectionRequest request{};
    request.headerSize = 24;
    request.fileAlign = 512;
    request.sectionAlign = 4096;
    request.resources = list;
    request.imageFile = file;
    request.rva = rva;
    request.fileOffset = fileOffset;
    std::uint32_t size = 0;
    switch (GetResSectionSize(&request)) {
        case kResLinkerLoaded:
            WriteResSection(&request);
            size = request.sectionSize;
            // The image writer goes on from the section's end, where the linker left the file.
            SeekTo(fileOffset + size);
            break;
        case kResLinkerMissing: Error(kMsgLinkerNotLoaded); break;
        case kResLinkerEntryMissing:
        case kResLinkerWrongVersion: Error(kMsgLinkerWrongVersion); break;
        default: FreeResList(list); InternalError("L", kLUnknownLinkerCode);
    }
    FreeResList(list);
    return size;
}
#else
std::uint32_t WriteResources(FileHandle, std::uint32_t, std::uint32_t, ResListNode*) { return 0; }
#endif
