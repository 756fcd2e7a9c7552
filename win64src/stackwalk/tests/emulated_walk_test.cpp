// The walker against the truth: mingw-built code runs in unicorn and, before every instruction,
// the walk of the emulated thread must give exactly the return addresses that the calls so far
// have left (a shadow stack kept from the executed calls and returns). The same images check
// the runtime-function lookup against llvm-objdump.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "MissingPrerequisite.h"
#include "PE64File.h"
#include "WalkFixtures.h"
#include "X64Unwind.h"

namespace {

// Carries what load() needs to place the image in the emulator. An all-default value means the
// file was missing or too short, and load() takes a base of 0 as that failure. entry is an RVA, so
// the base must be added before use.
struct LoadedImage {
    uint64_t base = 0, size = 0, entry = 0;
    std::vector<uint8_t> bytes;  // the image as the loader lays it out
};

// Reads four bytes, low byte first. Each byte is widened before its shift, since a plain int
// shifted by 24 could run into the sign bit. The caller keeps at + 3 inside f.
uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

// Lays the file's headers and sections out at their RVAs (the image is used at its own base).
LoadedImage loadImage(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadedImage img;
    // A file that could not be opened reads as zero bytes and leaves here too.
    if (f.size() < 0x200) return img;
    // The DOS header holds the PE signature's offset at 60. The signature (4 bytes) and the COFF
    // header (20 bytes) put the optional header at pe + 24.
    const size_t pe = le32(f, 60);
    const uint16_t nSections = uint16_t(f[pe + 6] | f[pe + 7] << 8);
    const uint16_t optSize = uint16_t(f[pe + 20] | f[pe + 21] << 8);
    const size_t opt = pe + 24;
    img.entry = le32(f, opt + 16);
    img.base = uint64_t(le32(f, opt + 24)) | uint64_t(le32(f, opt + 28)) << 32;
    // Rounded up to whole 4 KB pages, because uc_mem_map refuses any other size: 0x5200 + 0xFFF =
    // 0x61FF, masked to 0x6000.
    img.size = (le32(f, opt + 56) + 0xFFFu) & ~0xFFFull;
    const uint32_t headers = le32(f, opt + 60);
    // The zero fill stands for what the file does not hold: gaps between sections and
    // uninitialised data.
    img.bytes.assign(img.size, 0);
    std::copy(f.begin(), f.begin() + headers, img.bytes.begin());
    for (uint16_t i = 0; i < nSections; ++i) {
        // Section headers are 40 bytes each and follow the optional header, whose size varies and
        // so is taken from the file.
        const size_t sh = opt + optSize + 40 * size_t(i);
        const uint32_t va = le32(f, sh + 12), rawSize = le32(f, sh + 16), raw = le32(f, sh + 20);
        // A section with no raw data keeps its zeros, and one reaching past the file or the image
        // is left out.
        if (rawSize && raw + rawSize <= f.size() && va + rawSize <= img.size)
            std::copy(f.begin() + raw, f.begin() + raw + rawSize, img.bytes.begin() + va);
    }
    return img;
}

// Covers 0x100000 to 0x13FFFF. It must not overlap the image, or the second uc_mem_map fails, and
// it leaves address 0 unmapped, where the run ends.
constexpr uint64_t stackBase = 0x100000, stackSize = 0x40000;

// Joins the walked process p to a unicorn engine: p reads emulated memory through its reader, so
// walker and running code see the same bytes.
class Emulated : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_64, &uc), UC_ERR_OK);
        // Returns how many bytes could be read from the start of the range. If 8 are asked for and
        // the last 3 are unmapped, the answer is 5.
        p->reader = [this](uint64_t address, void* buf, int32_t count) {
            // Byte by byte at the edges of mapped memory, so a partial read is partial.
            int32_t n = 0;
            // The engine refuses a range that is unmapped in part, so the loop below runs just
            // when this whole read fails.
            if (uc_mem_read(uc, address, buf, size_t(count)) == UC_ERR_OK) return count;
            while (n < count && uc_mem_read(uc, address + uint64_t(n), static_cast<uint8_t*>(buf) + n, 1) == UC_ERR_OK)
                ++n;
            return n;
        };
    }
    void TearDown() override {
        // pe reads through the engine, so it is released while the engine is still open.
        delete pe;
        if (uc) uc_close(uc);
        WalkTest::TearDown();
    }
    void load(const char* path) {
        img = loadImage(path);
        ASSERT_NE(img.base, 0u) << path;
        // One mapping holds code and writable data alike, hence all rights at once.
        ASSERT_EQ(uc_mem_map(uc, img.base, img.size, UC_PROT_ALL), UC_ERR_OK);
        ASSERT_EQ(uc_mem_write(uc, img.base, img.bytes.data(), img.bytes.size()), UC_ERR_OK);
        ASSERT_EQ(uc_mem_map(uc, stackBase, stackSize, UC_PROT_READ | UC_PROT_WRITE), UC_ERR_OK);
        // The image as the kernel's PE32+ reader sees it in the debuggee.
        pe = new PE64File(
            nullptr, [this](uint64_t a, void* b, int32_t n) { return p->reader(a, b, n); }, img.base, nullptr, path);
        int32_t unknown = 0;
        // Needs the image already written to the emulator, since the headers are read back through
        // p->reader and not from img.bytes.
        ASSERT_TRUE(pe->pe64Init(unknown));
        WalkProc::Module m;
        // The walker learns of the image from this entry. Table address and count come from the PE
        // reader, so a wrong answer there shows up as a failed walk.
        m.info.base = img.base;
        m.info.exceptionDirRVA = pe->exceptionDirRVA();
        m.info.nRunFuncs = pe->getNRunFuncEntries();
        m.end = img.base + img.size;
        m.path = path;
        p->modules.push_back(m);
        modulePath = path;
    }
    uint64_t exportAddr(const char* name) { return pe->getSymAddr(name); }

    uc_engine* uc = nullptr;
    LoadedImage img;
    PE64File* pe = nullptr;
    std::string modulePath;
};

