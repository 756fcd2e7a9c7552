// The stand-in runtime as a JSON description tells it: processes with their application domains,
// modules (metadata from the named files, symbols with their documents), threads with chains of
// frames, and the calls that fail. All objects live as long as the runtime.
//
//   {"fail": ["Stop"], "binder": "new",
//    "processes": [{"id": 4242, "name": "Calc.exe", "managed": true,
//      "domains": [{"id": 1, "name": "Calc.exe"}],
//      "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1,
//                   "dynamic": false, "mvid": [16 bytes],
//                   "symbols": {"file": "C:\\app\\Calc.pdb", "documents": ["D:\\build\\Calc\\Calc.cs"]}}],
//      "threads": [{"id": 501, "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add", "il": 10}], []]}]}]}
//
// A process's "values" name the values its frames and classes hand out (see
// StandInValueDescription.cpp); a frame lists them as "locals" and "args", and "native": OFFSET
// makes it a frame without IL, "nativeOffset": OFFSET a frame with IL whose compiled code is at
// that offset. A thread with "main": true is a started program's main thread: it answers that
// thread's real id (its described id still names it). A thread's "registers" lists its nine register values in the
// runtime's x86 order (none: the runtime gives the thread no register set). A module's "classes" give static fields by
// field name, its "constants" the constants of literal fields.
//
// A module's symbols may name "methods" by name with their sequence points and scopes (see
// StandInRuntime.cpp); its "code" gives methods compiled code: {"Add": {"native": [bytes],
// "map": [[il, native start, native end]]}}.
//
// A thread's "path" lists where its steps end, in order: {"step": "over", "into" or "out",
// "frames": [frames as in a chain]}; each step the debugger asks for takes the next place once
// the step completes (StandInPaths.h).
//
// A process with "start": true stands for the next program the runtime starts or attaches (its
// id becomes that program's); a process's "script" lists the callbacks it reports once started
// or attached (see StandInScript.h).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "StandInObjects.h"
#include "StandInRegisters.h"

// A description's UTF-8 text as the runtime's objects hold it.
std::wstring standInWide(const std::string& utf8);

class StandInRuntime {
public:
    // fileDir: the folder of the module files the description names. A description that cannot
    // be played throws std::runtime_error saying what is wrong.
    StandInRuntime(const std::string& description, const std::string& fileDir);
    ~StandInRuntime();
    StandInRuntime(const StandInRuntime&) = delete;
    StandInRuntime& operator=(const StandInRuntime&) = delete;

    FakeProcess& process(DWORD id);
    FakeAppDomain& domain(DWORD processId, ULONG32 id);
    FakeModule& module(DWORD processId, const std::wstring& name);
    FakeThread& thread(DWORD processId, DWORD id);
    // A method's token in a module, by name; 0 when the module defines none of that name.
    mdMethodDef method(DWORD processId, const std::wstring& moduleName, const std::string& name);
    // The register set of a thread of the description, made for it when it had none.
    FakeRegisterSet& registers(DWORD processId, DWORD threadId);
    // A value of the process's description by name; refused when there is none.
    ICorDebugValue* value(DWORD processId, const std::string& name);

    FakeLog log;
    FakeCorDebug corDebug;
    FakePublisher publisher{log};
    std::unique_ptr<FakeBinder> binder;  // none unless the description names one
    bool binderIsNew = false;

private:
    struct Process {
        DWORD id;
        std::unique_ptr<FakeProcess> process;
        std::deque<std::unique_ptr<FakeAppDomain>> domains;
        std::deque<std::unique_ptr<FakeModule>> modules;
        std::deque<std::unique_ptr<FakeThread>> threads;
        std::string script;  // the callbacks as JSON text; empty for none
        std::map<std::string, ICorDebugValue*> values;
    };
    Process& find(DWORD id);
    // Takes the program the runtime started or attached; plays the process's script.
    void started(FakeProcess& process);
    // Makes the values of a process's description (its JSON text), the classes they name and the
    // modules' static fields and constants.
    void describeValues(Process& proc, const std::string& description);
    ICorDebugValue* valueIn(Process& proc, const std::string& name);
    // A chain of frames as the description's JSON text lists them, innermost first.
    FakeChain& describeChain(Process& proc, const std::string& framesJson);
    FakeClass& classOf(Process& proc, const std::string& moduleName, const std::string& className);
    std::deque<std::shared_ptr<void>> valueObjects;
    std::map<std::pair<FakeModule*, mdTypeDef>, std::unique_ptr<FakeClass>> classes;
    std::deque<Process> processes;
    std::deque<std::unique_ptr<FakeReader>> readers;
    std::deque<std::unique_ptr<FakeFrame>> frames;
    std::deque<std::unique_ptr<FakeChain>> chains;
    std::deque<std::unique_ptr<FakeRegisterSet>> registerSets;
};
