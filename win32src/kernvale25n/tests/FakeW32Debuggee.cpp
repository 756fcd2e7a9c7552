/*
 * Plays a Win32 process under a debugger: it maps a program and a small kernel32, runs the threads
 * on the emulated processor and answers the debugger's calls on process, memory and registers.
 * createProcess or debugActiveProcess queues the start events; waitForDebugEvent hands out one
 * event, and no other follows until continueDebugEvent acknowledges it. In between, nextEvent
 * gives runnable threads slices of instructions and carries out a kernel32 routine itself when EIP
 * reaches its stub. A thread's registers are either in its ctx or in the processor, so
 * unloadCurrent must come before ctx is read or changed.
 */
#include "FakeW32Debuggee.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "FakeW32Console.h"
#include "W32Proc.h"

namespace fakew32 {

using kvn::W32Context;
using kvn::W32DebugEvent;
using kvn::W32ExceptionRecord;

namespace {

constexpr uint32_t kFakePid = 0x1A4;
constexpr uint32_t kFakeK32Base = 0x7B800000u;
constexpr uint32_t kFakeStackSize = 0x40000;
// The STILL_ACTIVE code of Win32, reported as the exit code of a process or thread that has not
// ended.
constexpr uint32_t kFakeStillActive = 259;
constexpr uint32_t kFakeChainEnd = 0xFFFFFFFFu;
// Where the PEB's page holds kernel32's name for its load event.
constexpr uint32_t kFakeDllNamePtr = 0x800, kFakeDllNameText = 0x810;

// Offsets of the stub routines in the fake kernel32's code. Calls that reach a routine are carried
// out by the fake before the instruction there would run; the two breakpoints are real int3s.
enum FakeStub : uint32_t {
    FAKE_STUB_EXIT_THREAD = 0x00,
    FAKE_STUB_RTL_UNWIND = 0x10,
    FAKE_STUB_RAISE_EXCEPTION = 0x20,
    FAKE_STUB_OUTPUT_DEBUG_STRING = 0x30,
    FAKE_STUB_LOADER_BREAK = 0x40,  // int3, then the thread goes on at FAKE_STUB_THREAD_START
    FAKE_STUB_THREAD_START = 0x50,  // calls EAX with EBX as its argument
    FAKE_STUB_THREAD_RETURN = 0x60,
    FAKE_STUB_BREAK_IN = 0x70,  // int3, then ExitThread(0)
    FAKE_STUB_HANDLER_RETURN = 0x80,
    FAKE_STUB_UNWIND_RETURN = 0x90,
    FAKE_STUB_VIRTUAL_ALLOC = 0xA0,
    // The console routines a compiled program imports, and its end.
    FAKE_STUB_GET_STD_HANDLE = 0xB0,
    FAKE_STUB_WRITE_FILE = 0xC0,
    FAKE_STUB_EXIT_PROCESS = 0xD0,
    // Its heap and its unhandled-exception filter.
    FAKE_STUB_GET_PROCESS_HEAP = 0xE0,
    FAKE_STUB_HEAP_ALLOC = 0xF0,
    FAKE_STUB_HEAP_FREE = 0x100,
    FAKE_STUB_SET_UNHANDLED_FILTER = 0x110,
    // Both the size of the code and the upper bound of the EIP check in nextEvent, so a new stub
    // must lie below it.
    FAKE_STUB_END = 0x120,
};

constexpr uint32_t kFakeCodeBase = kFakeK32Base + 0x1000;
// What the system raises when a handler continues a non-continuable exception, and when an unwind
// cannot reach its target.
constexpr uint32_t kFakeStatusNoncontinuable = 0xC0000025u, kFakeStatusInvalidUnwindTarget = 0xC0000029u;

// Calls made by the exception dispatch return to these two addresses, where runAction recognises
// them and hands control back to the dispatch.
FakeExceptionStubs fakeExceptionStubs() {
    FakeExceptionStubs stubs;
    stubs.handlerReturn = kFakeCodeBase + FAKE_STUB_HANDLER_RETURN;
    stubs.unwindReturn = kFakeCodeBase + FAKE_STUB_UNWIND_RETURN;
    return stubs;  // no filter is called while a debugger is there to take the second chance
}

// The FXSAVE area as a new thread has it: x87 control word 0x27F, MXCSR 0x1F80, every register empty.
void fakeInitialFx(uint8_t* fx) {
    // The tag byte at offset 4 stays zero, which marks the eight x87 registers empty; MXCSR is at
    // offset 24 and its mask at 28.
    std::memset(fx, 0, 512);
    const uint16_t fcw = 0x27F;
    const uint32_t mxcsr = 0x1F80, mask = 0xFFFF;
    std::memcpy(fx, &fcw, 2);
    std::memcpy(fx + 24, &mxcsr, 4);
    std::memcpy(fx + 28, &mask, 4);
}

// Rebuilds the two-bit tag that FXSAVE does not keep: 0 valid, 1 zero, 2 special. 1.0 has exponent
// 0x3FFF and the top mantissa bit set, giving 0; a denormal has exponent 0 and a nonzero mantissa,
// giving 2. Empty (3) is decided by the caller.
uint32_t fakeTagOf(const uint8_t* reg) {
    uint16_t exp = 0;
    uint64_t mant = 0;
    std::memcpy(&mant, reg, 8);
    std::memcpy(&exp, reg + 8, 2);
    exp &= 0x7FFF;
    if (exp == 0x7FFF) return 2;
    if (exp == 0) return mant == 0 ? 1 : 2;
    return (mant >> 63) ? 0 : 2;
}

// FLOAT_SAVE from the FXSAVE area, and back.
void fakeFxToFloatSave(const uint8_t* fx, kvn::W32FloatSave& f) {
    uint16_t fcw, fsw, fop, fcs, fds;
    uint32_t fip, fdp;
    std::memcpy(&fcw, fx, 2);
    std::memcpy(&fsw, fx + 2, 2);
    std::memcpy(&fop, fx + 6, 2);
    std::memcpy(&fip, fx + 8, 4);
    std::memcpy(&fcs, fx + 12, 2);
    std::memcpy(&fdp, fx + 16, 4);
    std::memcpy(&fds, fx + 20, 2);
    const uint32_t top = (fsw >> 11) & 7;
    uint32_t tag = 0;
    for (uint32_t phys = 0; phys < 8; ++phys) {
        // FXSAVE stores registers by stack position but tags go by physical number. With top = 7,
        // physical 7 is ST(0) and physical 0 is (0 - 7) & 7 = ST(1).
        const uint32_t st = (phys - top) & 7;
        const uint32_t t = (fx[4] >> phys) & 1 ? fakeTagOf(fx + 32 + 16 * st) : 3;
        tag |= t << (2 * phys);
    }
    f = {};
    f.ControlWord = 0xFFFF0000u | fcw;
    f.StatusWord = 0xFFFF0000u | fsw;
    f.TagWord = 0xFFFF0000u | tag;
    f.ErrorOffset = fip;
    // FLOAT_SAVE has no field for the last opcode, so its 11 bits share this one with the code
    // selector.
    f.ErrorSelector = fcs | (uint32_t(fop & 0x7FF) << 16);
    f.DataOffset = fdp;
    f.DataSelector = 0xFFFF0000u | fds;
    // The 10-byte registers are packed here but sit in 16-byte slots in the FXSAVE area.
    for (int i = 0; i < 8; ++i) std::memcpy(f.RegisterArea + 10 * i, fx + 32 + 16 * i, 10);
}

// Writes just the x87 part; MXCSR, its mask and the XMM registers in fx keep their values.
void fakeFloatSaveToFx(const kvn::W32FloatSave& f, uint8_t* fx) {
    const uint16_t fcw = uint16_t(f.ControlWord), fsw = uint16_t(f.StatusWord);
    const uint16_t fop = uint16_t((f.ErrorSelector >> 16) & 0x7FF), fcs = uint16_t(f.ErrorSelector);
    const uint16_t fds = uint16_t(f.DataSelector);
    std::memcpy(fx, &fcw, 2);
    std::memcpy(fx + 2, &fsw, 2);
    uint8_t abridged = 0;
    // Valid, zero and special all become a set bit, only empty a clear one: a tag word of 0x3FFF
    // has physical 7 in use and gives 0x80.
    for (int phys = 0; phys < 8; ++phys)
        if (((f.TagWord >> (2 * phys)) & 3) != 3) abridged |= uint8_t(1 << phys);
    fx[4] = abridged;
    std::memcpy(fx + 6, &fop, 2);
    std::memcpy(fx + 8, &f.ErrorOffset, 4);
    std::memcpy(fx + 12, &fcs, 2);
    std::memcpy(fx + 16, &f.DataOffset, 4);
    std::memcpy(fx + 20, &fds, 2);
    for (int i = 0; i < 8; ++i) {
        std::memset(fx + 32 + 16 * i, 0, 16);
        std::memcpy(fx + 32 + 16 * i, f.RegisterArea + 10 * i, 10);
    }
}

constexpr uint32_t kFakeCtxControl = 0x10001, kFakeCtxInteger = 0x10002, kFakeCtxSegments = 0x10004,
                   kFakeCtxFloat = 0x10008, kFakeCtxDebug = 0x10010, kFakeCtxExtended = 0x10020;

// The whole mask must match because the groups share the processor bit 0x10000: 0x10001 & 0x10002
// is 0x10000, so a test for nonzero would take a control request for an integer one.
bool fakeHas(uint32_t flags, uint32_t group) { return (flags & group) == group; }

// The groups that are read and written alike: integer, debug and extended registers.
void fakeCopySameGroups(uint32_t flags, const W32Context& from, W32Context& to) {
    if (fakeHas(flags, kFakeCtxInteger))
        to.Edi = from.Edi, to.Esi = from.Esi, to.Ebx = from.Ebx, to.Edx = from.Edx, to.Ecx = from.Ecx,
        to.Eax = from.Eax;
    if (fakeHas(flags, kFakeCtxDebug))
        to.Dr0 = from.Dr0, to.Dr1 = from.Dr1, to.Dr2 = from.Dr2, to.Dr3 = from.Dr3, to.Dr6 = from.Dr6,
        to.Dr7 = from.Dr7;
    if (fakeHas(flags, kFakeCtxExtended))
        std::memcpy(to.ExtendedRegisters, from.ExtendedRegisters, sizeof from.ExtendedRegisters);
}

}  // namespace

// ctx is out of date while the thread is the one in loaded_. announced means the debugger has
// been, or is about to be, told of the thread by a create event. A thread runs only while suspend
// is 0.
struct FakeW32Debuggee::Thread {
    uint32_t tid = 0;
    kvn::NatHandle handle = nullptr;
    W32Context ctx{};
    uint32_t teb = 0, stackBase = 0, stackLimit = 0;
    uint32_t suspend = 0;
    bool announced = false, exited = false;
    uint32_t exitCode = kFakeStillActive;
};

// The processor sets its callbacks on memory_ here, so the pages createProcess maps later reach
// the emulator too.
FakeW32Debuggee::FakeW32Debuggee()
    : cpu_(std::make_unique<FakeW32Cpu>(memory_)),
      heap_(memory_),
      exceptions_(memory_, fakeExceptionStubs(), FakeW32ExceptionDispatch::Unhandled::TO_DEBUGGER) {}

FakeW32Debuggee::~FakeW32Debuggee() = default;

// Always false, so a caller can return it directly, or put it before a comma when its own failure
// value is not a bool.
bool FakeW32Debuggee::failWith(uint32_t error) {
    lastError_ = error;
    return false;
}

FakeW32Debuggee::Thread* FakeW32Debuggee::threadOf(kvn::NatHandle h) const {
    for (auto& t : threads_)
        if (t->handle == h) return t.get();
    return nullptr;
}

// Covers the whole page around refuseWritesAt; 0 turns it off. With 4 KB pages and refuseWritesAt
// = 0x401234, an 8-byte write at 0x400FFC is refused because its end reaches into 0x401000.
bool FakeW32Debuggee::refusesWrites(uint64_t address, size_t size) const {
    const uint64_t page = refuseWritesAt & ~uint64_t(kPageSize - 1);
    return refuseWritesAt && address < page + kPageSize && address + size > page;
}

kvn::NatHandle FakeW32Debuggee::threadHandle(uint32_t threadId) const {
    for (auto& t : threads_)
        if (t->tid == threadId) return t->handle;
    return nullptr;
}

// An unknown name gives 0, as does any name before createProcess has filled exports_.
uint32_t FakeW32Debuggee::kernel32Export(const std::string& name) const {
    for (auto& e : exports_)
        if (e.first == name) return kFakeCodeBase + e.second;
    return 0;
}

// Commits a stack and a TEB for the thread and sets its first context. Threads are kept after they
// exit, so the index in the handle stays unique, and the returned reference survives growth of
// threads_ because each Thread is allocated on its own.
FakeW32Debuggee::Thread& FakeW32Debuggee::newThread(uint32_t eip, uint32_t eax, uint32_t ebx) {
    auto t = std::make_unique<Thread>();
    t->tid = nextTid_;
    nextTid_ += 4;
    t->handle = reinterpret_cast<kvn::NatHandle>(uintptr_t(0x2000 + 4 * threads_.size()));
    const uint32_t stack = memory_.findFree(kFakeStackSize);
    memory_.commit(stack, kFakeStackSize, kvn::kW32PageReadWrite);
    t->stackLimit = stack;
    t->stackBase = stack + kFakeStackSize;
    t->teb = memory_.findFree(kPageSize);
    memory_.commit(t->teb, kPageSize, kvn::kW32PageReadWrite);
    // The TEB fields programs reach through FS: handler chain head at 0, stack base and limit at 4
    // and 8, the TEB's own address at 0x18, process and thread id at 0x20 and 0x24, PEB at 0x30.
    memory_.poke32(t->teb + 0x00, kFakeChainEnd);
    memory_.poke32(t->teb + 0x04, t->stackBase);
    memory_.poke32(t->teb + 0x08, t->stackLimit);
    memory_.poke32(t->teb + 0x18, t->teb);
    memory_.poke32(t->teb + 0x20, kFakePid);
    memory_.poke32(t->teb + 0x24, t->tid);
    memory_.poke32(t->teb + 0x30, peb_);
    W32Context& c = t->ctx;
    c.Eip = eip;
    c.Eax = eax;
    c.Ebx = ebx;
    // A little room stays above ESP, so the first reads at and above it still fall inside the
    // stack.
    c.Esp = t->stackBase - 16;
    c.EFlags = 0x202;
    c.SegCs = kFakeSegCs;
    c.SegDs = c.SegEs = c.SegSs = kFakeSegData;
    c.SegFs = kFakeSegFs;
    fakeInitialFx(c.ExtendedRegisters);
    threads_.push_back(std::move(t));
    return *threads_.back();
}

uint32_t FakeW32Debuggee::systemBreakAddress() { return kFakeCodeBase + FAKE_STUB_BREAK_IN; }

// The start address waits in EAX for the thread-start stub. The thread is announced by a later
// wait before it runs any instruction.
uint32_t FakeW32Debuggee::addThread(uint32_t startAddress) {
    return newThread(kFakeCodeBase + FAKE_STUB_THREAD_START, startAddress, 0).tid;
}

bool FakeW32Debuggee::createProcess(const char* appName, char* cmdLine, uint32_t creationFlags, void*, const char*,
                                    kvn::NatStartedProcess& out) {
    // exists_ is not cleared when the process ends, so one object serves one process.
    if (exists_) return failWith(kvn::kW32ErrorInvalidParameter);
    std::string path = appName ? appName : "";
    // Without an application name the path is the command line up to its first space: "prog.exe
    // -x" gives "prog.exe".
    if (path.empty() && cmdLine) path = std::string(cmdLine).substr(0, std::string(cmdLine).find(' '));
    std::ifstream in(path, std::ios::binary);
    if (!in) return loadError_ = "cannot read " + path, failWith(2);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The rest of the code is filled with RET; just the two breakpoint stubs hold an int3 that the
    // processor really executes.
    std::vector<uint8_t> code(FAKE_STUB_END, 0xC3);
    code[FAKE_STUB_LOADER_BREAK] = 0xCC;
    code[FAKE_STUB_BREAK_IN] = 0xCC;
    exports_ = {{"ExitThread", FAKE_STUB_EXIT_THREAD},
                {"RtlUnwind", FAKE_STUB_RTL_UNWIND},
                {"RaiseException", FAKE_STUB_RAISE_EXCEPTION},
                {"OutputDebugStringA", FAKE_STUB_OUTPUT_DEBUG_STRING},
                {"VirtualAlloc", FAKE_STUB_VIRTUAL_ALLOC},
                {"GetStdHandle", FAKE_STUB_GET_STD_HANDLE},
                {"WriteFile", FAKE_STUB_WRITE_FILE},
                {"ExitProcess", FAKE_STUB_EXIT_PROCESS},
                {"GetProcessHeap", FAKE_STUB_GET_PROCESS_HEAP},
                {"HeapAlloc", FAKE_STUB_HEAP_ALLOC},
                {"HeapFree", FAKE_STUB_HEAP_FREE},
                {"SetUnhandledExceptionFilter", FAKE_STUB_SET_UNHANDLED_FILTER}};
    std::string why;
    if (!fakeMapImage(
            memory_, fakeDllFile("KERNEL32.dll", kFakeK32Base, code, exports_),
            [](const std::string&, const std::string&) { return 0u; }, kernel32_, why))
        return loadError_ = "kernel32: " + why, failWith(193);
    kernel32_.name = "KERNEL32.dll";
    auto resolve = [this](const std::string& dll, const std::string& fn) -> uint32_t {
        // Names are compared in lower case, so KERNEL32.dll and kernel32.dll match. Imports from
        // another DLL, and functions not in exports_, resolve to 0.
        std::string lower(dll);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char ch) { return char(std::tolower(ch)); });
        return lower == "kernel32.dll" ? kernel32Export(fn) : 0;
    };
    if (!fakeMapImage(memory_, file, resolve, image_, why)) return loadError_ = why, failWith(193);
    image_.name = path;
    peb_ = memory_.findFree(kPageSize);
    memory_.commit(peb_, kPageSize, kvn::kW32PageReadWrite);
    debugged_ = (creationFlags & (kvn::kW32DebugProcess | kvn::kW32DebugOnlyThisProcess)) != 0;
    uint8_t beingDebugged = debugged_ ? 1 : 0;
    // Offset 2 is the PEB's BeingDebugged byte and offset 8 its image base, both readable by the
    // program itself.
    memory_.poke(peb_ + 2, &beingDebugged, 1);
    memory_.poke32(peb_ + 8, image_.base);
    // The DLL's name as the loader shows it to a debugger: a pointer to a UTF-16 path.
    const std::u16string k32Path = u"C:\\windows\\system32\\kernel32.dll";
    memory_.poke(peb_ + kFakeDllNameText, k32Path.c_str(), 2 * (k32Path.size() + 1));
    memory_.poke32(peb_ + kFakeDllNamePtr, peb_ + kFakeDllNameText);
    // A debugged process stops at the loader's breakpoint before its entry point runs.
    Thread& main = debugged_ ? newThread(kFakeCodeBase + FAKE_STUB_LOADER_BREAK, image_.entry, peb_)
                             : newThread(kFakeCodeBase + FAKE_STUB_THREAD_START, image_.entry, peb_);
    // The create-process event already tells the debugger of this thread; without the flag
    // nextEvent would report it again as a new one.
    main.announced = true;
    if (creationFlags & 0x4) main.suspend = 1;  // CREATE_SUSPENDED
    exists_ = true;
    if (debugged_) queueStartEvents(main);
    out.hProcess = reinterpret_cast<kvn::NatHandle>(uintptr_t(0x1000));
    out.hThread = main.handle;
    out.processId = kFakePid;
    out.threadId = main.tid;
    return true;
}

