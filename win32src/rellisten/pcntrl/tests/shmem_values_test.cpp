// Values end to end: the shared-memory client names the values of a debuggee stopped in Main by
// rule programs and reads, assigns and inspects them through the listener, over the stand-in
// runtime's values of Main.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ShMemProbe.h"
#include "StandInImport.h"

namespace {

using pcntrlprobe::joinedLines;
using pcntrlprobe::probeLines;
using pcntrlprobe::standInBin;

std::string hexWord(uint32_t w) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(w));
    return text;
}

// As the probe prints a word.
std::string lowerHex(uint32_t w) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", unsigned(w));
    return text;
}

// Main's values: a 255, nothing a null reference at 0x1234, cells 3 x 4 of references to objects
// whose y is their position but for cells[2, 1].y, 21, s "hello", p a Point {3, 4}, bytes 5 'h' 'e' 'l'
// 'l' 'o', a string of 65535 units, objects whose field name fails with chosen codes, and box a
// Box<int> whose value is 7.
// Program.count is 5, Inner.depth a literal 9. Main's caller has no IL.
std::string mainDescription() {
    std::string values = R"("a": {"type": 8, "bytes": [255, 0, 0, 0]},
      "nothing": {"reference": null, "address": 4660},
      "s": {"string": "hello"}, "sRef": {"reference": "s", "address": 24576, "type": 14},
      "long": {"string": "x", "repeat": 65535},
      "three": {"bytes": [3, 0, 0, 0]}, "four": {"bytes": [4, 0, 0, 0]},
      "p": {"object": {"module": "C:\\app\\Calc.exe", "class": "Calc.Shapes.Point"},
            "fields": {"x": "three", "y": "four"}},
      "count": {"bytes": [5, 0, 0, 0]}, "seven": {"bytes": [7, 0, 0, 0]},
      "box": {"object": {"module": "C:\\app\\Calc.exe", "class": "Calc.Box`1"}, "fields": {"value": "seven"}},
      "b0": {"type": 5, "bytes": [5]}, "b1": {"type": 5, "bytes": [104]}, "b2": {"type": 5, "bytes": [101]},
      "b3": {"type": 5, "bytes": [108]}, "b4": {"type": 5, "bytes": [108]}, "b5": {"type": 5, "bytes": [111]},
      "bytes": {"array": ["b0", "b1", "b2", "b3", "b4", "b5"], "type": 29},
      "optimized": {"object": {"module": "C:\\app\\Calc.exe", "class": "Calc.Program"},
                    "failures": {"name": 2148733748}},
      "unavailable": {"object": {"module": "C:\\app\\Calc.exe", "class": "Calc.Program"},
                      "failures": {"name": 2148733702}},
      "broken": {"object": {"module": "C:\\app\\Calc.exe", "class": "Calc.Program"},
                 "failures": {"name": 2147500037}},
      "cellsRef": {"reference": "cells", "address": 16384, "type": 20})";
    std::string cells = R"("cells": {"array": [)";
    for (int i = 0; i < 12; ++i) {
        std::string n = std::to_string(i);
        values += ",\n\"y" + n + R"(": {"bytes": [)" + (i == 9 ? std::string("21") : n) + ", 0, 0, 0]}";
        values += ",\n\"cell" + n + R"(": {"object": {"module": "C:\\app\\Calc.exe", "class": "Calc.Shapes.Point"},
            "fields": {"y": "y)" +
                  n + "\"}}";
        values += ",\n\"cellRef" + n + R"(": {"reference": "cell)" + n + R"(", "address": )" +
                  std::to_string(0x5000 + i) + "}";
        cells += std::string(i ? ", " : "") + "\"cellRef" + n + "\"";
    }
    values += ",\n" + cells + R"(], "dims": [3, 4], "bounds": [0, 0]})";
    return R"({"processes": [{"start": true, "name": "Calc.exe",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1,
                   "classes": {"Calc.Program": {"statics": {"count": "count"}}},
                   "constants": {"depth": {"type": 8, "bytes": [9, 0, 0, 0]}}}],
      "values": {)" +
           values + R"(},
      "threads": [{"id": 501, "chains": [[
          {"module": "C:\\app\\Calc.exe", "method": "Main", "il": 12,
           "locals": ["a", "nothing", "cellsRef", "sRef", "p", "bytes", "long", "optimized", "unavailable", "broken",
                      "box"]},
          {"module": "C:\\app\\Calc.exe", "method": "Main", "native": 16}]]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": "C:\\app\\Calc.exe"},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Break", "domain": 1, "thread": 501}]}]})";
}

