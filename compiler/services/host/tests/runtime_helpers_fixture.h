#pragma once
// The run-time helpers generated routine bodies call: their start-up, exception frames, the
// wrapping of constructors and destructors and the finalization of managed values.
#define QX_TEST_RUNTIME_HELPERS(part)                                                                                  \
    part(_InitExe) part(_InitLib) part(_halt0) part(_HandleFinally) part(_HandleAutoException) part(_ClassCreate)      \
        part(_AfterConstruction) part(_BeforeDestruction) part(_ClassDestroy) part(_ObjSetup) part(_LStrClr)           \
            part(_WStrClr) part(_UStrClr) part(_LStrArrayClr) part(_WStrArrayClr) part(_UStrArrayClr) part(_IntfClear) \
                part(_IntfWeakClear) part(_IntfWeakArrayClear) part(_DynArrayClear) part(_FinalizeArray)               \
                    part(_FinalizeRecord) part(_InitializeRecord) part(_LStrEqual) part(_LStrAddRef) part(_UStrAddRef) \
                        part(_WStrAddRef) part(_IntfAddRef) QX_TEST_ASSIGNMENT_HELPERS(part)
// The helpers of assignments and of the Int64 operations.
#define QX_TEST_ASSIGNMENT_HELPERS(part)                                                                        \
    part(_LStrAsg) part(_WStrAsg) part(_UStrAsg) part(_LStrLAsg) part(_WStrLAsg) part(_UStrLAsg) part(_LStrCat) \
        part(_WStrCat) part(_UStrCat) part(_IntfCopy) part(_IntfWeakCopy) part(_DynArrayAsg) part(_DynArrayCat) \
            part(_CopyRecord) part(_CopyArray) part(_CopyObject) part(_objcopy) part(_pstrcpy) part(_pstrncpy)  \
                part(_pstrcat) part(_pstrncat) part(_real2ext) part(_ext2real) part(__llmul) part(__llmulo)     \
                    part(__llumulo) part(__lldiv) part(__lldivo) part(__lludiv) part(__llmod) part(__llmodo)    \
                        part(__llumod) part(__llshl) part(__llushr)
#define QX_TEST_HELPER_DECLARATION(name) "procedure " #name "; "
#define QX_TEST_HELPER_BODY(name) "procedure " #name "; begin end; "
#define QX_TEST_HELPER_DECLARATIONS QX_TEST_RUNTIME_HELPERS(QX_TEST_HELPER_DECLARATION)
#define QX_TEST_HELPER_BODIES QX_TEST_RUNTIME_HELPERS(QX_TEST_HELPER_BODY)
