// Edit sequences driven by the fuzzer's bytes (see xmlfuzz::CheckEdits):
// the index stays sound, and exact on documents that were well-formed.
#include "tests/storage/XmlDocFuzzScript.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string problem = xmlfuzz::CheckEdits(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
