// A process-control client over an in-memory stream that logs each command record it sends (as
// 32-bit words) and answers each from a script of reply records.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "WMCPCntrl.h"
#include "WireBytes.h"

class RecordingPCntrl : public WMCPCntrl {
public:
    RecordingPCntrl() : WMCPCntrl(new MessageStream) {}
    ~RecordingPCntrl() override {
        if (freedFlag) *freedFlag = true;
        destructIssued = true;
    }

    // The next command is answered with this reply; a command without one gets no answer.
    void script(WMCPCntrlReply& reply) {
        WMCPCntrlEndPoint out(new MessageStream);
        reply.put(out);
        Wire w;
        w.b = static_cast<MessageStream*>(out.stream)->written;
        replies.push_back(w);
    }
    // A thread context standing in a managed frame of the module's method at IL offset 0.
    void scriptFrameContext(uint32_t modId, uint32_t methodTok) {
        WMCContextReply r;
        r.cacheSerial = 1;
        r.chainPresent = true;
        r.frameCount = 1;
        r.frame.w[1] = modId;
        r.frame.w[2] = methodTok;
        r.frame.w[3] = 1;
        script(r);
    }
    // A reply without payload: its code, result and the two values.
    void scriptPlain(uint32_t code, uint32_t rc, uint32_t val1 = 0, uint32_t val2 = 0) {
        replies.push_back(Wire().u({code, rc, val1, val2}));
    }

    bool flush() override {
        auto* s = static_cast<MessageStream*>(ep.stream);
        std::vector<uint32_t> words((s->written.size() - mark) / 4);
        if (!words.empty()) std::memcpy(words.data(), s->written.data() + mark, words.size() * 4);
        mark = s->written.size();
        commands.push_back(words);
        if (alsoSentTo) alsoSentTo->push_back(words);
        if (!replies.empty()) {
            s->queue(replies.front());
            replies.pop_front();
        }
        return true;
    }

    std::vector<std::vector<uint32_t>> commands;
    // For a test that watches the client past its owner freeing it: every command sent is also
    // kept here, and the flag is set when the client is freed.
    std::vector<std::vector<uint32_t>>* alsoSentTo = nullptr;
    bool* freedFlag = nullptr;
    std::deque<Wire> replies;
    size_t mark = 0;
};