bool FakeW32Debuggee::createProcessW(const char16_t* appName, char16_t* cmdLine, bool, uint32_t creationFlags,
                                     const char16_t*, const char16_t*, const kvn::NatStartupInfo&,
                                     kvn::NatStartedProcess& out) {
    std::string app(1024, '\0'), line(4096, '\0');
    if (appName) kvn::natUtf16ToUtf8(appName, app.data(), app.size());
    if (cmdLine) kvn::natUtf16ToUtf8(cmdLine, line.data(), line.size());
    return createProcess(appName ? app.c_str() : nullptr, cmdLine ? line.data() : nullptr, creationFlags, nullptr,
                         nullptr, out);
}

// Attaching replays the start events for the first thread, then adds a thread that breaks in. A
// process already debugged is refused.
bool FakeW32Debuggee::debugActiveProcess(uint32_t processId) {
    if (!exists_ || ended_ || processId != kFakePid || debugged_) return failWith(kvn::kW32ErrorInvalidParameter);
    debugged_ = true;
    uint8_t one = 1;
    memory_.poke(peb_ + 2, &one, 1);
    queueStartEvents(*threads_.front());
    // The other threads are announced, then the attach breaks in.
    return debugBreakProcess(reinterpret_cast<kvn::NatHandle>(uintptr_t(0x1000)));
}

