#include "instruction_matcher.h"

namespace CHASM64 {

namespace {

bool MatcherWithoutForms() { return false; }

InstructionMatcher installed_instruction_matcher = MatcherWithoutForms;

}  // namespace

bool parse_instruction() { return installed_instruction_matcher(); }

InstructionMatcher set_instruction_matcher(InstructionMatcher matcher) {
    InstructionMatcher previous = installed_instruction_matcher;
    installed_instruction_matcher = matcher ? matcher : MatcherWithoutForms;
    return previous;
}

}  // namespace CHASM64
