#pragma once

// Scene models, engine profiles and file helpers made in code for the engine
// driver's tests, which run the real engine from the build's bin folder in
// private temporary folders.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <support/SupportStructure.h>
#include <zrmesh/Matrix4.h>
#include <zrmesh/Mesh.h>

#include "GlContext.h"
#include "engine/SliceProfile.h"
#include "graph/MeshModel.h"
#include "graph/Model.h"

namespace enginetest {

// Mesh models build display lists when made: the test program's application
// on the X server with an OpenGL context current. When the program's
// application was made on another platform before (many cases in one
// process), the case runs in a process of its own instead and reports as
// skipped here when it passed there.
#define ENGINE_NEEDS_GL()                                                                            \
    do {                                                                                             \
        if (!::enginetest::glApplication()) {                                                        \
            std::string childOutput;                                                                 \
            ASSERT_TRUE(::enginetest::runCaseAlone(childOutput)) << childOutput;                     \
            GTEST_SKIP() << "passed in a process of its own";                                        \
        }                                                                                            \
        ASSERT_TRUE(::makeGlContextCurrent()) << "needs an X display: run under xvfb-run -a";        \
    } while (0)

// Runs the current case alone in a copy of this program on the X server;
// true when it passed there.
bool runCaseAlone(std::string& output);

// Makes the application (on the X server when there is one); false when it
// was made before on another platform.
bool glApplication();

inline zrmesh::Matrix4 translation(float x, float y, float z)
{
    zrmesh::Matrix4 m = zrmesh::Matrix4::identity;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

// A cube of the given edge standing on the platform at (x, y); its mesh
// carries the name.
graph::MeshModelPtr cubeModel(float edge = 10.0f, float x = 0.0f, float y = 0.0f, const std::string& name = "cube");

// A support of one small box piece per kind, below the model.
graph::SupportPtr supportOf(const std::vector<support::SupportMeshType>& kinds);

// A contour model of n square layers.
graph::ModelPtr contourModel(int layers = 10);

// A profile that runs the build's engine with its files in the folder:
// 0.05 mm layers, no raft, no label outlines.
engine::SliceProfile engineProfile(const QString& tempDir);

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

// The names in the folder, sorted.
QStringList entries(const QString& folder);
// The names in the folder beginning with "ZRTemp".
QStringList tempEntries(const QString& folder);

// A little-endian unsigned 32-bit number at the offset.
quint32 u32At(const QByteArray& bytes, int offset);

// A value of an attribute of the first element of that name in an XML text.
QString xmlAttribute(const QByteArray& xml, const QString& element, const QString& attribute);

// The ids of the processes whose command line holds the text.
std::vector<int> processesNaming(const QString& text);

// A stand-in engine program in the folder: prints one progress line, then
// runs until it is killed.
QString blockingEngine(const QString& folder);

// Kills the processes whose command line holds the text when the guard is
// still alive after the time limit: a safety net for tests whose engine is
// meant to be stopped by the code under test.
class KillGuard {
public:
    KillGuard(const QString& text, int seconds);
    ~KillGuard();
    KillGuard(const KillGuard&) = delete;
    KillGuard& operator=(const KillGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Collects the reported percentages.
struct Progress {
    std::vector<int> percents;
    static void record(int percent, void* user) { static_cast<Progress*>(user)->percents.push_back(percent); }
};

} // namespace enginetest