// Undelivered events are dropped. With debugged_ false, nextEvent neither reports nor runs
// anything.
bool FakeW32Debuggee::debugActiveProcessStop(uint32_t processId) {
    if (!exists_ || processId != kFakePid || !debugged_) return failWith(kvn::kW32ErrorInvalidParameter);
    debugged_ = false;
    outstanding_ = false;
    queue_.clear();
    return true;
}

// The process event is queued ahead of the DLL event, so the debugger knows the process before a
// module is loaded into it. Both carry the main thread's id, which the continue must repeat.
void FakeW32Debuggee::queueStartEvents(Thread& main) {
    W32DebugEvent ev{};
    ev.dwDebugEventCode = kvn::kW32CreateProcessEvent;
    ev.dwProcessId = kFakePid;
    ev.dwThreadId = main.tid;
    ev.u.CreateProcessInfo.hProcess = 0x1000;
    ev.u.CreateProcessInfo.hThread = uint32_t(reinterpret_cast<uintptr_t>(main.handle));
    ev.u.CreateProcessInfo.lpBaseOfImage = image_.base;
    ev.u.CreateProcessInfo.lpThreadLocalBase = main.teb;
    ev.u.CreateProcessInfo.lpStartAddress = image_.entry;
    queue_.push_back(ev);
    W32DebugEvent dll{};
    dll.dwDebugEventCode = kvn::kW32LoadDllEvent;
    dll.dwProcessId = kFakePid;
    dll.dwThreadId = main.tid;
    dll.u.LoadDll.lpBaseOfDll = kernel32_.base;
    dll.u.LoadDll.lpImageName = peb_ + kFakeDllNamePtr;
    dll.u.LoadDll.fUnicode = 1;
    queue_.push_back(dll);
}

