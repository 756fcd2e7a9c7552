#include "StandInRuntime.h"

#include <nlohmann/json.hpp>

#include "StandInPaths.h"
#include "StandInScript.h"

std::wstring standInWide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

namespace {

[[noreturn]] void standInRefuse(const std::string& what) { throw std::runtime_error("stand-in runtime: " + what); }

// A scope: {"start", "end", "locals": [[name, slot, [signature bytes]]], "children": [scopes]}.
void standInDescribeSymScope(FakeSymScope& scope, const nlohmann::json& d) {
    scope.start = d.value("start", 0u);
    scope.end = d.value("end", 0u);
    for (const auto& l : d.value("locals", nlohmann::json::array()))
        scope.locals.push_back(std::make_unique<FakeSymVariable>(
            standInWide(l.at(0).get<std::string>()), l.at(1).get<ULONG32>(), l.at(2).get<std::vector<uint8_t>>()));
    for (const auto& c : d.value("children", nlohmann::json::array()))
        standInDescribeSymScope(*scope.children.emplace_back(std::make_unique<FakeSymScope>()), c);
}

// A method's symbols: {"points": [[offset, line, column, document]], "scope": scope}; a point's
// document is the reader's document of that index, or a document of that name the reader lacks.
void standInDescribeSymMethod(FakeReader& reader, FakeSymMethod& method, const nlohmann::json& d) {
    for (const auto& p : d.value("points", nlohmann::json::array())) {
        const auto& doc = p.at(3);
        ISymUnmanagedDocument* document = nullptr;
        if (doc.is_string()) {
            document =
                reader.strayDocs.emplace_back(std::make_unique<FakeDocument>(standInWide(doc.get<std::string>())))
                    .get();
        } else {
            size_t i = doc.get<size_t>();
            if (i >= reader.docs.size()) standInRefuse("no document " + std::to_string(i));
            document = reader.docs[i].get();
        }
        method.points.push_back({p.at(0).get<ULONG32>(), p.at(1).get<ULONG32>(), p.at(2).get<ULONG32>(), document});
    }
    if (d.contains("scope")) {
        method.root = std::make_unique<FakeSymScope>();
        standInDescribeSymScope(*method.root, d["scope"]);
    }
}

}  // namespace

