// Register names through which the decoder asks its owner for register values.
#pragma once

namespace x86 {

enum RegName_t : int {
  Reg_None = 0,
  Reg_AL = 1, Reg_CL, Reg_DL, Reg_BL, Reg_AH, Reg_CH, Reg_DH, Reg_BH,
  Reg_AX = 9, Reg_CX, Reg_DX, Reg_BX, Reg_SP, Reg_BP, Reg_SI, Reg_DI,
  Reg_EAX = 17, Reg_ECX, Reg_EDX, Reg_EBX, Reg_ESP, Reg_EBP, Reg_ESI, Reg_EDI,
  Reg_EAX1632 = 25, Reg_ECX1632, Reg_EDX1632, Reg_EBX1632, Reg_ESP1632, Reg_EBP1632,
  Reg_ESI1632, Reg_EDI1632,
  Reg_eAXal = 33, Reg_eCXcl, Reg_eDXdl, Reg_eBXbl, Reg_eSPah, Reg_eBPch, Reg_eSIdh, Reg_eDIbh,
  Reg_ES = 41, Reg_CS, Reg_SS, Reg_DS, Reg_FS, Reg_GS,
  Reg_FL = 47, Reg_EFL = 48,
};

}  // namespace x86