// Shared by runAndCompare and the instruction hook, which receives it as a raw pointer; it must
// outlive the emulation.
struct RunState {
    Emulated* test;
    X64Crawler* crawler;
    TestThread* thread;
    WalkProc* proc;
    std::vector<uint64_t> shadow;  // return addresses of the calls not yet returned, outermost first
    int walks = 0, mismatches = 0;
    int leafStops = 0, prologStops = 0, epilogRetStops = 0, movedRspStops = 0;
    std::string firstMismatch;
};

// Knows E8 and FF with 2 in the ModRM reg field, after at most one REX prefix. For 41 FF D4 (call
// r12), i is 1 and D4 >> 3 & 7 is 2; a jump through memory, FF 25, gives 4 and is no call.
bool isCall(const uint8_t* b, uint32_t size) {
    size_t i = (b[0] & 0xF0) == 0x40 ? 1 : 0;
    if (b[i] == 0xE8) return true;
    return size > i + 1 && b[i] == 0xFF && (b[i + 1] >> 3 & 7) == 2;
}

// Runs before the instruction executes, so registers and shadow stack describe the same moment.
// The walk is checked first, and the shadow stack is changed last, for the next instruction.
void onInstruction(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
    auto& st = *static_cast<RunState*>(user);
    // The order is the x64 register numbering that X64Regs::r is indexed by; the frame register
    // number taken from the unwind header below relies on it.
    static const int ucRegs[16] = {UC_X86_REG_RAX, UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_RBX,
                                   UC_X86_REG_RSP, UC_X86_REG_RBP, UC_X86_REG_RSI, UC_X86_REG_RDI,
                                   UC_X86_REG_R8,  UC_X86_REG_R9,  UC_X86_REG_R10, UC_X86_REG_R11,
                                   UC_X86_REG_R12, UC_X86_REG_R13, UC_X86_REG_R14, UC_X86_REG_R15};
    X64Regs regs;
    for (int i = 0; i < 16; ++i) uc_reg_read(uc, ucRegs[i], &regs.r[i]);
    regs.rip = address;
    st.proc->regs = regs;

    // Innermost first: with shadow {A, B} the walk must give {address, B, A}. The entry's own
    // return address 0 is not in the shadow stack, so a walk that reports it fails.
    std::vector<uint64_t> expected{address};
    expected.insert(expected.end(), st.shadow.rbegin(), st.shadow.rend());
    const int32_t n = st.crawler->getCallCount(*st.thread);
    std::vector<uint64_t> got;
    bool ordered = true;
    for (int32_t i = 0; i < n; ++i) {
        got.push_back(st.crawler->frame(uint32_t(i)).retAddr);
        // The stack grows down, so each outer frame must lie strictly higher; an equal address
        // counts as out of order too.
        if (i && st.crawler->frame(uint32_t(i)).frameAddr <= st.crawler->frame(uint32_t(i - 1)).frameAddr)
            ordered = false;
    }
    ++st.walks;
    if (got != expected || !ordered) {
        // Every mismatch is counted, but the text is kept for the first, as later ones often
        // follow from it.
        if (!st.mismatches++) {
            std::ostringstream os;
            os << std::hex << "at " << address << (ordered ? "" : " (frames out of order)") << ": expected";
            for (uint64_t a : expected) os << ' ' << a;
            os << ", walked";
            for (uint64_t a : got) os << ' ' << a;
            st.firstMismatch = os.str();
        }
    }

    // The size is capped at the buffer, whatever the engine reports for the instruction.
    uint8_t b[16] = {};
    uc_mem_read(uc, address, b, size < 16 ? size : 16);
    uint64_t at, base;
    RuntimeFunction rf;
    // From here on the stop is classified, so that the test can prove the run passed the hard
    // places.
    if (!fEntryAtAddr(*st.proc, address, &at, &base, &rf)) {
        ++st.leafStops;
    } else {
        const uint32_t offset = uint32_t(address - base - rf.BeginAddress);
        uint8_t hdr[4];
        st.proc->walkReadMem(base + rf.UnwindData, hdr, 4);
        // hdr[1] is the prolog's length. Offset 0 is left out because no prolog instruction has
        // run there.
        if (offset < hdr[1] && offset > 0) ++st.prologStops;
        // hdr[2] counts the unwind codes: the function changed the stack, and at its return all of
        // that is already undone.
        if (b[0] == 0xC3 && hdr[2] > 0) ++st.epilogRetStops;
        // The prolog sets the frame register to RSP plus 16 times the high nibble of hdr[3]. With
        // nibble 2, RSP 0x13EF00 and frame register 0x13F020, the sum 0x13EF40 is still below, so
        // RSP has moved down since.
        if ((hdr[3] & 15) != 0 && offset > hdr[1] &&
            regs.r[X64Regs::rsp] + 16 * (hdr[3] >> 4) + 0x20 < regs.r[(hdr[3] & 15)])
            ++st.movedRspStops;
    }

    // The shadow stack follows plain C3 returns and the calls isCall knows; a fixture using other
    // forms would need them added here. The entry's last return finds it empty.
    if (isCall(b, size))
        st.shadow.push_back(address + size);
    else if (b[0] == 0xC3 && !st.shadow.empty())
        st.shadow.pop_back();
}

