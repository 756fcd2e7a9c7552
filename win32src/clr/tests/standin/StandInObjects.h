// The stand-in runtime's objects: a process with application domains, modules with the metadata
// of their files, threads with chains of frames, steppers, evaluations, values, breakpoints and
// symbol readers. Each logs the calls a test looks at; a call named in the log's failing set
// answers E_FAIL, and so do the calls of the server's commands that are not logged (by method name:
// the failure table fails each once).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "StandInImport.h"
#include "StandInLog.h"
#include "StandInSymbols.h"
#include "StubInterfaces.h"

// Plays a debugging runtime with in-memory objects that are linked through public fields before
// the debugger calls in. FakeCorDebug is the way in: it starts or attaches a program, ties it to a
// FakeProcess through adopt and tells onStart; from the process, calls go on to threads, chains,
// frames, functions, modules and their metadata. Many of these links are plain pointers, so
// whoever builds the objects must keep them alive while the debugger uses them. What they share is
// the log: a logged call takes its result from it, and many unlogged lookups ask standInFails,
// which reads the log set as current.
struct FakeThread;
struct FakeStepper;
struct StandInThreadPath;

// A step of the thread was asked for ("over", "into" or "out"): its path moves it when the step
// completes (StandInPaths.h).
void standInStepAsked(FakeThread& thread, FakeStepper& stepper, const char* kind);

