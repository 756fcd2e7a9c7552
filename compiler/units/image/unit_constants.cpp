// Constant values in compiled-unit images: the value kind follows from the constant's type; long
// strings, reals and other blocks travel as their bytes, everything small as one signed item.

#include <cstring>

#include "constant_values.h"
#include "diagnostics.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_coder.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_symbol_entries.h"

namespace {

// Stores the value of a constant symbol in a unit image and reads it back, as type index, kind,
// length and payload in that order on both sides. The writer derives the kind from the type; the
// reader takes it from the image, checks the length against it and copies longer payloads into a
// block whose address becomes the symbol's value. Both work on the global imageWriter and
// imageReader, so the attribute functions at the end swap in their own stream or range and then
// put the outer one back.
enum : std::uint32_t {
    kConstSmall = 0,
    kConstAnsi = 1,
    kConstWide = 2,
    kConstReal = 3,
    kConstBlock = 4,
    kConstUnicode = 5,
};
constexpr std::uint32_t kConstRealLength = 10;
constexpr std::int32_t kConstRealBlock = 16;
constexpr std::uint16_t kUtf16CodePage = 1200;

// The value kind of a constant of this type, and the type whose size a block takes.
std::uint32_t ConstKindOf(const TypeRecord* type, const TypeRecord** measured) {
    *measured = type;
    std::uint8_t form = type ? type->form : std::uint8_t{kFormUntyped};
    // An instantiated type takes its form from the generic type but its size from the resolved
    // type, so the two can come from different records.
    if (form == kFormInstantiated) {
        if (type->gen.genericType) form = type->gen.genericType->form;
        if (type->inst.resolved) *measured = type->inst.resolved;
    }
    switch (form) {
        case kFormAnsiString: return kConstAnsi;
        case kFormWideString: return kConstWide;
        case kFormUnicodeString: return kConstUnicode;
        case kFormReal: return kConstReal;
        default: break;
    }
    std::int32_t size = *measured ? (*measured)->size : 0;
    // The comparison relies on the order of the form values. A 4-byte type of such a form goes as
    // a signed item, an 8-byte one as a block.
    if (form <= kFormProcedure && size <= 4) return kConstSmall;
    if (form == kFormProcedure && ((*measured)->proc.routineFlags & 0x10)) return kConstSmall;
    return kConstBlock;
}

const void* ConstBlockOf(const Symbol* sym) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(sym->value));
}

void WrConstBody(std::uint32_t kind, std::uint32_t length, const void* bytes) {
    WrUnsigned(kind);
    WrUnsigned(length);
    WrBlock(bytes, static_cast<std::int32_t>(length));
}

// The length a kind allows, as the writer produces it; anything else is not this compiler's.
void RdCheckConstLength(std::uint32_t kind, std::uint32_t length) {
    bool ok = false;
    switch (kind) {
        case kConstSmall: ok = length == 0; break;
        // The strict comparison leaves at least one byte after the header, so RdCheckStringBlock
        // can copy a full header and subtract the terminator without wrapping below zero.
        case kConstAnsi: ok = length > kAnsiStringHeader; break;
        case kConstWide: ok = length > kWideStringHeader; break;
        case kConstReal: ok = length == kConstRealLength; break;
        case kConstBlock: ok = true; break;
        case kConstUnicode: ok = length > kUnicodeStringHeader; break;
        default: InternalError("URW", kUrwConstKind);
    }
    if (!ok) InternalError("URW", kUrwConstLength);
}

// The length words inside a string block must agree with the entry's length, or code that walks
// the block later would run past it.
void RdCheckStringBlock(std::uint32_t kind, const std::uint8_t* block, std::uint32_t length) {
    std::uint32_t inner;
    switch (kind) {
        case kConstAnsi: {
            AnsiStringVal v;
            std::memcpy(&v, block, kAnsiStringHeader);
            if (v.elementSize != 1 || v.length != length - kAnsiStringHeader - 1) RdReject();
            return;
        }
        case kConstWide:
            std::memcpy(&inner, block, 4);
            // Three characters give the header plus 8 bytes, and (8 - 2) / 2 is 3. The odd-length
            // test comes first, so a single byte after the header fails before subtracting 2 could
            // wrap.
            if ((length - kWideStringHeader) % 2 || inner != (length - kWideStringHeader - 2) / 2) RdReject();
            return;
        case kConstUnicode: {
            UnicodeStringVal v;
            std::memcpy(&v, block, kUnicodeStringHeader);
            if (v.elementSize != 2 || v.codePage != kUtf16CodePage || (length - kUnicodeStringHeader) % 2 ||
                v.length != (length - kUnicodeStringHeader - 2) / 2)
                RdReject();
            return;
        }
        default: return;
    }
}

}  // namespace

