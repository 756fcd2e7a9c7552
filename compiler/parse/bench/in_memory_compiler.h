#pragma once
// The compiler started in this process for sources held in memory, as the benchmarks and the
// fuzzer use it: the library's state reset and started, a host that serves the sources as files
// Name.pas, takes written files without keeping them and hands every message line to the given
// function, and System (from the given text) and an empty SysInit added as sources. Written files are
// dropped unless they are to be kept. Units are
// compiled through the compile engine; a unit it uses is a listed one or compiled from its
// source first.

#include <string>

#include "host_callbacks.h"

struct UnitRecord;

using InMemoryMessageFn = decltype(HostCallbackTable::hostMultiLineMessage);

void StartInMemoryCompiler(InMemoryMessageFn messages, const char* systemSource);

// The source of the named unit, the file Name.pas (names compared without regard to case).
void AddInMemorySource(const char* name, const std::string& text);
// Forgets every file, sources and written ones.
void ClearInMemorySources();
// Whether the files the compiler writes (unit files among them) are kept, newer than the sources,
// to be read back by later compiles; at first they are dropped.
void KeepInMemoryWrittenFiles(bool keep);
// A file by its whole name (Name.xqu): given, its bytes as kept (or null), forgotten.
void AddInMemoryFile(const char* fileName, const std::string& bytes);
const std::string* InMemoryFileBytes(const char* fileName);
void RemoveInMemoryFile(const char* fileName);
// Compiles the named source as the main file of a job: its unit, or null when the compile failed.
UnitRecord* CompileInMemory(const char* name);
// Frees every unit and the engine's contexts; the sources stay.
void ReleaseInMemoryUnits();
