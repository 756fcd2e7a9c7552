// The process-control protocol on the wire: the bytes of every command as the client writes them
// and as the server reads them back, replies decoded from golden bytes, and the event packing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AssertCapture.h"
#include "ElementTypes.h"
#include "PCntrlCodes.h"
#include "WMCPCntrl.h"
#include "WireBytes.h"

namespace {

// A client over an in-memory stream; the base flush always succeeds.
struct Client : WMCPCntrl {
    // The same object as ep.stream, kept under its concrete type so that tests can queue replies
    // and look at what was written.
    MessageStream* s;
    // The cast holds because the base has just been given this very MessageStream.
    Client() : WMCPCntrl(new MessageStream) { s = static_cast<MessageStream*>(ep.stream); }
    // Runs before the base class's destructor, so the base part is torn down with DESTRUCT already
    // marked as issued.
    ~Client() override { destructIssued = true; }
};

// Nine UTF-16 units, 18 bytes: two variables of four units each with their terminators, then the 0
// the compiler adds to the literal, which ends the list.
const char16_t envTwoVars[] = u"A=1\0B=2\0";
// 29 characters with their terminators, then the final 0: 60 bytes.
const char16_t envLong[] = u"STANDIN_DEBUGGEE_MS=5000\0X=1\0";

// One command: send calls the client method and hands its reply, possibly null, to the caller to
// delete; expected is the whole message, code word included.
struct CmdCase {
    const char* name;
    std::function<WMCPCntrlReply*(WMCPCntrl&)> send;
    Wire expected;
};

// Builds the table that drives the round-trip test. Each expected message starts with the command
// code and, where the command concerns a process, its id; flags travel as whole words of 0 or 1.
std::vector<CmdCase> commandCases() {
    // The expected bytes use these names while most of the lambdas spell out 5 and 0x77, so a
    // change on one side needs the same change on the other.
    const uint32_t P = 5, T = 0x77;
    // The arrays are static because the lambdas name them without a capture and run after this
    // function has returned.
    static const uint32_t regs[9] = {0x401000, 1, 2, 3, 4, 5, 6, 7, 8};
    static const uint32_t callArgs[2] = {31, 32};
    static const uint32_t indices[2] = {3, 4};
    std::vector<CmdCase> c;
    // INIT concerns no process, so its second word is 0. That puts the window at byte offset 8,
    // where the scripted server picks it up.
    c.push_back({"INIT", [](WMCPCntrl& p) { return p.init(0x1234); }, Wire().u({1, 0, 0x1234})});
    c.push_back({"CONTINUE", [](WMCPCntrl& p) { return p.doContinue(5, false); }, Wire().u({3, P, 0})});
    // Null strings travel as empty ones, a count of 1 and a 0 byte. A null environment is two zero
    // words with no block after them.
    c.push_back(
        {"PROC_START attach",
         [](WMCPCntrl& p) { return p.startProc(5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 4242); },
         Wire().u({4, P}).s("").s("").u({0, 0}).s("").s("").s("").u(4242)});
    {
        // The environment is the variable count 2, the byte count 18, then a block that begins
        // with its own count, so 18 appears twice in a row. The final -1 travels as 0xFFFFFFFF.
        Wire w;
        w.u({4, P}).s("app.exe").s("-x").u({2, 18}).blk(envTwoVars, 18).s("c:\\w").s("").s("sym").u(0xFFFFFFFF);
        c.push_back({"PROC_START environment",
                     [](WMCPCntrl& p) {
                         // The cast drops const and switches to the block's own character type.
                         // The 18 expected bytes require that type to be two bytes wide.
                         DbkEnvBlock env{2, (DbkEnvChar*)envTwoVars};
                         return p.startProc(5, "app.exe", "-x", &env, "c:\\w", nullptr, "sym", -1);
                     },
                     w});
    }
    {
        // A client's count that is not what its list holds: the server is told the list's.
        Wire w;
        w.u({4, P}).s("app.exe").s("").u({2, 18}).blk(envTwoVars, 18).s("").s("").s("").u(0xFFFFFFFF);
        c.push_back({"PROC_START environment counted wrong",
                     [](WMCPCntrl& p) {
                         // The caller claims 5 variables, but the list holds A=1 and B=2, so the
                         // expected message says 2.
                         DbkEnvBlock env{5, (DbkEnvChar*)envTwoVars};
                         return p.startProc(5, "app.exe", "", &env, "", "", "", -1);
                     },
                     w});
    }
    {
        // A block longer than the fields after it: the reader once bounded its copy by what was
        // left of the message after the block.
        Wire w;
        // The block is 60 bytes, and after it come three empty strings of 5 bytes and one word, 19
        // bytes in all.
        w.u({4, P}).s("Calc.exe").s("").u({2, 60}).blk(envLong, 60).s("").s("").s("").u(0xFFFFFFFF);
        c.push_back({"PROC_START environment longer than the rest",
                     [](WMCPCntrl& p) {
                         DbkEnvBlock env{2, (DbkEnvChar*)envLong};
                         return p.startProc(5, "Calc.exe", "", &env, "", "", "", -1);
                     },
                     w});
    }
    c.push_back({"PROC_STOP", [](WMCPCntrl& p) { return p.procStop(5); }, Wire().u({5, P})});
    c.push_back({"PROC_TERMINATE", [](WMCPCntrl& p) { return p.procTerminate(5); }, Wire().u({6, P})});
    c.push_back({"PROC_FUNC_BKPT", [](WMCPCntrl& p) { return p.procFuncBkPt(5, 1, 0x06000002, 3, true, false, -1); },
                 Wire().u({7, P, 1, 0x06000002, 3, 1, 0, 0xFFFFFFFF})});
    // Rules differ in length: after the count 2, the frame rule is its tag and eight words, the
    // array item rule its tag and three. A reader has to go by the tag to find where the next rule
    // starts.
    c.push_back({"PROC_CREATE_VALI",
                 [](WMCPCntrl& p) {
                     ValIRuleSet r;
                     r.addFrameRule(T, 0, 2, 0x06000001, 1, 3, 1, Aggr_OBJECT);
                     r.addArrayItemRule(9, 0, Aggr_NONE);
                     return p.procCreateValI(5, r);
                 },
                 Wire().u({8, P, 2, FROM_FRAME, T, 0, 2, 0x06000001, 1, 3, 1, 1, FROM_ARRAY_ITEM, 9, 0, 0})});
    // The signed -2 is sent as its two's complement word, 0xFFFFFFFE.
    c.push_back(
        {"PROC_TEST_VALI", [](WMCPCntrl& p) { return p.procTestValI(5, -2, 11); }, Wire().u({9, P, 0xFFFFFFFE, 11})});
    c.push_back({"PROC_BOX_VALI", [](WMCPCntrl& p) { return p.procBoxValI(5, 1, 2, 3, 4, 5, 6); },
                 Wire().u({10, P, 1, 2, 3, 4, 5, 6})});
    c.push_back({"PROC_BIND_VALI", [](WMCPCntrl& p) { return p.procBindValI(5, 7, 11); }, Wire().u({11, P, 7, 11})});
    c.push_back({"PROC_DELETE_VALI", [](WMCPCntrl& p) { return p.procDelValI(5, 11); }, Wire().u({12, P, 11})});
    c.push_back({"PROC_GET_CACHED_VAL", [](WMCPCntrl& p) { return p.procGetCachedVal(5, 11, 8, 2); },
                 Wire().u({13, P, 11, 8, 2})});
    {
        int32_t v = -7;
        Wire w;
        // With a value, the address word is 0xFFFFFFFF and the type, the size and a counted block
        // follow. The size 4 is therefore sent twice, before the bytes F9 FF FF FF of -7.
        w.u({14, P, 11, 0xFFFFFFFF, ELEMENT_TYPE_I4, 4}).blk(&v, 4);
        c.push_back({"PROC_SET_CACHED_VAL value",
                     [](WMCPCntrl& p) {
                         int32_t v = -7;
                         ElementVal e(ELEMENT_TYPE_I4, 4, &v);
                         return p.procSetCachedVal(5, 11, &e, 0xFFFFFFFF);
                     },
                     w});
    }
    // Without a value the message ends at the address, with no type, size or block.
    c.push_back({"PROC_SET_CACHED_VAL address", [](WMCPCntrl& p) { return p.procSetCachedVal(5, 11, nullptr, 0x1000); },
                 Wire().u({14, P, 11, 0x1000})});
    c.push_back({"PROC_DETACH", [](WMCPCntrl& p) { return p.procDetach(5); }, Wire().u({15, P})});
    c.push_back({"THREAD_GET_CONTEXT", [](WMCPCntrl& p) { return p.threadGetContext(5, 0x77); }, Wire().u({16, P, T})});
    // The nine registers follow without a count, so both ends must agree on that number.
    c.push_back({"THREAD_SET_CONTEXT", [](WMCPCntrl& p) { return p.threadSetContext(5, 0x77, regs); },
                 Wire().u({17, P, T, 0x401000, 1, 2, 3, 4, 5, 6, 7, 8})});
    c.push_back({"THREAD_GET_STACK", [](WMCPCntrl& p) { return p.threadGetStack(5, 0x77); }, Wire().u({18, P, T})});
    c.push_back({"THREAD_GET_STACK_VAL", [](WMCPCntrl& p) { return p.threadGetStackVal(5, 0x77, 2, true, 4, 8, 1); },
                 Wire().u({19, P, T, 2, 1, 4, 8, 1})});
    c.push_back({"THREAD_GET_EXCEPT_VAL", [](WMCPCntrl& p) { return p.threadGetExcptVal(5, 0x77, true, false); },
                 Wire().u({20, P, T, 1, 0})});
    c.push_back({"THREAD_CREATE_STEPPER", [](WMCPCntrl& p) { return p.threadCreateStepper(5, 0x77, true); },
                 Wire().u({21, P, T, 1})});
    c.push_back(
        {"THREAD_CREATE_FEVAL", [](WMCPCntrl& p) { return p.threadCreateFEval(5, 0x77); }, Wire().u({23, P, T})});
    c.push_back({"THREAD_DELETE_FEVAL", [](WMCPCntrl& p) { return p.threadDelFEval(5, 0x77, -1); },
                 Wire().u({24, P, T, 0xFFFFFFFF})});
    // Called with the stepper before the step-in flag; sent in the protocol's order.
    c.push_back({"THREAD_INSTR_STEP", [](WMCPCntrl& p) { return p.threadInstrStep(5, 0x77, 9, true, 0x100, 0x200); },
                 Wire().u({25, P, T, 1, 9, 0x100, 0x200})});
    // The argument count 2 is followed by bare words, unlike the array indices below, which travel
    // as a block with a byte count.
    c.push_back({"THREAD_CALL_FUNC",
                 [](WMCPCntrl& p) { return p.threadCallFunc(5, 0x77, 2, 3, 0x06000004, 2, callArgs); },
                 Wire().u({27, P, T, 2, 3, 0x06000004, 2, 31, 32})});
    c.push_back(
        {"THREAD_GET_LOG_DATA", [](WMCPCntrl& p) { return p.threadGetLogData(5, 0x77); }, Wire().u({28, P, T})});
    c.push_back({"THREAD_GET_GPARM_TYPE", [](WMCPCntrl& p) { return p.threadGetGParmType(5, 0x77, 1, 2, 3); },
                 Wire().u({29, P, T, 1, 2, 3})});
    c.push_back({"MODULE_INFO", [](WMCPCntrl& p) { return p.moduleInfo(5, 2, 0, true, "c:\\sym", nullptr); },
                 Wire().u({30, P, 2, 0, 1}).s("c:\\sym")});
    c.push_back({"MODULE_PATH", [](WMCPCntrl& p) { return p.modulePath(5, 2); }, Wire().u({31, P, 2})});
    c.push_back({"MODULE_RESOLVE_TYPEREF", [](WMCPCntrl& p) { return p.moduleResolveTypeRef(5, 2, 0x01000003); },
                 Wire().u({32, P, 2, 0x01000003})});
    c.push_back({"GET_FIELD_ATTR", [](WMCPCntrl& p) { return p.moduleGetFieldAttr(5, 2, 0x04000001); },
                 Wire().u({33, P, 2, 0x04000001})});
    // The last argument chooses the pool for the reply's strings. It concerns the client alone and
    // does not appear in the message.
    c.push_back({"FUNC_INFO", [](WMCPCntrl& p) { return p.funcInfo(5, 2, 0x06000001, nullptr); },
                 Wire().u({34, P, 2, 0x06000001})});
    c.push_back({"FUNC_ILDIS", [](WMCPCntrl& p) { return p.funcILDis(5, 2, 0x06000001, nullptr); },
                 Wire().u({35, P, 2, 0x06000001})});
    c.push_back({"CLASS_INFO", [](WMCPCntrl& p) { return p.classInfo(5, 2, 0x02000002, nullptr); },
                 Wire().u({36, P, 2, 0x02000002})});
    c.push_back({"CLASS_GET_FIELD_VAL",
                 [](WMCPCntrl& p) { return p.classGetFieldVal(5, 2, 0, 0x02000002, 0x04000001, 8, 0x10, 1); },
                 Wire().u({37, P, 2, 0, 0x02000002, 0x04000001, 8, 0x10, 1})});
    c.push_back({"ARRAY_GET_DIMS", [](WMCPCntrl& p) { return p.arrayGetDims(5, 11); }, Wire().u({39, P, 11})});
    // An index count of 0 is followed directly by the remaining words; no empty block is sent.
    c.push_back({"ARRAY_GET_VAL no index", [](WMCPCntrl& p) { return p.arrayGetVal(5, 11, 0, nullptr, 3, 1, 0); },
                 Wire().u({40, P, 11, 0, 3, 1, 0})});
    // Here 2 is the number of indices and 8 the byte count of the block that carries them.
    c.push_back({"ARRAY_GET_VAL two indices", [](WMCPCntrl& p) { return p.arrayGetVal(5, 11, 2, indices, 3, 1, 40); },
                 Wire().u({40, P, 11, 2, 8, 3, 4, 3, 1, 40})});
    c.push_back({"ENUM_PROCS", [](WMCPCntrl& p) { return p.enumProcs(); }, Wire().u({41, 0})});
    c.push_back({"APP_DOM_INFO", [](WMCPCntrl& p) { return p.appDomInfo(5, 1); }, Wire().u({42, P, 1})});
    return c;
}

}  // namespace