void WrConst(const Symbol* sym) {
    WrTypeIndex(sym->type);
    const TypeRecord* measured;
    std::uint32_t kind = ConstKindOf(sym->type, &measured);
    const void* block = ConstBlockOf(sym);
    switch (kind) {
        case kConstSmall:
            WrUnsigned(kind);
            WrUnsigned(0);
            // Only the low 32 bits of the value are stored, and RdConst extends the sign: -1 comes
            // back as 64 one bits.
            WrSigned(static_cast<std::int32_t>(sym->value));
            return;
        case kConstAnsi: {
            auto* v = static_cast<const AnsiStringVal*>(block);
            if (!v || v->elementSize != 1) InternalError("URW", kUrwConstString);
            // The terminator travels too: 5 characters make the header plus 6 bytes, which
            // RdCheckStringBlock turns back into 5.
            WrConstBody(kind, v->length + kAnsiStringHeader + 1, v);
            return;
        }
        case kConstWide: {
            auto* v = static_cast<const WideStringVal*>(block);
            if (!v) InternalError("URW", kUrwConstString);
            WrConstBody(kind, 2 * v->length + kWideStringHeader + 2, v);
            return;
        }
        case kConstUnicode: {
            auto* v = static_cast<const UnicodeStringVal*>(block);
            if (!v || v->elementSize != 2 || v->codePage != kUtf16CodePage) InternalError("URW", kUrwConstString);
            WrConstBody(kind, 2 * v->length + kUnicodeStringHeader + 2, v);
            return;
        }
        case kConstReal: WrConstBody(kind, kConstRealLength, block); return;
        default: break;
    }
    std::int32_t size = measured ? measured->size : 0;
    if (size <= 0) InternalError("URW", kUrwConstSize);
    // A null block is written with length 0 and no bytes, which RdConst turns back into the value
    // 0.
    WrConstBody(kind, block ? static_cast<std::uint32_t>(size) : 0, block);
}

void RdConst(Symbol* sym) {
    RdTypeRef(&sym->type);
    std::uint32_t kind = RdUnsigned();
    std::uint32_t length = RdUnsigned();
    RdCheckConstLength(kind, length);
    if (kind == kConstSmall) {
        sym->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(RdSigned()));
        return;
    }
    // Tested before the allocation, so that a length beyond the rest of the image neither sizes a
    // block nor drives the copy.
    if (length > static_cast<std::uint32_t>(RdLeft())) RdReject();
    // Just the block kind can arrive here with length 0, since RdCheckConstLength demands more for
    // strings and reals.
    if (length == 0) {
        sym->value = 0;
        return;
    }
    std::int32_t room = kind == kConstReal ? kConstRealBlock : static_cast<std::int32_t>(length);
    auto* block = static_cast<std::uint8_t*>(UnitAllocZ(room));
    std::memcpy(block, imageReader.cur, length);
    RdCheckStringBlock(kind, block, length);
    RdSkip(length);
    sym->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
}

// The attribute coder's constants (arguments of custom attributes) in the layout above: written
// through a stream of their own, read from the attribute cursor's place in the image.
void AttrWrImageConst(AttrCursor* c, const Symbol* sym) {
    ImageWriter saved = imageWriter;
    WrStart();
    imageWriter.formatFlags = saved.formatFlags;
    try {
        WrConst(sym);
    } catch (...) {
        // The temporary buffer is freed first, because restoring the saved writer overwrites the
        // pointer to it.
        MemFree(imageWriter.buf);
        imageWriter = saved;
        throw;
    }
    AttrWrBuf(c, imageWriter.buf, imageWriter.pos);
    MemFree(imageWriter.buf);
    imageWriter = saved;
}

void AttrRdImageConst(AttrCursor* c, Symbol* sym) {
    const std::uint8_t* savedCur = imageReader.cur;
    const std::uint8_t* savedEnd = imageReader.end;
    imageReader.cur = c->data + c->pos;
    imageReader.end = c->data + c->size;
    try {
        RdConst(sym);
    } catch (...) {
        imageReader.cur = savedCur;
        imageReader.end = savedEnd;
        throw;
    }
    // The position is taken before the reader is restored; when RdConst throws, the cursor keeps
    // its old position.
    c->pos = static_cast<std::int32_t>(imageReader.cur - c->data);
    imageReader.cur = savedCur;
    imageReader.end = savedEnd;
}