// Clearing loaded_ makes the next turn load ctx again, which is how changes made by a stub or by
// setThreadContext reach the processor.
void FakeW32Debuggee::unloadCurrent() {
    if (loaded_) cpu_->unload(loaded_->ctx);
    loaded_ = nullptr;
}

// Threads that ended earlier keep their own exit codes. The exit event goes to the back of the
// queue, behind events not yet delivered, and carries the first thread's id.
void FakeW32Debuggee::endProcess(uint32_t code) {
    for (auto& t : threads_)
        if (!t->exited) t->exited = true, t->exitCode = code;
    ended_ = true;
    exitCode_ = code;
    W32DebugEvent ev{};
    ev.dwDebugEventCode = kvn::kW32ExitProcessEvent;
    ev.dwProcessId = kFakePid;
    ev.dwThreadId = threads_.empty() ? 0 : threads_.front()->tid;
    ev.u.ExitProcess.dwExitCode = code;
    queue_.push_back(ev);
}

// The queue must not be empty. last_ keeps a copy for continueDebugEvent to check against, and
// outstanding_ holds back further events until then.
bool FakeW32Debuggee::deliver(W32DebugEvent& out) {
    out = queue_.front();
    queue_.pop_front();
    last_ = out;
    outstanding_ = true;
    return true;
}

bool FakeW32Debuggee::exitThread(Thread& t, uint32_t code, W32DebugEvent& ev) {
    t.exited = true;
    t.exitCode = code;
    const bool last = std::none_of(threads_.begin(), threads_.end(), [](auto& x) { return !x->exited; });
    // When the last thread leaves, the process exit event takes the place of a thread exit event,
    // and the process exit code is that thread's.
    if (last) {
        endProcess(code);
        return deliver(ev);
    }
    ev = {};
    ev.dwDebugEventCode = kvn::kW32ExitThreadEvent;
    ev.dwProcessId = kFakePid;
    ev.dwThreadId = t.tid;
    ev.u.ExitThread.dwExitCode = code;
    // Threads run only when the queue is empty, so the event pushed here is the one deliver takes
    // from the front.
    queue_.push_back(ev);
    return deliver(ev);
}

