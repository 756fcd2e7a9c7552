// ELF64 relocatable objects. Every offset, size and index the file gives is checked before it is
// followed: the file comes from outside and may be damaged.

#include "elf_objects.h"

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
#include "options.h"
#include "symbol.h"

namespace elf_reader {

constexpr std::int64_t kHeaderSize = 64;
constexpr std::int64_t kSectionHeaderSize = 64;
constexpr std::int64_t kSymbolSize = 24;
constexpr std::uint16_t kMachineX8664 = 62;
constexpr std::uint32_t kShnAbs = 0xFFF1;
constexpr std::uint32_t kShnCommon = 0xFFF2;
constexpr std::uint32_t kGrpComdat = 1;
constexpr std::uint32_t kPicCode = 0x02;
constexpr char kGotName[] = "_GLOBAL_OFFSET_TABLE_";
// The largest alignment a link symbol can ask for.
constexpr std::uint64_t kMaxAlignment = 0x8000;

enum : std::uint32_t {
    kShtProgBits = 1,
    kShtSymTab = 2,
    kShtStrTab = 3,
    kShtRela = 4,
    kShtNoBits = 8,
    kShtRel = 9,
    kShtGroup = 17
};
enum : std::uint64_t { kShfWrite = 0x1, kShfAlloc = 0x2, kShfExecInstr = 0x4, kShfTls = 0x400 };

struct ElfSection {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
    std::uint32_t info;
    std::uint64_t alignment;
    std::uint64_t entrySize;
    std::int32_t segment = -1;
    std::int32_t relocations = -1;  // the index of its relocation section
    std::uint32_t groupFlags = 0;
};

// How a relocation type becomes a fixup, and when it is accepted.
struct RelocationRule {
    std::uint8_t kind;
    std::uint8_t width;
    std::int8_t addend;
    bool accepted;
};

class ElfReader {
public:
    ElfReader(const std::uint8_t* image, std::int64_t size) : image_(image), size_(size) {}

    void Load() {
        if (!ReadHeader() || !ReadSections() || !Classify()) {
            Error(kObjMsgBadFormat, objName);
            return;
        }
        AttachSections();
        if (symbolTable_ < 0) return;
        if (!ReadSymbols()) {
            Error(kObjMsgBadFormat, objName);
            return;
        }
        for (ObjSegment& segment : segments_) OrderSegmentSymbols(segment, segment.name.c_str());
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            ObjSegment& segment = segments_[s];
            ElfSection& section = sections_[segment.sectionNo];
            if (section.type != kShtProgBits && section.type != kShtNoBits) continue;
            Symbol* first = segment.symbols.front().symbol;
            bool contents = first->kind != kSymVar && first->kind != kSymThreadVar;
            // Thread-local storage without contents, already reported as a section it cannot handle.
            if (contents && section.type != kShtProgBits) continue;
            std::vector<ObjFixup> fixups = Fixups(section, segment);
            EmitObjSegment(segment, fixups);
        }
    }

private:
    bool Inside(std::uint64_t offset, std::uint64_t length) const {
        auto size = static_cast<std::uint64_t>(size_);
        return offset <= size && length <= size - offset;
    }

    bool ReadHeader() {
        if (size_ < kHeaderSize) return false;
        if (image_[4] != 2 || image_[5] != 1 || image_[6] != 1) return false;
        if (ObjWord(image_ + 16) != 1 || ObjWord(image_ + 18) != kMachineX8664 || ObjLong(image_ + 20) != 1)
            return false;
        if (ObjWord(image_ + 52) < kHeaderSize || ObjWord(image_ + 58) < kSectionHeaderSize) return false;
        sectionTable_ = ObjQuad(image_ + 40);
        sectionEntrySize_ = ObjWord(image_ + 58);
        sectionCount_ = ObjWord(image_ + 60);
        nameTable_ = ObjWord(image_ + 62);
        if (sectionTable_ % 8 != 0 || !Inside(sectionTable_, sectionEntrySize_ * sectionCount_)) return false;
        return true;
    }

