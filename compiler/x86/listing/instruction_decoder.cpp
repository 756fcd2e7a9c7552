// The table-driven decoder behind the x86 code listing: the first byte selects an entry of the
// one-byte map, whose text is written, whose flags join the decoding state and whose pattern
// decodes the rest. Text goes straight into the caller's buffer, cut at its end.

#include <cstring>

#include "listing_disassembler.h"
#include "listing_maps.h"

namespace x86listing {
namespace {

// Names stand in the processor's encoding order, so a 3-bit field indexes them directly: 6 is dh,
// si or esi depending on the size. Callers copy them by fixed length, 2 or 3 characters.
const char kGeneral8[8][3] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char kGeneral16[8][3] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char kGeneral32[8][4] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
// Encodings 6 and 7 name no segment register but keep an entry, so a 3-bit field can index the
// table without a range check.
const char kSegments[8][3] = {"es", "cs", "ss", "ds", "fs", "gs", "?s", "?s"};
// The 16-bit address forms, indexed by rm. Entry 6 is used only with a displacement, because rm 6
// under mod 0 means a bare 16-bit address.
const char kAddressPairs[8][6] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

// The register file that a number refers to: register 3 is ebx, mm3 or xmm3 according to the class
// in force.
enum RegisterClass : std::uint8_t { kGeneralClass, kMmxClass, kXmmClass };
// How Immediate treats a fixup's name. None prints it bare and OffsetWide puts "offset " before
// it, both for 4-byte fields only; OffsetAll does the same as OffsetWide but also looks for names
// on shorter fields.
enum class NameKind { None, OffsetAll, OffsetWide };

// One object decodes one instruction. Prefixes, map entries and group items add to flags_, which
// later steps consult for sizes and the segment, while offset_ moves over the code and cur_ over
// the text. The two positions are independent: a full buffer shortens the text but does not change
// the offset that Run returns.
class Decoder {
public:
    // The size must be at least 1, because end_ points at the last byte of the buffer, which is
    // kept for the terminating zero.
    Decoder(char* text, std::size_t size, DisasmPos pos, const DisasmReader& reader)
        : reader_(reader), start_(text), cur_(text), end_(text + size - 1), offset_(pos.offset) {
        if (pos.mode & kDisasmMode32) flags_ = kDisasmOperand32 | kDisasmAddress32;
    }

    // Each pass handles one map entry. A prefix leaves the switch and fetches the next opcode from
    // the one-byte map; an escape to another map picks its entry and continues, so that entry's
    // text and flags are handled at the top; any other pattern decodes the operands and ends the
    // line.
    std::int32_t Run() {
        std::uint8_t opcode = Byte();
        const MapEntry* entry = &kOneByteMap[opcode];
        for (;;) {
            Put(entry->text, entry->length);
            // The suffix is settled before this entry's own flags join, so it follows the mode and
            // the prefixes already read.
            if (entry->sized) FixSized(entry->length);
            if (entry->pattern == Pattern::SegmentPrefix)
                // The last override counts, as on the processor.
                flags_ = (flags_ & ~(kDisasmSegment | kDisasmSegmentMask)) | entry->flags;
            else
                flags_ |= entry->flags;
            switch (entry->pattern) {
                case Pattern::SegmentPrefix:
                case Pattern::LockPrefix: break;
                // The prefix selects the size that is not the mode's default, so it flips the bit:
                // 32-bit code goes to 16 bits and 16-bit code to 32. The address size works the
                // same way.
                case Pattern::OperandSizePrefix: flags_ ^= kDisasmOperand32; break;
                case Pattern::AddressSizePrefix: flags_ ^= kDisasmAddress32; break;
                case Pattern::RepeatPrefix:
                    // Before 0F, an F2 or F3 byte belongs to the opcode and is no repetition. Both
                    // following bytes are taken at once: F3 0F 58 moves on to entry 0x58 of
                    // kF3TwoByteMap, with no "rep" written.
                    if (Peek(0) == 0x0F) {
                        std::uint8_t second = Peek(1);
                        offset_ += 2;
                        // opcode still holds the prefix here, so the map has to be chosen before
                        // the next line replaces it with the second byte.
                        entry = &(opcode == 0xF2 ? kF2TwoByteMap : kF3TwoByteMap)[second];
                        opcode = second;
                        continue;
                    }
                    Put(opcode == 0xF2 ? "repnz " : "rep   ", 6);
                    break;
                case Pattern::TwoByteMap:
                    opcode = Byte();
                    entry = &kTwoByteMap[opcode];
                    continue;
                default:
                    // The last opcode byte goes along because several patterns take a register
                    // number or a variant from it.
                    Operands(*entry, opcode);
                    Finish();
                    return offset_;
            }
            opcode = Byte();
            entry = &kOneByteMap[opcode];
        }
    }

private:
    // ---- bytes ----
    std::uint8_t Byte() { return static_cast<std::uint8_t>(reader_.readPtr(offset_++, 1)); }
    // Looks ahead without consuming, so whichever pattern is chosen from the byte can still read
    // it with Byte.
    std::uint8_t Peek(std::int32_t ahead) { return static_cast<std::uint8_t>(reader_.readPtr(offset_ + ahead, 1)); }

