// The expression engine of the Ostrel evaluator: the evaluator library compiles the request's
// expression into IL and the signature of its result, and the IL interpreter runs it. The engine
// keeps the pseudo tokens the library's reference callbacks hand out during one request.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "ExprEng.h"
#include "ILPseudoTok.h"

class SConstVal;
class WMCClass;
class WMCEvaluatorOstrel;
class WMCFunction;
struct WMCFieldRec;

namespace OstrelEv {

class OstrelExprEng : public ExprEng, public ILPseudoTokSource {
public:
    explicit OstrelExprEng(WMCEvaluatorOstrel* owner);
    ~OstrelExprEng() override;

    WMCVal* mkVal() override;
    // The base's reset, the error text, and every pseudo token: numbering starts again at 1.
    void reset() override;
    WMCEvaluator* evaluator() override;

    // Each makes the next pseudo token and answers its value.
    uint32_t addStringLitTok(const char* bytes, int32_t length);
    uint32_t addMethodRefTok(WMCFunction* func);
    uint32_t addFieldRefTok(const WMCFieldRec* field, WMCClass* cls, int32_t fieldIx);
    uint32_t addTypeRefTok(WMCClass* cls);
    const ILPseudoTok* findPseudoTok(uint32_t tok) override;

    int32_t pseudoTokCount = 0;

private:
    struct PseudoTok {
        ILPseudoTok entry;
        std::vector<char> bytes;  // a string literal's bytes, terminator included
        std::unique_ptr<SConstVal> value;
    };
    PseudoTok& newPseudoTok(int32_t kind);
    // The value, or the text of the TDateTime value's ToString when it is an Ostrel date.
    WMCVal* dateAsText(WMCVal* value);

    std::deque<PseudoTok> pseudoToks;
    WMCEvaluatorOstrel* owner;
};

}  // namespace OstrelEv
