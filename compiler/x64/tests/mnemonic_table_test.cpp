// The mnemonic table against the list of mnemonics in id order, as fifty-name lines "n: names".

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mnemonic_table.h"
#include "symbol_tables.h"
#include "token_classification.h"

namespace {

// Compares the assembler's mnemonic table with an expected list kept here as text, in which a
// name's position gives its id. One test looks up each of the 688 listed names through HashName
// and find. Another walks all 256 buckets and counts, so a record that the list lacks fails as
// well as a missing one. Both read the shared CHASM64::operators, which has to be filled by
// initialize_tables first. The last test builds a small table of its own, so its clear() leaves
// the shared one alone.
struct MnemonicLine {
    // Repeats what could be counted from the rows above, so that a name lost or doubled in one row
    // is reported at the next row and does not silently shift each id after it.
    int first_id;
    const char* names;  // comma-separated, in id order
};

// Adjacent string literals are joined, so each literal that is continued must end with a comma and
// a space; without the comma two names would merge into one. Inserting a name renumbers everything
// behind it. The last row starts at 651 and holds 38 names, which makes 688 the highest id.
const MnemonicLine kMnemonicLines[] = {
    {1,
     "PMADDWD, PFCMPGE, FCMOVBE, PUNPCKLQDQ, PADDUSB, CMPGESD, CMPLEPD, FLD1, BLENDPS, PCMPEQB, "
     "MASKMOVDQU, CMPLESD, FDECSTP, CMOVNAE, PCMPEQD, MOVQ2DQ, MOVDQ2Q, CMPXCHG, CMPEQPD, CMOVNBE, "
     "PHADDSW, FCMOVNB, CMPUNORDPS, PBLENDW, PFCMPEQ, PALIGNR, PCMPGTB, CMPEQSD, MPSADBW, FCMOVNE, "
     "CMPUNORDSS, PCMPGTD, FADD, CMOVNGE, PFCMPGT, CLFLUSH, CMPGESS, CMPGTSD, FUCOMIP, UCOMISD, "
     "CMPLEPS, CMPLTPD, CMOVNLE, FSINCOS, FRNDINT, PCMPEQQ, FINCSTP, CMPLESS, CMPLTSD, PAVGUSB"},
    {51,
     "PADDUSW, FBLD, CMPEQPS, PHMINPOSUW, FUCOMPP, SYSCALL, LAHF, ROUNDPD, PCMPGTQ, FXTRACT, FABS, "
     "CMPEQSS, CALL, PCMPEQW, LDMXCSR, CDQE, JNAE, FCMOVNU, ROUNDSD, MOVDDUP, JNBE, FILD, XADD, "
     "CMPGTSS, SAHF, PCMPGTW, UCOMISS, PAND, CMPLTPS, CWDE, PSUBUSB, JNGE, FNSTENV, FCHS, PSHUFHW, "
     "FCOM, INSERTQ, CMPLTSS, DPPD, MONITOR, PMULUDQ, MOVNTPD, PSHUFLW, MOVNTDQ, MOVLHPS, MOVHLPS, "
     "JNLE, FXCH, FDIV, XCHG"},
    {101,
     "SCAS, MOVNTSD, ROUNDPS, SHLD, LGDT, FCOS, PHSUBSW, INSB, IDIV, FXAM, SETA, LIDT, ROUNDSS, SETB, "
     "INSD, PMULHRW, SETC, LLDT, FSUB, FSIN, FLDZ, SHRD, SETE, RETF, INVD, PMULHUW, PFRSQRT, SGDT, "
     "LODS, EMMS, SETG, FNOP, CMPS, STMXCSR, SIDT, PREFETCHNTA, IRET, FMUL, WAIT, POPF, ORPD, MOVD, "
     "FIST, CLTS, DPPS, SLDT, MOVNTPS, IMUL, SETL, FXRSTOR"},
    {151,
     "XLAT, SYSEXIT, RETN, PSUBUSW, MOVNTSS, LOOP, INTO, SETO, SETP, CRC32, FSTP, VERR, SETS, "
     "RSQRTPS, TEST, PUSH, INSW, FTST, RSQRTSS, MOVQ, LMSW, VERW, ORPS, MOVS, SETZ, ADDSUBPD, "
     "CVTPD2DQ, CVTDQ2PD, PFRCPIT1, STOS, PXOR, PFRCPIT2, SMSW, OUTS, CVTPI2PD, CVTPD2PI, PBLENDVB, "
     "F2XM1, BLENDVPD, FCMOVNBE, PREFETCH, CMPNGESD, CVTSI2SD, CVTSD2SI, CMPNLEPD, PI2FD, PF2ID, "
     "ADDSUBPS, CVTPS2PD, CVTPD2PS"},
    {201,
     "CMPNLESD, CVTPS2DQ, CVTDQ2PS, FIADD, CMPNEQPD, CMPORDPD, PFRSQIT1, PADDB, CVTPS2PI, CVTPI2PS, "
     "CMPNEQSD, CVTSS2SD, CVTSD2SS, CMPORDSD, PFACC, UNPCKHPD, PADDD, ADDPD, BLENDVPS, PACKSSWB, "
     "PFADD, FADDP, PACKUSWB, PACKSSDW, CMPNGESS, CMPNGTSD, ADDSD, UNPCKLPD, CVTSS2SI, CVTSI2SS, "
     "PACKUSDW, CMPNLEPS, CMPNLTPD, CMPNLESS, CMPNLTSD, CMPNEQPS, ANDPD, PABSB, PI2FW, PF2IW, FFREE, "
     "CMPORDPS, MOVNTDQA, PABSD, PADDQ, CMPNEQSS, CMPORDSS, UNPCKHPS, SCASB, ADDPS"},
    {251,
     "LEAVE, SCASD, FICOM, FCOMI, PMOVMSKB, MASKMOVQ, FLDPI, CMPNGTSS, ADDSS, UNPCKLPS, PAVGB, PADDW, "
     "FLDCW, PANDN, MOVMSKPD, CMPNLTPS, SETAE, FIDIV, FCLEX, PMOVSXBD, SETBE, AESKEYGENASSIST, LODSB, "
     "CMPNLTSS, CMPPD, FYL2X, FSAVE, FCOMP, CPUID, CMPSB, MOVSHDUP, RDPMC, LODSD, CMOVA, ANDPS, "
     "DIVPD, CMPSD, CMOVB, INSERTPS, FEMMS, SETGE, MINPD, IRETD, CMOVC, MOVBE, FISUB, FPTAN, FDIVP, "
     "PMOVZXBD, MOVSLDUP"},
    {301,
     "LDDQU, PFMIN, PSRAD, MAXPD, FUCOM, FPREM, FINIT, DIVSD, CMOVE, PFRCP, XLATB, SETNA, SCASQ, "
     "MINSD, FWAIT, FDIVR, PFMAX, SETNB, PSUBB, CMOVG, PABSW, SYSENTER, SETNC, SETLE, MAXSD, FIMUL, "
     "BSWAP, SUBPD, PSUBD, PAUSE, ENTER, SETNE, PSLLD, LOOPE, FBSTP, PMOVSXBQ, PFSUB, RDTSC, "
     "MOVMSKPS, FSUBP, SUBSD, SETPE, SETNG, SCASW, CMOVL, PMOVSXDQ, PMULHRSW, MWAIT, MULPD, FSUBR"},
    {351,
     "LODSQ, CMPPS, PFMUL, JECXZ, FMULP, CMPXCHG8B, CMPSQ, CMOVO, PSRLD, PAVGW, MULSD, IRETQ, CMOVP, "
     "PMOVSXBW, SETNL, PUSHF, POPFQ, FISTP, DIVPS, CMPSS, PMOVZXBQ, MOVSB, MINPS, FSTCW, PMOVSXWD, "
     "RDMSR, RCPPS, CMOVS, PMOVZXDQ, SETNO, MOVSD, MAXPS, LODSW, DIVSS, SETNP, MINSS, CMPSW, LZCNT, "
     "STOSB, SETPO, RCPSS, PSUBQ, JA, PSLLQ, MAXSS, JB, PMOVZXBW, XORPD, SUBPS, STOSD"},
    {401,
     "SETNS, PSRAW, OUTSB, JC, PMOVZXWD, OUTSD, JE, CMOVZ, PTEST, SUBSS, FSQRT, PSUBW, MULPS, JG, "
     "JRCXZ, PSRLQ, PSLLW, TZCNT, EXTRQ, SETNZ, MULSS, LOOPZ, PMOVSXWQ, MOVSQ, JL, BT, IN, FSTSW, "
     "PSRLW, MOVSS, JO, FLDL2E, STOSQ, JP, WRMSR, FLDLG2, PMOVZXWQ, XORPS, MOVSW, CVTTPD2DQ, MOVSX, "
     "JS, STOSW, CVTTPD2PI, OR, OUTSW, FLDLN2, MOVZX, JZ, PHADDD"},
    {451,
     "HADDPD, AESDEC, CVTTSD2SI, PMADDUBSW, PREFETCHW, FLDL2T, PFNACC, FPREM1, CVTTPS2DQ, LFENCE, "
     "PUNPCKHDQ, PADDSB, MFENCE, FSCALE, CVTTPS2PI, AESENC, PUNPCKLDQ, PUNPCKHBW, AESIMC, PCLMULQDQ, "
     "CMPXCHG16B, HADDPS, SFENCE, PUNPCKHWD, CVTTSS2SI, ANDNPD, PUNPCKLBW, PCMPESTRI, PHADDW, "
     "PUNPCKLWD, FPATAN, PCMPISTRI, PCMPESTRM, CMOVAE, CMOVBE, FCMOVB, EXTRACTPS, FICOMP, FCOMIP, "
     "PCMPISTRM, FLDENV, COMISD, SETNAE, FCMOVE, FNCLEX, SETNBE, PSADBW, CMOVGE, PSIGNB, PADDSW"},
    {501,
     "FNSAVE, FUCOMI, FIDIVR, CMOVNA, ANDNPS, PSIGND, FCOMPP, CMOVNB, PHSUBD, HSUBPD, SETNGE, CMOVNC, "
     "CMOVLE, MOVAPD, PSHUFB, MOVDQA, FNINIT, CMOVNE, ADC, PMINSB, ADD, WBINVD, SHUFPD, PSHUFD, "
     "FUCOMP, CMOVPE, CMOVNG, PMINUB, PMINSD, PMAXSB, UD2, SETNLE, FISUBR, FDIVRP, DEC, PMINUD, "
     "PMAXUB, PMAXSD, LOOPNE, FXSAVE, PMULLD, PINSRB, MOVHPD, COMISS, PMAXUD, PSWAPD, PSUBSB, CMOVNL, "
     "PINSRD, XGETBV"},
    {551,
     "RDTSCP, PSLLDQ, JAE, INVLPG, FCMOVU, JBE, PFSUBR, MOVLPD, LEA, FSUBRP, CMOVNO, CLC, PMULDQ, "
     "CMOVNP, CMC, CLD, AND, POPCNT, CMOVPO, HSUBPS, SWAPGS, PREFETCHT0, PEXTRB, FNSTCW, PSRLDQ, "
     "PREFETCHT1, MOVAPS, JGE, FSTENV, FLD, CMOVNS, SBB, PUSHFQ, PREFETCHT2, PEXTRD, PSIGNW, CDQ, "
     "CLI, PHSUBW, SHUFPS, JNA, BTC, AESDECLAST, FISTTP, NEG, JNB, INC, MOVUPD, JNC, JLE"},
    {601,
     "BSF, XSETBV, MOVDQU, CBW, PMULHW, PINSRQ, PSHUFW, MOVNTI, MOVHPS, JNE, CMOVNZ, PMINSW, SQRTPD, "
     "CWD, LAR, JPE, JNG, PMINUW, PMAXSW, SAL, FRSTOR, CMP, PMULLW, SQRTSD, RCL, MOVSXD, MOVLPS, "
     "PMAXUW, LOOPNZ, PINSRW, DIV, CQO, AESENCLAST, PSUBSW, PEXTRQ, JNL, MOVNTQ, LFS, FNSTSW, SAR, "
     "LGS, SHL, RCR, JMP, JNO, BSR, JNP, HLT, BTR, JPO"},
    {651,
     "BTS, SYSRET, SUB, STC, PEXTRW, MOVUPS, INS, STD, RET, LSL, JNS, INT, SQRTPS, SHR, ROL, NOP, "
     "FST, MUL, POP, STI, SQRTSS, POR, NOT, RSM, MOV, LTR, LSS, JNZ, ROR, FYL2XP1, OUT, BLENDPD, XOR, "
     "STR, PFPNACC, CMPUNORDPD, PUNPCKHQDQ, CMPUNORDSD"},
};

// Splits the rows at the commas and returns the names so that element i belongs to id i + 1. The
// row check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value;
// a wrong row is reported and the split goes on.
std::vector<std::string> MnemonicsInIdOrder() {
    std::vector<std::string> names;
    for (const MnemonicLine& line : kMnemonicLines) {
        // With the 50 names of the first row collected, the second row must state 50 + 1 = 51.
        EXPECT_EQ(line.first_id, static_cast<int>(names.size()) + 1);
        std::stringstream list(line.names);
        // The comparison yields 0 or 1, the number of characters to drop: " PFCMPGE" loses its
        // leading blank, while the first name of a row starts at once and stays whole. A second
        // blank after a comma would remain in the name and make its lookup fail.
        for (std::string name; std::getline(list, name, ',');) names.push_back(name.substr(name[0] == ' '));
    }
    return names;
}

// Returns the id found for a name, or 0 when the table has no such record; 0 cannot be mistaken
// for a hit because the ids start at 1. It fills the tables on each call so that a test can run
// alone, which relies on repeated initialize_tables calls adding no second set of records.
std::int32_t MnemonicId(const char* name) {
    CHASM64::initialize_tables();
    // The cast cuts the hash to 8 bits, matching the 256 buckets.
    const CHASM64::Operator* op = CHASM64::operators.find(name, static_cast<std::uint8_t>(CHASM64::HashName(name)));
    return op ? op->id : 0;
}

TEST(AsmMnemonicTable, EveryMnemonicHasItsId) {
    std::vector<std::string> names = MnemonicsInIdOrder();
    // An ASSERT, since with a wrong number of names the comparisons below would mostly repeat the
    // same mistake.
    ASSERT_EQ(names.size(), 688u);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(MnemonicId(names[i].c_str()), static_cast<int>(i + 1)) << names[i];
}

// Walks the chains directly instead of using find, because find cannot reveal a record nobody asks
// for or an older one hidden behind a newer record of the same name.
TEST(AsmMnemonicTable, HoldsExactlyTheListedRecords) {
    CHASM64::initialize_tables();
    int records = 0;
    std::set<int> ids;
    for (unsigned b = 0; b < 256; ++b) {
        // The link is typed as a more general record, so each step casts it back to Operator; this
        // holds as long as nothing but Operator records is put into this table.
        for (const CHASM64::Operator* r = CHASM64::operators.bucket(b); r;
             r = static_cast<const CHASM64::Operator*>(r->next)) {
            ++records;
            ids.insert(r->id);
            // A record in a bucket other than the one its hash names would be counted here but
            // missed by a lookup.
            EXPECT_EQ(r->hash, b) << r->name;
        }
    }
    EXPECT_EQ(records, 688);
    // Taken together the checks leave no room for a gap or a repeat: 688 records with 688
    // different ids, the smallest 1 and the largest 688, must be exactly 1 to 688.
    EXPECT_EQ(ids.size(), 688u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 688);
}

// Spells out some ids by hand, independent of how the rows are split. Synonyms such as JE (407)
// and JZ (449) have separate records and ids, three spellings of MOV give the same 675, and the
// two names expected to give 0 are a mnemonic the table lacks and a register.
TEST(AsmMnemonicTable, WellKnownIdsInAnyCase) {
    struct Case {
        const char* name;
        std::int32_t id;
    } cases[] = {
        {"PMADDWD", 1}, {"CALL", 63}, {"JE", 407},  {"JZ", 449},    {"JMP", 644},        {"MOV", 675},   {"mov", 675},
        {"Mov", 675},   {"RET", 659}, {"LEA", 559}, {"MOVSD", 381}, {"CMPSD", 287},      {"AND", 567},   {"OR", 445},
        {"XOR", 683},   {"NOT", 673}, {"SHL", 642}, {"SHR", 664},   {"CMPUNORDSD", 688}, {"VMOVAPS", 0}, {"RAX", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MnemonicId(c.name), c.id) << c.name;
}

// Records added later stand first in their bucket, so of two equal names the newer one is found.
TEST(AsmMnemonicTable, NewestRecordOfABucketFirst) {
    CHASM64::SymbolTable<CHASM64::Operator, 256u> table;
    // The two equal names differ in case, so the lookup of "loop" below could match either one and
    // the order within the bucket decides.
    CHASM64::Operator older("Loop", 1), newer("LOOP", 2), other("POOL", 3);  // POOL hashes like LOOP
    // The chain then reads newer, other, older. The table links the caller's own records, as find
    // is expected to return the addresses of these locals.
    table.add(&older).add(&other).add(&newer);
    std::uint8_t hash = static_cast<std::uint8_t>(CHASM64::HashName("loop"));
    // Without a shared bucket the checks below would no longer show that find compares names as
    // well as hashes.
    ASSERT_EQ(other.hash, hash);
    EXPECT_EQ(table.find("loop", hash), &newer);
    // The search has to pass over newer, which has the same hash but another name.
    EXPECT_EQ(table.find("pool", hash), &other);
    // Uses the hash of "loop" on purpose, so the search reaches the right bucket and must reject
    // the names there although they are a prefix of "loops".
    EXPECT_EQ(table.find("loops", hash), nullptr);
    EXPECT_EQ(table.bucket(hash), &newer);
    table.clear();
    EXPECT_EQ(table.find("loop", hash), nullptr);
}

}  // namespace
