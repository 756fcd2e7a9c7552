// The shared-memory client driving the listener's process-control core: starts the server beside
// itself (INIT is sent and checked on the way) and prints "init ok" or "init failed"; then sends
// each argument's command in turn: "init" sends INIT once more, "destruct" sends DESTRUCT, and
// "CODE[:WORD...]" sends that code with its words (first argument 0 when none is given);
// "start:DBKPID:PID:PATH" starts PATH with the arguments "a;b", directory "" and the environment
// {A=1, B=2} (printing "start", the result, the OS id and whether a handle came); "enum" lists the
// managed processes ("procs" and the count, then "proc" with id, name and flag); "wait:MS" waits
// that long before the next command. Events reach a window of the probe's, named by INIT: "event"
// waits up to 20 seconds for the next and prints "event", its event word and client data (both in
// hex) or "no event"; "events:N" does so N times, each followed by a CONTINUE of the event's
// process; "quiet:MS" prints each event arriving within MS milliseconds. "kill" ends the last
// started debuggee. A word "T" stands for the OS thread id of the last CREATE_THREAD event. It
// prints each reply's four header words ("reply ...") and, for a value reply, its value ("value
// ...", see printValue), for THREAD_GET_CONTEXT its fields ("context ...", see printContext) or,
// when the server ended instead, "gone" and the server's exit code, and stops there.
// With "shared" first, the probe starts the server itself, as the client does but with the probe's
// standard handles in place of a console of its own, so that the server's reports reach the
// probe's output.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WMCPCntrlReply.h"
#include "WMCShMemPCntrl.h"
#include "WMCShMemStream.h"

namespace {

// The client's side of the shared-memory transport over a server that shares the probe's
// standard handles.
class SharedHandlesClient : public WMCPCntrl {
public:
    explicit SharedHandlesClient(HWND window) {
        page = FileMapHandles::createPage(&pageMapping);
        if (!page) return;
        handles = new FileMapHandles(page, true);
        ep.stream = new WMCShMemStream(*handles);
        ep.putU32(WMCShMemPCntrl::syncWord);
        cmdEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        doneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        while (n > 0 && path[n - 1] != '\\') --n;
        std::snprintf(path + n, sizeof path - n, "%s", WMCShMemPCntrl::serverProgram);
        char cmdLine[MAX_PATH + 128];
        std::snprintf(cmdLine, sizeof cmdLine, "\"%s\" -shmem %d %d %d %d", path, int(GetCurrentProcessId()),
                      int(reinterpret_cast<intptr_t>(pageMapping)), int(reinterpret_cast<intptr_t>(cmdEvent)),
                      int(reinterpret_cast<intptr_t>(doneEvent)));
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(path, cmdLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return;
        CloseHandle(pi.hThread);
        serverProcess = pi.hProcess;
        if (!flush()) return;
        ep.pool.clear();
        ep.stream->flush();
        WMCGenericReply* reply = init(uint32_t(uintptr_t(window)));
        started = reply && reply->rc.isOk();
        delete reply;
    }
    bool flush() override {
        SetEvent(cmdEvent);
        HANDLE waitOn[2] = {doneEvent, serverProcess};
        if (WaitForMultipleObjects(2, waitOn, FALSE, 60000) != WAIT_OBJECT_0) return false;
        ResetEvent(doneEvent);
        return true;
    }
    bool started = false;
    void* page = nullptr;
    void* pageMapping = nullptr;
    FileMapHandles* handles = nullptr;
    HANDLE cmdEvent = nullptr;
    HANDLE doneEvent = nullptr;
    HANDLE serverProcess = nullptr;
};

// The next event posted to the probe's window within ms; false when none came.
bool probeNextEvent(DWORD ms, MSG& msg) {
    ULONGLONG deadline = GetTickCount64() + ms;
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 1827, 1827, PM_REMOVE)) return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLPOSTMESSAGE);
    }
}

// The OS thread id the last CREATE_THREAD event carried.
uint32_t probeLastThread = 0;

