// Names of the continuation values for the trace.
#include "ContVal.h"

namespace w64 {

const char* contValStr(ContVal_t v) {
    switch (v) {
        case ContVal_CONTINUE: return "ContVal_CONTINUE";
        case ContVal_EXCPT_CONTINUE: return "ContVal_EXCPT_CONTINUE";
        case ContVal_NO_CONTINUE: return "ContVal_NO_CONTINUE";
        case ContVal_TERMINATE: return "ContVal_TERMINATE";
        case ContVal_WAITING: return "ContVal_WAITING";
        case ContVal_NOT_SET: return "ContVal_NOT_SET";
    }
    return "ContVal_?";
}

}  // namespace w64
