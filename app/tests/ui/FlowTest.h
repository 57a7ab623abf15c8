#pragma once

// The workflow tests: each case runs in a child on the X server with the
// scene front built and the task thread started with a context sharing the
// view's, as the program starts them; message boxes and file dialogs are
// answered through their hooks:
//
//   SCENE_TEST(LoadDlgMgr, Name) {
//       ASSERT_NO_FATAL_FAILURE(flowtest::start());
//       MsgAnswers boxes({0});
//       FileAnswers files;
//       files.save(dir + "/scene.wtp");
//       ... Singleton<LoadDlgMgr>::instance()->saveProj() ...
//       ASSERT_TRUE(watch.awaitStops(1));
//   }

#include "FileAnswers.h"
#include "MsgAnswers.h"
#include "SceneChild.h"
#include "TaskTestKit.h"

#include "back/GraphMgr.h"
#include "back/Singleton.h"
#include "back/TaskMgr.h"
#include "back/WaitEvent.h"

#include <zrmesh/MeshLoader.h>

#include <QFile>
#include <QSemaphore>
#include <QString>
#include <QTest>

#include <atomic>
#include <functional>

namespace flowtest {

using scenetest::gm;

// The scene front, then the task thread with a context sharing the view's,
// as the 3D view starts them.
inline void start()
{
    Singleton<GraphMgr>::instance();
    ASSERT_NO_FATAL_FAILURE(tasktest::startTaskThread());
}

// Pumps the GUI thread's events until the condition holds; the limit is
// only a net against a lost signal.
inline bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, tasktest::kLimitMs);
}

inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A binary STL of a closed box of that edge standing at (x, y).
inline QString writeBoxStl(const QString& path, float edge, float x = 0.0f, float y = 0.0f)
{
    const graph::MeshModelPtr model = std::static_pointer_cast<graph::MeshModel>(scenetest::box(edge, x, y, "box"));
    zrmesh::MeshLoader::saveMesh(QFile::encodeName(path).toStdString(), {{model->getModelMesh(), zrmesh::Matrix4::identity}}, true,
                                 nullptr, nullptr);
    return path;
}

inline int modelCount() { return gm().getModelCnt(); }

// A closed box model from corner lo to corner hi, facing outward.
inline graph::ModelPtr boxModel(const zrmesh::Vector3& lo, const zrmesh::Vector3& hi, const std::string& name)
{
    auto mesh = std::make_shared<zrmesh::Mesh>(name);
    for (int i = 0; i < 8; ++i)
        mesh->m_vertices.emplace_back((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const uint32_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces)
        mesh->m_indices.insert(mesh->m_indices.end(), {f[0], f[1], f[2]});
    mesh->generateNormal();
    mesh->updateBoundingBox();
    auto model = std::make_shared<graph::MeshModel>(mesh);
    model->setName(name);
    return model;
}

// The texts of the boxes shown, in order.
inline QStringList boxTexts(const MsgAnswers& boxes)
{
    QStringList out;
    for (const MsgAnswers::Box& b : boxes.boxes())
        out << b.text;
    return out;
}

// A task that keeps the task thread busy until released. Once it has run it
// stays alive until its taskStoped, and what the windows were sent before
// it, have reached the GUI thread: they carry its address, and the busy
// flag falls before they are sent.
class HoldTask : public TaskBase {
public:
    HoldTask()
    {
        // Direct: inside the emit, after every earlier listener's copy was
        // queued; the mark queued from here arrives after all of them.
        m_stop = QObject::connect(
            Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped, &m_probe,
            [this](TaskBase* t) {
                if (t == this)
                    QMetaObject::invokeMethod(&m_probe, [this] { m_told = true; }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    ~HoldTask() override
    {
        // A test that stopped at a failed check before releasing it must not
        // leave the task thread held: the failure would show as a hang.
        release();
        if (m_ran) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return m_told; }, tasktest::kLimitMs)) << "its end never came";
        }
        QObject::disconnect(m_stop);
    }
    void run() override
    {
        m_ran = true;
        m_release.acquire();
    }
    void release() { m_release.release(); }

private:
    QSemaphore m_release;
    QObject m_probe;
    QMetaObject::Connection m_stop;
    std::atomic<bool> m_ran{false};
    bool m_told = false;
};

// Holds the next task the task thread starts, on that thread before the
// task runs, until released (or the scope ends); the GUI thread meanwhile
// acts as if the task were busy at its work.
class HoldNextTask {
public:
    HoldNextTask()
    {
        m_connection = QObject::connect(
            Singleton<TaskMgr>::instance(), &TaskMgr::taskStarted, Singleton<TaskMgr>::instance(),
            [this](TaskBase*) {
                if (m_used)
                    return;
                m_used = true;
                m_reached.set(true);
                m_gate.waitTrue(tasktest::kLimitMs);
                m_left.release(); // the last touch of this object
            },
            Qt::DirectConnection);
    }
    // A held task keeps the task thread inside the slot, so no later task
    // can enter it once it is cut off; the flags go only after the thread
    // has left their locks.
    ~HoldNextTask()
    {
        QObject::disconnect(m_connection);
        release();
        if (m_reached.get())
            m_left.tryAcquire(1, tasktest::kLimitMs);
    }
    HoldNextTask(const HoldNextTask&) = delete;
    HoldNextTask& operator=(const HoldNextTask&) = delete;

    // The task thread holds the task.
    bool held() { return m_reached.waitTrue(tasktest::kLimitMs); }
    void release() { m_gate.set(true); }

private:
    bool m_used = false; // task thread only
    WaitEvent m_reached{false};
    WaitEvent m_gate{false};
    QSemaphore m_left;
    QMetaObject::Connection m_connection;
};

} // namespace flowtest