// Checks each command in both directions against the same bytes: the client's output first, then a
// server-side read whose result is written out again.
TEST(PCntrlCommands, ClientWritesEveryCommandAsTheTableSaysAndTheServerReadsItBack) {
    for (auto& tc : commandCases()) {
        SCOPED_TRACE(tc.name);
        Client client;
        delete tc.send(client);  // nothing queued: no reply
        // A fatal check, since the rest of the loop relies on the expected bytes; a mismatch ends
        // the test and leaves later cases unrun.
        ASSERT_EQ(client.s->written, tc.expected.b);

        // The server's side: the dispatcher takes the code, the command reads the rest and
        // writes exactly the same record again.
        WMCPCntrlEndPoint server(new MessageStream);
        auto* in = static_cast<MessageStream*>(server.stream);
        // Skips the four bytes of the code word, because read is given the code separately and
        // starts at the word after it.
        in->addChunk(std::vector<uint8_t>(tc.expected.b.begin() + 4, tc.expected.b.end()));
        // The low byte comes first on the wire and the codes here are all below 256, so one byte
        // gives the whole code.
        uint32_t code = tc.expected.b[0];
        std::unique_ptr<WMCPCntrlCmd> cmd(WMCPCntrlCmd::read(server, code));
        ASSERT_TRUE(cmd);
        // Bytes left over here would be taken for the start of the next command.
        EXPECT_EQ(in->waiting(), 0u);
        WMCPCntrlEndPoint again(new MessageStream);
        ASSERT_TRUE(cmd->put(again));
        EXPECT_EQ(static_cast<MessageStream*>(again.stream)->written, tc.expected.b);
    }
}

