#include "test_runtime_units.h"

// Raising exceptions and the handlers of exception frames on their exception paths, and the
// instances of classes the programs raise.
//
// An exception is raised through kernel32's RaiseException with the object and the place of the
// raise as its arguments, so that the system (or a debugger) sees it; the system calls the
// handlers of the frames at FS:[0]. Each frame's handler is a jump here ("@HandleFinally",
// "@HandleAnyException" or "@HandleOnException"), followed, for the last, by the table of on
// clauses: the count, then per clause the class (nil for the else part) and the clause's address.
// A handler that takes the exception unwinds the frames inside its own through RtlUnwind (each
// finally part runs), unlinks its frame and enters the except part with ESP on its frame, EBP as
// the frame saved it and the object in EAX. "@DoneExcept" leaves the except part: it drops the
// frame's 12 bytes and frees the object. The objects being handled are kept, innermost last, for
// "raise;"; a handler entered further out frees those of frames inside its own, which were left
// by a raise.
//
// An exception that no frame takes reaches the unhandled-exception filter: the frames are unwound
// (their finally parts run) and the program ends with run-time error 217 (200 for a division by
// zero, 216 for a refused access, which the system raises).
//
// Instances come from a static pool and are not given back: the programs create few. A class's
// constructor runs inside a frame of its own: an exception leaving it frees the instance.
const char* const kTestSystemExceptionsInterface = R"(
procedure _ClassCreate;
procedure _AfterConstruction;
procedure _BeforeDestruction;
procedure _ClassDestroy;
procedure _RaiseExcept;
procedure _RaiseAgain;
procedure _HandleFinally;
procedure _HandleAnyException;
procedure _HandleOnException;
procedure _DoneExcept;
procedure _TryFinallyExit;
procedure InitExceptions;
)";

const char* const kTestSystemExceptionsImplementation = R"(
type
  PExceptionRecord = ^TExceptionRecord;
  TExceptionRecord = record
    Code, Flags: Cardinal;
    Outer: PExceptionRecord;
    Address: Pointer;
    ParamCount: Cardinal;
    Params: array[0..14] of Cardinal;
  end;
  PExceptFrame = ^TExceptFrame;
  TExceptFrame = record
    Next: PExceptFrame;
    Handler, SavedEbp: Cardinal;
  end;
  THandlerEntry = record
    ClassRef: Pointer;
    Code: Pointer;
  end;
  PCtorFrame = ^TCtorFrame;
  TCtorFrame = record
    Next: PExceptFrame;
    Handler, SavedEbp: Cardinal;
    Instance: Pointer;
  end;
  PHandlerTable = ^THandlerTable;
  THandlerTable = record
    Count: Integer;
    Entries: array[0..255] of THandlerEntry;
  end;
  PExceptionPointers = ^TExceptionPointers;
  TExceptionPointers = record
    Rec: PExceptionRecord;
    Context: Pointer;
  end;
  PPointerCell = ^Pointer;

const
  OwnExceptionCode = $0E4F5354;
  DivideByZeroCode = $C0000094;
  AccessViolationCode = $C0000005;
  NonContinuable = 1;
  UnwindingFlags = 6;
  // A class's fields below its table of virtual methods: the instance size, then the parent.
  InstanceSizeAt = 52;
  ParentAt = 48;
  InstancePoolSize = 65536;
  MaxHandled = 64;

procedure RaiseException(Code, Flags, Count: Cardinal; Args: Pointer); stdcall;
  external 'kernel32.dll' name 'RaiseException';
procedure RtlUnwind(TargetFrame, TargetIp: Pointer; Rec: PExceptionRecord; ReturnValue: Pointer); stdcall;
  external 'kernel32.dll' name 'RtlUnwind';
function SetUnhandledExceptionFilter(Filter: Pointer): Pointer; stdcall;
  external 'kernel32.dll' name 'SetUnhandledExceptionFilter';

var
  InstancePool: array[0..InstancePoolSize - 1] of Byte;
  InstanceUsed: Integer;
  HandledObjects: array[0..MaxHandled - 1] of Pointer;
  HandledFrames: array[0..MaxHandled - 1] of Cardinal;
  HandledCount: Integer;

