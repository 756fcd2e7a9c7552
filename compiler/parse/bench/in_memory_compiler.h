#pragma once
// The compiler started in this process for sources held in memory, as the benchmarks and the
// fuzzer use it: the library's state reset and started, a host that serves the sources as files
// Name.pas, takes written files without keeping them and hands every message line to the given
// function, and System (from the given text) and an empty SysInit added as sources. Units are
// compiled through the compile engine; a unit it uses is a listed one or compiled from its
// source first.

#include <string>

#include "host_callbacks.h"

struct UnitRecord;

using InMemoryMessageFn = decltype(HostCallbackTable::hostMultiLineMessage);

void StartInMemoryCompiler(InMemoryMessageFn messages, const char* systemSource);

// The source of the named unit (names compared without regard to case).
void AddInMemorySource(const char* name, const std::string& text);
void ClearInMemorySources();
// Compiles the named source as the main file of a job: its unit, or null when the compile failed.
UnitRecord* CompileInMemory(const char* name);
// Frees every unit and the engine's contexts; the sources stay.
void ReleaseInMemoryUnits();