TEST(PCntrlCommands, DestructIsSentOnceAndWaitsForNoReply) {
    Client client;
    client.destruct();
    client.destruct();
    // The second call must add nothing, so a single two-word message is expected.
    EXPECT_EQ(client.s->written, Wire().u({2, 0}).b);
    // Counts attempts, not bytes: the server ends on DESTRUCT without answering, so a client that
    // tried to read would be waiting for nothing.
    EXPECT_EQ(client.s->readCalls, 0);
}

TEST(PCntrlCommands, ServerRefusesCodesThatAreNeverSentAsCommands) {
    // 0 and 43 lie just outside the commands' range, and 38 opens an event record. 22 is refused
    // as a command although it has a reply class.
    for (uint32_t code : {0u, 22u, 26u, 38u, 43u}) {
        WMCPCntrlEndPoint server(new MessageStream);
        // Three words are queued so that the refusal comes from the code and not from an empty
        // stream.
        static_cast<MessageStream*>(server.stream)->addChunk(Wire().u({0, 0, 0}).b);
        EXPECT_EQ(WMCPCntrlCmd::read(server, code), nullptr) << code;
    }
}

TEST(PCntrlCommands, ServerRejectsABadEnvironmentAndOversizedIndexCount) {
    WMCPCntrlEndPoint server(new MessageStream);
    auto* in = static_cast<MessageStream*>(server.stream);
    // byte count 18 announced, a block of 4 sent
    in->queue(Wire().u(5).s("").s("").u({2, 18}).blk("A\0\0\0", 4).s("").s("").s("").u(0));
    // The announced 18 bytes and the block's own count of 4 must agree, or no command object is
    // returned.
    EXPECT_EQ(WMCPCntrlCmd::read(server, PCS_PROC_START), nullptr);
    // A failed read can leave part of its message queued, and the next read would begin in the
    // middle of it.
    in->chunks.clear();
    // 0x40000000 indices of 4 bytes make 2^32, which wraps to 0 in 32 bits and would then match
    // the block count of 0 that follows.
    in->queue(Wire().u({5, 11, 0x40000000, 0}));
    EXPECT_EQ(WMCPCntrlCmd::read(server, PCS_ARRAY_GET_VAL), nullptr);
}