    // ---- text ----
    void Put(const char* s, std::size_t n) {
        std::size_t room = static_cast<std::size_t>(end_ - cur_);
        if (n > room) n = room;
        std::memcpy(cur_, s, n);
        cur_ += n;
    }
    void Put(const char* s) { Put(s, std::strlen(s)); }
    void Put(char c) {
        if (cur_ < end_) *cur_++ = c;
    }
    void Finish() { *cur_ = 0; }
    // Replaces each '$' in the text just written with the operand size's letter, d or w. The walk
    // back is limited to the start of the buffer, since a cut text may be shorter than the entry's
    // length.
    void FixSized(std::size_t length) {
        char wide = OperandSize() == 4 ? 'd' : 'w';
        for (char* p = cur_ - (length < static_cast<std::size_t>(cur_ - start_) ? length : cur_ - start_); p < cur_;
             ++p)
            if (*p == '$') *p = wide;
    }
    void PutUnsigned(std::uint32_t v) {
        // Ten digits hold the largest value, 4294967295. They come out lowest first and are
        // reversed below; the loop tests at its end so that 0 still prints one digit.
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        char text[10];
        for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
        Put(text, static_cast<std::size_t>(n));
    }
    void PutSigned(std::int32_t v) {
        if (v < 0) {
            Put('-');
            // Negating in unsigned arithmetic keeps the lowest value, -2147483648, free of signed
            // overflow.
            PutUnsigned(0u - static_cast<std::uint32_t>(v));
        } else {
            PutUnsigned(static_cast<std::uint32_t>(v));
        }
    }
    // An addend after a name: nothing for 0.
    void PutAddend(std::int32_t v) {
        if (v > 0) Put('+');
        if (v) PutSigned(v);
    }

    // ---- state ----
    unsigned OperandSize() const {
        // A size set by a map, group or x87 entry outranks the mode and the 66 prefix; without one
        // the operand is 4 or 2 bytes wide.
        unsigned explicitSize = flags_ & kDisasmSizeMask;
        if (explicitSize) return explicitSize;
        return (flags_ & kDisasmOperand32) ? 4 : 2;
    }
    bool Address32() const { return (flags_ & kDisasmAddress32) != 0; }

    void PutRegister(unsigned n, unsigned size) {
        // Masking lets callers pass a whole opcode byte: 0xB9 gives register 1, ecx at size 4.
        n &= 7;
        if (regClass_ == kGeneralClass) {
            if (size == 1)
                Put(kGeneral8[n], 2);
            else if (size == 2)
                Put(kGeneral16[n], 2);
            else
                Put(kGeneral32[n], 3);
            return;
        }
        if (size != 4) return;  // no MMX or XMM name under a 16-bit operand size
        if (regClass_ == kXmmClass)
            Put("xmm", 3);
        else
            Put("mm", 2);
        Put(static_cast<char>('0' + n));
    }
    void PutRegister(unsigned n) { PutRegister(n, OperandSize()); }
    // Switches the class for a single name and restores it, so the two operands of one instruction
    // can come from different register files.
    void PutRegisterOfClass(unsigned n, std::uint8_t cls) {
        std::uint8_t saved = regClass_;
        regClass_ = cls;
        PutRegister(n);
        regClass_ = saved;
    }

