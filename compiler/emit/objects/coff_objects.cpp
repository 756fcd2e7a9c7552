// COFF objects. Every offset, size and index the file gives is checked before it is followed: the
// file comes from outside and may be damaged.

#include "coff_objects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "object_bytes.h"
#include "fixups.h"
#include "object_loading.h"
#include "object_segments.h"
#include "object_symbols.h"
#include "symbol.h"

namespace coff_reader {

constexpr std::int64_t kFileHeaderSize = 20;
constexpr std::int64_t kSectionHeaderSize = 40;
constexpr std::int64_t kSymbolSize = 18;
constexpr std::int64_t kRelocationSize = 10;

enum : std::uint32_t {
    kScnCntCode = 0x20,
    kScnCntInitializedData = 0x40,
    kScnCntUninitializedData = 0x80,
    kScnLnkRemove = 0x800,
    kScnLnkComdat = 0x1000,
    kScnMemDiscardable = 0x2000000,
    kScnMemWrite = 0x80000000,
};

enum : std::uint8_t { kClassExternal = 2, kClassStatic = 3, kClassLabel = 6, kClassWeakExternal = 105 };

struct CoffRelocation {
    std::uint32_t address;
    std::uint32_t symbol;
    std::uint16_t type;
};

struct CoffSection {
    std::int32_t segment = -1;  // index into the segments, -1 when skipped
    std::uint32_t characteristics = 0;
    std::uint32_t virtualAddress = 0;
    std::vector<CoffRelocation> relocations;
};

struct RelocationKind {
    std::uint8_t kind;  // 0: ignored
    std::int8_t addend;
    std::uint8_t width;
    bool known;
};

RelocationKind Amd64Kind(std::uint16_t type) {
    switch (type) {
        case 0: return {0, 0, 0, true};
        case 1: return {fixAbs64, 0, 8, true};
        case 2: return {fixAbs32, 0, 4, true};
        case 3: return {fixImageRel32, 0, 4, true};
        case 4: return {fixRel32, 0, 4, true};
        case 5:
        case 6:
        case 7:
        case 8:
        case 9: return {fixRel32, static_cast<std::int8_t>(4 - type), 4, true};
        case 11: return {fixSectionRel32, 0, 4, true};
        case 12: return {fixSectionRel7, 0, 4, true};
        default: return {0, 0, 0, false};
    }
}

RelocationKind I386Kind(std::uint16_t type) {
    switch (type) {
        case 0: return {0, 0, 0, true};
        case 6: return {fixAbs32, 0, 4, true};
        case 7: return {fixImageRel32, 0, 4, true};
        case 11: return {fixSectionRel32, 0, 4, true};
        case 13: return {fixSectionRel7, 0, 4, true};
        case 20: return {fixRel32, 0, 4, true};
        default: return {0, 0, 0, false};
    }
}

class CoffReader {
public:
    CoffReader(const std::uint8_t* image, std::int64_t size) : image_(image), size_(size) {}

    void Load() {
        if (!ReadLayout() || !ReadSections()) {
            Error(kObjMsgBadFormat, objName);
            return;
        }
        ReadSymbols();
        MarkSectionTargets();
        for (ObjSegment& segment : segments_)
            if (segment.used) OrderSegmentSymbols(segment, ".");
        for (std::size_t s = 0; s < sections_.size(); ++s) {
            CoffSection& section = sections_[s];
            if (section.segment < 0 || !segments_[section.segment].used) continue;
            ObjSegment& segment = segments_[section.segment];
            std::vector<ObjFixup> fixups = Fixups(section, segment);
            EmitObjSegment(segment, fixups);
        }
    }

private:
    bool Inside(std::int64_t offset, std::int64_t length) const {
        return offset >= 0 && length >= 0 && offset <= size_ && length <= size_ - offset;
    }

    bool ReadLayout() {
        if (size_ < kFileHeaderSize) return false;
        machine_ = ObjWord(image_);
        if (machine_ != kCoffMachineAmd64 && machine_ != kCoffMachineI386) return false;
        if (ObjWord(image_ + 16) != 0) return false;
        sectionCount_ = ObjWord(image_ + 2);
        symbolTable_ = ObjLong(image_ + 8);
        symbolCount_ = ObjLong(image_ + 12);
        if (!Inside(kFileHeaderSize, sectionCount_ * kSectionHeaderSize)) return false;
        if (!Inside(symbolTable_, symbolCount_ * kSymbolSize)) return false;
        std::int64_t strings = symbolTable_ + symbolCount_ * kSymbolSize;
        // A file without long names may end without a string table.
        if (Inside(strings, 4)) {
            std::int64_t length = ObjLong(image_ + strings);
            if (length < 4 || !Inside(strings, length)) return false;
            strings_ = image_ + strings;
            stringsSize_ = length;
        }
        return true;
    }

