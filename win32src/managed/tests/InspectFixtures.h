// Values and inspectors over the recording client: classes with their details made up in place,
// locals of Main typed by their signatures, scripted value replies, and a thread whose context and
// Main's details are there already, so that setting an evaluation scope sends nothing.
#pragma once

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ManagedThreadFixtures.h"
#include "WMCAppDom.h"
#include "WMCClass.h"
#include "WMCFunction.h"
#include "WMCNamespace.h"
#include "WMCPCntrlCmd.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"

class InspectTest : public ManagedThreadTest {
protected:
    using Bytes = std::vector<uint8_t>;
    using Words = std::vector<uint32_t>;
    static constexpr uint32_t noRef = 0xFFFFFFFFu;

    void SetUp() override {
        ManagedThreadTest::SetUp();
        p->stack = {func};
        p->valueSerial = 7;
        eng = new ExprEngUnderTest(cs);
        csTest->engine = eng;
        pid = p->kernelProcId();
        module->addClass(cls, cls->token);
        scriptContext(7, frame(1, managedCodeTok, true, 0, false, 0));
        thread->currentAddr();
        scriptStandardMap();
        func->loadAuxInfo();
    }
    void TearDown() override {
        csTest->engine = nullptr;
        delete eng;
        ManagedThreadTest::TearDown();
    }

    struct FieldDecl {
        const char* name;
        uint32_t token;
        Bytes sig;
        uint32_t attrs = 0x06;
        Bytes constant = {};
        uint32_t modifier = 0;
    };
    // A class of the module in the namespace (the root one when empty) with its details: the
    // fields, the base class's token and name, no methods or properties.
    WMCClass* addClass(const char* ns, const char* name, uint32_t tok, std::vector<FieldDecl> fields,
                       uint32_t baseTok = 0, const char* baseName = "") {
        WMCNamespace* space = *ns ? findNameSpace(appDom, ns, true) : appDom->rootNs;
        WMCClass* c = space->addClass(name, tok, module, appDom->intern(name));
        module->addClass(c, tok);
        auto* info = new WMCClassReply;
        info->word1 = baseTok;
        info->className = baseName;
        for (const FieldDecl& f : fields) {
            kept.push_back(f.sig);
            WMCFieldRec rec;
            rec.token = f.token;
            rec.w[0] = f.attrs;
            rec.w[1] = f.modifier;
            rec.name = PcBlock{int32_t(std::strlen(f.name) + 1), f.name};
            rec.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
            if (!f.constant.empty()) {
                kept.push_back(f.constant);
                rec.constant = PcBlock{int32_t(kept.back().size()), kept.back().data()};
            }
            info->fields.push_back(rec);
        }
        c->classInfoReply = info;
        return c;
    }
    // The TypeDefOrRef coded form of a TypeDef token below row 32.
    static uint8_t typeDefCoded(uint32_t tok) { return uint8_t((tok & 0xFFFFFF) << 2); }

    std::unique_ptr<AutoVal> local(const char* name, const Bytes& sig, uint32_t varNum) {
        WMCVarInfo info;
        info.varNum = varNum;
        info.name = name;
        info.sig = sig;
        return std::make_unique<AutoVal>(cs, thread, func, int32_t(varNum), info, 0, 1, true);
    }
    void scriptValue(uint32_t code, const Bytes& bytes, const char* msg = "") {
        kept.push_back(bytes);
        WMCValueReply r(code);
        r.valSize = int32_t(bytes.size());
        r.value = PcBlock{int32_t(bytes.size()), kept.back().data()};
        r.msg = msg;
        r.refAddr = noRef;
        p->client.script(r);
    }
    void scriptCreate(uint32_t handle) { p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, handle, noRef); }
    void scriptTestOk() { p->client.scriptPlain(PCS_PROC_TEST_VALI, 0); }
    void scriptDims(std::vector<uint32_t> lengths, std::vector<uint32_t> lowBounds) {
        WMCDimsReply r;
        r.elemTy = 1;
        for (uint32_t l : lengths) r.elemTy *= l;
        r.lengths = lengths;
        r.lowBounds = lowBounds;
        p->client.script(r);
    }
    std::vector<Words> commandsOf(uint32_t code) const { return ManagedThreadTest::commandsOf(code); }
    // The engine's option text (it frees it).
    void setOptions(const char* text) {
        std::free(eng->optStr);
        eng->optStr = static_cast<char*>(std::malloc(std::strlen(text) + 1));
        std::strcpy(eng->optStr, text);
    }

    ExprEngUnderTest* eng = nullptr;
    uint32_t pid = 0;
    std::deque<Bytes> kept;
};
