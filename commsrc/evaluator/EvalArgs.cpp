#include "EvalArgs.h"

const char* evalOpStr(uint32_t op) {
    static const char* const names[] = {"NONE",
                                        "EXIT",
                                        "EVALUATE",
                                        "MODIFY",
                                        "EVAL_CONDITION",
                                        "INSPECT",
                                        "INSPECT_LOCALS",
                                        "SUB_INSPECT",
                                        "INSPECT_REFRESH",
                                        "INSPECT_GET_MEMBER",
                                        "INSPECT_GET_PROPERTY",
                                        "INSPECT_CHANGE_PROPERTY",
                                        "INSPECT_CHANGE_VALUE"};
    return op <= EvalOp_INSPECT_CHANGE_VALUE ? names[op] : "UNKNOWN_EVALOP";
}
