// Loading and unloading the text translator.

#include "text_translator.h"

#include <cstring>

#include "diagnostics.h"
#include "outside_libraries.h"
#include "process_state.h"

XLatCallbackTable XLatCallbacks = {};
bool ResTranslatorLoaded = false;
bool ResTranslatorLoadErrorMessage = false;

namespace {
namespace translator_state {
void* xlatlib = nullptr;
constexpr char kInitializeEntry[] = "InitializeTranslator";
}  // namespace translator_state
}  // namespace

bool InResourceRunTimeContext() { return processState.state == 2 || processState.state == 3; }

int LoadTranslator(XLatCallbackTable* table) {
    if (InResourceRunTimeContext()) InternalError("XL", kXLRunTimeContext);
    void* module = LoadOutsideLibrary(kTranslatorLibrary);
    if (!module) return 0;
    auto init = reinterpret_cast<InitializeTranslatorFn>(
        outsideLibraryLoader.entry(module, translator_state::kInitializeEntry));
    if (!init) {
        outsideLibraryLoader.release(module);
        return 0;
    }
    std::memset(table, 0, sizeof *table);
    translator_state::xlatlib = module;
    init(table);
    if (table->version != kXLatInterfaceVersion) InternalError("XL", kXLWrongVersion);
    ResTranslatorLoaded = true;
    return 1;
}

void UnloadTranslator() {
    if (InResourceRunTimeContext()) return;
    if (translator_state::xlatlib) outsideLibraryLoader.release(translator_state::xlatlib);
    translator_state::xlatlib = nullptr;
    ResTranslatorLoaded = false;
    ResTranslatorLoadErrorMessage = false;
}

void LoadTextTranslator() {
    ResTranslatorLoadErrorMessage = false;
    if (InResourceRunTimeContext() || ResTranslatorLoaded) return;
    if (!LoadTranslator(&XLatCallbacks)) ResTranslatorLoadErrorMessage = true;
}

void UnloadTextTranslator() { UnloadTranslator(); }