// The pool is zero and never reused: a new instance is zero but for its class.
function NewInstance(ClassRef: Pointer): Pointer;
var Size: Integer;
begin
  Size := (PInteger(Cardinal(ClassRef) - InstanceSizeAt)^ + 7) and not 7;
  if InstanceUsed + Size > InstancePoolSize then _RunError(203);
  Result := @InstancePool[InstanceUsed];
  InstanceUsed := InstanceUsed + Size;
  PPointerCell(Result)^ := ClassRef;
end;

// An exception leaving a constructor frees the instance it was making.
function CtorFrameUnwinding(Rec: PExceptionRecord; Frame: PCtorFrame): Integer;
begin
  Result := 1;
  if (Rec^.Flags and UnwindingFlags) <> 0 then TObject(Frame^.Instance).Free;
end;

// The handler of a constructor's frame, called by the system: [ESP+4] the record, [ESP+8] the frame.
procedure CtorFrameHandler;
asm
  MOV EAX, [ESP+4]
  MOV EDX, [ESP+8]
  JMP CtorFrameUnwinding
end;

// EAX the class, DL the outer flag, ECX and the stack the constructor's arguments. Above the
// return address lie the 16 bytes of the frame linked here (the previous head, the handler, EBP,
// the instance), which the constructor's exit unlinks.
procedure _ClassCreate;
asm
  PUSH EDX
  PUSH ECX
  CALL NewInstance
  POP ECX
  POP EDX
  PUSH EBX
  MOV EBX, FS:[0]
  MOV [ESP+8], EBX
  MOV DWORD PTR [ESP+12], OFFSET CtorFrameHandler
  MOV [ESP+16], EBP
  MOV [ESP+20], EAX
  LEA EBX, [ESP+8]
  MOV FS:[0], EBX
  POP EBX
end;

// The instance stays in EAX: it is the constructor's result.
procedure _AfterConstruction;
asm
end;

// EAX the instance, DL the outer flag: nothing to do before the destructor's body.
procedure _BeforeDestruction;
asm
end;

// The pool's instances are not given back.
procedure _ClassDestroy;
asm
end;

procedure RaiseObject(Obj: Pointer; Address: Cardinal);
var Args: array[0..1] of Cardinal;
begin
  Args[0] := Cardinal(Obj);
  Args[1] := Address;
  RaiseException(OwnExceptionCode, NonContinuable, 2, @Args);
end;

// EAX the object; the return address is the place of the raise. Nothing returns here.
procedure _RaiseExcept;
asm
  MOV EDX, [ESP]
  JMP RaiseObject
end;

// "raise;" in an except part: its object, no longer this handler's.
procedure _RaiseAgain;
begin
  if HandledCount = 0 then _RunError(217);
  HandledCount := HandledCount - 1;
  RaiseObject(HandledObjects[HandledCount], 0);
end;

// Unwinding: the finally part is called at the address after the handler's jump, with the EBP of
// its routine. Searching: the exception goes on to the next frame.
procedure _HandleFinally;
asm
  MOV EAX, [ESP+4]
  TEST DWORD PTR [EAX+4], UnwindingFlags
  JZ @@search
  MOV EDX, [ESP+8]
  PUSH EBX
  PUSH ESI
  PUSH EDI
  PUSH EBP
  MOV EBP, [EDX+8]
  MOV EAX, [EDX+4]
  ADD EAX, 5
  CALL EAX
  POP EBP
  POP EDI
  POP ESI
  POP EBX
@@search:
  MOV EAX, 1
end;

// A class's parent, and a clause's class, are given as the parent's table, whose first word is
// the class.
function InheritsFrom(ClassRef, Wanted: Pointer): Boolean;
var Parent: PPointerCell;
begin
  Result := False;
  while (ClassRef <> nil) and not Result do
  begin
    Result := ClassRef = Wanted;
    Parent := PPointerCell(PPointerCell(Cardinal(ClassRef) - ParentAt)^);
    if Parent = nil then ClassRef := nil else ClassRef := Parent^;
  end;
end;

