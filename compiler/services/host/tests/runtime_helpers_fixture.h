#pragma once
// The run-time helpers generated routine bodies call: their start-up, exception frames, the
// wrapping of constructors and destructors and the finalization of managed values.
#define QX_TEST_RUNTIME_HELPERS(part)                                                                                  \
    part(_InitExe) part(_InitLib) part(_halt0) part(_HandleFinally) part(_HandleAutoException) part(_ClassCreate)      \
        part(_AfterConstruction) part(_BeforeDestruction) part(_ClassDestroy) part(_ObjSetup) part(_LStrClr)           \
            part(_WStrClr) part(_UStrClr) part(_LStrArrayClr) part(_WStrArrayClr) part(_UStrArrayClr) part(_IntfClear) \
                part(_IntfWeakClear) part(_IntfWeakArrayClear) part(_DynArrayClear) part(_FinalizeArray)               \
                    part(_FinalizeRecord) part(_InitializeRecord) part(_LStrEqual) part(_LStrAddRef) part(_UStrAddRef) \
                        part(_WStrAddRef) part(_IntfAddRef)
#define QX_TEST_HELPER_DECLARATION(name) "procedure " #name "; "
#define QX_TEST_HELPER_BODY(name) "procedure " #name "; begin end; "
#define QX_TEST_HELPER_DECLARATIONS QX_TEST_RUNTIME_HELPERS(QX_TEST_HELPER_DECLARATION)
#define QX_TEST_HELPER_BODIES QX_TEST_RUNTIME_HELPERS(QX_TEST_HELPER_BODY)
