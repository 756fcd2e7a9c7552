// Fixup resolution: one link section written with every fixup patched.

#include "fixup_resolution.h"

#include <cstring>
#include <string>
#include <vector>

#include "base_relocations.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "fixups.h"
#include "header_symbols.h"
#include "link_sections.h"
#include "linker_output.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "options.h"
#include "package_exports.h"
#include "package_fixups.h"
#include "resource_files.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_layout.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"
#include "unit_symbols.h"

const bool linkSectionIsExecutable[kUnitSections] = {true,  true, false, false, false, false,
                                                     false, true, false, false, false};

namespace {
namespace fixup_writer {

#ifdef QX_TARGET_X86
constexpr std::uint32_t kTableAlign = 4;
// The record of a resource string: the module pointer and the identifier; the unit holds the pointer.
constexpr std::uint32_t kResRecordSize = 8;
constexpr std::uint32_t kResCodeSize = 4;
constexpr std::uint8_t kResRecordFixup = fixAbs32;
constexpr std::uint16_t kResRecordReloc = kRelocHighLow;
#else
constexpr std::uint32_t kTableAlign = 8;
constexpr std::uint32_t kResRecordSize = 16;
constexpr std::uint32_t kResCodeSize = 8;
constexpr std::uint8_t kResRecordFixup = fixAbs64;
constexpr std::uint16_t kResRecordReloc = kRelocDir64;
#endif
constexpr std::uint8_t kSpecialUnaligned = 1;
constexpr std::uint8_t kPadCode = 0xCC;

std::uint32_t AlignUp(std::uint32_t value, std::uint32_t align) {
    return align <= 1 ? value : (value + align - 1) / align * align;
}

std::uint32_t Get32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Add32(std::uint8_t* at, std::uint32_t v) { Put32(at, Get32(at) + v); }

void Add64(std::uint8_t* at, std::uint64_t v) {
    std::uint64_t old = static_cast<std::uint64_t>(Get32(at + 4)) << 32 | Get32(at);
    std::uint64_t sum = old + v;
    Put32(at, static_cast<std::uint32_t>(sum));
    Put32(at + 4, static_cast<std::uint32_t>(sum >> 32));
}

std::uint64_t SignExtend(std::uint32_t v) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v)));
}

bool IsBoundary(std::uint8_t kind) { return kind == fixBlockStart || kind == fixUnitEnd || kind == fixReserved; }

const char* NameOfUnit(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

Symbol* Named(const Symbol* sym) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value)); }

// A fixup's target as it stands in the image: an import entry replaced by the symbol it stands for
// (a unit's entry by the unit's own symbol), a shared copy by its primary. imported tells whether
// it lives outside the units being linked.
struct Target {
    Symbol* sym;
    bool imported;
};

Target Resolve(Symbol* target) {
    Target t{target, false};
    if (t.sym && t.sym->level < 0) {
        t.imported = true;
        if (t.sym->kind == kSymUnit) {
            UnitRecord* of = UnitOfUnitSym(t.sym);
            if (of && of->unitSym) t.sym = of->unitSym;
        } else {
            t.sym = Named(t.sym);
        }
    }
    if (t.sym && (t.sym->extraFlags & kSymExShared)) {
        SharedSymbolRecord* rec = FindSharedSymbol(t.sym);
        if (rec && rec->primary) {
            t.sym = rec->primary;
            t.imported = t.imported || !UnitLinkedIntoImage(rec->primaryUnit);
        }
    }
    return t;
}

// The target stands for data of a run-time package: its value names the symbol that holds it.
bool PackageData(const Target& t) {
    return t.imported && t.sym->level == 0 && (t.sym->memberFlags & kLinkSymPackageData) &&
           PackageDataImportTest(t.sym);
}

bool IsEightByte(std::uint8_t kind) { return kind == fixAbs64 || kind == fixWeakAbs64 || kind == fixRttiAbs64; }

