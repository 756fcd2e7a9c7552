// The section table and the standard sections of each target.

#include "object_sections.h"

#include "emission_buffer.h"
#include "memory.h"
#include "name_hash.h"
#include "unit_code_tables.h"

namespace {

// Fills the section table with the target's standard sections and appends further ones on request.
// EnterStandardSections records in objOutState.sectionIndex where each standard section landed.
// The index functions return the kind's constant without consulting that array.
struct StandardSection {
    const char* name;
    std::uint32_t flags;
};

constexpr std::uint8_t kStandardAlignCode = 4;

#ifdef QX_TARGET_X86
// The position in this list is the subscript into sectionIndex, so the order has to agree with the
// kStdSection constants.
constexpr StandardSection kStandardSections[] = {
    {".text", 0x42D}, {".itext", 0x42D}, {".data", 0x436}, {".bss", 0x426}, {".tls", 0x526},
};
#else
constexpr StandardSection kStandardSections[] = {
    {".text", 0x42D}, {".itext", 0x42D}, {".data", 0x436},  {".bss", 0x426},
    {".tls", 0x526},  {".rdata", 0x434}, {".pdata", 0x474}, {".xdata", 0x434},
};
#endif
constexpr int kStandardCount = sizeof kStandardSections / sizeof kStandardSections[0];

}  // namespace

std::int32_t EnterObjSection(const char* name, std::uint8_t alignCode, std::uint32_t flags) {
    OutTab& table = objOutState.tabs[kTabSections];
    // Taken before TabAlloc raises the fill: with two records in the table the new section gets
    // index 2.
    std::int32_t index = TabFill(table) / static_cast<std::int32_t>(sizeof(SectionRecord));
    auto* record = reinterpret_cast<SectionRecord*>(TabAlloc(&table, sizeof(SectionRecord)));
    *record = SectionRecord{UnitDupStr(name), HashName(name), alignCode, flags};
    return index;
}

void EnterStandardSections() {
    for (std::uint8_t& i : objOutState.sectionIndex) i = kNoSection;
    for (int i = 0; i < kStandardCount; ++i) {
        const StandardSection& s = kStandardSections[i];
        objOutState.sectionIndex[i] = static_cast<std::uint8_t>(EnterObjSection(s.name, kStandardAlignCode, s.flags));
    }
    // A target whose list ends before the read-only entry lets that kind share the data section,
    // matching ReadOnlySectionIndex.
    if (kStandardCount <= kStdSectionRData)
        objOutState.sectionIndex[kStdSectionRData] = objOutState.sectionIndex[kStdSectionData];
}

std::int32_t DataSectionIndex() { return kStdSectionData; }
std::int32_t UninitializedSectionIndex() { return kStdSectionBss; }
std::int32_t ThreadLocalSectionIndex() { return kStdSectionTls; }
std::int32_t ReadOnlySectionIndex() { return kStandardCount > kStdSectionRData ? kStdSectionRData : kStdSectionData; }
