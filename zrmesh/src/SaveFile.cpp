#include "zrmesh/SaveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "zrmesh/MeshUtils.h"

namespace zrmesh {

namespace {

std::atomic<unsigned> g_tempCounter{0};

// ".<name>.<pid>.<n>.tmp" in the target's own folder, so the final rename
// never crosses file systems.
std::string tempPathFor(const std::string& target)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter++) + ".tmp";
}

bool syncFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

} // namespace

SaveFile::SaveFile(const std::string& target) : m_target(target), m_tempPath(tempPathFor(target)) {}

SaveFile::~SaveFile()
{
    discard();
}

bool SaveFile::open(std::fstream& stream, bool binary)
{
    bool ok = MeshUtils::openFileStream(stream, m_tempPath, binary, true);
    m_created = m_created || ok;
    return ok;
}

bool SaveFile::commit(std::fstream& stream)
{
    bool ok = stream.is_open();
    if (ok) {
        stream.flush();
        ok = !stream.fail();
        stream.close();
        ok = ok && !stream.fail();
    }
    ok = ok && syncFile(m_tempPath) && std::rename(m_tempPath.c_str(), m_target.c_str()) == 0;
    if (ok) {
        m_created = false;
    } else {
        discard();
    }
    return ok;
}

void SaveFile::discard()
{
    if (m_created) {
        std::remove(m_tempPath.c_str());
        m_created = false;
    }
}

} // namespace zrmesh