class SectionWriter {
public:
    SectionWriter(std::uint32_t start, int section) : start_(start), section_(section), pos_(start) {}

    std::uint32_t Run() {
        for (UnitRecord* u = unitList; u; u = u->next)
            if (u->sectionInfo[section_].size != 0) Unit(u);
        return pos_;
    }

private:
    void Pad(std::uint32_t align, bool code) {
        std::uint32_t to = AlignUp(pos_, align);
        if (to == pos_) return;
        FillNop(AllocCode(to - pos_), static_cast<std::int32_t>(to - pos_), code);
        pos_ = to;
    }

    void PadUnit() { Pad(linkSectionAligns[section_], linkSectionIsExecutable[section_]); }

    bool Skipped(const Symbol* sym) const {
        if (!sym || LinkImageSection(sym) != section_ || !(sym->flags & kSymFlagUsed)) return true;
        return (sym->extraFlags & kSymExShared) && SharedPrimaryOf(const_cast<Symbol*>(sym)) != sym;
    }

    std::uint32_t AlignOf(Symbol* sym) const {
        switch (sym->kind) {
            case kSymClassVmt:
            case kSymType:
            case kSymResString: return kTableAlign;
            case kSymTypedConst:
                return IsSpecialSymEx(unit_, sym, kSpecialUnaligned)
                           ? 1
                           : static_cast<std::uint32_t>(GetAlignOfSymbol(sym));
            case kSymVar:
            case kSymThreadVar:
            case kSymClassVarStorage: return static_cast<std::uint32_t>(GetAlignOfSymbol(sym));
            case kSymProc:
            case kSymStringPool:
                if (IsSpecialSymEx(unit_, sym, kSpecialUnaligned) || !sym->type) return 1;
                return 1u << (sym->type->align & 0x0F);
            default: return 1;
        }
    }

    void Unit(UnitRecord* u) {
        unit_ = u;
        PadUnit();
        if (pos_ != u->sectionInfo[section_].address) InternalError("L", kLUnitStartMismatch);
        std::int32_t count = 0;
        table_ = UnitFixupTable(u, &count);
        code_ = static_cast<const std::uint8_t*>(u->emitted[kEmitCode].data);
        at_.assign(static_cast<std::size_t>(count), 0);
        std::uint32_t offset = 0;
        for (std::int32_t k = 0; k < count; ++k) at_[k] = offset += FixupDelta(table_[k].deltaAndKind);
        std::int32_t i = 0;
        while (i < count) {
            std::uint8_t kind = FixupKindOf(table_[i].deltaAndKind);
            if (kind == fixUnitEnd) break;
            if (kind == fixReserved) {
                ++i;
                continue;
            }
            if (kind != fixBlockStart) InternalError("L", kLBlockBoundary);
            std::int32_t end = i + 1;
            while (end < count && !IsBoundary(FixupKindOf(table_[end].deltaAndKind))) ++end;
            if (end == count) InternalError("L", kLBlockBoundary);
            Symbol* sym = table_[i].target;
            if (!Skipped(sym)) {
                if (sym->kind == kSymResString)
                    ResString(sym, i, end);
                else
                    Block(sym, i, end);
            }
            i = end;
        }
        PadUnit();
    }

    void Block(Symbol* sym, std::int32_t def, std::int32_t end) {
        Pad(AlignOf(sym), sym->kind == kSymProc);
        if (pos_ != static_cast<std::uint32_t>(sym->value)) InternalError("L", kLSymbolAddressMismatch);
        std::uint32_t from = at_[def];
        std::uint32_t length = at_[end] - from;
        std::uint8_t* out = AllocCode(length);
        if (length) std::memcpy(out, code_ + from, length);
        for (std::int32_t k = def + 1; k < end; ++k) {
            std::uint32_t within = at_[k] - from;
            Patch(FixupKindOf(table_[k].deltaAndKind), table_[k].target, out + within, pos_ + within);
        }
        pos_ += length;
    }