// Stands for one debugged program. adopt gives it a real process id and handle; the calls that
// control it are mainly log lines whose results come from the failing set.
struct FakeProcess : StubICorDebugProcess {
    explicit FakeProcess(FakeLog& l) : StubICorDebugProcess(IID_ICorDebugProcess), log(l) {}
    HRESULT STDMETHODCALLTYPE Stop(DWORD ms) override { return log.call("Stop " + std::to_string(ms)); }
    HRESULT STDMETHODCALLTYPE SetAllThreadsDebugState(int32_t state, ICorDebugThread* except) override {
        return log.call("SetAllThreadsDebugState " + std::to_string(state) + (except ? " except" : ""));
    }
    // Counted after the log line, so that a script waiting for it logs its next callback after it.
    // Signalled only when a script waits: the debugger's thread makes no call of its own for the
    // continue a script has not yet come to wait for.
    HRESULT STDMETHODCALLTYPE Continue(BOOL) override {
        HRESULT hr = log.call("Continue");
        // Counted even when the failing set refuses the call, so a waiting script learns that the
        // debugger tried to continue, not that it succeeded.
        InterlockedIncrement(&continues);
        // The increment comes before this read, while a script counts itself in before it reads
        // `continues`. With both orders kept, at least one side sees the other and no wake-up is
        // lost. The compare-exchange of 0 with 0 changes nothing; it is a read with a full memory
        // barrier.
        if (InterlockedCompareExchange(&continueWaiters, 0, 0) > 0) SetEvent(continued);
        return hr;
    }
    // With endOnTerminate, ends a program the runtime started, as the runtime's own Terminate does;
    // the debugger then learns of the end from the process handle.
    HRESULT STDMETHODCALLTYPE Terminate(UINT code) override {
        char buf[32];
        // For code 255 the line is "Terminate(0xFF)". The failing set is asked for the part before
        // the parenthesis, so "Terminate" refuses the call whatever the exit code.
        std::snprintf(buf, sizeof buf, "Terminate(0x%X)", code);
        HRESULT hr = log.call(buf);
        // An attached program is left running, because startedHere is set only in
        // FakeCorDebug::CreateProcess. A refused call ends nothing either.
        if (SUCCEEDED(hr) && endOnTerminate && startedHere && handle) ::TerminateProcess(handle, code);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Detach() override { return log.call("Detach"); }
    HRESULT STDMETHODCALLTYPE GetID(DWORD* out) override {
        // A lookup, so it leaves no line in the log and is only counted in `asked`. The name is
        // shared: "GetID" in the failing set refuses the application domain's GetID too, though
        // not the thread's.
        if (standInFails("GetID")) return E_FAIL;
        *out = id;
        return S_OK;
    }
    // Answers the process's own handle, not a duplicate, so it stays valid only as long as this
    // object keeps it open.
    HRESULT STDMETHODCALLTYPE GetHandle(HANDLE* out) override {
        *out = handle;
        return log.call("GetHandle");
    }
    // Defined further down, where FakeThread is complete; here that type is only declared.
    HRESULT STDMETHODCALLTYPE GetThread(DWORD threadId, ICorDebugThread** out) override;
    HRESULT STDMETHODCALLTYPE EnumerateThreads(void** out) override;
    FakeLog& log;
    // 0 until the process is given an id; adopt overwrites whatever was there with the id of the
    // real program and also files the process under it.
    DWORD id = 0;
    // Null until adopt stores its duplicate here; Terminate checks for that before it ends
    // anything.
    HANDLE handle = nullptr;
    DWORD mainThreadId = 0;  // of a program the runtime started
    // The program started for real in place of the one the debugger names (none: that one).
    std::wstring program;
    // Started by the runtime's CreateProcess (not attached), and whether Terminate ends it (the
    // description's "endOnTerminate"; otherwise the script plays the end).
    bool startedHere = false;
    bool endOnTerminate = false;
    // Borrowed, not owned. GetThread searches this list by the threads' present ids, and
    // EnumerateThreads copies it.
    std::vector<FakeThread*> threads;
    // Changed only with interlocked operations, since the debugger's thread raises it while a
    // script reads it from its own thread.
    volatile LONG continues = 0;
    // Scripts waiting for a continue; each counts itself in before it looks at `continues`.
    volatile LONG continueWaiters = 0;
    // Resets itself and starts unsignalled: one SetEvent releases a single waiter, and two in a
    // row before anyone waits count as one. A waiter therefore has to go by `continues`, not by
    // the number of wake-ups.
    HANDLE continued = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

// The threads, chains or published processes an enumeration hands out, one at a time.
template <class Enum, class Item, class CloneOf = ICorDebugEnum>
struct FakeEnum : FakeCom<Enum> {
    // Takes a copy of the list, so threads or processes added later do not show up in a running
    // enumeration. The items are not referenced until Next hands them out. CloneOf exists because
    // the publisher's enumeration declares Clone with another pointer type.
    explicit FakeEnum(std::vector<Item*> all) : FakeCom<Enum>(IID_IUnknown), items(std::move(all)) {}
    // Made for the caller alone: gone with its last reference.
    ULONG STDMETHODCALLTYPE Release() override {
        // The count goes into a local first, because the members are gone after the delete. Since
        // the object deletes itself, it has to be made with new. `this->` is needed to find a
        // member of a base that depends on a template parameter.
        long refs = --this->refs;
        if (refs == 0) delete this;
        return ULONG(refs);
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
        // May move past the end, which Next tolerates: with three items, Skip(5) leaves next at 5,
        // and a following Next(1) gives nothing and answers S_FALSE.
        next += n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(CloneOf**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* out) override {
        *out = ULONG(items.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG n, Item** out, ULONG* fetched) override {
        // Position and output index advance together. With three items, Next(2) gives two and
        // S_OK; a second Next(2) gives the last one, sets fetched to 1 and answers S_FALSE, which
        // is how a caller sees the end. Each item carries a reference for the caller.
        ULONG k = 0;
        for (; k < n && next < items.size(); ++k, ++next) {
            out[k] = items[next];
            out[k]->AddRef();
        }
        if (fetched) *fetched = k;
        return k == n ? S_OK : S_FALSE;
    }
    std::vector<Item*> items;
    size_t next = 0;
};

// The debugging interface itself. It finds processes by id and turns real programs into
// FakeProcess objects, taking the description's waiting processes first.
struct FakeCorDebug : StubICorDebug {
    FakeCorDebug() : StubICorDebug(IID_ICorDebug) {}
    ~FakeCorDebug() override {
        if (handler) handler->Release();
    }
    HRESULT STDMETHODCALLTYPE Initialize() override { return log ? log->call("Initialize") : S_OK; }
    HRESULT STDMETHODCALLTYPE SetManagedHandler(IUnknown* callback) override {
        // A refused call leaves the earlier handler in place.
        if (log && FAILED(log->call("SetManagedHandler"))) return E_FAIL;
        // The new handler is referenced before the old one is released, so setting the same
        // handler again cannot drop its last reference in between. Null clears the handler.
        if (callback) callback->AddRef();
        if (handler) handler->Release();
        handler = callback;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProcess(DWORD id, ICorDebugProcess** out) override {
        // Asks this object's own log rather than the current one, and without a log line, as the
        // debugger only looks something up here.
        if (log && log->fails("GetProcess")) return E_FAIL;
        auto it = processes.find(id);
        if (it == processes.end()) return E_INVALIDARG;
        *out = it->second;
        it->second->AddRef();
        return S_OK;
    }
    // Starts the program for real; the process it answers is one of the runtime's from then on.
    HRESULT STDMETHODCALLTYPE CreateProcess(void* app, void* commandLine, void*, void*, BOOL inherit, DWORD flags,
                                            void* env, void* dir, void* startup, void* info, int, void** out) override {
        char text[2048] = "";
        WideCharToMultiByte(CP_UTF8, 0, static_cast<const WCHAR*>(commandLine), -1, text, sizeof text, nullptr,
                            nullptr);
        char flagText[16];
        std::snprintf(flagText, sizeof flagText, "0x%lX", static_cast<unsigned long>(flags));
        // The line shows the command line the debugger gave, even when another program is started
        // in its place; flags of 16 appear as "flags 0x10". Refused here, nothing has been started
        // and toStart is unchanged.
        if (log && FAILED(log->call("CreateProcess " + std::string(text) + " flags " + flagText))) return E_FAIL;
        auto* pi = static_cast<PROCESS_INFORMATION*>(info);
        // Only looks at the first waiting process; adopt takes it off the list once the start has
        // succeeded. A failed start thus leaves it there for the next attempt.
        std::wstring program = toStart.empty() ? std::wstring() : toStart.front()->program;
        // Quoted so that a path with spaces stays one argument, and held in a string of its own
        // because CreateProcessW may write into the command line it is given.
        std::wstring programLine = L"\"" + program + L"\"";
        // Without a program of the description's own, the debugger's application name and command
        // line go through unchanged. Directory, environment, flags and startup data are the
        // debugger's in both cases.
        if (!::CreateProcessW(program.empty() ? static_cast<const WCHAR*>(app) : program.c_str(),
                              program.empty() ? static_cast<WCHAR*>(commandLine) : programLine.data(), nullptr, nullptr,
                              inherit, flags, env, static_cast<const WCHAR*>(dir), static_cast<STARTUPINFOW*>(startup),
                              pi))
            return HRESULT_FROM_WIN32(GetLastError());
        // The handles in the caller's PROCESS_INFORMATION stay the caller's to close; adopt makes
        // its own duplicate of the process handle.
        FakeProcess& made = adopt(pi->dwProcessId, pi->hProcess, pi->dwThreadId);
        // Set after adopt has returned, so an onStart callback, which adopt runs, cannot go by
        // this flag yet. The reference that goes out with the pointer below was also taken in
        // adopt.
        made.startedHere = true;
        *out = static_cast<ICorDebugProcess*>(&made);
        return S_OK;
    }
    // Takes a running program; one of the description's processes when it names that id.
    HRESULT STDMETHODCALLTYPE DebugActiveProcess(DWORD id, BOOL win32Attach, ICorDebugProcess** out) override {
        if (log && FAILED(log->call("DebugActiveProcess " + std::to_string(id) + " " + std::to_string(win32Attach))))
            return E_FAIL;
        // An id already known needs no real process: nothing is opened or duplicated, yet onStart
        // is told just as for a new one. The cast holds only while the map contains nothing but
        // FakeProcess objects.
        auto it = processes.find(id);
        if (it != processes.end()) {
            *out = it->second;
            it->second->AddRef();
            if (onStart) onStart(*static_cast<FakeProcess*>(it->second));
            return S_OK;
        }
        // An id not in the map is taken as that of a program really running. If it cannot be
        // opened, the answer is E_INVALIDARG whatever the system's reason.
        HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
        if (!h) return E_INVALIDARG;
        *out = &adopt(id, h);
        return S_OK;
    }
    FakeProcess& adopt(DWORD id, HANDLE process, DWORD mainThreadId = 0);

    // By process id, as plain pointers: adopt takes a reference for its caller, none for the map.
    // A new process under an id already present replaces the entry.
    std::map<DWORD, ICorDebugProcess*> processes;
    // Processes of the description that stand for the programs the runtime starts or attaches, in
    // the order they are taken.
    std::vector<FakeProcess*> toStart;
    // Told of each process the runtime starts or attaches.
    std::function<void(FakeProcess&)> onStart;
    // Owns the processes adopt had to make because toStart was empty. Those from toStart are owned
    // by whoever put them there.
    std::vector<std::unique_ptr<FakeProcess>> started;
    FakeLog* log = nullptr;
    // Holds a reference, taken in SetManagedHandler and given back when the handler is replaced or
    // this object ends.
    IUnknown* handler = nullptr;
};

// An application domain. It borrows its process, and without one GetProcess fails.
struct FakeAppDomain : StubICorDebugAppDomain {
    FakeAppDomain(ULONG32 domainId, std::wstring n)
        : StubICorDebugAppDomain(IID_ICorDebugAppDomain), id(domainId), name(n) {}
    HRESULT STDMETHODCALLTYPE GetID(ULONG32* out) override {
        if (standInFails("GetID")) return E_FAIL;
        *out = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        *length = ULONG32(name.size() + 1);
        // The length counts the terminator and is answered in any case, so a caller can ask for it
        // first. The text is copied only when it fits whole: "app" needs a size of 4, and with 3
        // the buffer stays untouched while the answer is still S_OK.
        if (buf && size >= name.size() + 1) std::memcpy(buf, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    // The domain continues its process as a controller of its own.
    HRESULT STDMETHODCALLTYPE Continue(BOOL) override {
        // The domain keeps no log, so it writes to the current one, with the same line as the
        // process. It does not raise FakeProcess::continues, so a script waiting on that count is
        // not woken by it.
        FakeLog* log = standInCurrentLog();
        return log ? log->call("Continue") : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Attach() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Detach() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetProcess(ICorDebugProcess** out) override {
        if (standInFails("GetProcess")) return E_FAIL;
        *out = process;
        if (process) process->AddRef();
        return process ? S_OK : E_FAIL;
    }
    ULONG32 id;
    std::wstring name;
    ICorDebugProcess* process = nullptr;
};

// The link from a module to its domain. The domain must not be null, as GetAppDomain references it
// unchecked.
struct FakeAssembly : StubICorDebugAssembly {
    explicit FakeAssembly(ICorDebugAppDomain* d) : domain(d) {}
    HRESULT STDMETHODCALLTYPE GetAppDomain(ICorDebugAppDomain** out) override {
        if (standInFails("GetAppDomain")) return E_FAIL;
        *out = domain;
        domain->AddRef();
        return S_OK;
    }
    ICorDebugAppDomain* domain;
};

// Only logs being switched on or off. The name in the failing set is "Activate" for both.
struct FakeBreakpoint : StubICorDebugFunctionBreakpoint {
    explicit FakeBreakpoint(FakeLog& l) : StubICorDebugFunctionBreakpoint(IID_ICorDebugFunctionBreakpoint), log(l) {}
    HRESULT STDMETHODCALLTYPE Activate(BOOL on) override { return log.call(on ? "Activate 1" : "Activate 0"); }
    FakeLog& log;
};

// One type for both kinds of code: a function's IL and, where a description gives it, its compiled
// code with the map between the two.
struct FakeCode : StubICorDebugCode {
    explicit FakeCode(FakeLog& l) : log(l) {}
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(ULONG32 offset, ICorDebugFunctionBreakpoint** out) override {
        // Logged before anything is made, so a refused request leaves no breakpoint behind.
        if (FAILED(log.call("CreateBreakpoint " + std::to_string(offset)))) return E_FAIL;
        // A new object for every request, even at an offset used before; the offset itself is kept
        // only in the log. The unique_ptr keeps earlier breakpoints at their addresses when the
        // vector grows.
        breakpoints.push_back(std::make_unique<FakeBreakpoint>(log));
        *out = breakpoints.back().get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override {
        *size = ULONG32(il.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCode(ULONG32 start, ULONG32 end, ULONG32 size, BYTE* buffer,
                                      ULONG32* written) override {
        if (FAILED(log.call("GetCode"))) return E_FAIL;
        *written = 0;
        // Copies the range from start up to but not including end, cut off by the code's length
        // and the buffer's size. With 10 bytes of code, start 4, end 20 and size 3, bytes 4, 5 and
        // 6 are copied and written is 3. A start past the code gives 0 bytes and S_OK.
        for (ULONG32 i = start; i < end && i < il.size() && *written < size; ++i) buffer[(*written)++] = il[i];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetILToNativeMapping(ULONG32 size, ULONG32* count,
                                                   COR_DEBUG_IL_TO_NATIVE_MAP* out) override {
        if (FAILED(log.call("GetILToNativeMapping"))) return E_FAIL;
        *count = ULONG32(map.size());
        // The count is that of the whole map, not of the entries copied: with five entries and a
        // size of 2, two are copied and count says 5. A null out asks for the count alone.
        for (ULONG32 i = 0; out && i < size && i < map.size(); ++i) out[i] = map[i];
        return S_OK;
    }
    FakeLog& log;
    std::vector<std::unique_ptr<FakeBreakpoint>> breakpoints;
    // The method's IL body from the module's file, or its compiled code as a description gives it.
    std::vector<uint8_t> il;
    std::vector<COR_DEBUG_IL_TO_NATIVE_MAP> map;
};

struct FakeModule;

// A method of a module. FakeModule::function makes it on first use and fills in its IL and local
// signature. The module must not be null, as GetModule references it unchecked.
struct FakeFunction : StubICorDebugFunction {
    FakeFunction(FakeLog& l, ICorDebugModule* m) : log(l), module(m), code(l) {}
    HRESULT STDMETHODCALLTYPE GetModule(ICorDebugModule** out) override {
        if (standInFails("GetModule")) return E_FAIL;
        *out = module;
        module->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetILCode(ICorDebugCode** out) override {
        if (standInFails("GetILCode")) return E_FAIL;
        *out = &code;
        // The code is a member, so the pointer is good only as long as the function exists.
        code.AddRef();
        return S_OK;
    }
    // The class of a method of a class; none for a global function.
    HRESULT STDMETHODCALLTYPE GetClass(IUnknown** out) override {
        *out = cls;
        if (cls) cls->AddRef();
        return S_OK;
    }
    // Compiled code only when a description gives it.
    HRESULT STDMETHODCALLTYPE GetNativeCode(ICorDebugCode** out) override {
        *out = nullptr;
        if (!compiled) return E_FAIL;
        *out = compiled.get();
        compiled->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocalVarSigToken(mdSignature* token) override {
        *token = localSig;
        return S_OK;
    }
    FakeLog& log;
    ICorDebugModule* module;
    FakeCode code;
    // Borrowed, unlike the compiled code below, which the function owns.
    IUnknown* cls = nullptr;
    std::unique_ptr<FakeCode> compiled;
    // Stays 0 until FakeModule::function sets it from the module's metadata.
    mdSignature localSig = 0;
};

// The module's newer interface, which FakeModule offers beside its own. Only the number of tokens
// is logged, not the tokens: "SetJMCStatus 1 0" is switching on with an empty list.
struct FakeModule2 : StubICorDebugModule2 {
    explicit FakeModule2(FakeLog& l) : StubICorDebugModule2(IID_ICorDebugModule2), log(l) {}
    HRESULT STDMETHODCALLTYPE SetJMCStatus(BOOL on, ULONG32 n, mdToken*) override {
        return log.call("SetJMCStatus " + std::to_string(on) + " " + std::to_string(n));
    }
    FakeLog& log;
};

// A loaded module. It owns its functions, assembly and metadata import, but borrows the domain it
// was made with, which therefore has to outlive it.
struct FakeModule : StubICorDebugModule {
    // file: the module's file, whose metadata the module answers (none: no metadata).
    FakeModule(FakeLog& l, FakeAppDomain& domain, std::wstring n, CORDB_ADDRESS b, const std::string& file = "")
        : StubICorDebugModule(IID_ICorDebugModule),
          log(l),
          name(n),
          base(b),
          module2(l),
          assembly(&domain),
          import(file) {
        offer(IID_ICorDebugModule2, &module2);
    }
    HRESULT STDMETHODCALLTYPE GetBaseAddress(CORDB_ADDRESS* out) override {
        *out = base;
        return S_OK;
    }
    // The process of the module's domain.
    HRESULT STDMETHODCALLTYPE GetProcess(ICorDebugProcess** out) override {
        if (standInFails("GetProcess")) return E_FAIL;
        // The domain asks the failing set for the same name again, so one successful call here
        // raises the count of "GetProcess" in `asked` by two.
        return assembly.domain->GetProcess(out);
    }
    HRESULT STDMETHODCALLTYPE GetAssembly(ICorDebugAssembly** out) override {
        if (standInFails("GetAssembly")) return E_FAIL;
        *out = &assembly;
        assembly.AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        *length = ULONG32(name.size() + 1);
        if (buf && size >= name.size() + 1) std::memcpy(buf, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnableJITDebugging(BOOL track, BOOL allowOpt) override {
        return log.call("EnableJITDebugging " + std::to_string(track) + " " + std::to_string(allowOpt));
    }
    // The classes a test put in classes, handed on with a reference.
    HRESULT STDMETHODCALLTYPE GetClassFromToken(mdTypeDef tok, IUnknown** out) override {
        if (standInFails("GetClassFromToken")) return E_FAIL;
        auto it = classes.find(tok);
        *out = it == classes.end() ? nullptr : it->second;
        if (!*out) return E_FAIL;
        (*out)->AddRef();
        return S_OK;
    }
    // Borrowed. A token that is absent and one mapped to null fail alike.
    std::map<mdTypeDef, IUnknown*> classes;
    HRESULT STDMETHODCALLTYPE GetFunctionFromToken(mdMethodDef tok, ICorDebugFunction** out) override {
        if (standInFails("GetFunctionFromToken")) return E_FAIL;
        // Every method the module's metadata defines has a function.
        bool defined = tokenTable(tok) == mdtMethodDef && (tok & 0xFFFFFF) != 0 &&
                       (tok & 0xFFFFFF) <= import.tables.rowCount(0x06);
        // The low 24 bits of a token are its row, counted from 1. With 12 methods in the file,
        // 0x0600000C passes while 0x0600000D and 0x06000000 are refused, unless function() has
        // already made an entry for that token. This is how a module without a file can have
        // functions too.
        if (!defined && !functions.count(tok)) return E_INVALIDARG;
        *out = &function(tok);
        (*out)->AddRef();
        return S_OK;
    }
    // The interface id asked for is not looked at: the caller gets the import as an
    // IMetaDataImport in any case, and has to query that for a newer interface.
    HRESULT STDMETHODCALLTYPE GetMetaDataInterface(REFIID, IUnknown** out) override {
        *out = nullptr;
        if (log.fails("GetMetaDataInterface")) return E_FAIL;
        *out = static_cast<IMetaDataImport*>(&import);
        import.AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDynamic(BOOL* out) override {
        if (standInFails("IsDynamic")) return E_FAIL;
        *out = dynamic;
        return S_OK;
    }
    // Gives the one function object of a token, made at the first request and kept as long as the
    // module. Asking again therefore finds the same code and breakpoints. It does not check the
    // token; GetFunctionFromToken does that before it calls here.
    FakeFunction& function(mdMethodDef tok) {
        auto& f = functions[tok];
        if (!f) {
            f = std::make_unique<FakeFunction>(log, this);
            uint32_t size = 0;
            // The tables want the row alone, so the table byte is masked off: 0x0600000C becomes
            // row 12. A method for which no code is found keeps an empty IL.
            if (const uint8_t* code = import.tables.methodCode(tok & 0xFFFFFF, size))
                f->code.il.assign(code, code + size);
            f->localSig = import.tables.methodLocalSig(tok & 0xFFFFFF);
        }
        return *f;
    }
    FakeLog& log;
    std::wstring name;
    CORDB_ADDRESS base;
    BOOL dynamic = FALSE;
    FakeModule2 module2;
    FakeAssembly assembly;
    StandInImport import;
    // Also serves as the list of tokens accepted beyond those in the file, so an entry made by
    // function() changes what GetFunctionFromToken answers.
    std::map<mdMethodDef, std::unique_ptr<FakeFunction>> functions;
};

// The native side of a frame that has no IL (code the runtime did not compile from IL).
struct FakeNativeFrame : StubICorDebugNativeFrame {
    FakeNativeFrame() : StubICorDebugNativeFrame(IID_ICorDebugNativeFrame) {}
    HRESULT STDMETHODCALLTYPE GetIP(ULONG32* off) override {
        *off = offset;
        return S_OK;
    }
    ULONG32 offset = 0;
};

// A frame of a thread's stack, at first answering as an IL frame. Which further interfaces it
// answers is changed by withoutIL and alsoNative; both hand out the address of a member, so the
// frame must stay where it was built.
struct FakeFrame : StubICorDebugILFrame {
    FakeFrame(std::string n, ICorDebugFunction* f)
        : StubICorDebugILFrame(IID_ICorDebugFrame), name(std::move(n)), function(f) {
        offer(IID_ICorDebugILFrame, this);
    }
    // From now on the frame answers only as a native frame at that offset, as one without IL does.
    void withoutIL(ULONG32 nativeOffset) {
        // Entry 0 is the interface given to the constructor and has no partner in `others`, so
        // entry i of iids belongs to entry i - 1 there. Both must be erased together, or the
        // interfaces after it would be answered by the wrong objects.
        for (size_t i = 1; i < iids.size(); ++i)
            if (std::memcmp(&iids[i], &IID_ICorDebugILFrame, sizeof(IID)) == 0) {
                iids.erase(iids.begin() + std::ptrdiff_t(i));
                others.erase(others.begin() + std::ptrdiff_t(i - 1));
                break;
            }
        native.offset = nativeOffset;
        offer(IID_ICorDebugNativeFrame, &native);
    }
    // The frame's compiled code as well: it answers its native offset beside its IL one.
    void alsoNative(ULONG32 nativeOffset) {
        native.offset = nativeOffset;
        offer(IID_ICorDebugNativeFrame, &native);
    }
    FakeNativeFrame native;
    HRESULT STDMETHODCALLTYPE GetFunction(ICorDebugFunction** out) override {
        if (standInFails("GetFunction")) return E_FAIL;
        *out = function;
        // The function must not be null, even for a frame that answers only as a native one.
        function->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFunctionToken(mdMethodDef* out) override {
        if (standInFails("GetFunctionToken")) return E_FAIL;
        *out = token;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCaller(ICorDebugFrame** out) override {
        // Past this check the outermost frame answers S_OK with null, which is how a caller
        // walking the stack finds its end. The chain's GetCaller is not affected by this name in
        // the failing set.
        if (standInFails("GetCaller")) return E_FAIL;
        *out = caller;
        if (caller) caller->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIP(ULONG32* off, CorDebugMappingResult* map) override {
        *off = ilOffset;
        *map = CorDebugMappingResult(1);
        return S_OK;
    }
    // The frame's slots, handed on with a reference; a missing slot fails.
    HRESULT STDMETHODCALLTYPE GetLocalVariable(DWORD i, ICorDebugValue** out) override {
        if (standInFails("GetLocalVariable")) return E_FAIL;
        return slot(locals, i, out);
    }
    HRESULT STDMETHODCALLTYPE GetArgument(DWORD i, ICorDebugValue** out) override {
        if (standInFails("GetArgument")) return E_FAIL;
        return slot(args, i, out);
    }
    // Shared by locals and arguments. An index past the end and a slot holding null come out the
    // same: null in out and E_FAIL.
    static HRESULT slot(const std::vector<ICorDebugValue*>& v, DWORD i, ICorDebugValue** out) {
        *out = i < v.size() ? v[i] : nullptr;
        if (!*out) return E_FAIL;
        (*out)->AddRef();
        return S_OK;
    }
    std::vector<ICorDebugValue*> locals, args;
    std::string name;
    ICorDebugFunction* function;
    FakeFrame* caller = nullptr;
    // Held apart from `function`, and nothing here ties the two together: a frame given another
    // function goes on answering this token until it is set as well.
    mdMethodDef token = 0x06000001;
    ULONG32 ilOffset = 0;
};

// A stretch of a thread's stack, linked to the next older one by `caller`. Its calls are neither
// logged nor made to fail.
struct FakeChain : StubICorDebugChain {
    HRESULT STDMETHODCALLTYPE GetActiveFrame(ICorDebugFrame** out) override {
        *out = active;
        // A chain without a frame is no error: the answer is S_OK with null.
        if (active) active->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCaller(ICorDebugChain** out) override {
        *out = caller;
        if (caller) caller->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetReason(int32_t* out) override {
        *out = reason;
        return S_OK;
    }
    FakeFrame* active = nullptr;
    FakeChain* caller = nullptr;
    int32_t reason = 0;
};

// A stepper logs what is asked of it and passes a step on to its thread's path. Its second
// interface is a member offered beside its own.
struct FakeStepper : StubICorDebugStepper {
    struct Second : StubICorDebugStepper2 {
        explicit Second(FakeLog& l) : log(l) {}
        HRESULT STDMETHODCALLTYPE SetJMC(BOOL on) override { return log.call("SetJMC " + std::to_string(on)); }
        FakeLog& log;
    };
    explicit FakeStepper(FakeLog& l) : log(l), second(l) { offer(IID_ICorDebugStepper2, &second); }
    HRESULT STDMETHODCALLTYPE IsActive(BOOL* out) override {
        if (standInFails("IsActive")) return E_FAIL;
        *out = active;
        return S_OK;
    }
    BOOL active = FALSE;
    HRESULT STDMETHODCALLTYPE SetInterceptMask(CorDebugIntercept m) override {
        return log.call("SetInterceptMask " + std::to_string(int(m)));
    }
    HRESULT STDMETHODCALLTYPE SetUnmappedStopMask(CorDebugUnmappedStop m) override {
        return log.call("SetUnmappedStopMask " + std::to_string(int(m)));
    }
    HRESULT STDMETHODCALLTYPE Step(BOOL stepIn) override {
        HRESULT hr = log.call("Step " + std::to_string(stepIn));
        // Only a step the log accepted moves the thread, so one refused through the failing set
        // changes nothing. A stepper without a thread just logs.
        if (SUCCEEDED(hr) && thread) standInStepAsked(*thread, *this, stepIn ? "into" : "over");
        return hr;
    }
    HRESULT STDMETHODCALLTYPE StepOut() override {
        HRESULT hr = log.call("StepOut");
        if (SUCCEEDED(hr) && thread) standInStepAsked(*thread, *this, "out");
        return hr;
    }
    FakeLog& log;
    Second second;
    // Set by FakeThread::CreateStepper; null for a stepper made any other way.
    FakeThread* thread = nullptr;
};

// An evaluation that runs nothing: the calls are logged, and the outcome is whatever has been put
// in `result`.
struct FakeEval : StubICorDebugEval {
    // Calls with type arguments: logged with the count and element type of each type argument.
    struct Second : StubICorDebugEval2 {
        explicit Second(FakeLog& l) : log(l) {}
        HRESULT STDMETHODCALLTYPE CallParameterizedFunction(ICorDebugFunction*, ULONG32 nTypes, ICorDebugType** types,
                                                            ULONG32 n, ICorDebugValue**) override {
            // Two type arguments of element types 8 and 14 with three arguments give
            // "CallParameterizedFunction 2 8 14 args 3". A null type is logged as 0.
            std::string text = "CallParameterizedFunction " + std::to_string(nTypes);
            for (ULONG32 i = 0; i < nTypes; ++i) {
                int32_t ty = 0;
                if (types[i]) types[i]->GetType(&ty);
                text.append(1, ' ').append(std::to_string(ty));
            }
            return log.call(text.append(" args ").append(std::to_string(n)));
        }
        FakeLog& log;
    };
    explicit FakeEval(FakeLog& l) : StubICorDebugEval(IID_ICorDebugEval), log(l), second(l) {
        offer(IID_ICorDebugEval2, &second);
    }
    HRESULT STDMETHODCALLTYPE Abort() override { return log.call("Abort"); }
    // The value the evaluation gave, handed on with a reference; none when it gave none.
    HRESULT STDMETHODCALLTYPE GetResult(ICorDebugValue** out) override {
        *out = result;
        if (result) result->AddRef();
        return result ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE NewString(const WCHAR* text) override {
        std::string s;
        // Each character is cut down to one byte, so plain ASCII text appears in the log as it was
        // given. The text must not be null.
        for (const WCHAR* c = text; *c; ++c) s += char(*c);
        return log.call("NewString " + s);
    }
    // The value a test put in created; else, as the runtime does, a new zero value of the type
    // (a null reference for a class), kept as long as the evaluation.
    HRESULT STDMETHODCALLTYPE CreateValue(int32_t ty, IUnknown*, ICorDebugValue** out) override;
    // Only the number of arguments is logged; function and values are ignored, and `result` is
    // left as it was.
    HRESULT STDMETHODCALLTYPE CallFunction(ICorDebugFunction*, ULONG32 n, ICorDebugValue**) override {
        return log.call("CallFunction " + std::to_string(n));
    }
    HRESULT STDMETHODCALLTYPE NewObjectNoConstructor(IUnknown* cls) override {
        // The added word tells a given class from a null one. It follows a space, so the failing
        // set sees the same name in both cases.
        return log.call(std::string("NewObjectNoConstructor") + (cls ? " class" : ""));
    }
    FakeLog& log;
    Second second;
    ICorDebugValue* result = nullptr;
    ICorDebugValue* created = nullptr;
    // A shared_ptr to void remembers how to destroy what it was made from, so values of different
    // types can be kept here together.
    std::vector<std::shared_ptr<void>> made;
};

// A thread with its stack and the tools the debugger makes on it. It owns its steppers and
// evaluations, which stay until the thread ends; process, chain, frame, registers and exception
// are borrowed.
struct FakeThread : StubICorDebugThread {
    FakeThread(FakeLog& l, DWORD osId)
        : StubICorDebugThread(IID_ICorDebugThread), log(l), id(osId), describedId(osId) {}
    HRESULT STDMETHODCALLTYPE GetID(DWORD* out) override {
        *out = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateStepper(ICorDebugStepper** out) override {
        if (standInFails("CreateStepper")) return E_FAIL;
        steppers.push_back(std::make_unique<FakeStepper>(log));
        // This link is what lets a later Step or StepOut reach the thread's path.
        steppers.back()->thread = this;
        *out = steppers.back().get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateEval(ICorDebugEval** out) override {
        if (standInFails("CreateEval")) return E_FAIL;
        evals.push_back(std::make_unique<FakeEval>(log));
        *out = evals.back().get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetActiveChain(ICorDebugChain** out) override {
        if (standInFails("GetActiveChain")) return E_FAIL;
        *out = chain;
        if (chain) chain->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetActiveFrame(ICorDebugFrame** out) override {
        if (standInFails("GetActiveFrame")) return E_FAIL;
        *out = frame;
        if (frame) frame->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProcess(ICorDebugProcess** out) override {
        *out = process;
        if (process) process->AddRef();
        return process ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetRegisterSet(ICorDebugRegisterSet** out) override {
        *out = registers;
        if (registers) registers->AddRef();
        return registers ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE EnumerateChains(void** out) override {
        if (standInFails("EnumerateChains")) return E_FAIL;
        std::vector<ICorDebugChain*> all;
        // Goes from the active chain to ever older ones, so the `caller` links must end in null.
        // The list is fixed here, before the enumeration is handed out.
        for (FakeChain* c = chain; c; c = c->caller) all.push_back(c);
        *out = static_cast<ICorDebugChainEnum*>(new FakeEnum<ICorDebugChainEnum, ICorDebugChain>(all));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentException(ICorDebugValue** out) override {
        *out = exception;
        if (exception) exception->AddRef();
        // Logged, unlike the lookups above. A thread without an exception still answers S_OK, with
        // null.
        return log.call("GetCurrentException");
    }
    ICorDebugValue* exception = nullptr;
    // Leaves `exception` as it is, so a later GetCurrentException gives the same value again.
    HRESULT STDMETHODCALLTYPE ClearCurrentException() override { return log.call("ClearCurrentException"); }
    FakeLog& log;
    // What GetID answers and FakeProcess::GetThread compares with, not describedId.
    DWORD id;
    // The id the description gives; a program's main thread answers the real thread's id instead.
    DWORD describedId;
    bool isMain = false;
    ICorDebugProcess* process = nullptr;
    FakeChain* chain = nullptr;
    // Stored apart from the active chain's own `active` frame. Code that moves the thread has to
    // set both if GetActiveFrame and the chain are to agree.
    FakeFrame* frame = nullptr;
    ICorDebugRegisterSet* registers = nullptr;  // none: the runtime gives no register set
    std::vector<std::unique_ptr<FakeStepper>> steppers;
    std::vector<std::unique_ptr<FakeEval>> evals;
    // Where the thread's steps end, when its description gives a path.
    std::shared_ptr<StandInThreadPath> path;
};

// A handle to a value. Dispose is only logged; the object belongs to its FakeValue and remains
// usable by it.
struct FakeHandle : StubICorDebugHandleValue {
    explicit FakeHandle(FakeLog& l) : log(l) {}
    HRESULT STDMETHODCALLTYPE Dispose() override { return log.call("Dispose"); }
    FakeLog& log;
};

// A value on the heap, there so that a handle to it can be asked for through its second interface.
struct FakeValue : StubICorDebugValue {
    struct Heap2 : StubICorDebugHeapValue2 {
        explicit Heap2(FakeValue& v) : value(v) {}
        HRESULT STDMETHODCALLTYPE CreateHandle(CorDebugHandleType type, ICorDebugHandleValue** out) override {
            // The kind of handle shows only in the log. Every successful request answers the same
            // member, so two handles to one value are the same object.
            if (FAILED(value.log.call("CreateHandle " + std::to_string(int(type))))) return E_FAIL;
            *out = &value.handle;
            return S_OK;
        }
        FakeValue& value;
    };
    // heap2 is given a value that is still being built. That works because its constructor only
    // keeps the reference; it must not use the value's members, as `handle` does not exist yet.
    explicit FakeValue(FakeLog& l) : log(l), heap2(*this), handle(l) { offer(IID_ICorDebugHeapValue2, &heap2); }
    FakeLog& log;
    Heap2 heap2;
    FakeHandle handle;
};

// A source document, known by its address alone. As with the other names here, the length includes
// the terminator and the text is copied only when it fits whole.
struct FakeDocument : StubISymUnmanagedDocument {
    explicit FakeDocument(std::wstring u) : StubISymUnmanagedDocument(IID_ISymUnmanagedDocument), url(std::move(u)) {}
    HRESULT STDMETHODCALLTYPE GetURL(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        *length = ULONG32(url.size() + 1);
        if (buf && size >= url.size() + 1) std::memcpy(buf, url.c_str(), (url.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    std::wstring url;
};

// A symbol file with its documents, in the order the reader lists them.
struct FakeReader : StubISymUnmanagedReader {
    explicit FakeReader(FakeLog& l) : log(l) {}
    HRESULT STDMETHODCALLTYPE GetDocuments(ULONG32 size, ULONG32* count, ISymUnmanagedDocument** out) override {
        *count = ULONG32(docs.size());
        // The count is always that of the whole list; a null out asks for it alone. At most `size`
        // documents are handed out, each with a reference.
        for (ULONG32 i = 0; out && i < size && i < docs.size(); ++i) {
            out[i] = docs[i].get();
            docs[i]->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize(IUnknown*, const WCHAR*, const WCHAR*, IStream*) override {
        // The same line as FakeCorDebug::Initialize writes, so naming it in the failing set
        // refuses both.
        return log.call("Initialize");
    }
    HRESULT STDMETHODCALLTYPE GetSymbolStoreFileName(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        *length = ULONG32(storeName.size() + 1);
        if (buf && size >= storeName.size() + 1)
            std::memcpy(buf, storeName.c_str(), (storeName.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMethod(mdMethodDef token, ISymUnmanagedMethod** out) override {
        // A method without an entry fails with E_FAIL and null in out.
        auto it = methods.find(token);
        *out = it == methods.end() ? nullptr : it->second.get();
        if (!*out) return E_FAIL;
        (*out)->AddRef();
        return S_OK;
    }
    FakeLog& log;
    std::wstring storeName = L"C:\\app\\Calc.pdb";
    std::vector<std::unique_ptr<FakeDocument>> docs;
    // Documents points name that the reader does not list (a stale symbol file).
    std::vector<std::unique_ptr<FakeDocument>> strayDocs;
    std::map<mdMethodDef, std::unique_ptr<FakeSymMethod>> methods;
};

// The symbol binder: a reader for each module file that has symbols.
struct FakeBinder : StubISymUnmanagedBinder2 {
    FakeBinder(FakeLog& l, bool second) : StubISymUnmanagedBinder2(IID_ISymUnmanagedBinder), log(l) {
        // The newer interface is offered only on request, so a caller that queries for it can be
        // made to fall back to GetReaderForFile.
        if (second) offer(IID_ISymUnmanagedBinder2, this);
    }
    HRESULT give(const WCHAR* file, ISymUnmanagedReader** out) {
        *out = nullptr;
        // The path has to match the map's key exactly, including case and slashes. A null file is
        // looked up as an empty name.
        auto it = readers.find(file ? file : L"");
        if (it == readers.end()) return E_FAIL;
        *out = it->second;
        it->second->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetReaderForFile(IUnknown*, const WCHAR* file, const WCHAR* searchPath,
                                               ISymUnmanagedReader** out) override {
        *out = nullptr;
        // Kept before the log decides, so the path of a refused request can be read afterwards as
        // well. Null is kept as an empty path.
        lastSearchPath = searchPath ? searchPath : L"";
        return FAILED(log.call("GetReaderForFile")) ? E_FAIL : give(file, out);
    }
    HRESULT STDMETHODCALLTYPE GetReaderForFile2(IUnknown*, const WCHAR* file, const WCHAR* searchPath, ULONG32 policy,
                                                ISymUnmanagedReader** out) override {
        *out = nullptr;
        lastSearchPath = searchPath ? searchPath : L"";
        // The failing set compares whole names, so "GetReaderForFile" does not refuse this call;
        // each of the two requests has to be named separately.
        return FAILED(log.call("GetReaderForFile2 " + std::to_string(policy))) ? E_FAIL : give(file, out);
    }
    FakeLog& log;
    // Borrowed readers by module path; a module missing here is one without symbols.
    std::map<std::wstring, FakeReader*> readers;
    // The search path of the last request for a reader.
    std::wstring lastSearchPath;
};

inline HRESULT FakeProcess::GetThread(DWORD threadId, ICorDebugThread** out) {
    if (standInFails("GetThread")) return E_FAIL;
    // Compares the ids the threads answer now. A thread whose id was replaced by a real one is no
    // longer found under its described id.
    for (FakeThread* t : threads)
        if (t->id == threadId) {
            *out = t;
            t->AddRef();
            return S_OK;
        }
    return E_INVALIDARG;
}

inline HRESULT FakeProcess::EnumerateThreads(void** out) {
    // Copied into a list of interface pointers, since the enumeration hands out that type. The
    // caller gets a snapshot and frees it with its last Release.
    std::vector<ICorDebugThread*> all(threads.begin(), threads.end());
    *out = static_cast<ICorDebugThreadEnum*>(new FakeEnum<ICorDebugThreadEnum, ICorDebugThread>(all));
    return S_OK;
}

// A class the runtime reports loaded.
struct FakeClass : StubICorDebugClass {
    // The module must not be null, as GetModule references it unchecked.
    FakeClass(ICorDebugModule* m, mdTypeDef t) : StubICorDebugClass(IID_ICorDebugClass), module(m), token(t) {}
    HRESULT STDMETHODCALLTYPE GetModule(ICorDebugModule** out) override {
        if (standInFails("GetModule")) return E_FAIL;
        *out = module;
        module->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetToken(mdTypeDef* out) override {
        if (standInFails("GetToken")) return E_FAIL;
        *out = token;
        return S_OK;
    }
    // Static fields by token, handed on with a reference; any other fails.
    HRESULT STDMETHODCALLTYPE GetStaticFieldValue(mdFieldDef field, ICorDebugFrame*, ICorDebugValue** out) override {
        if (standInFails("GetStaticFieldValue")) return E_FAIL;
        // The frame argument is ignored: a static has one value here for all threads. A token
        // mapped to null fails like an unknown one.
        auto it = statics.find(field);
        *out = it == statics.end() ? nullptr : it->second;
        if (!*out) return E_FAIL;
        (*out)->AddRef();
        return S_OK;
    }
    ICorDebugModule* module;
    mdTypeDef token;
    std::map<mdFieldDef, ICorDebugValue*> statics;
};

// A managed debugging assistant's report; the texts are handed out as far as the buffer holds.
struct FakeMDA : StubICorDebugMDA {
    FakeMDA(std::wstring n, std::wstring d) : name(std::move(n)), description(std::move(d)) {}
    static HRESULT give(const std::wstring& text, ULONG32 size, ULONG32* length, WCHAR* buf) {
        *length = ULONG32(text.size() + 1);
        if (buf && size) {
            // Unlike the other names here, a text too long for the buffer is cut. "Loader" with
            // size 4 gives "Load"; with 6 it gives the whole word without a terminator, and from 7
            // on the terminator is added. The length answered is 7 each time, so a caller can tell
            // that its buffer was too small.
            size_t n = std::min<size_t>(size, text.size());
            std::memcpy(buf, text.c_str(), n * sizeof(WCHAR));
            if (n < size) buf[n] = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        return give(name, size, length, buf);
    }
    HRESULT STDMETHODCALLTYPE GetDescription(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        return give(description, size, length, buf);
    }
    std::wstring name, description;
};

// Ties a real program to a FakeProcess: the first one waiting in toStart, else a new one. The
// process comes back with a reference for the caller, who passes it on without adding another.
inline FakeProcess& FakeCorDebug::adopt(DWORD id, HANDLE process, DWORD mainThreadId) {
    FakeProcess* taken = nullptr;
    if (!toStart.empty()) {
        taken = toStart.front();
        // Taken off at once, so that each described process stands for one program and the next
        // start gets the next in line.
        toStart.erase(toStart.begin());
    } else {
        taken = started.emplace_back(std::make_unique<FakeProcess>(*log)).get();
    }
    FakeProcess& p = *taken;
    p.id = id;
    p.mainThreadId = mainThreadId;
    // The process gets a handle of its own with the same rights, so it does not depend on when the
    // caller closes the one passed in.
    DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &p.handle, 0, FALSE, DUPLICATE_SAME_ACCESS);
    // Filed before onStart runs, so the callback can already find the process by its id, with
    // handle and main thread id in place.
    processes[id] = &p;
    p.AddRef();
    if (onStart) onStart(p);
    return p;
}

// A process as the runtime's publisher lists it.
struct FakePublishProcess : StubICorPublishProcess {
    // The name and kind are fixed here and not checked against the system; a listed process need
    // not be running.
    FakePublishProcess(unsigned processId, std::wstring n, bool isManaged)
        : id(processId), name(std::move(n)), managed(isManaged) {}
    HRESULT STDMETHODCALLTYPE IsManaged(BOOL* out) override {
        *out = managed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProcessID(unsigned* out) override {
        *out = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(ULONG32 size, ULONG32* length, WCHAR* buf) override {
        *length = ULONG32(name.size() + 1);
        if (buf && size >= name.size() + 1) std::memcpy(buf, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    unsigned id;
    std::wstring name;
    bool managed;
};

// The publisher lists the description's processes.
struct FakePublisher : StubICorPublish {
    // Lists processes without attaching to them. It owns the entries, so it must outlive the
    // enumerations it hands out.
    explicit FakePublisher(FakeLog& l) : StubICorPublish(IID_ICorPublish), log(l) {}
    HRESULT STDMETHODCALLTYPE EnumProcesses(DWORD kinds, ICorPublishProcessEnum** out) override {
        // The kinds asked for are only logged, not used to filter: managed and other processes are
        // listed alike, and IsManaged tells them apart.
        if (FAILED(log.call("EnumProcesses " + std::to_string(kinds)))) return E_FAIL;
        std::vector<ICorPublishProcess*> all;
        for (auto& p : processes) all.push_back(p.get());
        *out = new FakeEnum<ICorPublishProcessEnum, ICorPublishProcess, ICorPublishEnum>(all);
        return S_OK;
    }
    FakeLog& log;
    std::vector<std::unique_ptr<FakePublishProcess>> processes;
};