    // A name from the string table; false when the offset is outside it or the name unterminated.
    bool LongName(std::int64_t offset, std::string* name) const {
        if (offset < 4 || offset >= stringsSize_) return false;
        const auto* start = reinterpret_cast<const char*>(strings_ + offset);
        const void* end = std::memchr(start, 0, static_cast<std::size_t>(stringsSize_ - offset));
        if (!end) return false;
        name->assign(start, static_cast<const char*>(end));
        return true;
    }

    static std::string ShortName(const std::uint8_t* p) {
        std::size_t n = 0;
        while (n < 8 && p[n]) ++n;
        return std::string(reinterpret_cast<const char*>(p), n);
    }

    bool SectionName(const std::uint8_t* header, std::string* name) const {
        if (header[0] != '/') {
            *name = ShortName(header);
            return true;
        }
        std::int64_t offset = 0;
        for (int i = 1; i < 8 && header[i]; ++i) {
            if (header[i] < '0' || header[i] > '9') return false;
            offset = offset * 10 + (header[i] - '0');
        }
        return LongName(offset, name);
    }

    bool SymbolName(const std::uint8_t* record, std::string* name) const {
        if (ObjLong(record) != 0) {
            *name = ShortName(record);
            return true;
        }
        return LongName(ObjLong(record + 4), name);
    }

    static std::uint8_t Kind(const std::string& name, std::uint32_t characteristics) {
        if (characteristics & kScnCntCode) return kObjSegCode;
        if (characteristics & kScnCntInitializedData) {
            if (name == ".xdata") return kObjSegXData;
            if (name == ".pdata") return kObjSegPData;
            if (name == ".tls" || name.compare(0, 5, ".tls$") == 0) return kObjSegTls;
            return (characteristics & kScnMemWrite) ? kObjSegData : kObjSegReadOnly;
        }
        if (characteristics & kScnCntUninitializedData) return kObjSegBss;
        return kObjSegNone;
    }

    bool ReadSections() {
        sections_.resize(sectionCount_);
        for (std::int64_t i = 0; i < sectionCount_; ++i) {
            const std::uint8_t* header = image_ + kFileHeaderSize + i * kSectionHeaderSize;
            CoffSection& section = sections_[i];
            section.characteristics = ObjLong(header + 36);
            if (section.characteristics & (kScnLnkRemove | kScnMemDiscardable)) continue;
            ObjSegment segment;
            if (!SectionName(header, &segment.name)) return false;
            segment.sectionNo = static_cast<std::int32_t>(i + 1);
            segment.kind = Kind(segment.name, section.characteristics);
            if (segment.kind == kObjSegTls) Error(kObjMsgCantHandleSection, segment.name.c_str(), objName);
            std::uint32_t field = (section.characteristics >> 20) & 0xF;
            segment.alignment = field >= 2 && field <= 14 ? std::int64_t{1} << (field - 1) : 1;
            segment.shared = (section.characteristics & kScnLnkComdat) != 0;
            section.virtualAddress = ObjLong(header + 12);
            std::int64_t rawSize = ObjLong(header + 16);
            std::int64_t rawData = ObjLong(header + 20);
            if (rawSize > 0x7FFFFFFF) return false;
            segment.size = rawSize;
            if (!(section.characteristics & kScnCntUninitializedData)) {
                if (!Inside(rawData, rawSize) || rawSize > kObjMaxBlockSize) return false;
                segment.data = image_ + rawData;
            }
            std::int64_t relocations = ObjLong(header + 24);
            std::int64_t relocationCount = ObjWord(header + 32);
            if (relocationCount && !Inside(relocations, relocationCount * kRelocationSize)) return false;
            for (std::int64_t r = 0; r < relocationCount; ++r) {
                const std::uint8_t* p = image_ + relocations + r * kRelocationSize;
                section.relocations.push_back({ObjLong(p), ObjLong(p + 4), ObjWord(p + 8)});
            }
            std::stable_sort(section.relocations.begin(), section.relocations.end(),
                             [](const CoffRelocation& a, const CoffRelocation& b) { return a.address < b.address; });
            section.segment = static_cast<std::int32_t>(segments_.size());
            segments_.push_back(std::move(segment));
        }
        return true;
    }

    // The segment of a section number, or null when the section was skipped or the number names none.
    ObjSegment* SegmentOf(std::int32_t sectionNo, bool* bad) {
        if (sectionNo < 1) return nullptr;
        if (sectionNo > sectionCount_) {
            *bad = true;
            return nullptr;
        }
        std::int32_t index = sections_[sectionNo - 1].segment;
        return index < 0 ? nullptr : &segments_[index];
    }

