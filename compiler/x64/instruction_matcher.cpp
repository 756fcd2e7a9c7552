#include "instruction_matcher.h"

#include "instruction_forms.h"

namespace CHASM64 {

namespace {

InstructionMatcher installed_instruction_matcher = match_instruction_forms;

}  // namespace

bool parse_instruction() { return installed_instruction_matcher(); }

InstructionMatcher set_instruction_matcher(InstructionMatcher matcher) {
    InstructionMatcher previous = installed_instruction_matcher;
    installed_instruction_matcher = matcher ? matcher : match_instruction_forms;
    return previous;
}

}  // namespace CHASM64
