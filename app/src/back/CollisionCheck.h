#pragma once

#include "back/Singleton.h"
#include "back/WaitEvent.h"

#include "graph/CollisionInfo.h"
#include "graph/Model.h"

#include <QMetaType>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// For each model, whether it overlaps another.
using CollisionResult = std::map<graph::ModelPtr, bool>;
Q_DECLARE_METATYPE(CollisionResult)

// Marks the models that overlap another, in the background: the GUI thread
// hands over the models' collision entries (needCheck), the thread runs the
// voxel test on them and sends the result back, which the GUI thread stores
// in the scene. Any number of hand-overs during one test lead to one further
// test, of the latest entries. Used through Singleton<CollisionCheck>; made
// on the GUI thread at the first collision re-check and never destroyed.
//
// Whatever the thread last holds of a model (its entry, its result) goes
// back to the GUI thread with the result and is dropped there, so a model
// removed meanwhile is freed where its display lists can go. A result taken
// before the latest synchronous check (GraphMgr::collisionCheck) is
// dropped, so a test in flight cannot bring back marks that check replaced.
class CollisionCheck : public QThread {
    Q_OBJECT
public:
    using Tester = std::function<void(std::vector<graph::CollisionInfo>&)>;

    // Starts the thread.
    CollisionCheck();

    // GUI thread: hands over the scene as it is now. Two models or more wake
    // the thread. With one model it is marked clear at once; with one or
    // none the thread is not woken, and what was handed over before (and
    // any result still on its way) is dropped.
    void needCheck();
    // A copy of the entries handed over last.
    std::vector<graph::CollisionInfo> collisionInfos() const;
    // Wakes the thread for a last test of the pending entries and waits for
    // its end at most ms (-1: no limit); true when it has ended.
    bool exit(int ms);
    // GUI thread: stores a result in the scene and drops what came back with
    // it. Connected to checkEnded.
    void onCheckEnded(const CollisionResult& result);

    // GUI thread: a synchronous check has just marked the scene.
    static void synchronousCheckDone();
    // The test the thread runs: GraphMgr::collisionCheck unless replaced
    // (tests hold the thread busy with one). Set it before the hand-over.
    void setTester(const Tester& tester);

signals:
    void checkEnded(const CollisionResult& result);

protected:
    void run() override;

private:
    struct Returned {
        quint64 generation = 0;
        std::vector<graph::CollisionInfo> infos;
        CollisionResult result;
    };

    std::atomic<bool> m_quit{false};
    std::vector<graph::CollisionInfo> m_pending;
    // Guards m_pending, m_generation, m_returned and m_tester; a standard
    // mutex, which a thread sanitizer sees.
    mutable std::mutex m_mutex;
    WaitEvent m_wake{false};
    // The synchronous-check count when the pending entries were taken.
    quint64 m_generation = 0;
    // Results and entries on their way back, oldest first.
    std::vector<Returned> m_returned;
    Tester m_tester;
    static inline quint64 s_synchronousChecks = 0; // GUI thread
};
