#include "x64_tables.h"

namespace x64 {

#include "x64_tables.inc"

const ArgSize OsToAs[3] = {AS_w, AS_d, AS_q};
const ArgKind AS2Reg[20] = {AK_None, AK_AL,   AK_AX,   AK_EAX,  AK_rAX,  AK_RAX,  AK_eAX,  AK_AX,   AK_EAX,  AK_eAX,
                            AK_None, AK_None, AK_None, AK_None, AK_None, AK_None, AK_None, AK_None, AK_None, AK_None};
const uint8_t argByteSizes[19] = {4, 1, 2, 4, 4, 8, 4, 4, 4, 8, 10, 4, 8, 10, 16, 8, 8, 0, 32};

OpGroup getAMD3dNowOG(uint8_t suffix) { return AMD3dNowGroup[suffix]; }

}  // namespace x64
