#include "mnemonic_table.h"

#include "symbol_tables.h"

namespace CHASM64 {

namespace {

// Mnemonic n has id n (the comment gives the id of each line's first name). Condition-code
// synonyms are distinct mnemonics; MOVSD and CMPSD each name a string and a scalar-double
// instruction, which the matcher tells apart by their operands.
const char* const kMnemonicNames[kMnemonicCount] = {
    "PMADDWD",    "PFCMPGE",    "FCMOVBE",    "PUNPCKLQDQ",
    "PADDUSB",    "CMPGESD",    "CMPLEPD",    "FLD1",  // 1
    "BLENDPS",    "PCMPEQB",    "MASKMOVDQU", "CMPLESD",
    "FDECSTP",    "CMOVNAE",    "PCMPEQD",    "MOVQ2DQ",  // 9
    "MOVDQ2Q",    "CMPXCHG",    "CMPEQPD",    "CMOVNBE",
    "PHADDSW",    "FCMOVNB",    "CMPUNORDPS", "PBLENDW",  // 17
    "PFCMPEQ",    "PALIGNR",    "PCMPGTB",    "CMPEQSD",
    "MPSADBW",    "FCMOVNE",    "CMPUNORDSS", "PCMPGTD",  // 25
    "FADD",       "CMOVNGE",    "PFCMPGT",    "CLFLUSH",
    "CMPGESS",    "CMPGTSD",    "FUCOMIP",    "UCOMISD",  // 33
    "CMPLEPS",    "CMPLTPD",    "CMOVNLE",    "FSINCOS",
    "FRNDINT",    "PCMPEQQ",    "FINCSTP",    "CMPLESS",  // 41
    "CMPLTSD",    "PAVGUSB",    "PADDUSW",    "FBLD",
    "CMPEQPS",    "PHMINPOSUW", "FUCOMPP",    "SYSCALL",  // 49
    "LAHF",       "ROUNDPD",    "PCMPGTQ",    "FXTRACT",
    "FABS",       "CMPEQSS",    "CALL",       "PCMPEQW",  // 57
    "LDMXCSR",    "CDQE",       "JNAE",       "FCMOVNU",
    "ROUNDSD",    "MOVDDUP",    "JNBE",       "FILD",  // 65
    "XADD",       "CMPGTSS",    "SAHF",       "PCMPGTW",
    "UCOMISS",    "PAND",       "CMPLTPS",    "CWDE",  // 73
    "PSUBUSB",    "JNGE",       "FNSTENV",    "FCHS",
    "PSHUFHW",    "FCOM",       "INSERTQ",    "CMPLTSS",  // 81
    "DPPD",       "MONITOR",    "PMULUDQ",    "MOVNTPD",
    "PSHUFLW",    "MOVNTDQ",    "MOVLHPS",    "MOVHLPS",  // 89
    "JNLE",       "FXCH",       "FDIV",       "XCHG",
    "SCAS",       "MOVNTSD",    "ROUNDPS",    "SHLD",  // 97
    "LGDT",       "FCOS",       "PHSUBSW",    "INSB",
    "IDIV",       "FXAM",       "SETA",       "LIDT",  // 105
    "ROUNDSS",    "SETB",       "INSD",       "PMULHRW",
    "SETC",       "LLDT",       "FSUB",       "FSIN",  // 113
    "FLDZ",       "SHRD",       "SETE",       "RETF",
    "INVD",       "PMULHUW",    "PFRSQRT",    "SGDT",  // 121
    "LODS",       "EMMS",       "SETG",       "FNOP",
    "CMPS",       "STMXCSR",    "SIDT",       "PREFETCHNTA",  // 129
    "IRET",       "FMUL",       "WAIT",       "POPF",
    "ORPD",       "MOVD",       "FIST",       "CLTS",  // 137
    "DPPS",       "SLDT",       "MOVNTPS",    "IMUL",
    "SETL",       "FXRSTOR",    "XLAT",       "SYSEXIT",  // 145
    "RETN",       "PSUBUSW",    "MOVNTSS",    "LOOP",
    "INTO",       "SETO",       "SETP",       "CRC32",  // 153
    "FSTP",       "VERR",       "SETS",       "RSQRTPS",
    "TEST",       "PUSH",       "INSW",       "FTST",  // 161
    "RSQRTSS",    "MOVQ",       "LMSW",       "VERW",
    "ORPS",       "MOVS",       "SETZ",       "ADDSUBPD",  // 169
    "CVTPD2DQ",   "CVTDQ2PD",   "PFRCPIT1",   "STOS",
    "PXOR",       "PFRCPIT2",   "SMSW",       "OUTS",  // 177
    "CVTPI2PD",   "CVTPD2PI",   "PBLENDVB",   "F2XM1",
    "BLENDVPD",   "FCMOVNBE",   "PREFETCH",   "CMPNGESD",  // 185
    "CVTSI2SD",   "CVTSD2SI",   "CMPNLEPD",   "PI2FD",
    "PF2ID",      "ADDSUBPS",   "CVTPS2PD",   "CVTPD2PS",  // 193
    "CMPNLESD",   "CVTPS2DQ",   "CVTDQ2PS",   "FIADD",
    "CMPNEQPD",   "CMPORDPD",   "PFRSQIT1",   "PADDB",  // 201
    "CVTPS2PI",   "CVTPI2PS",   "CMPNEQSD",   "CVTSS2SD",
    "CVTSD2SS",   "CMPORDSD",   "PFACC",      "UNPCKHPD",  // 209
    "PADDD",      "ADDPD",      "BLENDVPS",   "PACKSSWB",
    "PFADD",      "FADDP",      "PACKUSWB",   "PACKSSDW",  // 217
    "CMPNGESS",   "CMPNGTSD",   "ADDSD",      "UNPCKLPD",
    "CVTSS2SI",   "CVTSI2SS",   "PACKUSDW",   "CMPNLEPS",  // 225
    "CMPNLTPD",   "CMPNLESS",   "CMPNLTSD",   "CMPNEQPS",
    "ANDPD",      "PABSB",      "PI2FW",      "PF2IW",  // 233
    "FFREE",      "CMPORDPS",   "MOVNTDQA",   "PABSD",
    "PADDQ",      "CMPNEQSS",   "CMPORDSS",   "UNPCKHPS",  // 241
    "SCASB",      "ADDPS",      "LEAVE",      "SCASD",
    "FICOM",      "FCOMI",      "PMOVMSKB",   "MASKMOVQ",  // 249
    "FLDPI",      "CMPNGTSS",   "ADDSS",      "UNPCKLPS",
    "PAVGB",      "PADDW",      "FLDCW",      "PANDN",  // 257
    "MOVMSKPD",   "CMPNLTPS",   "SETAE",      "FIDIV",
    "FCLEX",      "PMOVSXBD",   "SETBE",      "AESKEYGENASSIST",  // 265
    "LODSB",      "CMPNLTSS",   "CMPPD",      "FYL2X",
    "FSAVE",      "FCOMP",      "CPUID",      "CMPSB",  // 273
    "MOVSHDUP",   "RDPMC",      "LODSD",      "CMOVA",
    "ANDPS",      "DIVPD",      "CMPSD",      "CMOVB",  // 281
    "INSERTPS",   "FEMMS",      "SETGE",      "MINPD",
    "IRETD",      "CMOVC",      "MOVBE",      "FISUB",  // 289
    "FPTAN",      "FDIVP",      "PMOVZXBD",   "MOVSLDUP",
    "LDDQU",      "PFMIN",      "PSRAD",      "MAXPD",  // 297
    "FUCOM",      "FPREM",      "FINIT",      "DIVSD",
    "CMOVE",      "PFRCP",      "XLATB",      "SETNA",  // 305
    "SCASQ",      "MINSD",      "FWAIT",      "FDIVR",
    "PFMAX",      "SETNB",      "PSUBB",      "CMOVG",  // 313
    "PABSW",      "SYSENTER",   "SETNC",      "SETLE",
    "MAXSD",      "FIMUL",      "BSWAP",      "SUBPD",  // 321
    "PSUBD",      "PAUSE",      "ENTER",      "SETNE",
    "PSLLD",      "LOOPE",      "FBSTP",      "PMOVSXBQ",  // 329
    "PFSUB",      "RDTSC",      "MOVMSKPS",   "FSUBP",
    "SUBSD",      "SETPE",      "SETNG",      "SCASW",  // 337
    "CMOVL",      "PMOVSXDQ",   "PMULHRSW",   "MWAIT",
    "MULPD",      "FSUBR",      "LODSQ",      "CMPPS",  // 345
    "PFMUL",      "JECXZ",      "FMULP",      "CMPXCHG8B",
    "CMPSQ",      "CMOVO",      "PSRLD",      "PAVGW",  // 353
    "MULSD",      "IRETQ",      "CMOVP",      "PMOVSXBW",
    "SETNL",      "PUSHF",      "POPFQ",      "FISTP",  // 361
    "DIVPS",      "CMPSS",      "PMOVZXBQ",   "MOVSB",
    "MINPS",      "FSTCW",      "PMOVSXWD",   "RDMSR",  // 369
    "RCPPS",      "CMOVS",      "PMOVZXDQ",   "SETNO",
    "MOVSD",      "MAXPS",      "LODSW",      "DIVSS",  // 377
    "SETNP",      "MINSS",      "CMPSW",      "LZCNT",
    "STOSB",      "SETPO",      "RCPSS",      "PSUBQ",  // 385
    "JA",         "PSLLQ",      "MAXSS",      "JB",
    "PMOVZXBW",   "XORPD",      "SUBPS",      "STOSD",  // 393
    "SETNS",      "PSRAW",      "OUTSB",      "JC",
    "PMOVZXWD",   "OUTSD",      "JE",         "CMOVZ",  // 401
    "PTEST",      "SUBSS",      "FSQRT",      "PSUBW",
    "MULPS",      "JG",         "JRCXZ",      "PSRLQ",  // 409
    "PSLLW",      "TZCNT",      "EXTRQ",      "SETNZ",
    "MULSS",      "LOOPZ",      "PMOVSXWQ",   "MOVSQ",  // 417
    "JL",         "BT",         "IN",         "FSTSW",
    "PSRLW",      "MOVSS",      "JO",         "FLDL2E",  // 425
    "STOSQ",      "JP",         "WRMSR",      "FLDLG2",
    "PMOVZXWQ",   "XORPS",      "MOVSW",      "CVTTPD2DQ",  // 433
    "MOVSX",      "JS",         "STOSW",      "CVTTPD2PI",
    "OR",         "OUTSW",      "FLDLN2",     "MOVZX",  // 441
    "JZ",         "PHADDD",     "HADDPD",     "AESDEC",
    "CVTTSD2SI",  "PMADDUBSW",  "PREFETCHW",  "FLDL2T",  // 449
    "PFNACC",     "FPREM1",     "CVTTPS2DQ",  "LFENCE",
    "PUNPCKHDQ",  "PADDSB",     "MFENCE",     "FSCALE",  // 457
    "CVTTPS2PI",  "AESENC",     "PUNPCKLDQ",  "PUNPCKHBW",
    "AESIMC",     "PCLMULQDQ",  "CMPXCHG16B", "HADDPS",  // 465
    "SFENCE",     "PUNPCKHWD",  "CVTTSS2SI",  "ANDNPD",
    "PUNPCKLBW",  "PCMPESTRI",  "PHADDW",     "PUNPCKLWD",  // 473
    "FPATAN",     "PCMPISTRI",  "PCMPESTRM",  "CMOVAE",
    "CMOVBE",     "FCMOVB",     "EXTRACTPS",  "FICOMP",  // 481
    "FCOMIP",     "PCMPISTRM",  "FLDENV",     "COMISD",
    "SETNAE",     "FCMOVE",     "FNCLEX",     "SETNBE",  // 489
    "PSADBW",     "CMOVGE",     "PSIGNB",     "PADDSW",
    "FNSAVE",     "FUCOMI",     "FIDIVR",     "CMOVNA",  // 497
    "ANDNPS",     "PSIGND",     "FCOMPP",     "CMOVNB",
    "PHSUBD",     "HSUBPD",     "SETNGE",     "CMOVNC",  // 505
    "CMOVLE",     "MOVAPD",     "PSHUFB",     "MOVDQA",
    "FNINIT",     "CMOVNE",     "ADC",        "PMINSB",  // 513
    "ADD",        "WBINVD",     "SHUFPD",     "PSHUFD",
    "FUCOMP",     "CMOVPE",     "CMOVNG",     "PMINUB",  // 521
    "PMINSD",     "PMAXSB",     "UD2",        "SETNLE",
    "FISUBR",     "FDIVRP",     "DEC",        "PMINUD",  // 529
    "PMAXUB",     "PMAXSD",     "LOOPNE",     "FXSAVE",
    "PMULLD",     "PINSRB",     "MOVHPD",     "COMISS",  // 537
    "PMAXUD",     "PSWAPD",     "PSUBSB",     "CMOVNL",
    "PINSRD",     "XGETBV",     "RDTSCP",     "PSLLDQ",  // 545
    "JAE",        "INVLPG",     "FCMOVU",     "JBE",
    "PFSUBR",     "MOVLPD",     "LEA",        "FSUBRP",  // 553
    "CMOVNO",     "CLC",        "PMULDQ",     "CMOVNP",
    "CMC",        "CLD",        "AND",        "POPCNT",  // 561
    "CMOVPO",     "HSUBPS",     "SWAPGS",     "PREFETCHT0",
    "PEXTRB",     "FNSTCW",     "PSRLDQ",     "PREFETCHT1",  // 569
    "MOVAPS",     "JGE",        "FSTENV",     "FLD",
    "CMOVNS",     "SBB",        "PUSHFQ",     "PREFETCHT2",  // 577
    "PEXTRD",     "PSIGNW",     "CDQ",        "CLI",
    "PHSUBW",     "SHUFPS",     "JNA",        "BTC",  // 585
    "AESDECLAST", "FISTTP",     "NEG",        "JNB",
    "INC",        "MOVUPD",     "JNC",        "JLE",  // 593
    "BSF",        "XSETBV",     "MOVDQU",     "CBW",
    "PMULHW",     "PINSRQ",     "PSHUFW",     "MOVNTI",  // 601
    "MOVHPS",     "JNE",        "CMOVNZ",     "PMINSW",
    "SQRTPD",     "CWD",        "LAR",        "JPE",  // 609
    "JNG",        "PMINUW",     "PMAXSW",     "SAL",
    "FRSTOR",     "CMP",        "PMULLW",     "SQRTSD",  // 617
    "RCL",        "MOVSXD",     "MOVLPS",     "PMAXUW",
    "LOOPNZ",     "PINSRW",     "DIV",        "CQO",  // 625
    "AESENCLAST", "PSUBSW",     "PEXTRQ",     "JNL",
    "MOVNTQ",     "LFS",        "FNSTSW",     "SAR",  // 633
    "LGS",        "SHL",        "RCR",        "JMP",
    "JNO",        "BSR",        "JNP",        "HLT",  // 641
    "BTR",        "JPO",        "BTS",        "SYSRET",
    "SUB",        "STC",        "PEXTRW",     "MOVUPS",  // 649
    "INS",        "STD",        "RET",        "LSL",
    "JNS",        "INT",        "SQRTPS",     "SHR",  // 657
    "ROL",        "NOP",        "FST",        "MUL",
    "POP",        "STI",        "SQRTSS",     "POR",  // 665
    "NOT",        "RSM",        "MOV",        "LTR",
    "LSS",        "JNZ",        "ROR",        "FYL2XP1",  // 673
    "OUT",        "BLENDPD",    "XOR",        "STR",
    "PFPNACC",    "CMPUNORDPD", "PUNPCKHQDQ", "CMPUNORDSD",  // 681
};

}  // namespace

SymbolTable<Operator, 256u>& define_instruction(const char* name, int id) {
    return operators.add(new Operator(name, id));
}

SymbolTable<Operator, 256u>& initialize() {
    for (int id = 1; id < kMnemonicCount; ++id) define_instruction(kMnemonicNames[id - 1], id);
    return define_instruction(kMnemonicNames[kMnemonicCount - 1], kMnemonicCount);
}

}  // namespace CHASM64
