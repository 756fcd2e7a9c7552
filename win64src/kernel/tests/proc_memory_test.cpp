// The Win64 process's debuggee memory through a real session and the stand-in server: the memory
// commands the cache sends, reads with the kernel's int3 bytes hidden, write-through writes and
// the answers for unreadable memory. The stand-in's byte at a is a & 0xFF unless written; 0x70000
// to 0x7FFFF cannot be read or written.
#include "ExecBkPt.h"
#include "ProcSessionFixture.h"

namespace {

using namespace w64;
using namespace w64test::procsession;

class ProcMemoryTest : public W64ProcTest {
protected:
    W64Proc* mapped() {
        start("startok");
        W64Proc* p = proc(create("x"));
        p->_osProcId = 900;
        p->_procState = DbkPState_MAPPED;
        clearLog();
        return p;
    }
    std::vector<std::pair<uint64_t, int32_t>> getMems() {
        std::vector<std::pair<uint64_t, int32_t>> out;
        for (const Logged& l : logged(PCntrlCmd_GET_MEM)) out.emplace_back(l.rec.cmdGetMem.addr, l.rec.cmdGetMem.count);
        return out;
    }
    using Reads = std::vector<std::pair<uint64_t, int32_t>>;
};

TEST_F(ProcMemoryTest, ReadsGoThroughThePageCache) {
    W64Proc* p = mapped();
    uint8_t buf[16] = {};
    int32_t n = 0;
    EXPECT_TRUE(p->getMem(0x10010, 4, buf, &n).isOk());
    EXPECT_EQ(n, 4);
    EXPECT_EQ(buf[0], 0x10);
    EXPECT_EQ(getMems(), (Reads{{0x10000, 512}}));
    EXPECT_TRUE(p->getMem(0x10100, 8, buf, &n).isOk());
    EXPECT_EQ(getMems().size(), 1u);
    // One uncached byte is read alone.
    EXPECT_TRUE(p->getMem(0x20007, 1, buf, &n).isOk());
    EXPECT_EQ(buf[0], 0x07);
    EXPECT_EQ(getMems(), (Reads{{0x10000, 512}, {0x20007, 1}}));
    // Letting the debuggee run empties the cache.
    p->memCache->flushCache();
    clearLog();
    EXPECT_TRUE(p->getMem(0x10010, 4, buf, &n).isOk());
    EXPECT_EQ(getMems(), (Reads{{0x10000, 512}}));
}

TEST_F(ProcMemoryTest, WritesGoThroughAndDropTheirPages) {
    W64Proc* p = mapped();
    uint8_t buf[8] = {};
    int32_t n = 0;
    p->getMem(0x301F0, 4, buf, &n);
    p->getMem(0x30200, 4, buf, &n);
    clearLog();
    uint8_t data[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    EXPECT_TRUE(p->setMem(0x301FE, 4, data, &n).isOk());
    EXPECT_EQ(n, 4);
    EXPECT_EQ(logged(PCntrlCmd_SET_MEM).size(), 1u);
    EXPECT_TRUE(p->getMem(0x301FC, 8, buf, &n).isOk());
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8),
              (std::vector<uint8_t>{0xFC, 0xFD, 0xA1, 0xA2, 0xA3, 0xA4, 0x02, 0x03}));
    EXPECT_EQ(getMems(), (Reads{{0x30000, 512}, {0x30200, 512}}));
    // A short write fails.
    EXPECT_EQ(p->setMem(0x6FFFE, 4, data, &n).errCode(), DbkErr_INVALID_MEM_ACCESS);
    EXPECT_EQ(n, 2);
}

TEST_F(ProcMemoryTest, UnreadableMemoryAnswers) {
    W64Proc* p = mapped();
    uint8_t buf[64] = {};
    int32_t n = 9;
    EXPECT_EQ(p->getMem(0x10000, 0, buf, &n).errCode(), DbkErr_INVALID_MEM_ACCESS);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p->getMem(0x70010, 4, buf, &n).errCode(), DbkErr_PROC_NOT_INITIALIZED);
    // A read into the unreadable window answers the readable part.
    EXPECT_TRUE(p->getMem(0x6FFF0, 32, buf, &n).isOk());
    EXPECT_EQ(n, 16);
    EXPECT_EQ(p->getMemAddr(0x70000), 0x12344321u);
    EXPECT_EQ(p->getMemAddr(0x6FFFC), 0x12344321u);
    EXPECT_EQ(p->getMemAddr(0x10008), 0x0F0E0D0C0B0A0908u);
}

