// Encoding the operands of an instruction into current: the REX prefix, the ModRM and SIB bytes and
// the displacement; the REX forms of opcode-register instructions; the legacy prefixes; and the
// marks of the general registers an instruction writes.
#pragma once

#include <cstdint>

namespace CHASM64 {

// The REX.W rule of one encoding step.
enum EmitModRMFlags : std::int32_t {
    kRexWAutomatic = 0,  // from a 64-bit general register or a memory operand of 8 bytes or more
    kRexWAlways = 1,
    kRexWNever = 2,  // operations that are 64-bit by default
};

// Register-modification masks: bit n is general register n. M_R and M_R2 select the first and the
// second register operand instead.
inline constexpr std::uint8_t M_EAX = 0x01, M_ECX = 0x02, M_EDX = 0x04, M_EBX = 0x08;
inline constexpr std::uint8_t M_ESP = 0x10, M_EBP = 0x20, M_ESI = 0x40, M_EDI = 0x80;
inline constexpr std::uint8_t M_ESI_EDI = 0xC0, M_EAX_EDX = 0x05, M_EAX_ECX_EDX = 0x07;
inline constexpr std::uint8_t M_ALL = 0xEF;  // every register but RSP
inline constexpr std::uint8_t M_R = 0xFF, M_R2 = 0xFE;

// Appends one opcode byte to current.
void emit(std::uint8_t b);

// One encoding step over the statement's operands. With rex it writes only the REX prefix (when one
// is needed), otherwise the ModRM byte, the SIB byte and the displacement. x puts the second
// register operand (or the value r) in the reg field and the first operand in r/m; without x the
// first operand goes to the reg field. m marks the reg-field register as written, mb the r/m one.
int emit_mod_rm_sib_rex(bool x, bool m, bool mb, bool rex, std::uint32_t r, EmitModRMFlags flags);

// The named steps: a REX step, then the opcode bytes, then the ModRM step with the same r.
int rm(std::uint32_t r);
int rmx(std::uint32_t r);
int rm_nm(std::uint32_t r);
int rmx_nm(std::uint32_t r);
int rm_mb(std::uint32_t r);
int rmx_mb(std::uint32_t r);
int rex_rm(std::uint32_t r);
int rex_rm64(std::uint32_t r);
int rex_rmw(std::uint32_t r);
int rex_rmx(std::uint32_t r);
int rex_rmr(std::uint32_t r);
int rex_rm_nm(std::uint32_t r);
int rex_rmx_nm(std::uint32_t r);
int rex_rm64x_nm(std::uint32_t r);
int rex_rm_mb(std::uint32_t r);
int rex_rmx_mb(std::uint32_t r);

// Opcode-register forms: each writes its REX byte when one is needed and leaves the low three bits
// of the register number in reg for the opcode.
void rex_w(std::uint8_t& reg);    // always REX.W (48, or 49 for R8 to R15)
void rex_b(std::uint8_t& reg);    // REX.B, or an empty REX for SPL, BPL, SIL, DIL as first operand
void rex_rmc(std::uint8_t& reg);  // moves to and from control and debug registers

// The moffs forms of MOV: a symbol operand becomes an absolute 8-byte address.
void make_abs(int);

// The segment number of a segment-override prefix byte, or b itself for any other byte.
int seg_adjust(int b);

// 0x67, 0x9B or 0x66 into its prefix field of current; anything else is a fault of the matcher.
void set_override(int b);

// Marks written registers: M_R the first register operand, M_R2 the second, any other mask as it
// stands.
void modifies(std::uint8_t mask);

}  // namespace CHASM64
