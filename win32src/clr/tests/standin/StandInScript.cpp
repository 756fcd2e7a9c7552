#include "StandInScript.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>

#include "StandInPaths.h"
#include "StandInRuntime.h"
#include "StandInValues.h"

namespace {

// What one played script holds: the callback interfaces it reports to and the objects and texts
// its callbacks name, alive as long as the runtime.
struct StandInScriptRun {
    StandInScriptRun(StandInRuntime& r, FakeProcess& p, nlohmann::json s)
        : runtime(r), process(p), steps(std::move(s)) {}
    StandInRuntime& runtime;
    FakeProcess& process;
    nlohmann::json steps;
    ICorDebugManagedCallback* first = nullptr;
    ICorDebugManagedCallback2* second = nullptr;
    std::deque<std::unique_ptr<FakeClass>> classes;
    std::deque<std::unique_ptr<FakeMDA>> assistants;
    std::deque<std::unique_ptr<FakeObject>> exceptions;
    std::deque<std::wstring> texts;
};

// The objects a step names; null where it names none.
struct StandInStepObjects {
    FakeAppDomain* domain = nullptr;
    FakeThread* thread = nullptr;
    FakeModule* module = nullptr;
    FakeFunction* function = nullptr;
    FakeBreakpoint* breakpoint = nullptr;
};

StandInStepObjects scriptObjects(StandInScriptRun& run, const nlohmann::json& step) {
    StandInStepObjects o;
    DWORD pid = run.process.id;
    if (step.contains("domain")) o.domain = &run.runtime.domain(pid, step["domain"].get<ULONG32>());
    if (step.contains("thread")) o.thread = &run.runtime.thread(pid, step["thread"].get<DWORD>());
    if (step.contains("module")) o.module = &run.runtime.module(pid, standInWide(step["module"].get<std::string>()));
    if (o.module && step.contains("method")) {
        mdMethodDef tok = o.module->import.findToken(0x06, step["method"].get<std::string>());
        if (tok) o.function = &o.module->function(tok);
        // The debugger sets a method's breakpoint in its compiled code where it has some.
        if (o.function && !o.function->code.breakpoints.empty())
            o.breakpoint = o.function->code.breakpoints.back().get();
        else if (o.function && o.function->compiled && !o.function->compiled->breakpoints.empty())
            o.breakpoint = o.function->compiled->breakpoints.back().get();
    }
    return o;
}

WCHAR* scriptText(StandInScriptRun& run, const nlohmann::json& step, const char* key) {
    if (!step.contains(key)) return nullptr;
    return run.texts.emplace_back(standInWide(step[key].get<std::string>())).data();
}

// Makes one callback; false for a name no callback has.
// stepped: the stepper whose step an "awaitStep" step waited for.
bool scriptFire(StandInScriptRun& run, const nlohmann::json& step, const std::string& event, FakeStepper* stepped) {
    StandInStepObjects o = scriptObjects(run, step);
    ICorDebugManagedCallback& cb = *run.first;
    ICorDebugManagedCallback2& cb2 = *run.second;
    FakeProcess* p = &run.process;
    ICorDebugAppDomain* d = o.domain;
    ICorDebugThread* t = o.thread;
    ICorDebugBreakpoint* bp = o.breakpoint;
    ICorDebugFunction* f = o.function;
    DWORD flags = step.value("flags", DWORD(0));
    LONG level = step.value("level", LONG(0));
    ICorDebugStepper* stepper = stepped                                   ? stepped
                                : o.thread && !o.thread->steppers.empty() ? o.thread->steppers.back().get()
                                                                          : nullptr;
    ICorDebugEval* eval = o.thread && !o.thread->evals.empty() ? o.thread->evals.back().get() : nullptr;
    ICorDebugClass* cls = nullptr;
    if (o.module && step.contains("class"))
        cls = run.classes.emplace_back(std::make_unique<FakeClass>(o.module, step["class"].get<mdTypeDef>())).get();
    ICorDebugAssembly* assembly = o.module ? &o.module->assembly : nullptr;
    // An exception step may name the thread's current exception: an object of the named class of
    // the step's module, or none (unreadable) for an empty name.
    if (o.thread && o.module && step.contains("exceptionClass")) {
        std::string name = step["exceptionClass"].get<std::string>();
        mdTypeDef tok = name.empty() ? 0 : o.module->import.findToken(0x02, name);
        ICorDebugModule* mod = o.module;
        FakeClass* xClass = tok ? run.classes.emplace_back(std::make_unique<FakeClass>(mod, tok)).get() : nullptr;
        o.thread->exception =
            xClass ? run.exceptions.emplace_back(std::make_unique<FakeObject>(run.runtime.log, xClass)).get() : nullptr;
    }
    if (event == "Breakpoint") {
        cb.Breakpoint(d, t, bp);
    } else if (event == "StepComplete") {
        cb.StepComplete(d, t, stepper, CorDebugStepReason(step.value("reason", 0)));
    } else if (event == "Break") {
        cb.Break(d, t);
    } else if (event == "Exception") {
        cb.Exception(d, t, step.value("unhandled", FALSE));
    } else if (event == "EvalComplete") {
        if (eval && step.contains("result"))
            static_cast<FakeEval*>(eval)->result = run.runtime.value(run.process.id, step["result"].get<std::string>());
        cb.EvalComplete(d, t, eval);
    } else if (event == "EvalException") {
        cb.EvalException(d, t, eval);
    } else if (event == "CreateProcess") {
        cb.CreateProcess(p);
    } else if (event == "ExitProcess") {
        cb.ExitProcess(p);
    } else if (event == "CreateThread") {
        cb.CreateThread(d, t);
    } else if (event == "ExitThread") {
        cb.ExitThread(d, t);
    } else if (event == "LoadModule") {
        cb.LoadModule(d, o.module);
    } else if (event == "UnloadModule") {
        cb.UnloadModule(d, o.module);
    } else if (event == "LoadClass") {
        cb.LoadClass(d, cls);
    } else if (event == "UnloadClass") {
        cb.UnloadClass(d, cls);
    } else if (event == "DebuggerError") {
        cb.DebuggerError(p, HRESULT(step.value("hr", 0)), step.value("code", DWORD(0)));
    } else if (event == "LogMessage") {
        cb.LogMessage(d, t, level, scriptText(run, step, "switch"), scriptText(run, step, "message"));
    } else if (event == "LogSwitch") {
        cb.LogSwitch(d, t, level, step.value("reason", ULONG(0)), scriptText(run, step, "switch"),
                     scriptText(run, step, "parent"));
    } else if (event == "CreateAppDomain") {
        cb.CreateAppDomain(p, d);
    } else if (event == "ExitAppDomain") {
        cb.ExitAppDomain(p, d);
    } else if (event == "LoadAssembly") {
        cb.LoadAssembly(d, assembly);
    } else if (event == "UnloadAssembly") {
        cb.UnloadAssembly(d, assembly);
    } else if (event == "ControlCTrap") {
        cb.ControlCTrap(p);
    } else if (event == "NameChange") {
        cb.NameChange(d, t);
    } else if (event == "UpdateModuleSymbols") {
        cb.UpdateModuleSymbols(d, o.module, nullptr);
    } else if (event == "EditAndContinueRemap") {
        cb.EditAndContinueRemap(d, t, f, TRUE);
    } else if (event == "BreakpointSetError") {
        cb.BreakpointSetError(d, t, bp, step.value("code", DWORD(0)));
    } else if (event == "FunctionRemapOpportunity") {
        cb2.FunctionRemapOpportunity(d, t, f, f, 0);
    } else if (event == "CreateConnection") {
        cb2.CreateConnection(p, step.value("connection", CONNID(0)), scriptText(run, step, "name"));
    } else if (event == "ChangeConnection") {
        cb2.ChangeConnection(p, step.value("connection", CONNID(0)));
    } else if (event == "DestroyConnection") {
        cb2.DestroyConnection(p, step.value("connection", CONNID(0)));
    } else if (event == "Exception2") {
        cb2.Exception(d, t, o.thread ? o.thread->frame : nullptr, 0,
                      CorDebugExceptionCallbackType(step.value("type", 1)), flags);
    } else if (event == "ExceptionUnwind") {
        cb2.ExceptionUnwind(d, t, CorDebugExceptionUnwindCallbackType(step.value("type", 1)), flags);
    } else if (event == "FunctionRemapComplete") {
        cb2.FunctionRemapComplete(d, t, f);
    } else if (event == "MDANotification") {
        FakeMDA& mda = *run.assistants.emplace_back(
            std::make_unique<FakeMDA>(standInWide(step.value("name", "")), standInWide(step.value("description", ""))));
        cb2.MDANotification(p, t, &mda);
    } else {
        return false;
    }
    return true;
}

// Waits until the process has been continued more often than `before`.
bool scriptContinued(FakeProcess& process, LONG before) {
    if (InterlockedCompareExchange(&process.continues, 0, 0) > before) return true;
    // Counted in before looking again: a continue either sees the waiter and signals, or came
    // before the count and is seen here.
    InterlockedIncrement(&process.continueWaiters);
    ULONGLONG deadline = GetTickCount64() + 30000;
    bool continued = true;
    while (InterlockedCompareExchange(&process.continues, 0, 0) <= before) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            continued = false;
            break;
        }
        WaitForSingleObject(process.continued, DWORD(deadline - now));
    }
    InterlockedDecrement(&process.continueWaiters);
    return continued;
}

