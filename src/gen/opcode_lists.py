"""Opcode lists from the published opcode maps that the x86 and the x86-64 table generators share.
Mnemonics are lower case; a generator that writes them otherwise converts them."""

# Two-byte opcodes 0F xx of the MMX instructions that take Pq,Qq.
MMX = {0x60: "punpcklbw", 0x61: "punpcklwd", 0x62: "punpckldq", 0x63: "packsswb",
       0x64: "pcmpgtb", 0x65: "pcmpgtw", 0x66: "pcmpgtd", 0x67: "packuswb", 0x68: "punpckhbw",
       0x69: "punpckhwd", 0x6A: "punpckhdq", 0x6B: "packssdw", 0x74: "pcmpeqb",
       0x75: "pcmpeqw", 0x76: "pcmpeqd", 0xD1: "psrlw", 0xD2: "psrld", 0xD3: "psrlq",
       0xD4: "paddq", 0xD5: "pmullw", 0xD8: "psubusb", 0xD9: "psubusw", 0xDA: "pminub",
       0xDB: "pand", 0xDC: "paddusb", 0xDD: "paddusw", 0xDE: "pmaxub", 0xDF: "pandn",
       0xE0: "pavgb", 0xE1: "psraw", 0xE2: "psrad", 0xE3: "pavgw", 0xE4: "pmulhuw",
       0xE5: "pmulhw", 0xE8: "psubsb", 0xE9: "psubsw", 0xEA: "pminsw", 0xEB: "por",
       0xEC: "paddsb", 0xED: "paddsw", 0xEE: "pmaxsw", 0xEF: "pxor", 0xF1: "psllw",
       0xF2: "pslld", 0xF3: "psllq", 0xF4: "pmuludq", 0xF5: "pmaddwd", 0xF6: "psadbw",
       0xF8: "psubb", 0xF9: "psubw", 0xFA: "psubd", 0xFB: "psubq", 0xFC: "paddb",
       0xFD: "paddw", 0xFE: "paddd"}

# 3DNow! suffix bytes (0F 0F modrm suffix) in ascending order.
AMD3D = [(0x0C, "pi2fw"), (0x0D, "pi2fd"), (0x1C, "pf2iw"), (0x1D, "pf2id"), (0x8A, "pfnacc"),
         (0x8E, "pfpnacc"), (0x90, "pfcmpge"), (0x94, "pfmin"), (0x96, "pfrcp"),
         (0x97, "pfrsqrt"), (0x9A, "pfsub"), (0x9E, "pfadd"), (0xA0, "pfcmpgt"), (0xA4, "pfmax"),
         (0xA6, "pfrcpit1"), (0xA7, "pfrsqit1"), (0xAA, "pfsubr"), (0xAE, "pfacc"),
         (0xB0, "pfcmpeq"), (0xB4, "pfmul"), (0xB6, "pfrcpit2"), (0xB7, "pmulhrw"),
         (0xBB, "pswapd"), (0xBF, "pavgusb")]
