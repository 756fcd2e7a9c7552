// One internal debug event of a Win64 process: the event base with the Win32 record it came from
// and the data of its kind.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DbgEvent.h"
#include "W64EventOwners.h"

class EvHndlr;
class ExecBkPt;
class IAddrBkPt;

namespace w64 {

class W64Event : public DbgEvent {
public:
    // The event concerns the process's current reporting thread. osEvent is the Win32 record
    // inside the OS event being processed, or null for an event the kernel makes itself.
    W64Event(W64EventProcess& proc, DbgEv_t code, DEBUG_EVENT* osEvent);

    DbgEvGroupTy_t evGroupType() override { return DbgEvGroupTy_WIN64; }
    W64EventProcess* ourProc() const { return w64Proc; }
    // The event's thread as a Win64 thread; null when it has none (or it is not one).
    W64EventThread* ourThread() const;

    DEBUG_EVENT* osEv;
    union Data {
        struct {
            bool wasSignaled;
            union {
                int32_t termSig;
                int32_t exitStatus;
            };
        } threadEnd;
        struct {
            int32_t sigNum;
        } stopSig;
        struct {
            uint64_t addr;
        } execBkPt;
        struct {
            bool isMemProt;
            ExecBkPt* bkPt;
            uint64_t addr;
        } execRangeBkPt;
        struct {
            uint64_t accessAddr;
        } accessFault;
        struct {
            uint64_t addr;
            IAddrBkPt* bp;
        } hwBkPt;
        struct {
            EvHndlr* hndlr;
        } completedHndlr;
        struct {
            int32_t sysNum;
            bool atEntry;
        } sysCall;
        struct {
            int32_t sigNum;
        } procStart;
    } data{};

private:
    W64EventProcess* w64Proc;
};

static_assert(sizeof(void*) != 8 || sizeof(W64Event::Data) == 24);

}  // namespace w64