    bool ReadSections() {
        sections_.resize(sectionCount_);
        for (std::uint64_t i = 0; i < sectionCount_; ++i) {
            const std::uint8_t* p = image_ + sectionTable_ + i * sectionEntrySize_;
            ElfSection& s = sections_[i];
            s.name = ObjLong(p);
            s.type = ObjLong(p + 4);
            s.flags = ObjQuad(p + 8);
            s.offset = ObjQuad(p + 24);
            s.size = ObjQuad(p + 32);
            s.link = ObjLong(p + 40);
            s.info = ObjLong(p + 44);
            s.alignment = ObjQuad(p + 48);
            s.entrySize = ObjQuad(p + 56);
            if (s.type != kShtNoBits && !Inside(s.offset, s.size)) return false;
            if (s.type == kShtProgBits && s.size > static_cast<std::uint64_t>(kObjMaxBlockSize)) return false;
            if (s.size > 0x7FFFFFFF || s.alignment > kMaxAlignment) return false;
        }
        return nameTable_ < sectionCount_ && sections_[nameTable_].type == kShtStrTab;
    }

    // A name of a string table; false (and the empty name) when the offset is outside the table or
    // the name is not terminated.
    bool TableName(const ElfSection& table, std::uint64_t offset, std::string* name) const {
        name->clear();
        if (offset >= table.size) return false;
        const auto* start = reinterpret_cast<const char*>(image_ + table.offset + offset);
        const void* end = std::memchr(start, 0, table.size - offset);
        if (!end) return false;
        name->assign(start, static_cast<const char*>(end));
        return true;
    }

    bool Classify() {
        bool reported = false;
        for (std::uint64_t i = 0; i < sectionCount_; ++i) {
            ElfSection& s = sections_[i];
            std::string name;
            if (!TableName(sections_[nameTable_], s.name, &name) && !reported) {
                Error(kObjMsgBadFormat, objName);
                reported = true;
            }
            std::uint8_t kind = kObjSegNone;
            if (s.flags & kShfTls) {
                Error(kObjMsgCantHandleSection, name.c_str(), objName);
                kind = kObjSegTls;
            } else if (s.flags & kShfExecInstr) {
                kind = kObjSegCode;
            } else if (s.type == kShtProgBits) {
                kind = name == ".xdata"             ? kObjSegXData
                       : name == ".pdata"           ? kObjSegPData
                       : (s.flags & kShfWrite) != 0 ? kObjSegData
                                                    : kObjSegReadOnly;
            } else if (s.type == kShtNoBits) {
                kind = kObjSegBss;
            } else if (s.flags & kShfAlloc) {
                Error(kObjMsgCantHandleSection, name.c_str(), objName);
            }
            if (s.type == kShtSymTab && symbolTable_ < 0) {
                if (s.link >= sectionCount_ || sections_[s.link].type != kShtStrTab) return false;
                symbolTable_ = static_cast<std::int64_t>(i);
            }
            if (kind == kObjSegNone) continue;
            ObjSegment segment;
            segment.sectionNo = static_cast<std::int32_t>(i);
            segment.kind = kind;
            segment.alignment = static_cast<std::int64_t>(s.alignment);
            segment.name = name;
            segment.size = static_cast<std::int64_t>(s.size);
            if (s.type != kShtNoBits) segment.data = image_ + s.offset;
            s.segment = static_cast<std::int32_t>(segments_.size());
            if (kind == kObjSegBss && (commons_ < 0 || name == ".bss")) commons_ = s.segment;
            segments_.push_back(std::move(segment));
        }
        return true;
    }

