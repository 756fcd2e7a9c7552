// Loaded sections as blocks, link symbols and fixups of the unit.

#include "object_segments.h"

#include <algorithm>
#include <cstring>

#include "code_emitters.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "link_symbols.h"
#include "object_symbols.h"
#include "symbol.h"
#include "type_records.h"

std::int32_t ObjEmissionSection(std::uint8_t segmentKind) {
    int slot = kStdSectionText;
    switch (segmentKind) {
        case kObjSegReadOnly: slot = kStdSectionRData; break;
        case kObjSegData: slot = kStdSectionData; break;
        case kObjSegBss: slot = kStdSectionBss; break;
        case kObjSegTls: slot = kStdSectionTls; break;
        case kObjSegPData: slot = kStdSectionPData; break;
        case kObjSegXData: slot = kStdSectionXData; break;
        default: break;
    }
    std::uint8_t section = objOutState.sectionIndex[slot];
    // A target without the section keeps such data with its other data.
    if (section == kNoSection) section = objOutState.sectionIndex[kStdSectionData];
    return section;
}

std::uint8_t ObjAlignCode(std::int64_t alignment) {
    if (alignment <= 1) return 0;
    if (alignment <= 16) return g_encodedAlignTable[alignment];
    return EncodeAlignCode_Func(static_cast<std::int32_t>(std::min<std::int64_t>(alignment, 1 << 30)));
}

void OrderSegmentSymbols(ObjSegment& segment, const char* firstName) {
    std::stable_sort(segment.symbols.begin(), segment.symbols.end(),
                     [](const ObjSymbolPlace& a, const ObjSymbolPlace& b) {
                         if (a.offset != b.offset) return a.offset < b.offset;
                         return a.symbol->kind > b.symbol->kind;
                     });
    if (segment.symbols.empty() || segment.symbols.front().offset != 0) {
        Symbol* first = NewOmfSym(segment.kind, firstName);
        if (segment.shared) first->extraFlags |= kSymExShared;
        segment.symbols.insert(segment.symbols.begin(), ObjSymbolPlace{first, 0});
    }
}

void EmitObjSegment(ObjSegment& segment, std::vector<ObjFixup>& fixups) {
    std::int32_t section = ObjEmissionSection(segment.kind);
    std::uint8_t alignCode = ObjAlignCode(segment.alignment);
    std::size_t count = segment.symbols.size();
    for (std::size_t i = 0; i < count; ++i) {
        ObjSymbolPlace& place = segment.symbols[i];
        std::int64_t end = i + 1 < count ? segment.symbols[i + 1].offset : segment.size;
        auto size = static_cast<std::int32_t>(end - place.offset);
        std::uint8_t code = i == 0 ? alignCode : 0;
        if (place.symbol->type) SetTypeSize(place.symbol->type, size);
        GenLinkSym(place.symbol, section, code, size, i + 1 < count ? kLinkSymContinued : 0);
    }
    Symbol* first = segment.symbols.front().symbol;
    if (first->kind == kSymVar || first->kind == kSymThreadVar || !segment.data) return;
    std::stable_sort(fixups.begin(), fixups.end(),
                     [](const ObjFixup& a, const ObjFixup& b) { return a.offset < b.offset; });
    GenFixStart(first);
    std::int32_t start = CodeOffset();
    auto size = static_cast<std::int32_t>(segment.size);
    std::uint8_t* bytes = CodeAlloc(size);
    if (size) std::memcpy(bytes, segment.data, static_cast<std::size_t>(size));
    for (const ObjFixup& fixup : fixups) {
        if (fixup.addend) {
            std::uint8_t* field = bytes + fixup.offset;
            std::uint64_t value = 0;
            for (int b = fixup.width - 1; b >= 0; --b) value = (value << 8) | field[b];
            value += static_cast<std::uint64_t>(fixup.addend);
            for (int b = 0; b < fixup.width; ++b) field[b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
        if (fixup.kind && fixup.target)
            GenFixupAt(fixup.kind, fixup.target, start + static_cast<std::int32_t>(fixup.offset));
    }
    GenFixEnd();
}