TEST(PCntrlReplies, ValueReplyOfSizeZeroHasNoBlockButTheRest) {
    Client client;
    // After code, rc and the two values comes the size 0, and the reference address 0x2000 follows
    // at once, with no block count between them.
    client.s->queue(Wire().u({13, 0, 1, 2, 0, 0x2000, 9}).s("").u({4, 5, ELEMENT_TYPE_STRING, 6}));
    std::unique_ptr<WMCValueReply> r(client.procGetCachedVal(5, 11, 8, 0));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->rc.isOk());
    EXPECT_EQ(r->val1, 1u);
    EXPECT_EQ(r->val2, 2u);
    EXPECT_EQ(r->valSize, 0);
    // pcSizedBlock resets the block when the size is 0, so no stale pointer is left behind.
    EXPECT_EQ(r->value.data, nullptr);
    EXPECT_EQ(r->refAddr, 0x2000u);
    EXPECT_EQ(r->valHandle, 9u);
    EXPECT_STREQ(r->msg, "");
    EXPECT_EQ(r->words[2], uint32_t(ELEMENT_TYPE_STRING));
    EXPECT_EQ(r->words[3], 6u);
    EXPECT_EQ(client.s->waiting(), 0u);
}

TEST(PCntrlReplies, ValueReplyCarriesItsBytes) {
    Client client;
    // The 3 is sent as valSize and again as the block's count; pcSizedBlock fails the read if the
    // two differ.
    client.s->queue(Wire().u({19, 0, 0, 0, 3}).blk("abc", 3).u({0, 0}).s("no value").u({0, 0, 0, 0}));
    std::unique_ptr<WMCValueReply> r(client.threadGetStackVal(5, 1, 0, true, 0, 8, 0));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->value.size, 3);
    // The length is passed explicitly because the block's bytes carry no terminator.
    EXPECT_EQ(std::string(static_cast<const char*>(r->value.data), 3), "abc");
    EXPECT_STREQ(r->msg, "no value");
}