// Queues and delivers in one go, so on return the event is already outstanding. The thread's ctx
// must be up to date, since the debugger reads it next.
bool FakeW32Debuggee::exceptionEvent(Thread& t, const W32ExceptionRecord& rec, bool firstChance, W32DebugEvent& ev) {
    ev = {};
    ev.dwDebugEventCode = kvn::kW32ExceptionEvent;
    ev.dwProcessId = kFakePid;
    ev.dwThreadId = t.tid;
    ev.u.Exception.ExceptionRecord = rec;
    ev.u.Exception.dwFirstChance = firstChance ? 1 : 0;
    queue_.push_back(ev);
    return deliver(ev);
}

// Where the shared dispatch leaves the thread: running on (a handler called, or the context a
// handler or an unwind resumes), at the exception's second chance, or (a handler continuing what
// cannot be continued, an unwind that cannot reach its target) ended with the status the system
// raises for it; true when that made an event.
bool FakeW32Debuggee::dispatchStep(Thread& t, const FakeDispatchStep& step, uint32_t failure, W32DebugEvent& ev) {
    if (step.kind == FakeDispatchStep::SECOND_CHANCE) return exceptionEvent(t, step.record, false, ev);
    if (step.kind == FakeDispatchStep::RESUME) return false;
    // The reason is kept for the test, as the exit event itself carries just the status.
    dispatchError = step.error;
    endProcess(failure);
    return deliver(ev);
}

// Carries out the kernel32 routine at the thread's EIP; true when it made an event.
bool FakeW32Debuggee::runAction(Thread& t, W32DebugEvent& ev) {
    // The caller has unloaded the thread, so the routine works on ctx. False means the thread goes
    // on from the EIP set here.
    W32Context& c = t.ctx;
    const uint32_t at = c.Eip - kFakeCodeBase;
    // On entry ESP points at the return address, so argument 0 is at ESP + 4 and argument 3 at ESP
    // + 16.
    auto arg = [&](int i) { return memory_.peek32(c.Esp + 4 + 4 * i); };
    // Returns as a stdcall routine does, dropping the arguments. It moves ESP, so arg must not be
    // used after it.
    auto ret = [&](uint32_t argBytes) {
        c.Eip = memory_.peek32(c.Esp);
        c.Esp += 4 + argBytes;
    };
    switch (at) {
        case FAKE_STUB_EXIT_THREAD: return exitThread(t, arg(0), ev);
        case FAKE_STUB_THREAD_RETURN: return exitThread(t, c.Eax, ev);
        // The int3 is one byte long, so the thread arrives here, just past it, once the debugger
        // has continued the breakpoint.
        case FAKE_STUB_BREAK_IN + 1: return exitThread(t, 0, ev);
        case FAKE_STUB_LOADER_BREAK + 1: c.Eip = kFakeCodeBase + FAKE_STUB_THREAD_START; return false;
        case FAKE_STUB_THREAD_START: {
            const uint32_t frame[2] = {kFakeCodeBase + FAKE_STUB_THREAD_RETURN, c.Ebx};
            // Builds a call frame by hand: a start routine that returns lands on the thread-return
            // stub, where its EAX becomes the exit code.
            c.Esp -= 8;
            memory_.poke(c.Esp, frame, sizeof frame);
            c.Eip = c.Eax;
            return false;
        }
        case FAKE_STUB_RAISE_EXCEPTION: {
            W32ExceptionRecord rec{};
            rec.ExceptionCode = arg(0);
            // Of the flags passed in, just the non-continuable bit is kept.
            rec.ExceptionFlags = arg(1) & 1;
            rec.ExceptionAddress = kFakeCodeBase + FAKE_STUB_RAISE_EXCEPTION;
            rec.NumberParameters = std::min<uint32_t>(arg(2), 15);
            if (rec.NumberParameters) memory_.peek(arg(3), rec.ExceptionInformation, 4 * rec.NumberParameters);
            // The call is finished before the event is made, so a thread whose exception is
            // continued goes on after RaiseException instead of raising it again.
            ret(16);
            return exceptionEvent(t, rec, true, ev);
        }
        case FAKE_STUB_VIRTUAL_ALLOC: {
            const uint32_t page =
                refuseVirtualAlloc ? 0 : uint32_t(virtualAllocEx(nullptr, arg(0), arg(1), arg(2), arg(3)));
            c.Eax = page;
            ret(16);
            return false;
        }
        case FAKE_STUB_GET_STD_HANDLE:
            c.Eax = fakeGetStdHandle(int32_t(arg(0)));
            ret(4);
            return false;
        case FAKE_STUB_WRITE_FILE:
            c.Eax = fakeWriteFile(memory_, arg(0), arg(1), arg(2), arg(3), stdOutput);
            ret(20);
            return false;
        case FAKE_STUB_EXIT_PROCESS:
            // Every thread ends with the process, the exit code the one given.
            endProcess(arg(0));
            return deliver(ev);
        case FAKE_STUB_OUTPUT_DEBUG_STRING: {
            const uint32_t text = arg(0);
            uint32_t len = 0;
            for (char ch = 1; len < 0xFFFF && memory_.peek(text + len, &ch, 1) && ch;) ++len;
            ret(4);
            ev = {};
            ev.dwDebugEventCode = kvn::kW32DebugStringEvent;
            ev.dwProcessId = kFakePid;
            ev.dwThreadId = t.tid;
            ev.u.DebugString.lpDebugStringData = text;
            // The length includes the terminating null: "hi" is counted as 2 and reported as 3.
            ev.u.DebugString.nDebugStringLength = uint16_t(len + 1);
            queue_.push_back(ev);
            return deliver(ev);
        }
        // An unwind may need several calls into the program, so it is spread over this stub and
        // the unwind-return stub, with the dispatch object keeping its place between them.
        case FAKE_STUB_RTL_UNWIND:
            // The frames above the target leave the chain one by one, each handler called first with
            // the unwinding flag; then the call returns with the value given.
            return dispatchStep(t, exceptions_.rtlUnwind(t.teb, c), kFakeStatusInvalidUnwindTarget, ev);
        case FAKE_STUB_UNWIND_RETURN:
            return dispatchStep(t, exceptions_.unwindHandlerReturned(t.teb, c), kFakeStatusInvalidUnwindTarget, ev);
        case FAKE_STUB_HANDLER_RETURN:
            return dispatchStep(t, exceptions_.handlerReturned(t.teb, c), kFakeStatusNoncontinuable, ev);
        case FAKE_STUB_SET_UNHANDLED_FILTER:
            exceptions_.setUnhandledExceptionFilter(c);
            ret(4);
            return false;
        case FAKE_STUB_GET_PROCESS_HEAP:
            c.Eax = kFakeProcessHeap;
            ret(0);
            return false;
        case FAKE_STUB_HEAP_ALLOC:
            c.Eax = heap_.alloc(arg(0), arg(2));
            ret(12);
            return false;
        case FAKE_STUB_HEAP_FREE:
            // A release of a block that is not live is kept for the test to see; the call fails.
            c.Eax = heap_.release(arg(0), arg(2)) ? 1 : 0;
            // Just the first bad release is recorded; later ones still fail but do not replace the
            // text.
            if (!c.Eax && heapError.empty()) heapError = "HeapFree of a block that is not live";
            ret(12);
            return false;
        default:
            c.Eip = memory_.peek32(c.Esp);  // a routine the fake does not have returns at once
            c.Esp += 4;
            return false;
    }
}

