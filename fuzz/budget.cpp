// Linked into every fuzz program. A file of a few hundred bytes may rightly
// ask for millions of cells (an Arlequin line seen two million times is two
// million rows), which the sanitizers make take longer than a fuzz input's
// time limit. The fuzzed sheets hold a million cells: larger tables take the
// readers' refusal, and each input is read well within its limit.
#include <cstdint>

#include "platform/sheetmodel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    stelk::TSheet::setMaxCells(1'000'000);
    return 0;
}