    // ---- values ----
    std::uint32_t Read(std::int32_t at, std::int32_t size) { return reader_.readPtr(at, size); }
    // The size decides the sign: raw 0xFF is -1 as one byte but 255 as two.
    static std::int32_t SignExtend(std::uint32_t raw, std::int32_t size) {
        if (size == 1) return static_cast<std::int8_t>(raw);
        if (size == 2) return static_cast<std::int16_t>(raw);
        return static_cast<std::int32_t>(raw);
    }
    // The fixup's name at the field, when the listing has one: its answer of the value's own
    // hexadecimal text means that no fixup starts there.
    const char* NameAt(std::int32_t at, std::int32_t size, std::uint32_t raw) {
        if (!reader_.fixupName) return nullptr;
        const char* name = reader_.fixupName(at, size);
        if (!name || !*name) return nullptr;
        char own[10];
        static const char kHex[] = "0123456789ABCDEF";
        // Builds the eight-digit form that the reader would give for a plain value, 00001234h for
        // 0x1234, whatever the field's size.
        for (int i = 0; i < 8; ++i) own[i] = kHex[(raw >> (28 - 4 * i)) & 15];
        own[8] = 'h';
        own[9] = 0;
        if (std::strcmp(name, own) == 0) return nullptr;
        return name;
    }
    // Prints the field at offset_ as a signed number or as a name, and steps over it in both
    // cases. The name is asked for at the field's own offset, which is why that is saved before
    // the step.
    void Immediate(std::int32_t size, NameKind kind = NameKind::None) {
        std::int32_t at = offset_;
        std::uint32_t raw = Read(at, size);
        offset_ += size;
        std::int32_t value = SignExtend(raw, size);
        const char* name = (size == 4 || kind == NameKind::OffsetAll) ? NameAt(at, size, raw) : nullptr;
        if (!name) {
            PutSigned(value);
            return;
        }
        if (kind != NameKind::None) Put("offset ", 7);
        Put(name);
        // The number stored in the field is an addend to the name: a field holding 8 under a fixup
        // for X prints X+8.
        PutAddend(value);
    }
    // Follows a base or "$+2", so a sign is always written, even for zero: byte 0xFC gives -4 and
    // 0x00 gives +0. Names are looked up only for 4-byte fields.
    void Displacement(std::int32_t size) {
        std::int32_t at = offset_;
        std::uint32_t raw = Read(at, size);
        offset_ += size;
        std::int32_t value = SignExtend(raw, size);
        if (size == 4) {
            if (const char* name = NameAt(at, size, raw)) {
                Put('+');
                Put(name);
                PutAddend(value);
                return;
            }
        }
        if (value < 0) {
            Put('-');
            PutUnsigned(0u - static_cast<std::uint32_t>(value));
        } else {
            Put('+');
            PutUnsigned(static_cast<std::uint32_t>(value));
        }
    }

