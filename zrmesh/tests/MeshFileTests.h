#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace zrtest {

// Runs f with standard output captured into printed (when given); an
// exception from f passes through after the capture has ended.
template <typename F>
auto quietly(std::string* printed, F f) -> decltype(f())
{
    struct Capture {
        std::string* printed;
        Capture(std::string* p) : printed(p) { testing::internal::CaptureStdout(); }
        ~Capture()
        {
            std::fflush(stdout);
            std::string out = testing::internal::GetCapturedStdout();
            if (printed) {
                *printed = out;
            }
        }
    } capture(printed);
    return f();
}

struct ProgressLog {
    std::vector<int> values;
};

inline void recordProgress(int percent, void* user)
{
    static_cast<ProgressLog*>(user)->values.push_back(percent);
}

// Reports between 1 and 100 that grow, ending with 100.
inline void expectProgress(const ProgressLog& log)
{
    ASSERT_FALSE(log.values.empty());
    EXPECT_EQ(log.values.back(), 100);
    for (size_t i = 1; i + 1 < log.values.size(); ++i) {
        EXPECT_LT(log.values[i - 1], log.values[i]);
    }
    for (int v : log.values) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 100);
    }
}

// While alive, a file grows to at most the given size: writes beyond it
// fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_previous), 0);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_previous;
        small.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_previous;
    void (*m_handler)(int);
};

// Damaged copies of a good file for the reader loops: every cut of a short
// file, or cuts at random places, then random bytes flipped (often into
// bytes a format cares about), and now and then bytes of pure noise.
inline std::vector<std::string> damagedCopies(const std::string& good, unsigned seed, int rounds,
                                              const std::string& special)
{
    std::mt19937 random(seed);
    std::vector<std::string> copies;
    for (size_t cut = 0; cut < good.size() && good.size() <= 400; ++cut) {
        copies.push_back(good.substr(0, cut));
    }
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = good.substr(0, random() % (good.size() + 1));
        int flips = static_cast<int>(random() % 12);
        for (int f = 0; f < flips && !bytes.empty(); ++f) {
            char c = random() % 2 && !special.empty() ? special[random() % special.size()]
                                                     : static_cast<char>(random());
            bytes[random() % bytes.size()] = c;
        }
        if (round % 10 == 0) {
            bytes.assign(random() % 3000, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(random());
            }
        }
        copies.push_back(bytes);
    }
    return copies;
}

// Hands each copy to check as a file of its own under the given stem and
// extension, removed afterwards (rewriting one file in place makes the file
// system flush it each time).
template <typename Check>
void forEachCopyFile(const std::vector<std::string>& copies, const std::string& stem, const std::string& ext,
                     Check check)
{
    for (size_t i = 0; i < copies.size(); ++i) {
        std::string path = stem + std::to_string(i) + "." + ext;
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(copies[i].data(), 1, copies[i].size(), f), copies[i].size());
            std::fclose(f);
        }
        check(path);
        std::remove(path.c_str());
    }
}

} // namespace zrtest