    void AttachSections() {
        for (std::uint64_t i = 0; i < sectionCount_; ++i) {
            ElfSection& s = sections_[i];
            if ((s.type == kShtRel || s.type == kShtRela) && symbolTable_ >= 0 &&
                s.link == static_cast<std::uint64_t>(symbolTable_) && s.info < sectionCount_)
                sections_[s.info].relocations = static_cast<std::int32_t>(i);
            if (s.type == kShtGroup && s.size >= 4) {
                const std::uint8_t* words = image_ + s.offset;
                std::uint32_t flags = ObjLong(words);
                for (std::uint64_t w = 4; w + 4 <= s.size; w += 4) {
                    std::uint32_t member = ObjLong(words + w);
                    if (member < sectionCount_) sections_[member].groupFlags = flags;
                }
            }
        }
        for (ObjSegment& segment : segments_)
            segment.shared = (sections_[segment.sectionNo].groupFlags & kGrpComdat) != 0;
    }

    bool ReadSymbols() {
        const ElfSection& table = sections_[symbolTable_];
        if (table.entrySize < kSymbolSize) return false;
        const ElfSection& names = sections_[table.link];
        symbolCount_ = table.size / table.entrySize;
        mapped_.assign(symbolCount_, nullptr);
        symbolNames_.assign(symbolCount_, std::string());
        for (ObjSegment& segment : segments_) {
            Symbol* symbol = NewOmfSym(segment.kind, segment.name.c_str());
            if (segment.shared) symbol->extraFlags |= kSymExShared;
            segment.symbols.push_back({symbol, 0});
            sectionSymbols_.push_back(symbol);
        }
        if (compOptions.codeFlags & kPicCode) got_ = ExtOmfSym(kGotName);
        for (std::uint64_t i = 1; i < symbolCount_; ++i) {
            const std::uint8_t* p = image_ + table.offset + i * table.entrySize;
            std::uint8_t info = p[4];
            std::uint32_t index = ObjWord(p + 6);
            std::uint64_t value = ObjQuad(p + 8);
            std::uint64_t size = ObjQuad(p + 16);
            std::string name;
            TableName(names, ObjLong(p), &name);
            symbolNames_[i] = name;
            std::uint8_t binding = info >> 4;
            std::uint8_t type = info & 0xF;
            if (info >= 48 || type > 3) continue;
            bool global = binding == 1 || binding == 2;
            if (type == 3) {
                if (index < sectionCount_ && sections_[index].segment >= 0)
                    mapped_[i] = sectionSymbols_[sections_[index].segment];
                continue;
            }
            if (index == kShnAbs) continue;
            if (index == kShnCommon) {
                if (commons_ >= 0) Common(i, name, value, size);
                continue;
            }
            if (index == 0) {
                if (global) mapped_[i] = ExtOmfSym(name.c_str());
                continue;
            }
            if (index >= sectionCount_ || value > sections_[index].size) {
                Error(kObjMsgBadSymbol, name.c_str(), objName);
                continue;
            }
            if (sections_[index].segment < 0) continue;
            ObjSegment& segment = segments_[sections_[index].segment];
            Symbol* symbol = global ? DefOmfSymEx(segment.kind, name.c_str()) : nullptr;
            if (!symbol) symbol = NewOmfSym(segment.kind, name.c_str());
            if (segment.shared) symbol->extraFlags |= kSymExShared;
            segment.symbols.push_back({symbol, static_cast<std::int64_t>(value)});
            mapped_[i] = symbol;
        }
        return true;
    }

    // A common symbol: its room follows the contents of the segment that receives them.
    void Common(std::uint64_t i, const std::string& name, std::uint64_t alignment, std::uint64_t size) {
        ObjSegment& segment = segments_[commons_];
        if (size > 0x7FFFFFFF || alignment > kMaxAlignment) {
            Error(kObjMsgBadSymbol, name.c_str(), objName);
            return;
        }
        std::int64_t align = alignment > 1 ? static_cast<std::int64_t>(alignment) : 1;
        std::int64_t offset = (segment.size + align - 1) / align * align;
        if (offset + static_cast<std::int64_t>(size) > 0x7FFFFFFF) {
            Error(kObjMsgBadSymbol, name.c_str(), objName);
            return;
        }
        Symbol* symbol = DefOmfSymEx(kObjSegBss, name.c_str());
        if (!symbol) symbol = NewOmfSym(kObjSegBss, name.c_str());
        segment.symbols.push_back({symbol, offset});
        segment.size = offset + static_cast<std::int64_t>(size);
        segment.alignment = std::max(segment.alignment, align);
        mapped_[i] = symbol;
    }

