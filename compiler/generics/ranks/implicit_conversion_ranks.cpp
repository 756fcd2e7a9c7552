// A match through a user conversion operator is only as good as its worse half: the argument
// reaching the operator's parameter, and the operator's result reaching the parameter.

#include <algorithm>

#include "argument_ranks.h"
#include "routine_values.h"
#include "symbol.h"
#include "type_records.h"

RankServices rankServices = {};

void InstallRankServices() {
    rankServices.selectOverloadProc = [](TypeRecord* p, Node* e) { return ExprSelectOverloadProc(e, p); };
}

std::uint32_t GetImplicitConvRank(TypeRecord* target, TypeRecord* source, Node* argNode) {
    Symbol* op = rankServices.findImplicitConvMethod ? rankServices.findImplicitConvMethod(target, source) : nullptr;
    if (!op || !op->type || op->type->form != kFormProcedure) return kRankIncompatible;
    Symbol* param = op->type->proc.params;
    // Only an operator taking its argument by value or by reference applies.
    if (!param || (param->kind != kSymValParam && param->kind != kSymVarParam) || !param->type ||
        !op->type->proc.resultType)
        return kRankIncompatible;
    return std::max(GetTypeCompatibleRank(param->type, source, argNode, 0),
                    GetTypeCompatibleRank(target, op->type->proc.resultType, nullptr, 0));
}