TEST(PCntrlReplies, ModuleReplyWithNoEntriesEndsAfterItsThreeWords) {
    Client client;
    // The five zeros are the counts of the five lists. They stand before the words 7, 8 and 9, so
    // empty lists still leave those words to be read.
    client.s->queue(Wire().u({30, 0, 0, 0}).s("mod.dll").u(1).s("").u({0, 0, 0, 0, 0}).u({7, 8, 9}));
    std::unique_ptr<WMCModuleReply> r(client.moduleInfo(5, 2, 0, false, nullptr, nullptr));
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->name, "mod.dll");
    EXPECT_TRUE(r->symsPresent);
    EXPECT_EQ(r->words[2], 9u);
    EXPECT_TRUE(r->classes.empty() && r->methods.empty() && r->namespaces.empty());
    EXPECT_EQ(client.s->waiting(), 0u);
}

TEST(PCntrlReplies, NonOkRepliesCarryNoPayloadUnlessAlwaysPresent) {
    const uint32_t bad = 0xE0000009;
    // The codes whose payload depends on rc. 13 also covers 19, 20, 37 and 40, which share its
    // reply class.
    for (uint32_t code : {13u, 18u, 29u, 30u, 31u, 32u, 33u, 34u, 35u, 36u, 39u, 41u, 42u}) {
        WMCPCntrlEndPoint ep(new MessageStream);
        auto* s = static_cast<MessageStream*>(ep.stream);
        // Just the common head is queued, so any attempt to read a payload would run out of bytes
        // and make readRest fail.
        s->queue(Wire().u({code, bad, 3, 4}));
        std::unique_ptr<WMCPCntrlReply> r(WMCPCntrlReply::create(code));
        uint32_t read;
        // Takes the code off the stream first, because readRest starts at rc.
        ASSERT_TRUE(ep.getU32(read));
        ASSERT_TRUE(r->readRest(ep)) << code;
        EXPECT_FALSE(r->rc.isOk());
        EXPECT_EQ(r->rc.errCode(), DbkErr_INVALID_REQUEST);
        EXPECT_EQ(r->val1, 3u);
    }
    // The log reply's payload follows whatever rc says.
    Client client;
    client.s->queue(Wire().u({28, bad, 0, 0, 2, 3}).s("sw").u(4).s("n2").s("hello"));
    std::unique_ptr<WMCLogReply> r(client.threadGetLogData(5, 1));
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->message, "hello");
    EXPECT_EQ(client.s->waiting(), 0u);
}

