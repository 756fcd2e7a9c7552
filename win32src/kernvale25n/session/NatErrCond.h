// The setters of the session's last-error record: a plain error, an OS error, and one per result
// kind of the evaluator bridge, each of which also says whether the result is an error.
#pragma once

#include <cstdint>

#include "ErrCond.h"

namespace kvn {

void setErr(ErrCond& ec, uint32_t code);
// Answers 0xE0010000 + code (detailed information exists), or 0 for code 0.
uint32_t setOSErrCode(ErrCond& ec, uint32_t code, int32_t osErr);

// An evaluation fails with EVAL_FAILED when its return code is not 0.
void setEvalResult(ErrCond& ec, int32_t returnCode, char* expr, char* result, int32_t canModify, uint32_t address,
                   int32_t size, char* type);
// A modification fails with MODIFY_FAILED when its return code is not 0.
void setModifyResult(ErrCond& ec, int32_t returnCode, char* expr, char* result);
// A condition is true (-1) or false (0); anything else is EVAL_CONDITION_FAILED.
void setConditionResult(ErrCond& ec, int32_t returnCode, char* expr, char* errText);
// An inspection is never an error: the record holds the new inspector.
void setInspectResult(ErrCond& ec, IDbkInspect* inspector);
// Members, properties and changes fail with EVAL_FAILED when their return code is not 0.
void setMemberResult(ErrCond& ec, const InspectGetMemberInfo_t& member);
void setPropertyResult(ErrCond& ec, const InspectGetPropertyInfo_t& property);
void setPropertyChangeResult(ErrCond& ec, int32_t returnCode);
void setValueChangeResult(ErrCond& ec, int32_t returnCode);

}  // namespace kvn