// EAX the frame, EDX the code to enter, ECX the object.
procedure EnterHandler(Frame: PExceptFrame; Target, Obj: Pointer);
asm
  MOV ESP, EAX
  MOV EBP, [EAX+8]
  MOV EBX, [EAX]
  MOV FS:[0], EBX
  MOV EAX, ECX
  JMP EDX
end;

// The answer of a frame's handler: 1 passes the exception on; a frame that takes it is never
// returned to. Table nil takes every exception of this unit's raising.
function CatchException(Rec: PExceptionRecord; Frame: PExceptFrame; Table: PHandlerTable): Integer;
var
  Obj, Target: Pointer;
  I: Integer;
begin
  Result := 1;
  if (Rec^.Flags and UnwindingFlags) <> 0 then Exit;
  if Rec^.Code <> OwnExceptionCode then Exit;
  Obj := Pointer(Rec^.Params[0]);
  if Table = nil then
    Target := Pointer(Frame^.Handler + 5)
  else
  begin
    Target := nil;
    I := 0;
    while (Target = nil) and (I < Table^.Count) do
    begin
      if (Table^.Entries[I].ClassRef = nil) or InheritsFrom(PPointerCell(Obj)^, PPointerCell(Table^.Entries[I].ClassRef)^) then
        Target := Table^.Entries[I].Code;
      I := I + 1;
    end;
    if Target = nil then Exit;
  end;
  RtlUnwind(Frame, nil, Rec, nil);
  // The handlers inside this frame were left by a raise: their objects are done with, unless one
  // is raised again as this exception.
  while (HandledCount > 0) and (HandledFrames[HandledCount - 1] < Cardinal(Frame)) do
  begin
    HandledCount := HandledCount - 1;
    if HandledObjects[HandledCount] <> Obj then TObject(HandledObjects[HandledCount]).Free;
  end;
  if HandledCount = MaxHandled then _RunError(217);
  HandledObjects[HandledCount] := Obj;
  HandledFrames[HandledCount] := Cardinal(Frame);
  HandledCount := HandledCount + 1;
  EnterHandler(Frame, Target, Obj);
end;

// Called by the system as a frame's handler: [ESP+4] the record, [ESP+8] the frame.
procedure _HandleAnyException;
asm
  MOV EAX, [ESP+4]
  MOV EDX, [ESP+8]
  XOR ECX, ECX
  JMP CatchException
end;

procedure _HandleOnException;
asm
  MOV EAX, [ESP+4]
  MOV EDX, [ESP+8]
  MOV ECX, [EDX+4]
  ADD ECX, 5
  JMP CatchException
end;

// The handled exception's object is freed as its handler ends.
procedure DropHandled;
begin
  if HandledCount > 0 then
  begin
    HandledCount := HandledCount - 1;
    TObject(HandledObjects[HandledCount]).Free;
  end;
end;

// Above the return address the except part's frame: the return moves over its 12 bytes.
procedure _DoneExcept;
asm
  PUSH EAX
  PUSH EDX
  PUSH ECX
  CALL DropHandled
  POP ECX
  POP EDX
  MOV EAX, [ESP+4]
  MOV [ESP+16], EAX
  POP EAX
  ADD ESP, 12
end;

// A jump out of a protected part of a try-finally: its frame (above the return address) is
// unlinked and dropped, and the finally part runs as a subroutine that returns to the caller.
procedure _TryFinallyExit;
asm
  PUSH EAX
  MOV EAX, [ESP+8]
  MOV FS:[0], EAX
  MOV EAX, [ESP+4]
  MOV [ESP+16], EAX
  MOV EAX, [ESP+12]
  ADD EAX, 5
  MOV [ESP+12], EAX
  POP EAX
  ADD ESP, 8
end;

// A fault of the processor ends the program with the run-time error that stands for it.
function UnhandledException(Pointers: PExceptionPointers): Integer; stdcall;
var Code: Integer;
begin
  if Pointers^.Rec^.Code = DivideByZeroCode then
    Code := 200
  else if Pointers^.Rec^.Code = AccessViolationCode then
    Code := 216
  else
    Code := 217;
  RtlUnwind(nil, nil, Pointers^.Rec, nil);
  _RunError(Code);
  Result := 1;
end;

procedure InitExceptions;
begin
  SetUnhandledExceptionFilter(@UnhandledException);
end;
)";
