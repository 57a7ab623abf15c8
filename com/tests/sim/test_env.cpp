/*
 * Gives tests a scratch folder, whole-file reading and writing, repeatable byte patterns and a
 * polling wait on the steady clock. The functions share no state; the folder lasts as long as its
 * TempDir object.
 */
#include "sim/test_env.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace sim {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/com-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(&tmpl[0]))
        throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
}

TempDir::~TempDir()
{
    // FTW_DEPTH visits a folder's contents before the folder, which remove() needs to find empty;
    // FTW_PHYS removes a symbolic link itself instead of following it.
    nftw(dir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string pattern_bytes(size_t n, unsigned seed)
{
    std::string out(n, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so bits 16 to 23 are used.
        out[i] = static_cast<char>(x >> 16);
    }
    return out;
}

long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool wait_until(const std::function<bool()>& pred, int ms)
{
    const long long end = now_ms() + ms;
    while (!pred()) {
        // Checked only after pred has failed, so pred runs at least once even when ms is 0.
        if (now_ms() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace sim
