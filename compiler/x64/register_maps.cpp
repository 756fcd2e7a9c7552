#include "register_maps.h"

namespace CHASM64 {

// Rows follow the token order: A, B, C, D (each 8-bit, high byte, 16, 32, 64), then SP, BP, SI, DI
// (each 8, 16, 32, 64), R8 to R15, segment, x87, MMX, XMM, control and debug registers.
const std::uint8_t token_reg_num_map[kRegisterTokenCount] = {
    0,  4,  0,  0,  0,                                               // AL AH AX EAX RAX
    3,  7,  3,  3,  3,                                               // BL BH BX EBX RBX
    1,  5,  1,  1,  1,                                               // CL CH CX ECX RCX
    2,  6,  2,  2,  2,                                               // DL DH DX EDX RDX
    4,  4,  4,  4,                                                   // SPL SP ESP RSP
    5,  5,  5,  5,                                                   // BPL BP EBP RBP
    6,  6,  6,  6,                                                   // SIL SI ESI RSI
    7,  7,  7,  7,                                                   // DIL DI EDI RDI
    8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,                  // R8 to R10
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13,                  // R11 to R13
    14, 14, 14, 14, 15, 15, 15, 15,                                  // R14, R15
    1,  3,  0,  4,  5,  2,                                           // CS DS ES FS GS SS
    0,                                                               // ST
    0,  1,  2,  3,  4,  5,  6,  7,                                   // MM0 to MM7
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // XMM0 to XMM15
    0,  2,  3,  4,  8,                                               // CR0 CR2 CR3 CR4 CR8
    0,  1,  2,  3,  6,  7,                                           // DR0 DR1 DR2 DR3 DR6 DR7
};

const std::uint8_t token_reg_size_map[kRegisterTokenCount] = {
    8,   8,   16,  32,  64,                                 // A
    8,   8,   16,  32,  64,                                 // B
    8,   8,   16,  32,  64,                                 // C
    8,   8,   16,  32,  64,                                 // D
    8,   16,  32,  64,  8,   16,  32,  64,                  // SP BP
    8,   16,  32,  64,  8,   16,  32,  64,                  // SI DI
    8,   16,  32,  64,  8,   16,  32,  64,  8, 16, 32, 64,  // R8 to R10
    8,   16,  32,  64,  8,   16,  32,  64,  8, 16, 32, 64,  // R11 to R13
    8,   16,  32,  64,  8,   16,  32,  64,                  // R14, R15
    16,  16,  16,  16,  16,  16,                            // segment
    80,                                                     // ST
    64,  64,  64,  64,  64,  64,  64,  64,                  // MMX
    128, 128, 128, 128, 128, 128, 128, 128,                 // XMM0 to XMM7
    128, 128, 128, 128, 128, 128, 128, 128,                 // XMM8 to XMM15
    64,  64,  64,  64,  64,                                 // control
    64,  64,  64,  64,  64,  64,                            // debug
};

namespace {
constexpr RegisterClass kRegisterMapsG = RC_GENERAL, kRegisterMapsS = RC_SEGMENT, kRegisterMapsF = RC_FPU,
                        kRegisterMapsM = RC_MMX, kRegisterMapsX = RC_XMM, kRegisterMapsC = RC_CONTROL,
                        kRegisterMapsD = RC_DEBUG;
}  // namespace

#define G kRegisterMapsG
#define S kRegisterMapsS
#define F kRegisterMapsF
#define M kRegisterMapsM
#define X kRegisterMapsX
#define C kRegisterMapsC
#define D kRegisterMapsD
const RegisterClass token_reg_class_map[kRegisterTokenCount] = {
    G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G,  // A B C D
    G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G,              // SP BP SI DI
    G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G,              // R8 to R11
    G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G,              // R12 to R15
    S, S, S, S, S, S,                                            // CS DS ES FS GS SS
    F,                                                           // ST
    M, M, M, M, M, M, M, M,                                      // MM0 to MM7
    X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X,              // XMM0 to XMM15
    C, C, C, C, C,                                               // CR0 CR2 CR3 CR4 CR8
    D, D, D, D, D, D,                                            // DR0 DR1 DR2 DR3 DR6 DR7
};
#undef G
#undef S
#undef F
#undef M
#undef X
#undef C
#undef D

const std::int16_t reg_to_rm16[8] = {-1, -1, -1, 7, -1, 6, 4, 5};

const std::int16_t r_to_segnum[7] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0};

}  // namespace CHASM64