class ShMemValues : public pcntrlprobe::ShMemStandIn {
protected:
    ShMemValues() { descriptionPath = standInBin() + "values_description_" + std::to_string(GetCurrentProcessId()); }

    struct Step {
        std::string command;
        std::vector<std::string> lines;  // the reply and, for a value reply, the value
    };
    // Starts the debuggee, takes its events up to the break in Main (left waiting), sends the
    // steps' commands to process 3 and compares what came back with the steps' lines.
    void expectSteps(const std::vector<Step>& steps) {
        play(mainDescription());
        std::string args = "start:3:-1:@ events:4 event";
        const std::string ok = "reply 00000003 00000000 00000000 00000000";
        std::vector<std::string> want = {"event 000c0000 0",   ok, "event 180c0400 0",  ok, "event 780c0400 1", ok,
                                         "event 680c0401 1f5", ok, "event 480c0401 1f5"};
        for (const Step& s : steps) {
            args += " " + s.command;
            want.insert(want.end(), s.lines.begin(), s.lines.end());
        }
        std::string out = pcntrlprobe::runProbeOnDebuggees(args + " destruct");
        EXPECT_EQ(joinedLines(probeLines(out, {"event", "reply", "value"})), joinedLines(want)) << out;
    }
    // PROC_CREATE_VALI of process 3 with the rules' words.
    static std::string create(int nRules, const std::string& rules) {
        return "8:3:" + std::to_string(nRules) + ":" + rules;
    }
    // A FROM_FRAME rule of Main's thread 501 (module and function ignored).
    static std::string frameRule(int frame, int local, int deref = 0, int aggr = 0) {
        return "0:501:" + std::to_string(frame) + ":1:0:0:" + std::to_string(local) + ":" + std::to_string(deref) +
               ":" + std::to_string(aggr);
    }
    static std::string created(uint32_t status, uint32_t refLow = 0) {
        char text[64];
        std::snprintf(text, sizeof text, "reply 00000008 00000000 %08x %08x", unsigned(status), unsigned(refLow));
        return text;
    }
    static std::string cached(int id, int elemTy, int deep = 0) {
        return "13:3:" + std::to_string(id) + ":" + std::to_string(elemTy) + ":" + std::to_string(deep);
    }
    static mdToken token(uint32_t table, const char* name) {
        static StandInImport calc(standInBin() + "Calc.exe");
        return calc.findToken(table, name);
    }

    static inline const std::string cachedOk = "reply 0000000d 00000000 00000000 00000000";
};

TEST_F(ShMemValues, RuleProgramsGiveIdsOrStatusesAndTheCachedValuesAnswer) {
    std::string point = hexWord(token(0x02, "Calc.Shapes.Point")), y = hexWord(token(0x04, "y"));
    expectSteps({
        // a: id 1, FF 00 00 00, no reference followed.
        {create(1, frameRule(0, 0)), {created(1)}},
        {cached(1, 8), {cachedOk, "value 4 ff000000 ref ffffffff id 0 words 0 0 0 0 msg "}},
        // Main's caller has no IL: not available.
        {create(1, frameRule(1, 0)), {created(uint32_t(-3))}},
        // The null reference dereferenced: -1 with its address.
        {create(1, frameRule(0, 1, 1)), {created(uint32_t(-1), 0x1234)}},
        // cells as an array, its element 9 as an object: the cell's reference is reported.
        {create(2, frameRule(0, 2, 1, 2) + ":2:9:1:1"), {created(2, 0x5009)}},
        // Its y through a copy of id 2 and the field: 21.
        {create(2, "4:2:1:0:0:1:1:" + point + ":" + y + ":0:0:0"), {created(3)}},
        {cached(3, 8), {cachedOk, "value 4 15000000 ref ffffffff id 0 words 0 0 0 0 msg "}},
        // Any generation finds a; a serial that is not the current one finds nothing.
        {"9:3:-2:1", {"reply 00000009 00000000 00000008 00000000"}},
        {"9:3:77777:1", {"reply 00000009 e0000009 00000000 00000000"}},
        {"9:3:-2:99", {"reply 00000009 e0000009 00000000 00000000"}},
        // a set to I4 7.
        {"14:3:1:0xFFFFFFFF:8:4:4:7", {"reply 0000000e 00000000 00000000 00000000"}},
        {cached(1, 8), {cachedOk, "value 4 07000000 ref ffffffff id 0 words 0 0 0 0 msg "}},
        // Deleting answers 0, known or not.
        {"12:3:1", {"reply 0000000c 00000000 00000000 00000000"}},
        {"12:3:1", {"reply 0000000c 00000000 00000000 00000000"}},
        {"9:3:-2:1", {"reply 00000009 e0000009 00000000 00000000"}},
    });
}

