// Requests whose expressions call functions in the debuggee: the process with its handler manager
// and continue decision, the thread known to it and a session client that takes the completions.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "DbkErrInfo.h"
#include "ExprEng.h"
#include "IDbk.h"
#include "InspectFixtures.h"
#include "PCntrlCodes.h"
#include "WMCEvHndlrMgr.h"
#include "WMCOSEvent.h"
#include "WMCProcDecision.h"
#include "WMCTContext.h"

// A session client that keeps each completion with the texts it points to.
class CompletionClient : public TestClient {
public:
    HRESULT DBK_CALL apiComplete(DbkErrInfo* info) override {
        TestClient::apiComplete(info);
        std::string text;
        if (info && info->errInfoTy == DbkErrInfoTy_EVAL_RESULT && info->errInfo.evalResultInfo.resultStr)
            text = info->errInfo.evalResultInfo.resultStr;
        if (info && info->errInfoTy == DbkErrInfoTy_MODIFY_RESULT && info->errInfo.modifyResultInfo.resultStr)
            text = info->errInfo.modifyResultInfo.resultStr;
        if (info && info->errInfoTy == DbkErrInfoTy_EVAL_CONDITION_RESULT &&
            info->errInfo.evalConditionResultInfo.errStr)
            text = info->errInfo.evalConditionResultInfo.errStr;
        if (info && info->errInfoTy == DbkErrInfoTy_INSPECT_PROPERTY_RESULT &&
            info->errInfo.inspectGetPropertyInfo.memberValue)
            text = info->errInfo.inspectGetPropertyInfo.memberValue;
        texts.push_back(text);
        return S_OK;
    }
    std::vector<std::string> texts;
};

// The call plumbing over a fixture that has the managed process p, its session s, the thread and
// the C#-syntax evaluator cs.
template <class Base>
class WithCalls : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        mgr = new WMCEvHndlrMgr(this->p, this->p);
        decision = new WMCProcDecision(this->p, this->p, mgr);
        decision->postOsEvent = [](uintptr_t, uint32_t) {};
        this->p->decision = decision;
        this->p->mgr = mgr;
        this->p->addThread(this->thread);
        savedClient = this->s->callBacks;
        this->s->callBacks = &client;
    }
    void TearDown() override {
        this->s->callBacks = savedClient;
        this->p->decision = nullptr;
        this->p->mgr = nullptr;
        delete decision;
        delete mgr;
        this->p->delThread(this->thread, false);
        Base::TearDown();
    }
    // The end of the current call: the server's completion event with the result's value id.
    void callCompletes(uint32_t resultValId) {
        this->p->client.scriptPlain(PCS_CONTINUE, 0);
        deliverEvent(WMCOsEv_FEVAL_COMPLETED, (3u << 16) | resultValId);
    }
    void deliverEvent(uint32_t kind, uint32_t clientData) {
        this->thread->threadState(DbkTState_STOPPED);
        if (!this->thread->context->valid()) {
            std::deque<Wire> rest;
            rest.swap(this->p->client.replies);
            this->p->client.scriptFrameContext(1, managedCodeTok);
            for (Wire& w : rest) this->p->client.replies.push_back(w);
        }
        decision->handleOsEvent(WMCOSEvent(this->p->_dbkProcId, 1, 5, kind, clientData));
    }
    DbkRetVal evaluate(const char* expr, char* buf, int32_t size, int32_t* rc = nullptr, int32_t* canModify = nullptr,
                       uint32_t allowedCalls = exprEngAllCalls) {
        this->p->client.scriptPlain(PCS_CONTINUE, 0);  // the process runs the call
        this->thread->threadState(DbkTState_STOPPED);
        return this->cs->evaluate(this->thread, expr, buf, size, canModify, allowedCalls, CodePos{0, 0, 0}, "", rc);
    }

    WMCEvHndlrMgr* mgr = nullptr;
    WMCProcDecision* decision = nullptr;
    CompletionClient client;
    IDbkSessionClntOps* savedClient = nullptr;
};