    void ResString(Symbol* sym, std::int32_t def, std::int32_t end) {
        Pad(kTableAlign, false);
        if (pos_ != static_cast<std::uint32_t>(sym->value)) InternalError("L", kLSymbolAddressMismatch);
        if (def + 1 >= end || FixupKindOf(table_[def + 1].deltaAndKind) != kResRecordFixup || at_[def + 1] != at_[def])
            InternalError("L", kLResStringWithoutRecord);
        const Symbol* text = sym->next;
        if (!text || text->kind != kSymConst) InternalError("L", kLResStringWithoutText);
        if (!stringResource) InternalError("L", kLNoStringTable);
        std::string identifier = std::string(NameOfUnit(unit_)) + "_" + sym->name;
        std::uint16_t id = AddText(identifier.c_str(), text);

        Target t = Resolve(table_[def + 1].target);
        std::uint8_t* out = AllocCode(kResRecordSize);
        std::memcpy(out, code_ + at_[def], kResCodeSize);
        std::uint32_t address = t.sym ? static_cast<std::uint32_t>(t.sym->value) : 0;
#ifdef QX_TARGET_X86
        Add32(out, address);
#else
        Add64(out, SignExtend(address));
#endif
        GenPEFixupEx(kResRecordReloc, pos_ - compOptions.imageBase);
        Put32(out + kResCodeSize, id);
        pos_ += kResRecordSize;
    }

