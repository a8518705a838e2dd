// ParseText on arbitrary bytes: no crash, a sound index, reads that stay
// inside the text, and the text kept byte for byte.
#include "tests/storage/XmlDocFuzzScript.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string problem = xmlfuzz::CheckParse({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
