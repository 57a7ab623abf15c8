// A collision check on its own thread while the GUI thread replaces a
// model's mesh: the check reads only the meshes its entries took.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "CollisionMeshes.h"
#include "graph/Scene.h"
#include "graph/SceneCollision.h"

using collisiontest::model;
using collisiontest::moved;
using graph::CollisionInfo;
using zrmesh::Vector3;

TEST(SceneCollisionThreads, CheckWhileTheMeshIsReplaced)
{
    graph::Scene scene;
    const auto base = testmesh::sphere(3.0f, 48, 24, Vector3(3, 3, 3));
    auto a = model(base);
    auto b = model(moved(base, Vector3(4, 0, 0)));
    scene.addModel(a);
    scene.addModel(b);

    struct Job {
        std::vector<CollisionInfo> infos;
        bool expected = false;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool finished = false;
    int checked = 0, wrong = 0;

    std::thread worker([&] {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return finished || !jobs.empty(); });
                if (jobs.empty()) {
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            graph::collisionCheck(job.infos);
            const bool agrees = job.infos[0].collide == job.expected && job.infos[1].collide == job.expected;
            std::lock_guard<std::mutex> lock(mutex);
            ++checked;
            wrong += agrees ? 0 : 1;
        }
    });

    // Every mesh ever given to b stays alive here, so none dies on the
    // worker (a mesh's display lists must go on the GUI thread).
    std::vector<std::shared_ptr<zrmesh::Mesh>> given{b->getModelMesh()};
    for (int i = 0; i < 40; ++i) {
        Job job;
        graph::collisionModelInfos(scene, job.infos);
        // The second sphere overlaps the first at 4 mm and is clear at 20.
        job.expected = job.infos[1].box.min.x < 10.0f;
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
        auto next = moved(base, Vector3(i % 2 ? 4.0f : 20.0f, 0, 0));
        given.push_back(next);
        b->setModelMesh(next);
        b->updateMesh();
        b->calcVolume();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    wake.notify_one();
    worker.join();
    EXPECT_EQ(checked, 40);
    EXPECT_EQ(wrong, 0);
    scene.clearModel();
}