TEST_F(ProcMemoryTest, InsertedInt3sAreHiddenFromReads) {
    W64Proc* p = mapped();
    W64EvHndlrMgr& mgr = p->getEvHndlrMgr();
    ExecBkPt* a = mgr.findCluster(0x40010, true)->find(0x40010, true);
    ExecBkPt* b = mgr.findCluster(0x40013, true)->find(0x40013, true);
    a->toggleSet(true, *p);
    b->toggleSet(true, *p);
    EXPECT_TRUE(a->isSet());
    EXPECT_EQ(a->savedByte(), 0x10);
    EXPECT_EQ(logged(PCntrlCmd_SET_MEM).size(), 2u);
    // Setting again writes nothing.
    a->toggleSet(true, *p);
    EXPECT_EQ(logged(PCntrlCmd_SET_MEM).size(), 2u);
    uint8_t buf[8] = {};
    int32_t n = 0;
    int osErr = 0;
    EXPECT_TRUE(p->readMemoryNoPatch(0x40010, 4, buf, &n, osErr));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{0xCC, 0x11, 0x12, 0xCC}));
    EXPECT_TRUE(p->getMem(0x4000F, 6, buf, &n).isOk());
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{0x0F, 0x10, 0x11, 0x12, 0x13, 0x14}));
    // Pulled, the code byte is back in memory; pulling again writes nothing.
    a->toggleSet(false, *p);
    a->toggleSet(false, *p);
    EXPECT_EQ(logged(PCntrlCmd_SET_MEM).size(), 3u);
    EXPECT_TRUE(p->readMemoryNoPatch(0x40010, 1, buf, &n, osErr));
    EXPECT_EQ(buf[0], 0x10);
    // A breakpoint on unreadable code stays unset; a terminating process only forgets its int3s.
    ExecBkPt* c = mgr.findCluster(0x70000, true)->find(0x70000, true);
    c->toggleSet(true, *p);
    EXPECT_FALSE(c->isSet());
    p->_procState = DbkPState_TERMINATING;
    b->toggleSet(false, *p);
    EXPECT_FALSE(b->isSet());
    EXPECT_EQ(logged(PCntrlCmd_SET_MEM).size(), 3u);
}

TEST_F(ProcMemoryTest, ClientEntriesTakeOnly64BitAddresses) {
    W64Proc* p = mapped();
    uint8_t buf[4] = {};
    int32_t n = 0;
    DbkProcAddr64 at(0x10004);
    EXPECT_EQ(p->getMem(&at, 4, buf, &n), S_OK);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(buf[0], 0x04);
}

// An address of another form, or none, is a request the process does not offer: each entry answers
// INVALID_REQUEST with nothing moved, and the session goes on (the next 64-bit read is served).
TEST_F(ProcMemoryTest, OtherAddressFormsAreRefusedAndTheSessionGoesOn) {
    W64Proc* p = mapped();
    DbkProcAddr_t a32{};
    a32.form = DAF_32;
    a32.u.a32.off = 0x10004;
    DbkProcAddr_t far32{};
    far32.form = DAF_F32;
    far32.u.a32f = {0x10004, 0x23};
    DbkProcAddr_t unknown{};
    unknown.form = 0x7777;
    const struct {
        const char* name;
        const DbkProcAddr_t* addr;
    } cases[] = {
        {"DAF_32", &a32}, {"DAF_F32", &far32}, {"DAF_WMCIL", &kEmptyWmcAddr}, {"unknown", &unknown}, {"none", nullptr}};
    constexpr HRESULT invalidRequest = HRESULT(0xE0000009u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buf[4] = {1, 2, 3, 4};
        int32_t n = 7;
        EXPECT_EQ(p->getMem(c.addr, 4, buf, &n), invalidRequest);
        EXPECT_EQ(n, 0);
        n = 7;
        EXPECT_EQ(p->setMem(c.addr, 4, buf, &n), invalidRequest);
        EXPECT_EQ(n, 0);
    }
    EXPECT_TRUE(logged(PCntrlCmd_SET_MEM).empty());
    uint8_t buf[4] = {};
    int32_t n = 0;
    DbkProcAddr64 at(0x10004);
    EXPECT_EQ(p->getMem(&at, 4, buf, &n), S_OK);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(buf[0], 0x04);
}

}  // namespace