StandInRuntime::StandInRuntime(const std::string& description, const std::string& fileDir) {
    standInCurrentLog() = &log;
    corDebug.log = &log;
    corDebug.onStart = [this](FakeProcess& p) { started(p); };
    nlohmann::json d = nlohmann::json::parse(description, nullptr, false);
    if (d.is_discarded() || !d.is_object()) standInRefuse("the description is no JSON object");
    for (const auto& name : d.value("fail", nlohmann::json::array())) log.failing.insert(name.get<std::string>());
    if (d.contains("binder")) {
        binderIsNew = d["binder"] == "new";
        binder = std::make_unique<FakeBinder>(log, binderIsNew);
    }
    for (const auto& p : d.value("processes", nlohmann::json::array())) {
        Process& proc = processes.emplace_back();
        bool toStart = p.value("start", false);
        proc.id = toStart ? p.value("id", DWORD(0)) : p.at("id").get<DWORD>();
        proc.process = std::make_unique<FakeProcess>(log);
        proc.process->id = proc.id;
        proc.process->program = standInWide(p.value("program", ""));
        proc.process->endOnTerminate = p.value("endOnTerminate", false);
        if (p.contains("script")) proc.script = p["script"].dump();
        if (toStart) {
            corDebug.toStart.push_back(proc.process.get());
        } else {
            publisher.processes.push_back(std::make_unique<FakePublishProcess>(
                unsigned(proc.id), standInWide(p.value("name", "")), p.value("managed", true)));
            corDebug.processes[proc.id] = proc.process.get();
        }
        for (const auto& dom : p.value("domains", nlohmann::json::array()))
            proc.domains.push_back(std::make_unique<FakeAppDomain>(dom.at("id").get<ULONG32>(),
                                                                   standInWide(dom.at("name").get<std::string>())));
        for (auto& dom : proc.domains) dom->process = proc.process.get();
        for (const auto& m : p.value("modules", nlohmann::json::array())) {
            std::string file = m.value("file", "");
            FakeModule& mod = *proc.modules.emplace_back(std::make_unique<FakeModule>(
                log, domain(proc.id, m.value("domain", 1u)), standInWide(m.at("name").get<std::string>()),
                m.value("base", CORDB_ADDRESS(0)), file.empty() ? "" : fileDir + "\\" + file));
            if (!file.empty() && !mod.import.ok()) standInRefuse("no metadata in " + file);
            mod.dynamic = m.value("dynamic", false);
            if (m.contains("mvid")) {
                auto bytes = m["mvid"].get<std::vector<uint8_t>>();
                if (bytes.size() != 16) standInRefuse("an MVID has 16 bytes");
                std::memcpy(&mod.import.mvid, bytes.data(), 16);
                mod.import.mvidGiven = true;
            }
            if (m.contains("symbols")) {
                if (!binder) standInRefuse("symbols without a binder");
                FakeReader& r = *readers.emplace_back(std::make_unique<FakeReader>(log));
                r.storeName = standInWide(m["symbols"].value("file", ""));
                for (const auto& url : m["symbols"].value("documents", nlohmann::json::array()))
                    r.docs.push_back(std::make_unique<FakeDocument>(standInWide(url.get<std::string>())));
                const nlohmann::json symMethods = m["symbols"].value("methods", nlohmann::json::object());
                for (const auto& [name, desc] : symMethods.items()) {
                    mdMethodDef tok = mod.import.findToken(0x06, name);
                    if (!tok) standInRefuse("no method " + name);
                    standInDescribeSymMethod(r, *(r.methods[tok] = std::make_unique<FakeSymMethod>()), desc);
                }
                binder->readers[mod.name] = &r;
            }
            const nlohmann::json code = m.value("code", nlohmann::json::object());
            for (const auto& [name, desc] : code.items()) {
                mdMethodDef tok = mod.import.findToken(0x06, name);
                if (!tok) standInRefuse("no method " + name);
                FakeFunction& f = mod.function(tok);
                f.compiled = std::make_unique<FakeCode>(log);
                f.compiled->il = desc.value("native", std::vector<uint8_t>());
                for (const auto& e : desc.value("map", nlohmann::json::array()))
                    f.compiled->map.push_back({e.at(0).get<ULONG32>(), e.at(1).get<ULONG32>(), e.at(2).get<ULONG32>()});
            }
        }
        describeValues(proc, p.dump());
        for (const auto& t : p.value("threads", nlohmann::json::array())) {
            FakeThread& th = *proc.threads.emplace_back(std::make_unique<FakeThread>(log, t.at("id").get<DWORD>()));
            th.process = proc.process.get();
            th.isMain = t.value("main", false);
            proc.process->threads.push_back(&th);
            FakeChain* previous = nullptr;
            for (const auto& c : t.value("chains", nlohmann::json::array())) {
                FakeChain& chain = describeChain(proc, c.dump());
                (previous ? previous->caller : th.chain) = &chain;
                previous = &chain;
            }
            if (t.contains("path")) {
                th.path = std::make_shared<StandInThreadPath>();
                for (const auto& e : t["path"])
                    th.path->places.push_back(
                        {e.at("step").get<std::string>(), &describeChain(proc, e.at("frames").dump())});
            }
            th.frame = th.chain ? th.chain->active : nullptr;
            if (t.contains("registers")) {
                auto values = t["registers"].get<std::vector<CORDB_REGISTER>>();
                if (values.size() != FakeRegisterSet::count) standInRefuse("a thread has nine registers");
                FakeRegisterSet& regs = registers(proc.id, th.id);
                std::copy(values.begin(), values.end(), regs.values);
            }
        }
    }
}

