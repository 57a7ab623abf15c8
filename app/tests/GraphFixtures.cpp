/*
 * Runs graph tests in a child process on the X server and supplies what they work on: settings,
 * box models and STL files, the task thread, and records of signals and finished tasks.
 * runGraphChild acts in the parent, where its prepare callback can fill the child's home, for
 * instance with writeSettings, before the child starts. Inside the child, GraphChildCase::SetUp
 * makes the OpenGL context current; startTaskThread hands that context to the task manager and so
 * has to come later, but before runTask.
 */
#include "GraphFixtures.h"

#include "EngineFixtures.h"
#include "TestApp.h"

#include "back/TaskMgr.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>

void GraphChildCase::SetUp()
{
    ASSERT_NE(testApp(), nullptr);
    ASSERT_TRUE(makeGlContextCurrent()) << "needs an X display: run under scripts/with-xvfb.sh";
}

::testing::AssertionResult runGraphChild(const QString& childCase, const std::function<void(StartupChild&)>& prepare)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return ::testing::AssertionFailure() << "needs an X display: run under scripts/with-xvfb.sh";
    StartupChild child;
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    if (prepare)
        prepare(child);
    return child.run(childCase);
}

namespace graphtest {

void startTaskThread()
{
    gm();
    Singleton<TaskMgr>::instance()->init(QOpenGLContext::currentContext());
}

void writeSettings(StartupChild& child, int machineId)
{
    // Opening the file for writing creates the file but not its folder.
    QDir().mkpath(child.home() + "/.Sorrelvaunt");
    QFile f(child.home() + "/.Sorrelvaunt/config");
    if (f.open(QIODevice::WriteOnly))
        f.write(QString("[General]\nversion=1.2.0\n[history]\nmachineId=%1\n").arg(machineId).toUtf8());
}

QString writeBoxStl(const QString& dir, const QString& name, float x0, float y0, float z0, float x1, float y1,
                    float z1)
{
    // Corners 0 to 3 go round the bottom at z0, and 4 to 7 are the same corners at z1.
    const float v[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // Outward, counter-clockwise seen from outside.
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    QString text = "solid box\n";
    for (const auto& f : faces) {
        // The normals are left at zero, so only the order of the vertices tells the outside from
        // the inside.
        text += "facet normal 0 0 0\nouter loop\n";
        for (int i : f)
            text += QString("vertex %1 %2 %3\n").arg(v[i][0]).arg(v[i][1]).arg(v[i][2]);
        text += "endloop\nendfacet\n";
    }
    text += "endsolid box\n";
    const QString path = dir + "/" + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

graph::ModelPtr box(float edge, float x, float y, const std::string& name)
{
    return enginetest::cubeModel(edge, x, y, name);
}

void addModels(const graph::ModelPtrs& models)
{
    // Emits the signal directly, so its receivers get the models without a file being loaded.
    emit gm()._modelLoaded(models);
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    // qWaitFor handles events between checks, so queued signals can still arrive and make the
    // condition true.
    return QTest::qWaitFor(condition, ms);
}

SignalLog::SignalLog(QObject* source) { watch(source); }

void SignalLog::watch(QObject* source)
{
    const QMetaObject* mo = source->metaObject();
    const QMetaMethod hitSlot = metaObject()->method(metaObject()->indexOfSlot("hit()"));
    // Starting at methodOffset() leaves out inherited signals such as destroyed; names with a
    // leading underscore are skipped below.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal && !m.name().startsWith('_'))
            connect(source, m, this, hitSlot, Qt::DirectConnection);
    }
}

void SignalLog::hit()
{
    const QMetaMethod m = sender()->metaObject()->method(senderSignalIndex());
    QMutexLocker lock(&m_lock);
    m_names << QString::fromLatin1(m.name());
}

QStringList SignalLog::take()
{
    QMutexLocker lock(&m_lock);
    QStringList names;
    // The swap empties the log, so each name is returned by one take() only; peek() leaves it in
    // place.
    names.swap(m_names);
    return names;
}

QStringList SignalLog::peek() const
{
    QMutexLocker lock(&m_lock);
    return m_names;
}

int SignalLog::count(const QString& name) const
{
    QMutexLocker lock(&m_lock);
    return m_names.count(name);
}

TaskStops::TaskStops()
{
    // With m_context as the receiver, the connection ends together with this object.
    QObject::connect(Singleton<TaskMgr>::instance(), &TaskMgr::taskStoped, &m_context, [this](TaskBase*) { ++m_count; },
                     Qt::DirectConnection);
}

bool TaskStops::await(int n)
{
    // The count runs from construction and is not reset: after await(1), waiting for a second task
    // takes await(2).
    return waitFor([&] { return m_count >= n; });
}

bool runTask(FnTask& task)
{
    // Counting has to begin before doTask, or the stop of a very short task could be missed. False
    // means either that the task was refused or that the wait ran out.
    TaskStops stops;
    if (!Singleton<TaskMgr>::instance()->doTask(&task))
        return false;
    return stops.await();
}

} // namespace graphtest