void printEvent(const MSG& msg) {
    constexpr uint32_t createThread = 13;
    if ((uint32_t(msg.lParam) >> 27) == createThread) probeLastThread = uint32_t(msg.wParam);
    std::printf("event %08x %x\n", unsigned(uint32_t(msg.lParam)), unsigned(msg.wParam));
    std::fflush(stdout);
}

void printEnd(HANDLE server) {
    WaitForSingleObject(server, 60000);
    DWORD code = 0;
    GetExitCodeProcess(server, &code);
    std::printf("gone %u\n", unsigned(code));
    std::fflush(stdout);
}

// A value reply's payload: "value SIZE BYTES ref REFADDR id VALHANDLE words W0 W1 W2 W3 msg TEXT",
// the bytes in hex ("-" for none).
void printValue(WMCPCntrlEndPoint& ep, uint32_t code) {
    WMCValueReply v(code);
    PcIn in(ep);
    if (!v.readPayload(in)) {
        std::printf("value unreadable\n");
        return;
    }
    std::string bytes;
    for (int32_t i = 0; i < v.valSize; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<const uint8_t*>(v.value.data)[i]));
        bytes += hex;
    }
    std::printf("value %d %s ref %08x id %u words %x %x %x %x msg %s\n", int(v.valSize),
                bytes.empty() ? "-" : bytes.c_str(), unsigned(v.refAddr), unsigned(v.valHandle), unsigned(v.words[0]),
                unsigned(v.words[1]), unsigned(v.words[2]), unsigned(v.words[3]), v.msg ? v.msg : "");
}

// A context reply's payload: "context SERIAL CHAINS HASCHAIN REASON HASFRAME frame W0..W9 regs
// HASREGS R0..R8", in hex.
void printContext(WMCPCntrlEndPoint& ep) {
    WMCContextReply c;
    PcIn in(ep);
    if (!c.readPayload(in)) {
        std::printf("context unreadable\n");
        return;
    }
    std::printf("context %x %x %x %x %x frame", unsigned(c.cacheSerial), unsigned(c.chain), unsigned(c.chainPresent),
                unsigned(c.chainReason), unsigned(c.frameCount));
    for (uint32_t w : c.frame.w) std::printf(" %x", unsigned(w));
    std::printf(" regs %x", unsigned(c.regCount));
    for (uint32_t r : c.regs) std::printf(" %x", unsigned(r));
    std::printf("\n");
}

// Sends one command's words and prints the reply's header; false when the server is gone.
template <class Client>
bool sendWords(Client& client, HANDLE server, const std::vector<uint32_t>& words) {
    client.ep.pool.clear();
    client.ep.stream->flush();
    for (uint32_t w : words) client.ep.putU32(w);
    if (!client.flush()) {
        printEnd(server);
        return false;
    }
    uint32_t w[4] = {};
    for (uint32_t& v : w) client.ep.getU32(v);
    std::printf("reply %08x %08x %08x %08x\n", w[0], w[1], w[2], w[3]);
    if (w[1] == 0 && (w[0] == PCS_PROC_GET_CACHED_VAL || w[0] == PCS_CLASS_GET_FIELD_VAL || w[0] == PCS_ARRAY_GET_VAL))
        printValue(client.ep, w[0]);
    if (w[1] == 0 && w[0] == PCS_THREAD_GET_CONTEXT) printContext(client.ep);
    std::fflush(stdout);
    return true;
}