// Writes each filled reply, reads it back and writes the result again. Comparing the two byte
// strings covers all the fields on the wire without comparing the objects one by one.
TEST(PCntrlReplies, EveryReplyClassRoundTripsItsFilledForm) {
    WMCModuleReply mod;
    mod.name = "m";
    mod.namespaces = {"N1", "N2"};
    mod.classes.push_back({0x02000002, "C", {1, 2, 3, 4, 5, 6}});
    // Six words are two entries, since an entry is three words.
    mod.methods.push_back({{1, 2, 3}, {7, 8, 9, 10, 11, 12}});
    mod.sources = {"a.cs"};
    mod.third = {"t"};
    WMCFuncReply fn;
    // Sizes are given by hand because these bytes contain zeros, so strlen would cut them short.
    fn.sig = {3, "\x20\x00\x01"};
    fn.nativeSize = 2;
    fn.native = {2, "\x90\xC3"};
    // A map entry sends three words and no blocks, so its name and signature stay empty; the
    // locals below use all five words and both blocks.
    fn.map.push_back({{1, 2, 3}, {}, {}});
    // The name's size 2 includes its terminator, while the signature is a single byte without one.
    fn.locals.push_back({{1, 2, 3, 4, 5}, {2, "i"}, {1, "\x08"}});
    fn.args.push_back({{6, 7, 8}, {2, "a"}, {1, "\x0e"}});
    WMCClassReply cls;
    cls.className = "C";
    cls.fields.push_back({0x04000001, {1, 2, 3, 4}, {4, "\1\0\0\0"}, {2, "f"}, {1, "\x08"}});
    cls.methods.push_back({{1, 2, 3, 4, 5}, {2, "m"}, {3, "\x20\x00\x01"}});
    cls.props.push_back({{1, 2}, {}, {}});
    WMCDimsReply dims;
    dims.lengths = {3, 4};
    dims.lowBounds = {0, 1};
    WMCStackReply stack;
    // Frame 0 keeps its null name, so a null string is written as well as a real one.
    stack.frames.resize(2);
    stack.frames[1].name = "Main";
    WMCProcListReply procs;
    procs.procs.push_back({44, "p.exe", 1});
    WMCILDisReply ildis;
    ildis.lines.push_back({4, "ldarg.0"});
    std::vector<WMCPCntrlReply*> replies = {&mod, &fn, &cls, &dims, &stack, &procs, &ildis};
    for (WMCPCntrlReply* in : replies) {
        SCOPED_TRACE(pcsCmdStr(in->code));
        Client client;
        ASSERT_TRUE(in->put(client.ep));
        std::vector<uint8_t> bytes = client.s->written;
        client.s->addChunk(bytes);
        // The strings of the reply live in the client's pool unless the caller gives another, so
        // client must last until out has been written again below.
        std::unique_ptr<WMCPCntrlReply> out(client.readReply(nullptr));
        ASSERT_TRUE(out);
        EXPECT_EQ(client.s->waiting(), 0u);
        WMCPCntrlEndPoint again(new MessageStream);
        ASSERT_TRUE(out->put(again));
        EXPECT_EQ(static_cast<MessageStream*>(again.stream)->written, bytes);
    }
}

