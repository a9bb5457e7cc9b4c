// libFuzzer entry for the reader named in the file name.
#include "fuzz/fuzzreaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stelk::fuzz::readWith(stelk::fuzz::TFuzzReader::BinaryWorkbook,
                          std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