FakeChain& StandInRuntime::describeChain(Process& proc, const std::string& framesJson) {
    nlohmann::json c = nlohmann::json::parse(framesJson);
    FakeChain& chain = *chains.emplace_back(std::make_unique<FakeChain>());
    FakeFrame* callee = nullptr;
    for (const auto& f : c) {
        std::wstring modName = standInWide(f.at("module").get<std::string>());
        mdMethodDef tok = method(proc.id, modName, f.at("method").get<std::string>());
        if (!tok) standInRefuse("no method " + f.at("method").get<std::string>());
        FakeFrame& frame = *frames.emplace_back(
            std::make_unique<FakeFrame>(f.at("method").get<std::string>(), &module(proc.id, modName).function(tok)));
        frame.token = tok;
        frame.ilOffset = f.value("il", 0u);
        for (const auto& name : f.value("locals", nlohmann::json::array()))
            frame.locals.push_back(name.is_null() ? nullptr : valueIn(proc, name.get<std::string>()));
        for (const auto& name : f.value("args", nlohmann::json::array()))
            frame.args.push_back(name.is_null() ? nullptr : valueIn(proc, name.get<std::string>()));
        if (f.contains("native")) frame.withoutIL(f["native"].get<ULONG32>());
        if (f.contains("nativeOffset")) frame.alsoNative(f["nativeOffset"].get<ULONG32>());
        (callee ? callee->caller : chain.active) = &frame;
        callee = &frame;
    }
    return chain;
}

StandInRuntime::Process& StandInRuntime::find(DWORD id) {
    for (Process& p : processes)
        if (p.id == id) return p;
    standInRefuse("no process " + std::to_string(id));
}

StandInRuntime::~StandInRuntime() {
    if (standInCurrentLog() == &log) standInCurrentLog() = nullptr;
}

FakeProcess& StandInRuntime::process(DWORD id) { return *find(id).process; }

void StandInRuntime::started(FakeProcess& process) {
    for (Process& p : processes)
        if (p.process.get() == &process) {
            p.id = process.id;
            for (auto& t : p.threads)
                if (t->isMain && process.mainThreadId) t->id = process.mainThreadId;
            if (!p.script.empty()) playStandInScript(*this, process, p.script, corDebug.handler);
            return;
        }
}

FakeAppDomain& StandInRuntime::domain(DWORD processId, ULONG32 id) {
    for (auto& d : find(processId).domains)
        if (d->id == id) return *d;
    standInRefuse("no domain " + std::to_string(id));
}

FakeModule& StandInRuntime::module(DWORD processId, const std::wstring& name) {
    for (auto& m : find(processId).modules)
        if (m->name == name) return *m;
    standInRefuse("no such module");
}

FakeThread& StandInRuntime::thread(DWORD processId, DWORD id) {
    for (auto& t : find(processId).threads)
        if (t->id == id || t->describedId == id) return *t;
    standInRefuse("no thread " + std::to_string(id));
}

FakeRegisterSet& StandInRuntime::registers(DWORD processId, DWORD threadId) {
    FakeThread& th = thread(processId, threadId);
    if (!th.registers) th.registers = registerSets.emplace_back(std::make_unique<FakeRegisterSet>(log)).get();
    return static_cast<FakeRegisterSet&>(*th.registers);
}

mdMethodDef StandInRuntime::method(DWORD processId, const std::wstring& moduleName, const std::string& name) {
    return module(processId, moduleName).import.findToken(0x06, name);
}

ICorDebugValue* StandInRuntime::value(DWORD processId, const std::string& name) {
    return valueIn(find(processId), name);
}

ICorDebugValue* StandInRuntime::valueIn(Process& p, const std::string& name) {
    auto it = p.values.find(name);
    if (it == p.values.end()) standInRefuse("no value " + name);
    return it->second;
}