// Tells whether waiting longer is pointless unless some other call changes the state. A queued
// event or an unannounced thread means something will come, even if that thread is suspended.
bool FakeW32Debuggee::stalled() const {
    if (outstanding_ || !debugged_) return true;
    if (!queue_.empty()) return false;
    if (!exists_ || ended_ || !executes()) return true;
    for (auto& t : threads_)
        if (!t->announced && !t->exited) return false;
    return std::none_of(threads_.begin(), threads_.end(), [](auto& t) { return !t->exited && t->suspend == 0; });
}

bool FakeW32Debuggee::waitForDebugEvent(W32DebugEvent& event, uint32_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds == kvn::kNatInfinite;
    // For an infinite wait the deadline is simply the present moment; the forever flag passed
    // beside it is what counts.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    // Each pass looks at the state afresh, since a successful idleWait means another call may have
    // changed it.
    for (;;) {
        if (nextEvent(event, milliseconds)) return true;
        // Threads that ran out of their instruction budget have used the wait's time.
        if (milliseconds == 0 || !stalled()) return false;
        // Nothing can come until another call changes the fake: the wait blocks as the system's
        // does. Alone, nobody can make that call; with another thread's way in, it may.
        if (!idleWait) {
            // With no idleWait, an infinite wait returns the timeout at once, as sleeping could
            // never end it.
            if (!forever) std::this_thread::sleep_until(deadline);
            return failWith(kvn::kW32ErrorSemTimeout);
        }
        if (!idleWait(forever, deadline)) return failWith(kvn::kW32ErrorSemTimeout);
    }
}

// Sources are tried in order: queued events, then threads not yet announced, then running code. A
// wait of 0 delivers what is queued and runs nothing.
bool FakeW32Debuggee::nextEvent(W32DebugEvent& event, uint32_t milliseconds) {
    if (outstanding_ || !debugged_) return failWith(kvn::kW32ErrorSemTimeout);
    if (!queue_.empty()) return deliver(event);
    if (!exists_ || ended_ || milliseconds == 0) return failWith(kvn::kW32ErrorSemTimeout);
    for (auto& t : threads_) {
        if (t->announced || t->exited) continue;
        t->announced = true;
        // The announced thread also gets the next turn when code runs again.
        current_ = size_t(&t - &threads_.front());
        W32DebugEvent ev{};
        ev.dwDebugEventCode = kvn::kW32CreateThreadEvent;
        ev.dwProcessId = kFakePid;
        ev.dwThreadId = t->tid;
        ev.u.CreateThread.hThread = uint32_t(reinterpret_cast<uintptr_t>(t->handle));
        ev.u.CreateThread.lpThreadLocalBase = t->teb;
        // A thread not yet run still has its start address in EAX, where newThread put it;
        // afterwards the register holds something else.
        ev.u.CreateThread.lpStartAddress = t->ctx.Eax;
        queue_.push_back(ev);
        return deliver(event);
    }
    if (!executes()) return failWith(kvn::kW32ErrorSemTimeout);
    uint64_t budget = stepBudget;
    // Round robin: a thread runs at most this many instructions before the turn passes on, so one
    // that spins cannot keep the others from running.
    constexpr int kSlice = 1000;
    while (budget) {
        Thread* t = nullptr;
        for (size_t i = 0; i < threads_.size() && !t; ++i) {
            // The search starts at current_ and wraps. With three threads, current_ = 2 and thread
            // 2 suspended, i = 1 gives (2 + 1) % 3 = 0.
            Thread* c = threads_[(current_ + i) % threads_.size()].get();
            if (!c->exited && c->suspend == 0) t = c, current_ = (current_ + i) % threads_.size();
        }
        if (!t) return failWith(kvn::kW32ErrorSemTimeout);
        for (int n = 0; n < kSlice && budget; ++n, --budget) {
            if (loaded_ != t) {
                cpu_->load(t->ctx, t->teb);
                loaded_ = t;
            }
            // The kernel32 routines act on the context as saved.
            const uint32_t at = cpu_->eip();
            // A call into kernel32 is caught before its RET runs. The two int3 stubs are left to
            // the processor, so they raise real breakpoints.
            if (at >= kFakeCodeBase && at < kFakeCodeBase + FAKE_STUB_END &&
                at != kFakeCodeBase + FAKE_STUB_LOADER_BREAK && at != kFakeCodeBase + FAKE_STUB_BREAK_IN) {
                unloadCurrent();
                if (runAction(*t, event)) return true;
                if (t->exited) break;
                continue;
            }
            // Can be read from ctx even while the thread is loaded, because the processor is never
            // given the trap flag.
            const bool trap = t->ctx.EFlags & 0x100;
            const FakeStep st = cpu_->step();
            // The common case: an instruction with nothing to report leaves the thread loaded,
            // which saves a full copy of the registers on each step.
            if (st.kind == FakeStep::DONE && !trap && !st.drHits) continue;
            unloadCurrent();
            W32ExceptionRecord rec{};
            switch (st.kind) {
                case FakeStep::INT3:
                    rec.ExceptionCode = kvn::kW32Breakpoint;
                    // The int3 has run, so EIP is past it: one at 0x401000 is reported there while
                    // the context shows 0x401001, and a debugger that wants to rerun the
                    // instruction must move EIP back.
                    rec.ExceptionAddress = t->ctx.Eip - 1;
                    rec.NumberParameters = 1;
                    return exceptionEvent(*t, rec, true, event);
                case FakeStep::DIVIDE_ERROR:
                    rec.ExceptionCode = kvn::kW32IntegerDivideByZero;
                    rec.ExceptionAddress = t->ctx.Eip;
                    return exceptionEvent(*t, rec, true, event);
                case FakeStep::ACCESS_VIOLATION:
                    rec.ExceptionCode = kvn::kW32AccessViolation;
                    rec.ExceptionAddress = t->ctx.Eip;
                    rec.NumberParameters = 2;
                    rec.ExceptionInformation[0] = st.faultKind;
                    rec.ExceptionInformation[1] = st.faultAddress;
                    return exceptionEvent(*t, rec, true, event);
                case FakeStep::OTHER_INTERRUPT:
                    // Interrupt 6 is the invalid-opcode exception and becomes an
                    // illegal-instruction status; other vectors are reported as a privileged
                    // instruction.
                    rec.ExceptionCode = st.interrupt == 6 ? 0xC000001Du : 0xC0000096u;
                    rec.ExceptionAddress = t->ctx.Eip;
                    return exceptionEvent(*t, rec, true, event);
                default: break;
            }
            if (trap || st.drHits) {
                // Bits are added, not replaced, so DR6 keeps old causes until the debugger clears
                // them. 0x4000 marks a single step, and both causes can be set at once.
                t->ctx.Dr6 |= st.drHits | (trap ? 0x4000u : 0u);
                // The trap flag lasts for one step; a debugger that wants another must set it
                // again before continuing.
                t->ctx.EFlags &= ~0x100u;
                rec.ExceptionCode = kvn::kW32SingleStep;
                rec.ExceptionAddress = t->ctx.Eip;
                return exceptionEvent(*t, rec, true, event);
            }
        }
        // The slice or the budget is used up, or the thread has exited: its registers go back to
        // ctx before another thread is loaded.
        unloadCurrent();
        current_ = (current_ + 1) % threads_.size();
    }
    unloadCurrent();
    return failWith(kvn::kW32ErrorSemTimeout);
}