DWORD WINAPI standInScriptThread(void* arg) {
    // The run is never freed: the debugger may still hold the objects its callbacks named.
    StandInScriptRun& run = *static_cast<StandInScriptRun*>(arg);
    FakeLog& log = run.runtime.log;
    try {
        for (const auto& step : run.steps) {
            std::string event = step.value("event", "");
            for (int i = step.value("repeat", 1); i > 0; --i) {
                if (step.contains("delayMs")) Sleep(step["delayMs"].get<DWORD>());
                if (step.value("whenEnded", false)) WaitForSingleObject(run.process.handle, 30000);
                if (step.contains("awaitLine")) {
                    std::string line = step["awaitLine"].get<std::string>();
                    size_t times = step.value("awaitCount", size_t(1));
                    for (int waited = 0; log.count(line) < times && waited < 30000; waited += 10) Sleep(10);
                }
                FakeStepper* stepped = nullptr;
                if (step.value("awaitStep", false) && step.contains("thread")) {
                    FakeThread& th = run.runtime.thread(run.process.id, step["thread"].get<DWORD>());
                    LONG asked = 0;
                    stepped = standInAwaitStepAsked(th, &asked);
                    if (!stepped || !scriptContinued(run.process, asked)) {
                        log.add("script stalled awaiting a step");
                        return 0;
                    }
                    standInTakeStep(th);
                }
                LONG before = InterlockedCompareExchange(&run.process.continues, 0, 0);
                log.add("fire " + event);
                if (!scriptFire(run, step, event, stepped)) {
                    log.add("script has no callback " + event);
                    break;
                }
                if (step.value("continued", true) && !scriptContinued(run.process, before)) {
                    log.add("script stalled at " + event);
                    return 0;
                }
            }
        }
    } catch (const std::exception& e) {
        log.add(std::string("script failed: ") + e.what());
    }
    log.add("script ended");
    return 0;
}

}  // namespace

void playStandInScript(StandInRuntime& runtime, FakeProcess& process, const std::string& script, IUnknown* handler) {
    auto* run = new StandInScriptRun(runtime, process, nlohmann::json::parse(script, nullptr, false));
    void* first = nullptr;
    void* second = nullptr;
    if (!handler || FAILED(handler->QueryInterface(IID_ICorDebugManagedCallback, &first)) ||
        FAILED(handler->QueryInterface(IID_ICorDebugManagedCallback2, &second)) || !run->steps.is_array()) {
        runtime.log.add("script not played");
        if (first) static_cast<IUnknown*>(first)->Release();
        if (second) static_cast<IUnknown*>(second)->Release();
        delete run;
        return;
    }
    run->first = static_cast<ICorDebugManagedCallback*>(first);
    run->second = static_cast<ICorDebugManagedCallback2*>(second);
    HANDLE thread = CreateThread(nullptr, 0, standInScriptThread, run, 0, nullptr);
    if (thread) CloseHandle(thread);
}
