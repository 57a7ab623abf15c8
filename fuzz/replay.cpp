// Runs files through a reader, the way a fuzzer would hand them over:
//   sv_fuzz_replay <reader> <file or folder>...
//   sv_fuzz_replay --check <cases folder>
// A folder gives each of its regular files, in name order. A file that
// makes the reader crash, hang or (under the sanitizers) misbehave ends the
// program abnormally; each file's name is printed on standard error first.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "readers.h"

namespace {

std::vector<std::string> filesOf(const std::string& arg)
{
    std::vector<std::string> files;
    if (std::filesystem::is_directory(arg)) {
        for (const auto& entry : std::filesystem::directory_iterator(arg)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(arg);
    }
    return files;
}

} // namespace

// Every reader has a folder of cases, and every folder names a reader.
int checkCases(const std::string& folder)
{
    int missing = 0;
    for (const svfuzz::reader_t& r : svfuzz::readers()) {
        const std::filesystem::path dir = std::filesystem::path(folder) / r.name;
        if (!std::filesystem::is_directory(dir) || std::filesystem::is_empty(dir)) {
            std::fprintf(stderr, "no cases for the reader %s in %s\n", r.name, folder.c_str());
            ++missing;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!svfuzz::findReader(entry.path().filename().string())) {
            std::fprintf(stderr, "%s names no reader\n", entry.path().string().c_str());
            ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--check") {
        return checkCases(argv[2]);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <reader> <file or folder>...\nreaders:", argv[0]);
        for (const svfuzz::reader_t& r : svfuzz::readers()) {
            std::fprintf(stderr, " %s", r.name);
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    const svfuzz::reader_t* reader = svfuzz::findReader(argv[1]);
    if (!reader) {
        std::fprintf(stderr, "no reader named %s\n", argv[1]);
        return 2;
    }
    // The readers' own messages would bury which file is running.
    if (!std::freopen("/dev/null", "w", stdout)) {
        std::perror("cannot silence standard output");
        return 2;
    }
    size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        for (const std::string& path : filesOf(argv[i])) {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 2;
            }
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "%s: %s\n", reader->name, path.c_str());
            reader->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++count;
        }
    }
    std::fprintf(stderr, "%zu files read by %s\n", count, reader->name);
    return 0;
}