    // ---- memory operands ----
    void PutSizeKeyword(unsigned size) {
        static const char* const kPlain[11] = {"", "byte", "word", "", "dword", "", "fword", "", "qword", "", "tbyte"};
        // Real operands have a keyword only for the three x87 memory formats of 4, 8 and 10 bytes.
        static const char* const kReal[11] = {"", "", "", "", "dword", "", "", "", "qword", "", "tbyte"};
        // Sizes beyond the tables print as two hexadecimal digits, so 16 bytes reads "10-byte".
        // The test also keeps the index below within the 11 entries.
        if (size > 10) {
            static const char kHex[] = "0123456789ABCDEF";
            Put(kHex[(size >> 4) & 15]);
            Put(kHex[size & 15]);
            Put("-byte", 5);
            return;
        }
        Put((flags_ & kDisasmReal) ? kReal[size] : kPlain[size]);
    }
    void PutMemoryPrefix(unsigned size) {
        PutSizeKeyword(size);
        Put(" ptr ", 5);
        if (flags_ & kDisasmSegment) {
            // The override's number sits in the flags from bit 8 up, in segment encoding order: 4
            // gives "fs:".
            Put(kSegments[(flags_ & kDisasmSegmentMask) >> 8], 2);
            Put(':');
        }
        Put('[');
    }
    void Memory(std::uint8_t modrm) {
        std::uint8_t saved = regClass_;
        regClass_ = kGeneralClass;
        unsigned size = OperandSize();
        // A far pointer carries a 2-byte selector after its offset, so 4 becomes 6 (fword) and 2
        // becomes 4 (dword).
        if (flags_ & kDisasmFar) size += 2;
        PutMemoryPrefix(size);
        unsigned mod = modrm >> 6, rm = modrm & 7;
        if (Address32()) {
            // rm 4 announces a SIB byte instead of naming esp. ModR/M 44, SIB 8E and displacement
            // 08 decode as mod 1, base esi, index ecx and scale bits 2, which prints
            // [esi+4*ecx+8].
            if (rm == 4) {
                std::uint8_t sib = Byte();
                unsigned base = sib & 7, index = (sib >> 3) & 7;
                // Base 5 under mod 0 means no base register but a 32-bit address. That field comes
                // straight after the SIB byte, so it is read before the index is printed.
                if (base == 5 && mod == 0)
                    Immediate(4);
                else
                    Put(kGeneral32[base], 3);
                // Index 4 encodes "no index", so esp never appears as one.
                if (index != 4) {
                    Put('+');
                    if (sib >> 6) {
                        Put(static_cast<char>('0' + (1 << (sib >> 6))));
                        Put('*');
                    }
                    Put(kGeneral32[index], 3);
                }
            } else if (mod == 0 && rm == 5) {
                // mod 0 with rm 5 is an absolute address, printed without a leading plus, or as
                // its fixup's name.
                Immediate(4);
            } else {
                Put(kGeneral32[rm], 3);
            }
            if (mod == 1)
                Displacement(1);
            else if (mod == 2)
                Displacement(4);
        } else {
            // The 16-bit counterpart of the absolute address: rm 6 under mod 0 takes a 2-byte
            // address in place of bp.
            if (mod == 0 && rm == 6)
                Immediate(2);
            else
                Put(kAddressPairs[rm]);
            if (mod == 1)
                Displacement(1);
            else if (mod == 2)
                Displacement(2);
        }
        Put(']');
        regClass_ = saved;
    }
    // Consumes the same bytes as Memory would but prints nothing, so undefined encodings still get
    // their full length. The rules for SIB, base 5 and displacements here must stay in step with
    // Memory, or the next line would start at a wrong offset.
    void SkipAddress(std::uint8_t modrm) {
        unsigned mod = modrm >> 6, rm = modrm & 7;
        if (mod == 3) return;
        if (Address32()) {
            if (rm == 4) {
                if ((Byte() & 7) == 5 && mod == 0) offset_ += 4;
            } else if (mod == 0 && rm == 5) {
                offset_ += 4;
            }
            offset_ += mod == 1 ? 1 : mod == 2 ? 4 : 0;
        } else {
            if (mod == 0 && rm == 6) offset_ += 2;
            offset_ += mod == 1 ? 1 : mod == 2 ? 2 : 0;
        }
    }
    // The r/m operand of a ModR/M byte already read: a register for mod 3.
    void RegisterOrMemory(std::uint8_t modrm) {
        // The reg field is not consumed here; callers keep the byte and take it from there with
        // RegField.
        if ((modrm >> 6) == 3)
            PutRegister(modrm & 7);
        else
            Memory(modrm);
    }
    static unsigned RegField(std::uint8_t modrm) { return (modrm >> 3) & 7; }

