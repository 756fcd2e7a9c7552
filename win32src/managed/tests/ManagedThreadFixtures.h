// A managed thread (kernel id 5, OS id 0x77, stopped) of a mapped test process, with scripted
// context replies and the commands the client sent.
#pragma once

#include <cstdint>
#include <vector>

#include "ExprEng.h"
#include "ManagedCodeFixtures.h"
#include "WMCThread.h"

// An expression engine that makes no value, over the given evaluator.
class ExprEngUnderTest : public ExprEng {
public:
    explicit ExprEngUnderTest(WMCEvaluator* e) : ExprEng("C#ExprEng"), eval(e) {}
    WMCVal* mkVal() override { return nullptr; }
    WMCEvaluator* evaluator() override { return eval; }
    WMCEvaluator* eval;
};

class ManagedThreadTest : public ManagedCodeTest {
protected:
    void SetUp() override {
        ManagedCodeTest::SetUp();
        p->state = DbkPState_MAPPED;
        thread = new WMCThread(p, p, 5, 0x77, nullptr);
        thread->threadState(DbkTState_STOPPED);
    }
    void TearDown() override {
        thread->DbkRelease();
        ManagedCodeTest::TearDown();
    }
    // A frame record: module, token, managed, IL offset, native flag, native offset.
    static WMCFrameDesc frame(uint32_t mod, uint32_t tok, bool managed, uint32_t il, bool native, uint32_t nat) {
        WMCFrameDesc f;
        f.w[1] = mod;
        f.w[2] = tok;
        f.w[3] = managed;
        f.w[4] = il;
        f.w[6] = native;
        f.w[7] = nat;
        return f;
    }
    void scriptContext(uint32_t stamp, const WMCFrameDesc& f, std::vector<uint32_t> regs = {}) {
        WMCContextReply r;
        r.cacheSerial = stamp;
        r.chainPresent = true;
        r.frameCount = 1;
        r.frame = f;
        r.regCount = uint32_t(regs.size());
        for (size_t i = 0; i < regs.size() && i < 9; ++i) r.regs[i] = regs[i];
        p->client.script(r);
    }
    std::vector<std::vector<uint32_t>> commandsOf(uint32_t code) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto& c : p->client.commands)
            if (!c.empty() && c[0] == code) out.push_back(c);
        return out;
    }
    size_t sent(uint32_t code) const { return commandsOf(code).size(); }
    WMCThread* thread = nullptr;
};