void runAndCompare(Emulated& e, uc_engine* uc, WalkProc* p, TestThread* t, uint64_t entry, RunState& st) {
    X64Crawler crawler;
    // Clears the counters of an earlier run, so the pointers must be set after it.
    st = RunState{};
    st.test = &e;
    st.crawler = &crawler;
    st.thread = t;
    st.proc = p;
    // The entry is called from code whose return address is 0, on an aligned stack.
    const uint64_t top = stackBase + stackSize - 0x100;
    const uint64_t zero = 0;
    // The zero ends the walk and is also where the entry finally returns to. top is 0x13FF00, so
    // RSP starts at 0x13FEF8, 8 off a 16-byte boundary as after any call, with mapped room above
    // for the callee's home space.
    uc_mem_write(uc, top - 8, &zero, 8);
    uint64_t rsp = top - 8, rcx = 0;
    uc_reg_write(uc, UC_X86_REG_RSP, &rsp);
    uc_reg_write(uc, UC_X86_REG_RCX, &rcx);
    uc_hook hook;
    // A begin above the end makes the hook cover every address.
    uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onInstruction), &st, 1, 0);
    uc_err err = uc_emu_start(uc, entry, 0, 0, 0);
    uc_hook_del(uc, hook);
    // Starts at 1 so that a failed register read cannot pass for the expected 0.
    uint64_t rip = 1;
    uc_reg_read(uc, UC_X86_REG_RIP, &rip);
    // Arriving at address 0 may show as a normal stop or as a fetch from unmapped memory; both are
    // a complete run.
    EXPECT_TRUE(err == UC_ERR_OK || err == UC_ERR_FETCH_UNMAPPED) << uc_strerror(err);
    EXPECT_EQ(rip, 0u) << "the fixture ran to its end";
}

class EmulatedFixture : public Emulated, public ::testing::WithParamInterface<const char*> {};

