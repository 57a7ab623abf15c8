// One libFuzzer target: the reader named by SV_FUZZ_READER.
#include <cstdio>
#include <cstdlib>

#include "readers.h"

namespace {

const svfuzz::reader_t& reader()
{
    // Looked up once, on the first input, and then reused. An unknown name aborts the run instead
    // of fuzzing nothing.
    static const svfuzz::reader_t* r = [] {
        const svfuzz::reader_t* found = svfuzz::findReader(SV_FUZZ_READER);
        if (!found) {
            std::fprintf(stderr, "no reader named %s\n", SV_FUZZ_READER);
            std::abort();
        }
        return found;
    }();
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reader().run(data, size);
    // libFuzzer expects 0 for an input that was handled.
    return 0;
}