    // The string a resource string's constant holds, added to the image's string table.
    static std::uint16_t AddText(const char* identifier, const Symbol* text) {
        const void* value = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(text->value));
        std::uint8_t form = text->type ? text->type->form : 0;
        if (!value) return AddStringResource(stringResource, identifier, 1, "", 0);
        if (form == kFormUnicodeString) {
            const auto* s = static_cast<const UnicodeStringVal*>(value);
            return AddStringResource(stringResource, identifier, 2, s->text, static_cast<std::int32_t>(s->length));
        }
        if (form == kFormWideString) {
            const auto* s = static_cast<const WideStringVal*>(value);
            return AddStringResource(stringResource, identifier, 2, s->text, static_cast<std::int32_t>(s->length));
        }
        const auto* s = static_cast<const AnsiStringVal*>(value);
        return AddStringResource(stringResource, identifier, 1, s->text, static_cast<std::int32_t>(s->length));
    }

    Symbol* PtrToNil() {
        if (!ptrToNil_ && sysinitUnit) ptrToNil_ = GetSymbol(sysinitUnit, "PtrToNil");
        return ptrToNil_;
    }

    void Relocate(std::uint16_t type, std::uint32_t position) { GenPEFixupEx(type, position - compOptions.imageBase); }

    // Kinds 4, 14 and the weak ones after their rule.
    void Absolute(std::uint8_t kind, Target t, std::uint8_t* field, std::uint32_t position) {
        if (PackageData(t)) {
            switch (t.sym->kind) {
                case kSymVar:
                case kSymClassVarStorage:
                case kSymTypedConst:
                case kSymResString:
                    // Reported once: the flag is gone for the symbol's next fixups.
                    if (t.sym->flags & kSymFlagUsed) {
                        t.sym->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);
                        Error(kMsgNeedImportedData, t.sym->name, NameOfUnit(unit_));
                    }
                    return;
                case kSymClassVmt:
                case kSymType: t.sym = Named(t.sym); break;
                default:
                    if (!IsDeclaredRoutineKind(t.sym->kind)) InternalError("L", kLPackageSymbolKind);
                    break;
            }
            if (!t.sym) InternalError("L", kLPackageSymbolKind);
        }
        auto address = static_cast<std::uint32_t>(t.sym->value);
        bool wide = IsEightByte(kind);
        if (wide)
            Add64(field, SignExtend(address));
        else
            Add32(field, address);
        // Thread variables are offsets in the thread-local block, the same wherever the image lies.
        if (t.sym->kind != kSymThreadVar) Relocate(wide ? kRelocDir64 : kRelocHighLow, position);
    }

    void Patch(std::uint8_t kind, Symbol* target, std::uint8_t* field, std::uint32_t position) {
        Target t = Resolve(target);
        if (!t.sym) return;
        bool weakRtti = (compOptions.featureFlags & kFeatureWeakLinkRtti) != 0;
        auto address = static_cast<std::uint32_t>(t.sym->value);
        switch (kind) {
            case fixAbs32:
            case fixAbs64: Absolute(kind, t, field, position); return;
            case fixRttiAbs32:
            case fixRttiAbs64:
                if (!weakRtti) {
                    Absolute(kind, t, field, position);
                    return;
                }
                [[fallthrough]];
            case fixWeakAbs32:
            case fixWeakAbs64:
                if (!(t.sym->flags & kSymFlagUsed)) t = {PtrToNil(), false};
                if (!t.sym) return;
                Absolute(kind, t, field, position);
                return;
            case fixRel32: Add32(field, address - position - 4); return;
            case fixRel64: Add64(field, SignExtend(address - position - 8)); return;
            case fixImportAbs32:
            case fixImportAbs64:
            case fixImportRel32: Cell(kind, t, field, position); return;
            case fixRefOnly: return;
            case fixImageRel32:
            case fixImageRel64:
                if ((t.sym->kind == kSymClassVmt || t.sym->kind == kSymType) && PackageData(t)) {
                    t.sym = Named(t.sym);
                    if (!t.sym) InternalError("L", kLPackageSymbolKind);
                    address = static_cast<std::uint32_t>(t.sym->value);
                }
                if (kind == fixImageRel32)
                    Add32(field, address - compOptions.imageBase);
                else
                    Add64(field, static_cast<std::uint64_t>(address - compOptions.imageBase));
                return;
            case fixSectionRel32: Add32(field, address - start_); return;
            case fixSectionRel7:
                *field = static_cast<std::uint8_t>((*field & 0x80) + ((*field + address - start_) & 0x7F));
                return;
            default: InternalError("L", kLBlockBoundary);
        }
    }

    // Kinds that go through a cell: package data through the symbol its value names.
    void Cell(std::uint8_t kind, Target t, std::uint8_t* field, std::uint32_t position) {
        Symbol* final = nullptr;
        std::uint32_t address = 0;
        if (!IsDeclaredRoutineKind(t.sym->kind) && PackageData(t)) {
            final = Named(t.sym);
            if (!final) InternalError("L", kLPackageSymbolKind);
            address = static_cast<std::uint32_t>(final->value);
        } else {
            final = GetIndirCell(t.sym);
            // A method table or type information is its own cell.
            address = final == t.sym ? static_cast<std::uint32_t>(t.sym->value) : IndirCellAddress(final);
        }
        bool relocated = final->kind != kSymThreadVar;
        switch (kind) {
            case fixImportAbs32:
                Add32(field, address);
                if (relocated) Relocate(kRelocHighLow, position);
                return;
            case fixImportAbs64:
                Add64(field, address);
                if (relocated) Relocate(kRelocDir64, position);
                return;
            default: Add32(field, address - position - 4); return;
        }
    }

    std::uint32_t start_;
    int section_;
    std::uint32_t pos_;
    UnitRecord* unit_ = nullptr;
    FixupRecord* table_ = nullptr;
    const std::uint8_t* code_ = nullptr;
    std::vector<std::uint32_t> at_;
    Symbol* ptrToNil_ = nullptr;
};

}  // namespace fixup_writer
}  // namespace

void FillNop(std::uint8_t* buffer, std::int32_t length, bool executable) {
    if (length > 0) std::memset(buffer, executable ? fixup_writer::kPadCode : 0, static_cast<std::size_t>(length));
}

std::uint32_t FixReferences(std::uint32_t sectionStart, int section) {
    return fixup_writer::SectionWriter(sectionStart, section).Run();
}