// Ids must match the delivered event. Running resumes at the next wait, not here; this call just
// settles what an unhandled exception leads to.
bool FakeW32Debuggee::continueDebugEvent(uint32_t processId, uint32_t threadId, uint32_t status) {
    if (!outstanding_ || processId != kFakePid || threadId != last_.dwThreadId)
        return failWith(kvn::kW32ErrorInvalidParameter);
    if (status != kvn::kW32DbgContinue && status != kvn::kW32DbgExceptionNotHandled)
        return failWith(kvn::kW32ErrorInvalidParameter);
    outstanding_ = false;
    // With DBG_CONTINUE, or after an event that is no exception, the thread simply goes on from
    // its context, including any changes the debugger made.
    if (last_.dwDebugEventCode != kvn::kW32ExceptionEvent || status != kvn::kW32DbgExceptionNotHandled) return true;
    Thread* t = nullptr;
    for (auto& x : threads_)
        if (x->tid == threadId) t = x.get();
    if (!t) return true;
    const W32ExceptionRecord& rec = last_.u.Exception.ExceptionRecord;
    if (!last_.u.Exception.dwFirstChance) {
        // Unhandled at the second chance: the process ends with the exception's code.
        endProcess(rec.ExceptionCode);
        return true;
    }
    // The exception goes along the thread's fs:[0] chain from the context it was reported in.
    W32Context copy = t->ctx;
    copy.ContextFlags =
        kFakeCtxControl | kFakeCtxInteger | kFakeCtxSegments | kFakeCtxFloat | kFakeCtxDebug | kFakeCtxExtended;
    // The x87 state of ctx is kept only in the FXSAVE area, so the older layout has to be filled
    // in for handlers that read it.
    fakeFxToFloatSave(copy.ExtendedRegisters, copy.FloatSave);
    W32DebugEvent ev;
    // The dispatch made an event at once, such as the second chance, and deliver has taken it off
    // the queue. It is put back at the front and marked not outstanding, so the next wait returns
    // it.
    if (dispatchStep(*t, exceptions_.dispatch(t->teb, rec, copy, t->ctx), kFakeStatusNoncontinuable, ev))
        outstanding_ = false, queue_.push_front(ev);
    return true;
}

bool FakeW32Debuggee::readProcessMemory(kvn::NatHandle, uint64_t address, void* buffer, size_t size, size_t* done) {
    // An address above 4 GB reads nothing. A short read still reports its count through done, then
    // fails with the partial-copy error.
    const size_t n = address >> 32 ? 0 : memory_.debuggerRead(uint32_t(address), buffer, size);
    if (done) *done = n;
    return n == size || failWith(kvn::kW32ErrorPartialCopy);
}

bool FakeW32Debuggee::writeProcessMemory(kvn::NatHandle, uint64_t address, const void* buffer, size_t size,
                                         size_t* done) {
    const bool refused = refusesWrites(address, size);
    const size_t n = address >> 32 || refused ? 0 : memory_.debuggerWrite(uint32_t(address), buffer, size);
    if (done) *done = n;
    return n == size || failWith(kvn::kW32ErrorNoAccess);
}

bool FakeW32Debuggee::virtualProtectEx(kvn::NatHandle, uint64_t address, size_t size, uint32_t newProtect,
                                       uint32_t* oldProtect) {
    if (refusesWrites(address, size)) return failWith(kvn::kW32ErrorNoAccess);
    return memory_.protect(uint32_t(address), uint32_t(size), newProtect, oldProtect) ||
           failWith(487);  // ERROR_INVALID_ADDRESS
}

size_t FakeW32Debuggee::virtualQueryEx(kvn::NatHandle, uint64_t address, kvn::NatMemoryInfo& info) {
    const size_t n = address >> 32 ? 0 : memory_.query(uint32_t(address), info);
    if (!n) failWith(kvn::kW32ErrorInvalidParameter);
    return n;
}

uint64_t FakeW32Debuggee::virtualAllocEx(kvn::NatHandle, uint64_t address, size_t size, uint32_t, uint32_t protect) {
    // A requested address is rounded down to the 64 KB allocation granularity: 0x12345678 becomes
    // 0x12340000. Address 0 lets the memory choose a free place.
    const uint32_t at = address ? uint32_t(address) & ~0xFFFFu : memory_.findFree(uint32_t(size));
    if (!at || !memory_.commit(at, uint32_t(size), protect)) return failWith(487), 0;
    return at;
}

