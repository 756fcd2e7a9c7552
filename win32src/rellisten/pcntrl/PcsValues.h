// Values of a debuggee that the client names by id: the rule program that builds them, following
// references, the value-handle commands and the value reply.
#pragma once

#include <cstdint>
#include <string>

#include "CorDebug.h"

class CmdProcCreateValI;
class CmdProcSetCachedVal;
class CmdSeqValI;
class CmdWords;
class PCSProcState;
class WMCPCntrlEndPoint;
class WMCPcntrlSrv;
class WMCValueReply;
struct ValIRule;

// Another interface of a runtime object, with its own reference; none when it has none.
template <class I>
I* pcsQuery(IUnknown* from, const IID& iid) {
    void* out = nullptr;
    if (!from || FAILED(from->QueryInterface(iid, &out))) return nullptr;
    return static_cast<I*>(out);
}

// Status words of a rule program.
enum PcsValIStatus : int32_t {
    ValIStatus_NONE = 0,
    ValIStatus_NULL = -1,
    ValIStatus_NOT_AGGR = -2,
    ValIStatus_UNAVAILABLE = -3,
    ValIStatus_STRING_PENDING = -4,
};

// The byte size of a primitive element type: 1, 2, 4 or 8; 0 for every other type.
int elemTypeSize(int elemTy);

// One step along a reference: replaces value by its target and answers true; false when value is
// no reference or is null (isNull tells which). refAddr, when given, receives the address held.
// A reference the runtime does not follow ends the walk as a null does; refused, when given, tells
// it apart.
bool derefOnce(ICorDebugValue*& value, bool& isNull, CORDB_ADDRESS* refAddr, bool* refused = nullptr);
// Follows references until a value that is none or a null; refAddr receives the first one's
// address. Answers the number of steps taken.
int doDerefs(ICorDebugValue*& value, bool& isNull, CORDB_ADDRESS* refAddr, bool* refused = nullptr);

// Evaluates one rule. prevVal: the previous rule's value, in and out. None when the rule gives
// no value (status then tells why, or stays as it was).
ICorDebugValue* valIFromRule(const ValIRule& rule, ICorDebugValue*& prevVal, PCSProcState& procState, int32_t& status,
                             CORDB_ADDRESS& refAddr);

// PROC_CREATE_VALI and the value-handle commands.
void doValICmd(WMCPcntrlSrv& srv, CmdProcCreateValI& cmd);
void doTestValICmd(WMCPcntrlSrv& srv, CmdSeqValI& cmd);
void doBindValICmd(WMCPcntrlSrv& srv, CmdSeqValI& cmd);
void doDeleteValICmd(WMCPcntrlSrv& srv, CmdWords& cmd);
void doBoxValICmd(WMCPcntrlSrv& srv, CmdWords& cmd);
void doGetCachedValCmd(WMCPcntrlSrv& srv, CmdWords& cmd);
void doSetCachedValCmd(WMCPcntrlSrv& srv, CmdProcSetCachedVal& cmd);
// CLASS_GET_FIELD_VAL and ARRAY_GET_VAL.
void doClassGetFieldValCmd(WMCPcntrlSrv& srv, CmdWords& cmd);
class CmdArrayGetVal;
void doArrayGetValCmd(WMCPcntrlSrv& srv, CmdArrayGetVal& cmd);

class PCSThread;
// The object of a thread's current exception (takes over exception's reference), with a reference
// of its own; none when the exception is null or no object. className: its class's name from the
// module's metadata, traced after traceLead.
ICorDebugObjectValue* pcsExceptionObject(PCSThread& thread, ICorDebugValue* exception, std::string& className,
                                         const char* traceLead);

// Builds the reply to a value of element type elemTy with command code; takes over iVal's
// reference. errorText, when given, is the whole answer. deep: objects and arrays go to the value
// cache. The reply is written to stream when one is given.
void doValReply(int elemTy, ICorDebugValue* iVal, uint32_t code, PCSProcState* procState, WMCPCntrlEndPoint* stream,
                const char* errorText, bool deep);
// Fills the object part of a reply; false when the value is no object.
bool getObjVal(ICorDebugValue* iVal, bool deep, PCSProcState* procState, WMCValueReply& reply);
