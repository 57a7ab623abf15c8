/*
 * Supplies toolpath tests with files to read, moves to compare against and a comma decimal point
 * to run under. writeFile puts bytes at a tempPath name and returns that path, move builds one
 * expected command, and allMoves flattens a layer tree into a single list that can be compared
 * with such moves. CommaLocale changes process-wide state, the C and C++ locales and sometimes
 * LOCPATH, and puts it back in its destructor, so it belongs in a local scope around the code
 * under test.
 */
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/GcodeCommand.h"

namespace toolpathtest {

// Per process, since ctest runs the cases of one program side by side.
inline std::string tempPath(const std::string& name)
{
    return testing::TempDir() + "toolpath_" + std::to_string(::getpid()) + "_" + name;
}

inline std::string writeFile(const std::string& name, const std::string& bytes)
{
    std::string path = tempPath(name);
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // path is returned. Binary mode keeps line endings as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline graph::G1Command move(float x, float y, float z, double e, uint8_t tool = 2, uint8_t model = 1,
                             float feed = 1200.0f)
{
    graph::G1Command m;
    m.position[0] = x;
    m.position[1] = y;
    m.position[2] = z;
    m.feed = feed;
    m.extrusion = e;
    m.tool = tool;
    m.modelFlag = model;
    return m;
}

// The moves of all groups of all layers, in order.
inline std::vector<graph::G1Command> allMoves(const std::vector<graph::LayerCommand>& layers)
{
    std::vector<graph::G1Command> out;
    for (const graph::LayerCommand& l : layers) {
        for (const graph::PathCommand& p : l.paths) {
            out.insert(out.end(), p.moves.begin(), p.moves.end());
        }
    }
    return out;
}

// A C and C++ numeric locale whose decimal point is a comma, for the life of
// the object: de_DE when installed, otherwise one compiled here from a
// numeric-only definition.
class CommaLocale {
public:
    CommaLocale()
    {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        // Copied at once, because the next setlocale call may overwrite the string behind the
        // pointer.
        m_saved = previous ? previous : "C";
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            compileOwn();
        }
        struct Comma : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
        };
        // The new locale owns the facet and deletes it, so there is no matching delete here.
        m_savedGlobal = std::locale::global(std::locale(std::locale::classic(), new Comma));
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, m_saved.c_str());
        std::locale::global(m_savedGlobal);
        if (m_setPath) {
            if (m_savedPath.empty()) {
                ::unsetenv("LOCPATH");
            } else {
                ::setenv("LOCPATH", m_savedPath.c_str(), 1);
            }
        }
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
            std::filesystem::remove(m_dir + ".def", ignored);
        }
    }
    // Asks the C library alone: if neither locale could be set this is false, even though C++
    // streams already use the comma.
    bool active() const { return std::localeconv()->decimal_point[0] == ','; }

private:
    void compileOwn()
    {
        const std::string dir = tempPath("locale");
        // Set before anything is created, so the destructor also clears up after a failed compile.
        m_dir = dir;
        const std::string def = dir + ".def";
        std::ofstream(def) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                              "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        const std::string command = "mkdir -p '" + dir + "' && localedef -c -i '" + def + "' -f ANSI_X3.4-1968 '" +
                                    dir + "/comma' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) {
            return;
        }
        const char* path = std::getenv("LOCPATH");
        m_savedPath = path ? path : "";
        m_setPath = true;
        ::setenv("LOCPATH", dir.c_str(), 1);
        // The name is looked up under LOCPATH, which therefore has to be set first. If localedef
        // failed, this call fails too and the numeric locale stays as it was.
        std::setlocale(LC_NUMERIC, "comma");
    }

    std::string m_saved;
    std::string m_dir;
    std::string m_savedPath;
    bool m_setPath = false;
    std::locale m_savedGlobal;
};

} // namespace toolpathtest