bool FakeW32Debuggee::getThreadContext(kvn::NatHandle thread, W32Context& out) {
    // ContextFlags is an input here: it names the groups wanted, and the fields of other groups
    // keep what the caller had in them. The request is recorded even when the call then fails.
    contextReads.push_back(out.ContextFlags);
    Thread* t = threadOf(thread);
    if (!t) return failWith(kvn::kW32ErrorInvalidHandle);
    if (failContextReads) return failWith(kvn::kW32ErrorNoAccess);
    const W32Context& c = t->ctx;
    const uint32_t f = out.ContextFlags;
    if (fakeHas(f, kFakeCtxControl))
        out.Ebp = c.Ebp, out.Eip = c.Eip, out.SegCs = c.SegCs, out.EFlags = c.EFlags, out.Esp = c.Esp,
        out.SegSs = c.SegSs;
    if (fakeHas(f, kFakeCtxSegments))
        out.SegGs = c.SegGs, out.SegFs = c.SegFs, out.SegEs = c.SegEs, out.SegDs = c.SegDs;
    if (fakeHas(f, kFakeCtxFloat)) fakeFxToFloatSave(c.ExtendedRegisters, out.FloatSave);
    fakeCopySameGroups(f, c, out);
    return true;
}

bool FakeW32Debuggee::setThreadContext(kvn::NatHandle thread, const W32Context& in) {
    contextWrites.push_back(in.ContextFlags);
    Thread* t = threadOf(thread);
    if (!t) return failWith(kvn::kW32ErrorInvalidHandle);
    // nextEvent leaves no thread loaded when it returns, so a change to ctx takes effect the next
    // time the thread is loaded.
    W32Context& c = t->ctx;
    const uint32_t f = in.ContextFlags;
    // Just the flags user code may change are taken over, and the interrupt flag and reserved bit
    // 1 are forced on: 0x100 (trap) is stored as 0x302. CS and SS are left alone.
    if (fakeHas(f, kFakeCtxControl))
        c.Ebp = in.Ebp, c.Eip = in.Eip, c.EFlags = (in.EFlags & 0x003F0DD5u) | 0x202u, c.Esp = in.Esp;
    // Float comes before the extended group, so when both are asked for, the FXSAVE image wins.
    if (fakeHas(f, kFakeCtxFloat)) fakeFloatSaveToFx(in.FloatSave, c.ExtendedRegisters);
    fakeCopySameGroups(f, in, c);
    return true;
}

bool FakeW32Debuggee::getThreadSelectorEntry(kvn::NatHandle thread, uint32_t selector, kvn::W32LdtEntry& entry) {
    Thread* t = threadOf(thread);
    if (!t) return failWith(kvn::kW32ErrorInvalidHandle);
    if (selector != kFakeSegFs) return failWith(kvn::kW32ErrorInvalidParameter);
    entry = kvn::W32LdtEntry{};
    entry.LimitLow = 0x0FFF;
    // The base is spread over three fields: a TEB at 0x7FFD1000 gives 0x1000, 0xFD and 0x7F.
    entry.BaseLow = uint16_t(t->teb);
    entry.BaseMid = uint8_t(t->teb >> 16);
    entry.BaseHi = uint8_t(t->teb >> 24);
    entry.Flags1 = 0xF3;  // present, ring 3, read/write data
    entry.Flags2 = 0x40;  // 32-bit
    return true;
}

uint32_t FakeW32Debuggee::tebOf(uint32_t threadId) const {
    for (const auto& t : threads_)
        if (t->tid == threadId) return t->teb;
    return 0;
}

uint32_t FakeW32Debuggee::suspendThread(kvn::NatHandle thread) {
    Thread* t = threadOf(thread);
    if (!t || t->exited) return failWith(kvn::kW32ErrorInvalidHandle), 0xFFFFFFFFu;
    // 127 is the highest suspend count Win32 allows. On success the count before the call is
    // returned, so 0 means the thread was running.
    if (t->suspend >= 127) return failWith(156), 0xFFFFFFFFu;  // ERROR_SIGNAL_REFUSED
    return t->suspend++;
}

uint32_t FakeW32Debuggee::resumeThread(kvn::NatHandle thread) {
    Thread* t = threadOf(thread);
    if (!t || t->exited) return failWith(kvn::kW32ErrorInvalidHandle), 0xFFFFFFFFu;
    const uint32_t was = t->suspend;
    // The count stops at 0, so an extra resume does no harm and returns 0.
    if (t->suspend) --t->suspend;
    return was;
}

// Adds a thread whose start routine is the break-in stub: it is announced, hits the int3 there,
// and exits with code 0 once continued.
bool FakeW32Debuggee::debugBreakProcess(kvn::NatHandle) {
    if (!exists_ || ended_) return failWith(kvn::kW32ErrorInvalidHandle);
    newThread(kFakeCodeBase + FAKE_STUB_THREAD_START, kFakeCodeBase + FAKE_STUB_BREAK_IN, 0);
    return true;
}

// The exit event is only queued; an event still outstanding must be continued before a wait
// returns it.
bool FakeW32Debuggee::terminateProcess(kvn::NatHandle, uint32_t exitCode) {
    if (!exists_ || ended_) return failWith(5);  // ERROR_ACCESS_DENIED, as for a process that has ended
    unloadCurrent();
    endProcess(exitCode);
    return true;
}

bool FakeW32Debuggee::getExitCodeProcess(kvn::NatHandle, uint32_t* exitCode) {
    if (!exists_) return failWith(kvn::kW32ErrorInvalidHandle);
    // Changes as soon as the process ends, even if its exit event has not been delivered yet.
    if (exitCode) *exitCode = ended_ ? exitCode_ : kFakeStillActive;
    return true;
}

bool FakeW32Debuggee::getExitCodeThread(kvn::NatHandle thread, uint32_t* exitCode) {
    Thread* t = threadOf(thread);
    if (!t) return failWith(kvn::kW32ErrorInvalidHandle);
    if (exitCode) *exitCode = t->exitCode;
    return true;
}

// Closing has no effect on lookup: a thread's handle still finds it, and its exit code can still
// be read.
bool FakeW32Debuggee::closeHandle(kvn::NatHandle) { return true; }

// Feature 6 asks for SSE, which a test can switch through sseFeature; other features are reported
// absent.
bool FakeW32Debuggee::processorFeaturePresent(uint32_t feature) { return feature == 6 ? sseFeature : false; }

}  // namespace fakew32