    void RmReg() {
        std::uint8_t m = Byte();
        RegisterOrMemory(m);
        Put(',');
        PutRegister(RegField(m));
    }
    void RegRm() {
        std::uint8_t m = Byte();
        PutRegister(RegField(m));
        Put(',');
        RegisterOrMemory(m);
    }
    void WithClass(std::uint8_t cls, void (Decoder::*form)()) {
        // The class holds only while the form runs, so an operand decoded afterwards is general
        // again.
        regClass_ = cls;
        (this->*form)();
        regClass_ = kGeneralClass;
    }
    // reg field of class a, r/m of class b.
    void RegRmClasses(std::uint8_t a, std::uint8_t b) {
        std::uint8_t m = Byte();
        // Class a applies to the reg field alone; class b matters for the r/m operand only when it
        // is a register.
        PutRegisterOfClass(RegField(m), a);
        Put(',');
        regClass_ = b;
        RegisterOrMemory(m);
        regClass_ = kGeneralClass;
    }
    // reg field of class a and rm register of class b; a memory form names the rm register too.
    void RegRmRegister(std::uint8_t a, std::uint8_t b) {
        std::uint8_t m = Byte();
        if ((m >> 6) == 3) {
            PutRegisterOfClass(RegField(m), a);
        } else {
            Memory(m);
        }
        Put(',');
        PutRegisterOfClass(m & 7, b);
    }
    void PutSegmentRegister(unsigned n) { Put(kSegments[n & 7], 2); }
    void Moffs() {
        PutMemoryPrefix(OperandSize());
        // The length of the address follows the address size, not the operand size: 66 A1 in
        // 32-bit code loads a word but still carries a 4-byte address.
        Immediate(Address32() ? 4 : 2);
        Put(']');
    }
    void Rel8() {
        // The callback is optional, and a null or empty answer means no label. A label is written
        // before the numeric target, which follows in either case.
        if (reader_.branchTargetName) {
            const char* label = reader_.branchTargetName();
            if (label && *label) {
                Put(label);
                Put(" \t# ", 4);
            }
        }
        // A short jump counts from the end of its two bytes, so EB 05 prints $+2+5.
        Put("$+2", 3);
        Displacement(1);
    }
    void Control(std::uint8_t opcode, bool to) {
        static const char kKinds[3][3] = {"cr", "dr", "tr"};
        // Bit 0 of the opcode tells control from debug registers, while low bits 4 and 6 mean test
        // registers: 0F 20 is cr, 0F 21 dr, and 0F 24 and 0F 26 tr.
        const char* kind = kKinds[(opcode & 7) == 4 || (opcode & 7) == 6 ? 2 : (opcode & 1)];
        // The rm field is taken as a general register whatever mod says, so no address bytes are
        // read.
        std::uint8_t m = Byte();
        if (!to) {
            Put(kGeneral32[m & 7], 3);
            Put(',');
        }
        Put(kind, 2);
        Put(static_cast<char>('0' + RegField(m)));
        if (to) {
            Put(',');
            Put(kGeneral32[m & 7], 3);
        }
    }
    void X87(std::uint8_t opcode) {
        std::uint8_t m = Byte();
        // The eight opcodes D8 to DF index the tables as 0 to 7. A memory form depends on the reg
        // field alone, a register form on all six low bits.
        unsigned map = opcode - 0xD8u;
        if ((m >> 6) != 3) {
            const X87MemoryForm& form = kX87MemoryForms[map][RegField(m)];
            Put(form.text, form.length);
            // The flags must join before Memory runs, because they settle the size keyword and
            // whether the real or the plain names apply.
            flags_ |= form.flags;
            Memory(m);
            return;
        }
        const X87RegisterForm& form = kX87RegisterForms[map][m & 63];
        Put(form.text, form.length);
        char digit = static_cast<char>('0' + (m & 7));
        switch (form.form) {
            case X87Form::None: break;
            case X87Form::St:
                Put("st(", 3);
                Put(digit);
                Put(')');
                break;
            case X87Form::StSt:
                Put("st,st(", 6);
                Put(digit);
                Put(')');
                break;
            case X87Form::StISt:
                Put("st(", 3);
                Put(digit);
                Put("),st", 4);
                break;
        }
    }
    void Amd3dNow() {
        // The byte that selects the operation comes after the ModR/M byte and its address, so the
        // operands have to be decoded before the name is known.
        WithClass(kMmxClass, &Decoder::RegRm);
        const char* name = kAmd3dNowNames[Byte()];
        // The name goes over the line's start, in a field of 12.
        std::size_t n = static_cast<std::size_t>(cur_ - start_);
        // The copy is limited to text already written, which keeps it inside a short buffer. A
        // full field reads 12 characters, so the names must be padded to that width.
        std::memcpy(start_, name, n < 12 ? n : 12);
    }
    void MmShift(std::uint8_t opcode) {
        std::uint8_t m = Byte();
        // Opcodes 0x71 to 0x73 give rows 0 to 2, and the reg field picks the shift within the row.
        const char* name = kMmShiftNames[opcode - 0x71][RegField(m)];
        Put(name);
        if (name[0] == '?') {
            // An undefined shift still has its immediate byte, which is skipped to keep the
            // instruction's length.
            ++offset_;
            return;
        }
        PutRegisterOfClass(m & 7, kMmxClass);
        Put(',');
        Immediate(1);
    }