TEST(PCntrlReplies, CodesWithoutAReplyReportTheAssertion) {
    // DESTRUCT is 2 and the event record 38; 0 and 43 are outside the named codes. For each of
    // these create has no reply object to give.
    for (uint32_t code : {0u, 2u, 26u, 38u, 43u}) {
        // Declared before the client so that assertions raised at any time in the client's life
        // are captured.
        AssertCapture cap;
        Client client;
        client.s->queue(Wire().u({code, 0, 0, 0}));
        EXPECT_EQ(client.readReply(nullptr), nullptr);
        ASSERT_EQ(cap.conditions().size(), 1u) << code;
        EXPECT_EQ(cap.conditions()[0], "reply");
    }
}

// A count must be checked against the bytes left before a list is sized by it, or a short message
// could demand a huge allocation.
TEST(PCntrlReplies, CountsBeyondTheMessageFailTheRead) {
    struct Bad {
        const char* name;
        Wire w;
    };
    // 100000 frames of at least 44 bytes need 4400000 bytes where 12 are left. The dimensions case
    // asks for 0x20000000 items of 8 bytes, exactly 2^32, so a 32-bit product would be 0 and seem
    // to fit.
    std::vector<Bad> cases = {
        {"stack frames", Wire().u({18, 0, 0, 0, 100000}).u({1, 2, 3})},
        {"process list", Wire().u({41, 0, 0, 0, 0x10000000})},
        {"module classes", Wire().u({30, 0, 0, 0}).s("m").u(0).s("").u({50000, 0, 0, 0, 0, 0, 0, 0})},
        {"string length", Wire().u({31, 0, 0, 0, 0x7FFFFFF0}).u(1)},
        {"value block", Wire().u({13, 0, 0, 0, 64, 64}).u(1)},
        {"dimensions", Wire().u({39, 0, 0, 0, 8, 0x20000000})},
        {"function locals", Wire().u({34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30000000, 0})},
    };
    for (auto& bc : cases) {
        SCOPED_TRACE(bc.name);
        Client client;
        client.s->queue(bc.w);
        EXPECT_EQ(client.readReply(nullptr), nullptr);
    }
}

