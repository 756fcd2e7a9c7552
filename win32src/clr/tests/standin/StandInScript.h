// The callbacks a started or attached process of the stand-in runtime reports, as its description
// scripts them. They are made on a thread of the runtime's own, one at a time: each after the one
// before has returned and the debugger has continued the process since it was made.
//
//   "script": [{"event": "CreateProcess"},
//              {"event": "CreateAppDomain", "domain": 1},
//              {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
//              {"event": "CreateThread", "domain": 1, "thread": 501},
//              {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "C:\\app\\Calc.exe",
//               "method": "Add", "repeat": 1000}]
//
// "event" names any callback of the two callback interfaces (the second interface's exception is
// "Exception2"). The objects are the process's own: "domain" and "thread" by id, "module" by name
// with "method" (a function, or the last breakpoint set in it for Breakpoint and
// BreakpointSetError) or "class" (a type token); a thread's last stepper or evaluation for
// StepComplete, EvalComplete and EvalException; EvalComplete's "result" names the value of the
// process's description the evaluation gave. Numbers and texts: "unhandled", "type", "flags",
// "reason", "level", "switch", "message", "parent", "name", "description", "hr", "code",
// "connection". A step may wait before it is made: "delayMs", "whenEnded" for the program's end,
// or "awaitLine" (with "awaitCount", default 1) until the runtime's log holds that line so often. A StepComplete
// with "awaitStep": true waits for the thread's next step and reports it with that step's stepper,
// the thread moved along its path (StandInPaths.h). "continued": false
// makes the next step follow without waiting for a continue.
#pragma once

#include <string>

#include "CorDebugCallback.h"

class StandInRuntime;
struct FakeProcess;

// Plays the script on a thread of its own; handler is the debugger's callback object at the start
// (held by the script, which keeps reporting to it when the debugger sets another one). Each step
// is logged "fire EVENT"; a step not continued within half a minute ends the script, logged
// "script stalled at EVENT".
void playStandInScript(StandInRuntime& runtime, FakeProcess& process, const std::string& script, IUnknown* handler);