    RelocationRule Rule(std::uint32_t type, const ObjSegment& segment) const {
        bool pic = (compOptions.codeFlags & kPicCode) != 0;
        bool code = segment.kind == kObjSegCode;
        bool absolute = !(pic && code);
        switch (type) {
            case 1: return {fixAbs64, 8, 0, absolute};
            case 2: return {fixRel32, 4, 4, true};
            case 3: return {fixImportAbs32, 4, 0, pic && code};
            case 4: return {fixRel32, 4, 4, pic};
            case 10:
                if (segment.kind == kObjSegPData) return {fixImageRel32, 4, 0, true};
                return {fixAbs32, 4, 0, absolute};
            case 11: return {fixAbs32, 4, 0, absolute};
            case 24: return {fixRel64, 8, 8, true};
            case 25: return {fixAbs32, 8, 0, pic && code};
            case 26: return {fixRel32, 4, 4, pic};
            case 27: return {fixRel64, 8, 8, pic};
            default: return {0, 0, 0, false};
        }
    }

    std::vector<ObjFixup> Fixups(const ElfSection& section, const ObjSegment& segment) {
        std::vector<ObjFixup> fixups;
        if (section.relocations < 0) return fixups;
        const ElfSection& table = sections_[section.relocations];
        std::uint64_t entry = table.type == kShtRela ? 24 : 16;
        if (table.entrySize > entry) entry = table.entrySize;
        for (std::uint64_t at = 0; at + entry <= table.size; at += entry) {
            const std::uint8_t* p = image_ + table.offset + at;
            std::uint64_t offset = ObjQuad(p);
            std::uint64_t info = ObjQuad(p + 8);
            auto addend = table.type == kShtRela ? static_cast<std::int64_t>(ObjQuad(p + 16)) : 0;
            auto type = static_cast<std::uint32_t>(info);
            auto index = static_cast<std::uint32_t>(info >> 32);
            RelocationRule rule = Rule(type, segment);
            if (!rule.accepted || index >= symbolCount_ || offset > section.size ||
                rule.width > section.size - offset) {
                Error(kObjMsgBadRelocation, objName);
                continue;
            }
            Symbol* target = type == 26 ? got_ : mapped_[index];
            if (!target) {
                Error(kObjMsgBadSymbol, symbolNames_[index].c_str(), objName);
                continue;
            }
            // A thread variable has no address a fixup could give.
            if (target->kind == kSymThreadVar) {
                Error(kObjMsgBadRelocation, objName);
                continue;
            }
            fixups.push_back({static_cast<std::int64_t>(offset), rule.kind, target, addend + rule.addend, rule.width});
        }
        return fixups;
    }

    const std::uint8_t* image_;
    std::int64_t size_;
    std::uint64_t sectionTable_ = 0;
    std::uint64_t sectionEntrySize_ = 0;
    std::uint64_t sectionCount_ = 0;
    std::uint64_t nameTable_ = 0;
    std::int64_t symbolTable_ = -1;
    std::int32_t commons_ = -1;
    std::uint64_t symbolCount_ = 0;
    std::vector<ElfSection> sections_;
    std::vector<ObjSegment> segments_;
    std::vector<Symbol*> sectionSymbols_;
    std::vector<Symbol*> mapped_;
    std::vector<std::string> symbolNames_;
    Symbol* got_ = nullptr;
};

}  // namespace elf_reader

void LoadElfObject(const std::uint8_t* image, std::int64_t size) { elf_reader::ElfReader(image, size).Load(); }