// Sends the commands the arguments name and prints how the server answered each.
template <class Client>
int sendProbe(Client& client, HANDLE server, char** args, int count) {
    DWORD lastStarted = 0;
    for (int i = 0; i < count; ++i) {
        const char* arg = args[i];
        if (std::strcmp(arg, "event") == 0 || std::strncmp(arg, "events:", 7) == 0) {
            bool continued = arg[5] == 's';
            int n = continued ? std::atoi(arg + 7) : 1;
            for (int k = 0; k < n; ++k) {
                MSG msg{};
                if (!probeNextEvent(20000, msg)) {
                    std::printf("no event\n");
                    std::fflush(stdout);
                    break;
                }
                printEvent(msg);
                // CONTINUE of the process the event word names.
                uint32_t dbkPId = (uint32_t(msg.lParam) >> 18) & 0x1FF;
                if (continued && !sendWords(client, server, {3, dbkPId, 0})) return 0;
            }
            continue;
        }
        if (std::strncmp(arg, "quiet:", 6) == 0) {
            MSG msg{};
            ULONGLONG deadline = GetTickCount64() + std::strtoul(arg + 6, nullptr, 10);
            for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64())
                if (probeNextEvent(DWORD(deadline - now), msg)) printEvent(msg);
            continue;
        }
        if (std::strcmp(arg, "kill") == 0) {
            HANDLE debuggee = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, lastStarted);
            if (debuggee) {
                TerminateProcess(debuggee, 9);
                WaitForSingleObject(debuggee, 10000);
                CloseHandle(debuggee);
            }
            continue;
        }
        if (std::strcmp(arg, "destruct") == 0) {
            client.destruct();
            printEnd(server);
            return 0;
        }
        if (std::strncmp(arg, "start:", 6) == 0) {
            char* end = nullptr;
            uint32_t dbkPId = uint32_t(std::strtoul(arg + 6, &end, 0));
            int32_t pid = int32_t(std::strtol(end + 1, &end, 0));
            std::u16string env = std::u16string(u"A=1") + u'\0' + u"B=2" + u'\0' + u'\0';
            DbkEnvBlock block{2, reinterpret_cast<DbkEnvChar*>(env.data())};
            std::unique_ptr<WMCProcStartReply> r(client.startProc(dbkPId, end + 1, "a;b", &block, "", "", "", pid));
            if (!r) {
                printEnd(server);
                return 0;
            }
            std::printf("start %08x %d %s\n", unsigned(r->rc.hr()), int(r->osPid),
                        r->procValue ? "handle" : "no handle");
            if (r->rc.isOk()) lastStarted = DWORD(r->osPid);
            std::fflush(stdout);
            continue;
        }
        if (std::strncmp(arg, "wait:", 5) == 0) {
            Sleep(DWORD(std::strtoul(arg + 5, nullptr, 10)));
            continue;
        }
        if (std::strcmp(arg, "enum") == 0) {
            std::unique_ptr<WMCProcListReply> r(client.enumProcs());
            if (!r) {
                printEnd(server);
                return 0;
            }
            std::printf("procs %08x %d\n", unsigned(r->rc.hr()), int(r->procs.size()));
            for (auto& proc : r->procs)
                std::printf("proc %u %s %u\n", unsigned(proc.pid), proc.name ? proc.name : "", unsigned(proc.flags));
            std::fflush(stdout);
            continue;
        }
        std::vector<uint32_t> words;
        if (std::strcmp(arg, "init") == 0) {
            words = {1, 0, 0x1234};
        } else {
            for (const char* p = arg; *p;) {
                if (*p == 'T') {
                    words.push_back(probeLastThread);
                    p += p[1] == ':' ? 2 : 1;
                    continue;
                }
                char* end = nullptr;
                words.push_back(uint32_t(std::strtoul(p, &end, 0)));
                p = *end == ':' ? end + 1 : end + std::strlen(end);
            }
            if (words.size() < 2) words.push_back(0);
        }
        if (!sendWords(client, server, words)) return 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Receives only what is posted to it.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (argc >= 3 && std::strcmp(argv[1], "shared") == 0) {
        auto* client = new SharedHandlesClient(window);
        std::printf("%s\n", client->started ? "init ok" : "init failed");
        std::fflush(stdout);
        return client->started ? sendProbe(*client, client->serverProcess, argv + 2, argc - 2) : 0;
    }
    auto* client = new WMCShMemPCntrl(window);
    std::printf("%s\n", client->serverGone ? "init failed" : "init ok");
    if (client->serverGone || argc < 2) return 0;
    return sendProbe(*client, client->serverProcess, argv + 1, argc - 1);
}