// A continue empties the cache (the fifth generation is the one after the four continued events);
// a bound object stays, and its field is read through its handle.
TEST_F(ShMemValues, ABoundValueOutlivesTheContinueThatEmptiesTheCache) {
    std::string point = hexWord(token(0x02, "Calc.Shapes.Point")), y = hexWord(token(0x04, "y"));
    expectSteps({
        {create(1, frameRule(0, 4)), {created(1)}},
        {create(1, frameRule(0, 0)), {created(2)}},
        // Binding needs the current generation and a value the runtime can hold a handle to.
        {"11:3:4:1", {"reply 0000000b e0000009 00000000 00000000"}},
        {"11:3:5:2", {"reply 0000000b e0000009 00000000 00000000"}},
        {"11:3:5:1", {"reply 0000000b 00000000 00000000 00000000"}},
        {"3:3:0", {"reply 00000003 00000000 00000000 00000000"}},
        {"9:3:-2:1", {"reply 00000009 00000000 00000012 00000000"}},
        {"9:3:-2:2", {"reply 00000009 e0000009 00000000 00000000"}},
        {"37:3:1:1:" + point + ":" + y + ":8:0:0",
         {"reply 00000025 00000000 00000000 00000000", "value 4 04000000 ref ffffffff id 0 words 0 0 0 0 msg "}},
        // New ids pass the bound one by.
        {create(1, frameRule(0, 0)), {created(2)}},
    });
    EXPECT_EQ(joinedLines(probeLines(runtimeLog(), {"CreateHandle"})), "CreateHandle 1\n");
}

TEST_F(ShMemValues, AReferenceIsSetFromTheWordSignExtended) {
    expectSteps({
        {create(1, frameRule(0, 1)), {created(1)}},
        // -1 with an element value, which a reference does not use; then a plain word.
        {"14:3:1:0xFFFFFFFF:8:4:4:7", {"reply 0000000e 00000000 00000000 00000000"}},
        {"14:3:1:0x80000010", {"reply 0000000e 00000000 00000000 00000000"}},
    });
    std::string log = joinedLines(probeLines(runtimeLog(), {"SetValue"}));
    EXPECT_EQ(log, "SetValue reference 0xFFFFFFFFFFFFFFFF\nSetValue reference 0xFFFFFFFF80000010\n");
}

TEST_F(ShMemValues, RepliesOfStringsAndObjects) {
    std::string pointToken = lowerHex(token(0x02, "Calc.Shapes.Point"));
    std::string boxClass = hexWord(token(0x02, "Calc.Box`1")), value = hexWord(token(0x04, "value"));
    expectSteps({
        // The null reference as a string: size 1, the empty text; as an object: size 0.
        {create(1, frameRule(0, 1)), {created(1)}},
        {cached(1, 0x0E), {cachedOk, "value 1 00 ref 00001234 id 0 words 0 0 0 0 msg "}},
        {cached(1, 0x12), {cachedOk, "value 0 - ref 00001234 id 0 words 0 0 0 0 msg "}},
        // "hello" with its terminator.
        {create(1, frameRule(0, 3)), {created(2)}},
        {cached(2, 0x0E), {cachedOk, "value 6 68656c6c6f00 ref 00006000 id 0 words 0 0 0 0 msg "}},
        // 65535 units are more than a reply carries.
        {create(1, frameRule(0, 6)), {created(3)}},
        {cached(3, 0x0E), {cachedOk, "value 0 - ref ffffffff id 0 words 0 0 0 0 msg string value not available"}},
        // p: size 1 and the empty text; deep, a new id (4) with module 1 and Point's token.
        {create(1, frameRule(0, 4)), {created(4)}},
        {cached(4, 0x11), {cachedOk, "value 1 00 ref ffffffff id 0 words 1 " + pointToken + " 0 0 msg "}},
        {cached(4, 0x11, 1), {cachedOk, "value 0 - ref ffffffff id 5 words 1 " + pointToken + " 0 0 msg "}},
        {"9:3:-2:5", {"reply 00000009 00000000 00000012 00000000"}},
        // box.value, of the type variable T: the generic type is the value's own, 8.
        {create(2, frameRule(0, 10) + ":1:1:" + boxClass + ":" + value + ":0:0:0"), {created(6)}},
        {cached(6, 0x13), {cachedOk, "value 4 07000000 ref ffffffff id 0 words 0 0 0 8 msg "}},
    });
}