TEST_P(EmulatedFixture, WalkAtEveryInstructionGivesTheTrueReturnAddresses) {
    load(GetParam());
    const uint64_t entry = exportAddr("walk_start");
    // The export table and the header must name the same function, which checks the PE reader
    // before any walk relies on it.
    ASSERT_EQ(entry, img.base + img.entry);
    RunState st;
    runAndCompare(*this, uc, p, t, entry, st);
    EXPECT_EQ(st.mismatches, 0) << st.firstMismatch;
    // Without a lower bound, a run that stopped early would pass with no mismatches.
    EXPECT_GT(st.walks, 200);
    // The run passed the places that matter.
    EXPECT_GT(st.leafStops, 0) << "a leaf without an entry";
    EXPECT_GT(st.prologStops, 0) << "inside prologs";
    EXPECT_GT(st.epilogRetStops, 0) << "on an epilog's return";
    EXPECT_GT(st.movedRspStops, 0) << "a frame-pointer function that moved RSP";
}

// Each TEST_P of this suite runs once for each of the two images.
INSTANTIATE_TEST_SUITE_P(Builds, EmulatedFixture, ::testing::Values(WALK_FIXTURE_FP, WALK_FIXTURE_NOFP));

#ifdef LLVM_OBJDUMP
// Every function of the image: funcInfoAtAddr at its first, a middle and its last byte answers
// the entry llvm-objdump lists; outside the table it answers nothing.
TEST_P(EmulatedFixture, RuntimeFunctionLookupAgreesWithObjdump) {
    load(GetParam());
    std::string cmd = std::string(LLVM_OBJDUMP) + " -u " + GetParam();
    FILE* out = popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<RuntimeFunction> listed;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        unsigned long long v;
        // The start line opens a new entry and the next two lines fill it, so this relies on the
        // order in which the tool prints them.
        if (std::sscanf(line, " Start Address: 0x%llx", &v) == 1) listed.push_back(RuntimeFunction{uint32_t(v), 0, 0});
        if (std::sscanf(line, " End Address: 0x%llx", &v) == 1) listed.back().EndAddress = uint32_t(v);
        if (std::sscanf(line, " Unwind Info Address: 0x%llx", &v) == 1) listed.back().UnwindData = uint32_t(v);
    }
    pclose(out);
    // Guards the listed.back() below and keeps an empty listing from passing.
    ASSERT_GE(listed.size(), 5u);
    EXPECT_EQ(pe->getNRunFuncEntries(), int32_t(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
        const RuntimeFunction& want = listed[i];
        // The end is exclusive: for 0x1000 to 0x1010 the probes are 0x1000, 0x1008 and 0x100F.
        for (uint32_t rva : {want.BeginAddress, (want.BeginAddress + want.EndAddress) / 2, want.EndAddress - 1}) {
            uint64_t rfAddr = 0, rfBase = 0;
            RuntimeFunction rf;
            ASSERT_TRUE(funcInfoAtAddr(*p, img.base + rva, rfAddr, rfBase, rf)) << std::hex << rva;
            EXPECT_EQ(rf.BeginAddress, want.BeginAddress);
            EXPECT_EQ(rf.EndAddress, want.EndAddress);
            EXPECT_EQ(rf.UnwindData, want.UnwindData);
            EXPECT_EQ(rfBase, img.base);
            // Entries are 12 bytes, and the listing must be in table order for i to be the index.
            EXPECT_EQ(rfAddr, img.base + pe->exceptionDirRVA() + 12 * i);
        }
    }
    // One address in the image's headers, one past the last function and one in no module. The
    // results start at 1 so that the zeros must come from the call.
    for (uint64_t outside : {img.base + 0x10, img.base + listed.back().EndAddress + 0x10, uint64_t(0x1000)}) {
        uint64_t rfAddr = 1, rfBase = 1;
        RuntimeFunction rf{1, 1, 1};
        EXPECT_FALSE(funcInfoAtAddr(*p, outside, rfAddr, rfBase, rf));
        EXPECT_EQ(rfAddr, 0u);
        EXPECT_EQ(rf.BeginAddress | rf.EndAddress | rf.UnwindData, 0u);
    }
}
#else
// Keeps the test's name in the results when the tool is absent.
TEST(EmulatedWalk, RuntimeFunctionLookupAgreesWithObjdump) { SKIP_OR_FAIL_MISSING("llvm-objdump"); }
#endif

}  // namespace
