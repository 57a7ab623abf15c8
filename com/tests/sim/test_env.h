#pragma once

#include <functional>
#include <string>

namespace sim {

// A private folder for one test, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
// Reproducible bytes that are not all alike.
std::string pattern_bytes(size_t n, unsigned seed = 1);
// Polls pred every few milliseconds for up to ms.
bool wait_until(const std::function<bool()>& pred, int ms);
long long now_ms();

} // namespace sim