TEST_F(ShMemValues, FieldValuesFromMetadataTheRuntimeOrItsFailure) {
    std::string program = hexWord(token(0x02, "Calc.Program"));
    std::string depth = hexWord(token(0x04, "depth")), count = hexWord(token(0x04, "count"));
    std::string name = hexWord(token(0x04, "name"));
    auto field = [&](int aggr, const std::string& tok, int elemTy, int attrs) {
        return "37:3:1:" + std::to_string(aggr) + ":" + program + ":" + tok + ":" + std::to_string(elemTy) + ":" +
               std::to_string(attrs) + ":0";
    };
    const std::string ok = "reply 00000025 00000000 00000000 00000000";
    const std::string failed = "value 0 - ref ffffffff id 0 words 0 0 0 0 msg ";
    expectSteps({
        // A literal from the metadata (Inner.depth has no static value the runtime could give).
        {field(0, depth, 8, 0x50), {ok, "value 4 09000000 ref ffffffff id 0 words 0 0 0 0 msg "}},
        // The static count through the runtime.
        {field(0, count, 8, 0x10), {ok, "value 4 05000000 ref ffffffff id 0 words 0 0 0 0 msg "}},
        {create(1, frameRule(0, 7)), {created(1)}},
        {create(1, frameRule(0, 8)), {created(2)}},
        {create(1, frameRule(0, 9)), {created(3)}},
        {field(1, name, 0x0E, 0), {ok, failed + "field is an optimized literal"}},
        {field(2, name, 0x0E, 0), {ok, failed + "field not available"}},
        {field(3, name, 0x0E, 0), {ok, failed + "error accessing value"}},
    });
}

TEST_F(ShMemValues, ByteVectorsStayInTheArrayAndElementsAreReadByTheirIndices) {
    const std::string ok = "reply 00000028 00000000 00000000 00000000";
    std::string pointToken = lowerHex(token(0x02, "Calc.Shapes.Point"));
    expectSteps({
        {create(1, frameRule(0, 5)), {created(1)}},
        // Type 11, index 1, count 6: "hello".
        {"40:3:1:1:4:1:11:0:6", {ok, "value 5 68656c6c6f ref ffffffff id 0 words 0 0 0 0 msg "}},
        {"40:3:1:1:4:1:5:0:6", {ok, "value 0 - ref ffffffff id 0 words 0 0 0 0 msg invalid string array element type"}},
        {"40:3:1:2:8:1:0:11:0:6",
         {ok, "value 0 - ref ffffffff id 0 words 0 0 0 0 msg invalid string array element type"}},
        // The first index at the count: nothing, no message; a count past the end fails.
        {"40:3:1:1:4:6:11:0:6", {ok, "value 0 - ref ffffffff id 0 words 0 0 0 0 msg "}},
        {"40:3:1:1:4:1:11:0:7", {ok, "value 0 - ref ffffffff id 0 words 0 0 0 0 msg error accessing value"}},
        {"40:3:1:1:4:0xFFFFFFFF:11:0:3", {ok, "value 0 - ref ffffffff id 0 words 0 0 0 0 msg error accessing value"}},
        // One element by its indices: cells[2, 1], an object of Point behind the cell's reference.
        {create(1, frameRule(0, 2, 1, 2)), {created(2, 0x4000)}},
        {"40:3:2:2:8:2:1:18:0:0", {ok, "value 1 00 ref 00005009 id 0 words 1 " + pointToken + " 0 0 msg "}},
        {"40:3:2:2:8:3:0:18:0:0", {ok, "value 0 - ref ffffffff id 0 words 0 0 0 0 msg error accessing value"}},
    });
}

}  // namespace
