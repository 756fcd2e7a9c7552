// The fault text a Win32 thread takes from its last exception, row by row of the exception codes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FakeW32ProcTable.h"
#include "NatProcFixtures.h"
#include "W32Thread.h"

namespace {

// Feeds made-up exception records to a Win32 thread and compares the sentence it keeps in
// faultStr. No debuggee runs: faultOf builds the record, setFaultFromException stores it and forms
// the text, and the text is read back. The first test covers the built-in texts, the second what
// happens when a resource library offers translations. One thread serves all rows of a test, so
// each call also has to replace the text of the one before.
class W32FaultTextTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        proc = new NatTestProc(*session, 1, &procClient);
        // The handle is null because these tests never stop or run the thread; they need only its
        // fault text.
        thread = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), nullptr, 0x44, nullptr);
        proc->addThread(thread);
    }
    void TearDown() override {
        // The process's list holds the thread, so it is not released separately.
        proc->Release();
        NatProcSessionTest::TearDown();
    }
    // The address is fixed at 0x00401000, so it is the same in each expected text. The two extra
    // values matter for an access violation: info0 tells the kind of access and info1 the address
    // touched.
    std::string faultOf(uint32_t code, uint32_t info0 = 0, uint32_t info1 = 0) {
        kvn::W32ExceptionInfo info{};
        info.ExceptionRecord.ExceptionCode = code;
        info.ExceptionRecord.ExceptionAddress = 0x00401000;
        info.ExceptionRecord.NumberParameters = 2;
        info.ExceptionRecord.ExceptionInformation[0] = info0;
        info.ExceptionRecord.ExceptionInformation[1] = info1;
        info.dwFirstChance = 1;
        thread->setFaultFromException(info);
        // A copy is returned, as the next fault overwrites faultStr.
        return thread->faultStr;
    }
    NatTestProc* proc = nullptr;
    kvn::W32Thread* thread = nullptr;
};

TEST_F(W32FaultTextTest, EachExceptionCodeHasItsText) {
    struct Row {
        uint32_t code;
        uint32_t info0, info1;
        const char* text;
    };
    // For an access violation 0 reads, 1 writes, and another kind such as 8 falls back to
    // "access". Unlisted codes are split by range and not by a single bit: 0x20000001 and
    // 0x3FFFFFFF are application-defined and 0x40000000 is a system exception, as is 0xE06D7363
    // although it has the bit 0x20000000 set.
    const Row rows[] = {
        {0x80000002, 0, 0, "datatype misalignment at 0x00401000"},
        {0x80000003, 0, 0, "breakpoint exception at 0x00401000"},
        {0x80000004, 0, 0, "single step at 0x00401000"},
        {0xC0000005, 0, 0x10, "access violation at 0x00401000: read of address 0x00000010"},
        {0xC0000005, 1, 0x10, "access violation at 0x00401000: write of address 0x00000010"},
        {0xC0000005, 8, 0x10, "access violation at 0x00401000: access of address 0x00000010"},
        {0xC0000025, 0, 0, "non-continuable exception at 0x00401000"},
        {0xC000008C, 0, 0, "array bounds exceeded at 0x00401000"},
        {0xC000008D, 0, 0, "floating point denormalized operand at 0x00401000"},
        {0xC000008E, 0, 0, "floating point divide by zero at 0x00401000"},
        {0xC000008F, 0, 0, "floating point inexact result at 0x00401000"},
        {0xC0000090, 0, 0, "floating point invalid operation at 0x00401000"},
        {0xC0000091, 0, 0, "floating point overflow at 0x00401000"},
        {0xC0000092, 0, 0, "floating point stack check at 0x00401000"},
        {0xC0000093, 0, 0, "floating point underflow at 0x00401000"},
        {0xC0000094, 0, 0, "integer divide by zero at 0x00401000"},
        {0xC0000095, 0, 0, "integer overflow at 0x00401000"},
        {0xC0000096, 0, 0, "privileged instruction at 0x00401000"},
        {0xC00000FD, 0, 0, "stack overflow at 0x00401000"},
        {0x20000001, 0, 0, "application-defined exception (code 0x20000001) at 0x00401000"},
        {0x3FFFFFFF, 0, 0, "application-defined exception (code 0x3fffffff) at 0x00401000"},
        {0x40000000, 0, 0, "system exception (code 0x40000000) at 0x00401000"},
        {0xE06D7363, 0, 0, "system exception (code 0xe06d7363) at 0x00401000"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(faultOf(r.code, r.info0, r.info1), r.text) << std::hex << r.code;
        // The record is kept beside the text, so the code and the first-chance mark can still be
        // read after the sentence is formed.
        EXPECT_EQ(thread->lastException.ExceptionRecord.ExceptionCode, r.code);
        EXPECT_EQ(thread->lastException.dwFirstChance, 1u);
    }
}

// The satellite library's texts replace the built-in ones id by id; a translation that asks for
// other values than the built-in text is not used, as it would read values never passed.
TEST_F(W32FaultTextTest, ASatelliteLibraryReplacesOnlyTheTextsItHoldsWithTheSameConversions) {
    struct Row {
        const char* what;
        // Keyed by text id: 54 is the integer divide text with one value, 44 the access violation
        // of another kind with two, the exception's address and then the address touched.
        std::map<uint32_t, std::string> texts;
        uint32_t code;
        uint32_t info0;
        const char* want;
    };
    // A translation is used only if its conversions match the built-in text in number and kind. So
    // one with an extra %s, one with no conversion and one with %p for a number all fall back,
    // while "%%" counts as none and prints a single percent sign.
    const Row rows[] = {
        {"integer divide translated",
         {{54, "Ganzzahldivision durch Null bei 0x%08x"}},
         0xC0000094,
         0,
         "Ganzzahldivision durch Null bei 0x00401000"},
        {"another code keeps its text",
         {{54, "Ganzzahldivision durch Null bei 0x%08x"}},
         0xC0000095,
         0,
         "integer overflow at 0x00401000"},
        {"an extra string conversion",
         {{54, "Division %s bei 0x%08x"}},
         0xC0000094,
         0,
         "integer divide by zero at 0x00401000"},
        {"a missing conversion", {{54, "Division durch Null"}}, 0xC0000094, 0, "integer divide by zero at 0x00401000"},
        {"two values where the text takes two",
         {{44, "Zugriff bei 0x%08x auf 0x%08x"}},
         0xC0000005,
         8,
         "Zugriff bei 0x00401000 auf 0x00000010"},
        {"a pointer for a number",
         {{44, "Zugriff bei 0x%08x auf %p"}},
         0xC0000005,
         8,
         "access violation at 0x00401000: access of address 0x00000010"},
        {"a percent sign is no conversion",
         {{54, "100%% Division bei 0x%08x"}},
         0xC0000094,
         0,
         "100% Division bei 0x00401000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets its own machine, gone at the end of the pass, so no translation leaks into
        // the next row. The library must be in place before faultOf, which looks the text up.
        FakeW32ProcTable machine;
        machine.libraries["vallenres61.dll"] = r.texts;
        // The address 0x10 is passed in every row; the divide and overflow texts have no place for
        // it and ignore it.
        EXPECT_EQ(faultOf(r.code, r.info0, 0x10), r.want);
    }
    // Without the library the built-in texts come back.
    EXPECT_EQ(faultOf(0xC0000094), "integer divide by zero at 0x00401000");
}

}  // namespace