    void Operands(const MapEntry& entry, std::uint8_t opcode) {
        Pattern pattern = entry.pattern;
        if (pattern == Pattern::Group) {
            // The ModR/M byte is only peeked at: its reg field picks the group's item, whose own
            // pattern then reads the byte again.
            std::uint8_t m = Peek(0);
            const GroupEntry& item = kGroups[entry.group][RegField(m)];
            if (item.pattern == Pattern::Fence && (m >> 6) != 3) {
                // With a memory operand it is a later instruction: undefined here, with its address.
                Put("???", 3);
                pattern = Pattern::SkipRm;
            } else {
                Put(item.text, item.length);
                // The item's flags add to those of the map entry, and they must be in place before
                // the operands ask for a size.
                flags_ |= item.flags;
                pattern = item.pattern;
            }
        }
        switch (pattern) {
            case Pattern::None: break;
            case Pattern::SkipModrm:
            // Steps over the ModR/M byte alone, with no address behind it.
            case Pattern::Fence: ++offset_; break;
            case Pattern::SkipRm: SkipAddress(Byte()); break;
            case Pattern::SkipRmImm8:
                SkipAddress(Byte());
                ++offset_;
                break;
            case Pattern::SkipThirdByteRm:
                // A further opcode byte stands before the ModR/M byte and has to be passed first,
                // or it would be taken for the address form.
                ++offset_;
                SkipAddress(Byte());
                break;
            case Pattern::SkipThirdByteRmImm8:
                ++offset_;
                SkipAddress(Byte());
                ++offset_;
                break;
            case Pattern::SizeNamedWide:
                // One opcode has two names here, and the operand size in force picks between them;
                // the next pattern works likewise.
                if (OperandSize() == 4)
                    Put("cwde", 4);
                else
                    Put("cbw", 3);
                break;
            case Pattern::SizeNamedDouble:
                if (OperandSize() == 4)
                    Put("cdq", 3);
                else
                    Put("cwd", 3);
                break;
            case Pattern::Imm8: Immediate(1); break;
            case Pattern::Imm16: Immediate(2); break;
            case Pattern::PushImm: Immediate(static_cast<std::int32_t>(OperandSize()), NameKind::OffsetWide); break;
            case Pattern::Imm16Imm8:
                Immediate(2);
                Put(',');
                Immediate(1);
                break;
            case Pattern::FarPointer: {
                std::int32_t size = static_cast<std::int32_t>(OperandSize());
                // The selector is stored after the offset but printed before it. It is read ahead
                // without moving, then Immediate consumes the offset, and the two selector bytes
                // are stepped over last: six bytes in all for a 4-byte offset.
                PutSigned(SignExtend(Read(offset_ + size, 2), 2));
                Put(':');
                Immediate(size, NameKind::OffsetWide);
                offset_ += 2;
                break;
            }
            case Pattern::Rel8: Rel8(); break;
            // Without a fixup's name this prints the relative distance as stored, not a computed
            // target.
            case Pattern::RelWide: Immediate(static_cast<std::int32_t>(OperandSize())); break;
            case Pattern::Imm8Al:
                Immediate(1);
                Put(",al", 3);
                break;
            case Pattern::Imm8Ax:
                Immediate(1);
                Put(",ax", 3);
                break;
            case Pattern::RmReg: RmReg(); break;
            case Pattern::RegRm: RegRm(); break;
            case Pattern::Rm: RegisterOrMemory(Byte()); break;
            case Pattern::RmImm:
                // The address must be decoded first, since the immediate's bytes lie behind any
                // SIB byte and displacement.
                RegisterOrMemory(Byte());
                Put(',');
                Immediate(static_cast<std::int32_t>(OperandSize()), NameKind::OffsetAll);
                break;
            case Pattern::RmImm8:
                RegisterOrMemory(Byte());
                Put(',');
                Immediate(1);
                break;
            case Pattern::RmOne:
                RegisterOrMemory(Byte());
                Put(",1", 2);
                break;
            case Pattern::RmCl:
                RegisterOrMemory(Byte());
                Put(",cl", 3);
                break;
            case Pattern::AccImm:
                // Register 0 is al, ax or eax by the operand size, and the immediate takes the
                // same width.
                PutRegister(0);
                Put(',');
                Immediate(static_cast<std::int32_t>(OperandSize()), NameKind::OffsetAll);
                break;
            case Pattern::RegInOpcode: PutRegister(opcode); break;
            case Pattern::RegInOpcodeAcc:
                PutRegister(opcode);
                Put(',');
                PutRegister(0);
                break;
            case Pattern::RegInOpcodeImm:
                PutRegister(opcode);
                Put(',');
                Immediate(static_cast<std::int32_t>(OperandSize()), NameKind::OffsetAll);
                break;
            case Pattern::RmSreg: {
                // Segment registers are 16 bits wide, so the size is forced to 2 before the
                // operand prints: register 0 reads ax even in 32-bit code.
                flags_ = (flags_ & ~kDisasmSizeMask) | 2;
                std::uint8_t m = Byte();
                RegisterOrMemory(m);
                Put(',');
                PutSegmentRegister(RegField(m));
                break;
            }
            case Pattern::SregRm: {
                flags_ = (flags_ & ~kDisasmSizeMask) | 2;
                std::uint8_t m = Byte();
                PutSegmentRegister(RegField(m));
                Put(',');
                RegisterOrMemory(m);
                break;
            }
            case Pattern::AccMoffs:
                PutRegister(0);
                Put(',');
                Moffs();
                break;
            case Pattern::MoffsAcc:
                Moffs();
                Put(',');
                PutRegister(0);
                break;
            case Pattern::MmRegRm: WithClass(kMmxClass, &Decoder::RegRm); break;
            case Pattern::MmRmReg: WithClass(kMmxClass, &Decoder::RmReg); break;
            case Pattern::MmRegRmImm8:
                WithClass(kMmxClass, &Decoder::RegRm);
                Put(',');
                Immediate(1);
                break;
            case Pattern::MmShiftImm8: MmShift(opcode); break;
            case Pattern::XmmRegRm: WithClass(kXmmClass, &Decoder::RegRm); break;
            case Pattern::XmmRmReg: WithClass(kXmmClass, &Decoder::RmReg); break;
            case Pattern::XmmRegRmImm8:
                WithClass(kXmmClass, &Decoder::RegRm);
                Put(',');
                Immediate(1);
                break;
            case Pattern::XmmMoveHalf: {
                // The mnemonic depends on whether the r/m operand is a register, so mod is checked
                // ahead and the name written before RegRm reads the byte.
                bool registers = (Peek(0) >> 6) == 3;
                if (opcode == 0x12)
                    Put(registers ? "movhlps   " : "movlps    ", 10);
                else
                    Put(registers ? "movlhps   " : "movhps    ", 10);
                WithClass(kXmmClass, &Decoder::RegRm);
                break;
            }
            case Pattern::XmmRegMmRm: RegRmClasses(kXmmClass, kMmxClass); break;
            case Pattern::MmRegXmmRm: RegRmClasses(kMmxClass, kXmmClass); break;
            case Pattern::MmRegGeneralRm: RegRmClasses(kMmxClass, kGeneralClass); break;
            case Pattern::GeneralRmMmReg: {
                std::uint8_t m = Byte();
                RegisterOrMemory(m);
                Put(',');
                PutRegisterOfClass(RegField(m), kMmxClass);
                break;
            }
            case Pattern::MmRegGeneralRmImm8:
                RegRmClasses(kMmxClass, kGeneralClass);
                Put(',');
                Immediate(1);
                break;
            case Pattern::GeneralRegXmmRm: RegRmRegister(kGeneralClass, kXmmClass); break;
            case Pattern::GeneralRegMmRm: RegRmRegister(kGeneralClass, kMmxClass); break;
            case Pattern::GeneralRegMmRmImm8:
                RegRmRegister(kGeneralClass, kMmxClass);
                Put(',');
                Immediate(1);
                break;
            case Pattern::RegRmImm:
                RegRm();
                Put(',');
                Immediate(static_cast<std::int32_t>(OperandSize()), NameKind::OffsetWide);
                break;
            case Pattern::RegRmImm8:
                RegRm();
                Put(',');
                Immediate(1);
                break;
            case Pattern::Reg32Rm: {
                std::uint8_t m = Byte();
                // The reg operand is 32-bit by definition here, while the r/m operand keeps the
                // size that the flags give.
                Put(kGeneral32[RegField(m)], 3);
                Put(',');
                RegisterOrMemory(m);
                break;
            }
            case Pattern::RmRegImm8:
                RmReg();
                Put(',');
                Immediate(1);
                break;
            case Pattern::RmRegCl:
                RmReg();
                Put(",cl", 3);
                break;
            case Pattern::FromControl: Control(opcode, false); break;
            case Pattern::ToControl: Control(opcode, true); break;
            case Pattern::X87: X87(opcode); break;
            case Pattern::Amd3dNow: Amd3dNow(); break;
            case Pattern::SegmentPrefix:
            case Pattern::LockPrefix:
            case Pattern::OperandSizePrefix:
            case Pattern::AddressSizePrefix:
            case Pattern::RepeatPrefix:
            case Pattern::TwoByteMap:
            case Pattern::Group: break;  // dispatched before the operands
        }
    }

    // Held by reference, so the caller's reader must outlive the decoder.
    const DisasmReader& reader_;
    char* start_;
    char* cur_;
    // The last byte of the buffer, reserved for the terminating zero; cur_ may reach it but not
    // pass it.
    char* end_;
    std::int32_t offset_;
    // Starts from the mode and gathers prefix and entry flags for this instruction only. A new
    // decoder per line keeps a prefix from leaking into the next one.
    std::uint32_t flags_ = 0;
    std::uint8_t regClass_ = kGeneralClass;
};

}  // namespace
}  // namespace x86listing

DisasmPos DecodeInstructionLine(char* text, std::size_t size, DisasmPos pos, const DisasmReader& reader) {
    // An empty buffer is replaced by one byte that takes just the terminating zero. The
    // instruction is still decoded, so a caller can learn its length without asking for text.
    char scratch[1];
    if (size == 0) {
        text = scratch;
        size = 1;
    }
    std::int32_t next = x86listing::Decoder(text, size, pos, reader).Run();
    // The mode goes back unchanged, so the result can be passed straight in as the position of the
    // next line.
    return DisasmPos{pos.mode, next};
}