TEST(PCntrlReplies, CallerPoolStringsOutliveLaterCommands) {
    Client client;
    StringPool mine;
    Wire fn;
    // One local: five words, the name as a block of 8 bytes with its terminator, and a signature
    // of one byte.
    fn.u({34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}).u({1, 2, 3, 4, 5}).blk("counter", 8).blk("\x08", 1).u(0);
    client.s->queue(fn);
    std::unique_ptr<WMCFuncReply> r(client.funcInfo(5, 2, 0x06000001, &mine));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->locals.size(), 1u);
    EXPECT_EQ(r->callerPool, &mine);
    const char* name = static_cast<const char*>(r->locals[0].name.data);
    // These replies go to the client's own pool, which each new command may reuse. Had the name
    // been stored there, twenty long paths would be likely to overwrite it.
    for (int i = 0; i < 20; ++i) {
        client.s->queue(Wire().u({31, 0, 0, 0}).s("c:\\overwrite\\every\\block\\of\\the\\pool.dll").u({0, 0}));
        delete client.modulePath(5, 2);
    }
    EXPECT_STREQ(name, "counter");
}

TEST(PCntrlEvents, LParamPacksFourFieldsAndCutsWiderValues) {
    // From the top the fields take 5, 9, 8 and 10 bits: 10 shifted by 27 is 0x50000000, 3 by 18 is
    // 0xC0000, 2 by 10 is 0x800, and 7 stays in place.
    EXPECT_EQ(packOsEvLParam(10, 3, 2, 7), 0x500C0807u);
    // Each value has one bit above its field's width, and the result is unchanged: a wider value
    // is cut to its low bits and does not spill into its neighbour.
    EXPECT_EQ(packOsEvLParam(32 + 10, 512 + 3, 256 + 2, 1024 + 7), 0x500C0807u);
    uint32_t k, p, a, t;
    unpackOsEvLParam(0x500C0807u, &k, &p, &a, &t);
    EXPECT_EQ(k, 10u);
    EXPECT_EQ(p, 3u);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(t, 7u);
    unpackOsEvLParam(packOsEvLParam(31, 511, 255, 1023), &k, &p, &a, &t);
    // Each field is at its maximum, so the sum can match only if all four came back whole.
    EXPECT_EQ(k + p + a + t, 31u + 511 + 255 + 1023);
}

TEST(PCntrlEvents, NamesOfCodesAndKinds) {
    EXPECT_STREQ(pcsCmdStr(0), "NONE");
    EXPECT_STREQ(pcsCmdStr(25), "THREAD_INSTR_STEP");
    EXPECT_STREQ(pcsCmdStr(42), "APP_DOM_INFO");
    // 43 is the first code past the table, and so is kind 30 below; both must give the fallback
    // text and not read beyond the names.
    EXPECT_STREQ(pcsCmdStr(43), "UNKNOWN PCS cmd");
    EXPECT_STREQ(wmcOsEvStr(10), "EXCEPTION");
    EXPECT_STREQ(wmcOsEvStr(29), "NONE");
    EXPECT_STREQ(wmcOsEvStr(30), "UNKNOWN WMC OS Event Type");
}

TEST(PCntrlEvents, EventRecordIsSixWords) {
    WMCPCntrlEndPoint ep(new MessageStream);
    auto* s = static_cast<MessageStream*>(ep.stream);
    // The record's first member is 0, yet 38 is expected on the wire: putEvent supplies the code
    // itself.
    ASSERT_TRUE(ep.putEvent({0, 3, 2, 7, WMCOsEv_EXCEPTION, 0xC0DE}));
    EXPECT_EQ(s->written, Wire().u({38, 3, 2, 7, 10, 0xC0DE}).b);
    s->addChunk(s->written);
    WMCEventRecord back{};
    ASSERT_TRUE(ep.getEvent(back));
    EXPECT_EQ(back.kind, uint32_t(WMCOsEv_EXCEPTION));
    EXPECT_EQ(back.clientData, 0xC0DEu);
    // The length is right but the first word is a reply's code, so getEvent has to refuse it by
    // that word.
    s->queue(Wire().u({13, 3, 2, 7, 10, 0}));
    EXPECT_FALSE(ep.getEvent(back));
}