    void Define(ObjSegment& segment, const std::string& name, std::int64_t offset, bool shared) {
        segment.used = true;
        Symbol* symbol = DefOmfSymEx(segment.kind, name.c_str());
        if (!symbol) symbol = NewOmfSym(segment.kind, name.c_str());
        if (shared) symbol->extraFlags |= kSymExShared;
        segment.symbols.insert(segment.symbols.begin(), ObjSymbolPlace{symbol, offset});
    }

    void ReadSymbols() {
        mapped_.assign(symbolCount_, nullptr);
        bool reported = false;
        for (std::int64_t i = 0; i < symbolCount_; ++i) {
            const std::uint8_t* record = image_ + symbolTable_ + i * kSymbolSize;
            std::uint8_t auxCount = record[17];
            std::int64_t index = i;
            i += auxCount;
            std::uint8_t storage = record[16];
            auto sectionNo = static_cast<std::int16_t>(ObjWord(record + 12));
            std::uint32_t value = ObjLong(record + 8);
            bool definition = (storage == kClassExternal && sectionNo > 0) ||
                              (storage == kClassStatic && sectionNo > 0 && (auxCount == 0 || value != 0));
            bool reference =
                (storage == kClassExternal && sectionNo == 0 && auxCount == 0) || storage == kClassWeakExternal;
            if (!definition && !reference) continue;
            std::string name;
            bool bad = false;
            ObjSegment* segment = definition ? SegmentOf(sectionNo, &bad) : nullptr;
            if (!SymbolName(record, &name) || bad || (segment && value > segment->size)) {
                if (!reported) Error(kObjMsgBadFormat, objName);
                reported = true;
                continue;
            }
            if (definition) {
                if (!segment) continue;
                Define(*segment, name, value, storage == kClassExternal && segment->shared);
                mapped_[index] = segment->symbols.front().symbol;
            } else {
                Symbol* symbol = ExtOmfSym(name.c_str());
                if (symbol->level >= 0) symbol->value = 0;
                mapped_[index] = symbol;
            }
        }
    }

    // A static or label symbol of a section, when the index names one: its section's segment.
    ObjSegment* SectionTarget(std::uint32_t index, std::uint32_t* value) {
        const std::uint8_t* record = image_ + symbolTable_ + static_cast<std::int64_t>(index) * kSymbolSize;
        std::uint8_t storage = record[16];
        if (storage != kClassStatic && storage != kClassLabel) return nullptr;
        bool bad = false;
        ObjSegment* segment = SegmentOf(static_cast<std::int16_t>(ObjWord(record + 12)), &bad);
        *value = ObjLong(record + 8);
        return segment;
    }

    // A section that only its section symbol names (string literals, for one) is loaded as well,
    // so that the relocations to it get their fixups.
    void MarkSectionTargets() {
        for (const CoffSection& section : sections_) {
            if (section.segment < 0) continue;
            for (const CoffRelocation& r : section.relocations) {
                if (r.symbol >= symbolCount_ || mapped_[r.symbol]) continue;
                std::uint32_t value = 0;
                ObjSegment* target = SectionTarget(r.symbol, &value);
                if (target && value <= target->size) target->used = true;
            }
        }
    }

    std::vector<ObjFixup> Fixups(const CoffSection& section, const ObjSegment& segment) {
        std::vector<ObjFixup> fixups;
        for (const CoffRelocation& r : section.relocations) {
            RelocationKind how = machine_ == kCoffMachineAmd64 ? Amd64Kind(r.type) : I386Kind(r.type);
            if (how.known && how.kind == 0) continue;
            std::int64_t offset = static_cast<std::int64_t>(r.address) - section.virtualAddress;
            if (!how.known || r.symbol >= symbolCount_ || !segment.data || offset < 0 ||
                offset + how.width > segment.size) {
                Error(kObjMsgBadRelocation, objName);
                continue;
            }
            ObjFixup fixup{offset, how.kind, mapped_[r.symbol], how.addend, how.width};
            if (!fixup.target) {
                std::uint32_t value = 0;
                ObjSegment* target = SectionTarget(r.symbol, &value);
                if (!target || !target->used || value > target->size) {
                    Error(kObjMsgBadRelocation, objName);
                    continue;
                }
                fixup.target = target->symbols.front().symbol;
                fixup.addend += value;
            }
            fixups.push_back(fixup);
        }
        return fixups;
    }

    const std::uint8_t* image_;
    std::int64_t size_;
    std::uint16_t machine_ = 0;
    std::int64_t sectionCount_ = 0;
    std::int64_t symbolTable_ = 0;
    std::int64_t symbolCount_ = 0;
    const std::uint8_t* strings_ = nullptr;
    std::int64_t stringsSize_ = 0;
    std::vector<CoffSection> sections_;
    std::vector<ObjSegment> segments_;
    std::vector<Symbol*> mapped_;
};

}  // namespace coff_reader

void LoadCoffObject(const std::uint8_t* image, std::int64_t size) { coff_reader::CoffReader(image, size).Load(); }
