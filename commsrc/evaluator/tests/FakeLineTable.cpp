// The stand-in evaluator's line tables, read from the table files beside the modules.
#include "FakeLineTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fakelines {

namespace {

struct Run {
    uint64_t start, end;  // loaded addresses, end exclusive
    unsigned line;
    unsigned file;  // from 1
};

struct Table {
    std::vector<std::string> files;  // file i + 1
    std::vector<Run> runs;           // in the order of the table file
};

std::map<int, Table> tables;
int nextStab = 1;

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string lastComponent(const char* path) {
    std::string s(path ? path : "");
    size_t cut = s.find_last_of("\\/");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

std::string tablePath(const char* modulePath) {
    std::string s(modulePath ? modulePath : "");
    size_t dot = s.find_last_of('.');
    size_t sep = s.find_last_of("\\/");
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) s.resize(dot);
    return s + ".lines";
}

const Table* tableOf(int stab) {
    auto it = tables.find(stab);
    return it == tables.end() ? nullptr : &it->second;
}

}  // namespace

int load(const char* modulePath, dbeval32::ADDRESS imageBase) {
    if (!modulePath || !*modulePath) return -1;
    FILE* f = std::fopen(tablePath(modulePath).c_str(), "r");
    if (!f) return -1;
    Table t;
    char name[512];
    unsigned long long start = 0, end = 0;
    unsigned line = 0;
    while (std::fscanf(f, "%llx %llx %u %511s", &start, &end, &line, name) == 4) {
        auto at = std::find(t.files.begin(), t.files.end(), std::string(name));
        unsigned file = unsigned(at - t.files.begin()) + 1;
        if (at == t.files.end()) t.files.push_back(name);
        t.runs.push_back(Run{imageBase + start, imageBase + end, line, file});
    }
    std::fclose(f);
    int stab = nextStab++;
    tables[stab] = std::move(t);
    return stab;
}

void drop(int stab) { tables.erase(stab); }

bool has(int stab) { return tableOf(stab) != nullptr; }

int findLineCodes(const CodePos& pos, int (*cb)(dbeval32::ADDRESS)) {
    const Table* t = tableOf(int(pos.symtab_no));
    if (!t) return 0;
    std::set<uint64_t> starts;
    for (const Run& r : t->runs)
        if (r.file == pos.file_index && r.line == pos.line_no) starts.insert(r.start);
    int n = 0;
    for (uint64_t a : starts) {
        ++n;
        if (!cb(a)) break;
    }
    return n;
}

CodePos findSourceLine(dbeval32::ADDRESS addr, dbeval32::ADDRESS* lineStart, int* lineLength) {
    // The newest table first: an image mapped again at the same base (a later process of the same
    // program) is read through its latest table.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        const auto& [stab, t] = *it;
        for (const Run& r : t.runs)
            if (addr >= r.start && addr < r.end) {
                if (lineStart) *lineStart = r.start;
                if (lineLength) *lineLength = int(r.end - r.start);
                return CodePos{r.file, r.line, uint32_t(stab)};
            }
    }
    if (lineStart) *lineStart = 0;
    if (lineLength) *lineLength = 0;
    return CodePos{0, 0, 0};
}

int getFileIndex(int stab, const char* name) {
    const Table* t = tableOf(stab);
    if (!t || !name) return -1;
    std::string wanted = lower(lastComponent(name));
    for (size_t i = 0; i < t->files.size(); ++i)
        if (lower(t->files[i]) == wanted) return int(i) + 1;
    return -1;
}

const char* getFileName(int stab, unsigned index) {
    const Table* t = tableOf(stab);
    if (!t || index == 0 || index > t->files.size()) return nullptr;
    return t->files[index - 1].c_str();
}

int getFileCnt(int stab) {
    const Table* t = tableOf(stab);
    return t ? int(t->files.size()) : 0;
}

int getSrcLines(const CodePos& pos, int (*cb)(unsigned)) {
    const Table* t = tableOf(int(pos.symtab_no));
    if (!t) return 0;
    std::set<unsigned> lines;
    for (const Run& r : t->runs)
        if (r.file == pos.file_index && r.line >= pos.line_no) lines.insert(r.line);
    int n = 0;
    for (unsigned l : lines) {
        ++n;
        if (!cb(l)) break;
    }
    return n;
}

}  // namespace fakelines
