// The machine's processes and a process's modules, for the session's process listing and the
// process object: psapi on the NT family (under WOW64 only the 32-bit processes), ToolHelp on 9x.
// An iterator reads its helper's picture of the list: it must not outlive the helper nor span a
// refresh.
#pragma once

#include <cstdint>

#include "PsHelperCalls.h"

namespace kvn {

class ProcInfoIterator {
public:
    virtual ~ProcInfoIterator() = default;
    virtual bool refreshModules() = 0;
    // Moves to the next process; false at the end.
    virtual bool next() = 0;
    virtual uint32_t pid() = 0;
    // The process's image name into buf (len bytes).
    virtual int name(char* buf, int len) = 0;
    // Up to max module handles into out; answers the process's module count (9x: max when non-zero).
    virtual int modules(NatHmodule* out, int max) = 0;
    virtual int moduleBaseName(NatHmodule mod, char* buf, int len) = 0;
    virtual int moduleFileName(NatHmodule mod, char* buf, int len) = 0;
    virtual bool moduleInfo(NatHmodule mod, NatModuleInfo* out) = 0;
};

class PsHelper {
public:
    // The form that suits the platform GetVersionExA reports.
    static PsHelper* create();
    virtual ~PsHelper() = default;
    // Takes a new picture of the process list.
    virtual bool refresh() = 0;
    // An iterator on that process (owned by the caller), or null.
    virtual ProcInfoIterator* find(uint32_t pid) = 0;
    virtual ProcInfoIterator* first() = 0;
};

// dwPlatformId of GetVersionExA.
uint32_t getWin32Platform();

class PsHelper_NTImpl : public PsHelper {
public:
    PsHelper_NTImpl();
    ~PsHelper_NTImpl() override;
    bool refresh() override;
    ProcInfoIterator* find(uint32_t pid) override;
    ProcInfoIterator* first() override;

    uint32_t* pids;
    uint32_t capacity;  // bytes
    uint32_t count = 0;
};

class ProcInfoIterator_NTImpl : public ProcInfoIterator {
public:
    ProcInfoIterator_NTImpl(PsHelper_NTImpl& owner, uint32_t index);
    ~ProcInfoIterator_NTImpl() override;
    bool refreshModules() override { return true; }
    bool next() override;
    uint32_t pid() override;
    int name(char* buf, int len) override;
    int modules(NatHmodule* out, int max) override;
    int moduleBaseName(NatHmodule mod, char* buf, int len) override;
    int moduleFileName(NatHmodule mod, char* buf, int len) override;
    bool moduleInfo(NatHmodule mod, NatModuleInfo* out) override;

private:
    void open();
    void close();
    void* process = nullptr;
    PsHelper_NTImpl& owner;
    uint32_t index;
};

class PsHelper_9xImpl : public PsHelper {
public:
    ~PsHelper_9xImpl() override;
    bool refresh() override;
    ProcInfoIterator* find(uint32_t pid) override;
    ProcInfoIterator* first() override;

    void* snapshot = nullptr;
};

class ProcInfoIterator_9xImpl : public ProcInfoIterator {
public:
    ProcInfoIterator_9xImpl(PsHelper_9xImpl& owner, const NatProcessEntry32& entry);
    ~ProcInfoIterator_9xImpl() override;
    bool refreshModules() override;
    bool next() override;
    uint32_t pid() override { return record.th32ProcessID; }
    int name(char* buf, int len) override;
    int modules(NatHmodule* out, int max) override;
    int moduleBaseName(NatHmodule mod, char* buf, int len) override;
    int moduleFileName(NatHmodule mod, char* buf, int len) override;
    bool moduleInfo(NatHmodule mod, NatModuleInfo* out) override;

private:
    bool findModule(NatHmodule mod, NatModuleEntry32& entry);
    PsHelper_9xImpl& owner;
    NatProcessEntry32 record;
    void* moduleSnapshot = nullptr;
};

}  // namespace kvn
