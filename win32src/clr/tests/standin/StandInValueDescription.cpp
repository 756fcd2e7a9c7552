// The values a process's description names, made once and kept as long as the runtime:
//
//   "values": {"a": {"type": 8, "bytes": [255, 0, 0, 0]},
//              "s": {"string": "hello"}, "long": {"string": "x", "repeat": 65535},
//              "sRef": {"reference": "s", "address": 24576, "type": 14},
//              "nothing": {"reference": null, "address": 4660},
//              "p": {"object": {"module": "C:\\app\\Calc.exe", "class": "Calc.Shapes.Point"},
//                    "fields": {"x": "three"}, "failures": {"y": 2148734772}, "bytes": [...]},
//              "o": {"box": "p"},
//              "cells": {"array": ["p", ...], "dims": [3, 4], "bounds": [0, 0], "type": 20}}
//
// A scalar's "type" is 8 unless given, a reference's 0x12, an array's 0x14. Values name others,
// in any order; a value naming itself through others is refused. An object's class, fields and
// failures are those of its module's metadata, by name; its class is the one the module answers
// for the class's token. A module's "classes": {"Calc.Program": {"statics": {"count": "five"}}}
// and "constants": {"count": {"type": 8, "bytes": [5, 0, 0, 0]}} give static fields and the
// constants of literal fields.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "StandInRuntime.h"
#include "StandInValues.h"

namespace {

[[noreturn]] void standInValueRefuse(const std::string& what) { throw std::runtime_error("stand-in runtime: " + what); }

mdToken standInNamedToken(FakeModule& module, uint32_t table, const std::string& name) {
    mdToken tok = module.import.findToken(table, name);
    if (!tok) standInValueRefuse("no " + name + " in the module's metadata");
    return tok;
}

}  // namespace

FakeClass& StandInRuntime::classOf(Process& proc, const std::string& moduleName, const std::string& className) {
    FakeModule& mod = module(proc.id, standInWide(moduleName));
    mdTypeDef tok = standInNamedToken(mod, 0x02, className);
    auto& cls = classes[{&mod, tok}];
    if (!cls) {
        cls = std::make_unique<FakeClass>(&mod, tok);
        mod.classes[tok] = cls.get();
    }
    return *cls;
}

void StandInRuntime::describeValues(Process& proc, const std::string& description) {
    nlohmann::json p = nlohmann::json::parse(description);
    const nlohmann::json values = p.value("values", nlohmann::json::object());
    std::set<std::string> making;
    std::map<std::string, FakeObject*> objects;
    // Makes a value after the values it names.
    std::function<ICorDebugValue*(const std::string&)> make = [&](const std::string& name) -> ICorDebugValue* {
        auto made = proc.values.find(name);
        if (made != proc.values.end()) return made->second;
        if (!values.contains(name)) standInValueRefuse("no value " + name);
        if (!making.insert(name).second) standInValueRefuse("the value " + name + " names itself");
        const nlohmann::json& v = values[name];
        auto keep = [&](auto object) {
            valueObjects.push_back(object);
            return object.get();
        };
        ICorDebugValue* value = nullptr;
        if (v.contains("bytes") && !v.contains("object")) {
            value = keep(std::make_shared<FakeScalar>(log, v.value("type", 8), v["bytes"].get<std::vector<uint8_t>>()));
        } else if (v.contains("string")) {
            std::u16string unit;
            for (wchar_t c : standInWide(v["string"].get<std::string>())) unit += char16_t(c);
            std::u16string text;
            for (int i = v.value("repeat", 1); i > 0; --i) text += unit;
            value = keep(std::make_shared<FakeString>(text));
        } else if (v.contains("reference")) {
            ICorDebugValue* target = v["reference"].is_null() ? nullptr : make(v["reference"].get<std::string>());
            value = keep(std::make_shared<FakeReference>(log, v.value("address", CORDB_ADDRESS(0)), target,
                                                         v.value("type", 0x12)));
        } else if (v.contains("object")) {
            const nlohmann::json& c = v["object"];
            FakeClass* cls = nullptr;
            if (!c.is_null()) cls = &classOf(proc, c.at("module").get<std::string>(), c.at("class").get<std::string>());
            auto object = std::make_shared<FakeObject>(log, cls, v.value("bytes", std::vector<uint8_t>{}));
            if (cls) {
                FakeModule& mod = *static_cast<FakeModule*>(cls->module);
                const nlohmann::json fields = v.value("fields", nlohmann::json::object());
                for (const auto& [field, of] : fields.items())
                    object->fields[standInNamedToken(mod, 0x04, field)] = make(of.get<std::string>());
                const nlohmann::json failures = v.value("failures", nlohmann::json::object());
                for (const auto& [field, hr] : failures.items())
                    object->failures[standInNamedToken(mod, 0x04, field)] = HRESULT(hr.get<uint32_t>());
            }
            objects[name] = object.get();
            value = keep(object);
        } else if (v.contains("box")) {
            std::string of = v["box"].get<std::string>();
            make(of);
            if (!objects.count(of)) standInValueRefuse("the box " + name + " holds no object");
            value = keep(std::make_shared<FakeBox>(*objects[of]));
        } else if (v.contains("array")) {
            std::vector<ICorDebugValue*> elements;
            for (const auto& e : v["array"]) elements.push_back(make(e.get<std::string>()));
            auto dims = v.value("dims", std::vector<ULONG32>{ULONG32(elements.size())});
            auto bounds = v.value("bounds", std::vector<ULONG32>(dims.size(), 0));
            ULONG32 count = 1;
            for (ULONG32 d : dims) count *= d;
            if (count != elements.size()) standInValueRefuse("the array " + name + " has not as many elements");
            value = keep(std::make_shared<FakeArray>(dims, bounds, elements, v.value("type", 0x14)));
        } else {
            standInValueRefuse("the value " + name + " is of no kind");
        }
        making.erase(name);
        proc.values[name] = value;
        return value;
    };
    for (const auto& [name, v] : values.items()) make(name);
    const nlohmann::json modules = p.value("modules", nlohmann::json::array());
    for (const auto& m : modules) {
        std::string moduleName = m.at("name").get<std::string>();
        const nlohmann::json classList = m.value("classes", nlohmann::json::object());
        for (const auto& [className, c] : classList.items()) {
            FakeClass& cls = classOf(proc, moduleName, className);
            FakeModule& mod = *static_cast<FakeModule*>(cls.module);
            const nlohmann::json statics = c.value("statics", nlohmann::json::object());
            for (const auto& [field, of] : statics.items())
                cls.statics[standInNamedToken(mod, 0x04, field)] = make(of.get<std::string>());
        }
        if (!m.contains("constants")) continue;
        FakeModule& mod = module(proc.id, standInWide(moduleName));
        for (const auto& [field, c] : m["constants"].items())
            mod.import.constants[standInNamedToken(mod, 0x04, field)] = {c.value("type", DWORD(8)),
                                                                         c.value("bytes", std::vector<uint8_t>{})};
    }
}
