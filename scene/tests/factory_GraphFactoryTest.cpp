// The manager factory. Allocations are made to fail one at a time by a
// replaced operator new that is idle unless a test arms it on its thread.
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "TestMeshes.h"
#include "graph/GraphFactory.h"
#include "graph/MeshModel.h"
#include "graph/PickContainer.h"
#include "graph/Scene.h"
#include "graph/Singleton.h"

namespace {

// Counts down on the arming thread alone. With 2, two allocations succeed and the third fails; -1
// means idle.
thread_local long long t_failIn = -1; // allocations to go before one fails

void* allocate(std::size_t size)
{
    // The value is lowered after the comparison, so the failing call leaves -1 behind. One arming
    // therefore gives one failure, and allocations made while it is being handled succeed again.
    if (t_failIn >= 0 && t_failIn-- == 0) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like a lack of memory, while operator new must
    // give a real pointer even for size 0.
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

// This replaces the operator for the whole program, so there can be one definition in the test
// binary. Each form below goes through the same counter.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// The forms that return null must come from the same allocator as the rest,
// or a sanitizer's own would be freed here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The function is noexcept, so an exception leaving it would end the program. An armed failure
    // shows here as null.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Used when a constructor throws inside a new (std::nothrow) expression.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
// Memory comes from malloc in allocate, so every form of delete must give it back with free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
// Since C++14 the compiler may call the forms with a size. free does not need it.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using graph::GraphFactory;
using graph::ModelPtr;

graph::Scene* scene()
{
    return graph::Singleton<graph::Scene>::instance();
}

// Pairs a create function with the exact text it prints on failure. Returning void* lets managers
// of unrelated types share one table; the pointers are compared with null and not used further.
struct Kind {
    const char* failure;
    std::function<void*()> create;
};

const Kind kKinds[] = {
    {"Exception When New ModelManagerImpl!", [] { return static_cast<void*>(GraphFactory::createModelManager()); }},
    {"Exception When New SceneManager!", [] { return static_cast<void*>(GraphFactory::createSceneManager()); }},
    {"Exception When New EditManager!", [] { return static_cast<void*>(GraphFactory::createEditManager()); }},
    {"Exception When New MaterialManager!",
     [] { return static_cast<void*>(GraphFactory::createMaterialManager()); }},
    {"Exception When New ProjectorManager!",
     [] { return static_cast<void*>(GraphFactory::createProjectManager()); }},
};

// The size is compared first, since the subtraction would wrap round for a text shorter than the
// tail.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Every allocation of a create operation in turn fails once: each failure
// prints the kind's text without a line end and throws bad_alloc on; the
// first run that no failure reaches gives a manager.
TEST(GraphFactory, AllocationFailurePrintsAndPassesTheException)
{
    scene(); // the shared scene is not the factory's to make
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.failure);
        bool made = false;
        // n is the number of allocations let through before the failure. If a create call needs
        // three, then n = 0, 1 and 2 fail and n = 3 succeeds, which ends the loop. The upper bound
        // stops a kind that never succeeds.
        for (long long n = 0; n < 10000 && !made; ++n) {
            testing::internal::CaptureStdout();
            bool threw = false;
            void* manager = nullptr;
            // Armed after the capture has begun, so that the capture's own allocations are not
            // counted.
            t_failIn = n;
            try {
                manager = kind.create();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            // Read before disarming: a negative value means that the failure took place. Disarming
            // must come before the captured text is fetched, as that allocates too.
            const bool reached = t_failIn < 0;
            t_failIn = -1;
            const std::string printed = testing::internal::GetCapturedStdout();
            if (threw) {
                EXPECT_TRUE(reached);
                // When the very first allocation fails, nothing else can have been printed. Later
                // on, other output may come before the text, so the end alone is compared.
                EXPECT_TRUE(n == 0 ? printed == kind.failure : endsWith(printed, kind.failure))
                    << n << ": " << printed;
            } else {
                EXPECT_NE(manager, nullptr);
                // Success after a failed allocation would mean that someone caught the exception
                // and went on, hiding it from the caller.
                EXPECT_FALSE(reached) << "a failed allocation at " << n << " was swallowed";
                made = true;
            }
        }
        EXPECT_TRUE(made);
    }
}

// Sets a model colour through one manager and reads its green through the
// other; the colour is put back afterwards.
float colourSeenBy(graph::MaterialManager* setter, graph::MaterialManager* reader)
{
    float r, g, b, a;
    setter->getModelColor(graph::EXTRUDER_FIRST, r, g, b, a);
    // The channels all differ, so a mix-up would show, and the values are exact in binary, so
    // callers can compare with ==.
    setter->setModelColor(graph::EXTRUDER_FIRST, 0.5f, 0.25f, 0.125f, 1.0f);
    float seen[4];
    reader->getModelColor(graph::EXTRUDER_FIRST, seen[0], seen[1], seen[2], seen[3]);
    setter->setModelColor(graph::EXTRUDER_FIRST, r, g, b, a);
    return seen[1];
}

// The scene and the picks are shared by the whole process, so they are emptied before each test as
// well as after it.
class GraphFactoryScene : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        // Picks go first, so that no pick is left on a model the scene has already dropped.
        graph::Singleton<graph::PickContainer>::instance()->reset();
        scene()->clearModel();
    }
    static ModelPtr addBox()
    {
        auto model = std::make_shared<graph::MeshModel>(
            testmesh::box(zrmesh::Vector3(0, 0, 0), zrmesh::Vector3(10, 10, 10)));
        scene()->addModel(model);
        return model;
    }
};

TEST_F(GraphFactoryScene, TwoManagersOfOneKindShareTheScene)
{
    // Two separate objects of each kind. Below, one makes a change and the other is asked about
    // it, which works only if the state lies outside the managers.
    graph::ModelManager* models1 = GraphFactory::createModelManager();
    graph::ModelManager* models2 = GraphFactory::createModelManager();
    graph::SceneManager* scenes1 = GraphFactory::createSceneManager();
    graph::SceneManager* scenes2 = GraphFactory::createSceneManager();
    graph::EditManager* edits1 = GraphFactory::createEditManager();
    graph::EditManager* edits2 = GraphFactory::createEditManager();
    graph::MaterialManager* colours1 = GraphFactory::createMaterialManager();
    graph::MaterialManager* colours2 = GraphFactory::createMaterialManager();
    EXPECT_NE(models1, models2);
    EXPECT_NE(scenes1, scenes2);
    EXPECT_NE(edits1, edits2);
    EXPECT_NE(colours1, colours2);

    ModelPtr model = addBox();
    graph::UpdateType update = graph::UPDATE_NONE;
    EXPECT_TRUE(scenes1->pickModels(update, {model}));
    EXPECT_EQ(edits1->getPickedModelCount(), 1);
    EXPECT_EQ(edits2->getPickedModelCount(), 1);
    // Cleared through the second scene manager, though the first one did the picking.
    EXPECT_TRUE(scenes2->clearPickedModels());
    EXPECT_EQ(edits1->getPickedModelCount(), 0);

    models1->setMeshExtruder(model, graph::EXTRUDER_FIRST);
    EXPECT_TRUE(models2->isExtruderUsed(graph::EXTRUDER_FIRST));
    // Removed through the first manager; the second must then have nothing to list.
    EXPECT_EQ(models1->removeMesh(model), 0);
    EXPECT_TRUE(models2->getExtruderTypeMesh(graph::EXTRUDER_NONE).empty());

    EXPECT_EQ(colourSeenBy(colours1, colours2), 0.25f);
}

TEST_F(GraphFactoryScene, DeletedManagerStaysUsable)
{
    graph::ModelManager* models = GraphFactory::createModelManager();
    graph::SceneManager* scenes = GraphFactory::createSceneManager();
    graph::EditManager* edits = GraphFactory::createEditManager();
    graph::MaterialManager* colours = GraphFactory::createMaterialManager();
    graph::ProjectManager* projects = GraphFactory::createProjectManager();
    // The pointers are used again below, so this test holds the delete functions to leaving the
    // objects alive. One that freed its manager would turn the later calls into uses of freed
    // memory.
    GraphFactory::deleteModelManager(models);
    GraphFactory::deleteSceneManager(scenes);
    GraphFactory::deleteEditManager(edits);
    GraphFactory::deleteMaterialManager(colours);
    GraphFactory::deleteProjectManager(projects);

    EXPECT_EQ(models->getSupprotedDlpExt(), QStringList{"svgx"});
    ModelPtr model = addBox();
    graph::UpdateType update = graph::UPDATE_NONE;
    EXPECT_TRUE(scenes->pickModels(update, {model}));
    EXPECT_EQ(scenes->getRenderMode(), graph::RENDER_MODE_MODEL);
    EXPECT_EQ(edits->getPickedModelCount(), 1);
    EXPECT_EQ(colourSeenBy(colours, colours), 0.25f);
    // A new project starts under a default name and counts as never saved.
    EXPECT_EQ(projects->newProject(), 0);
    EXPECT_EQ(projects->getProjectName(), QString("untitled.wtp"));
    EXPECT_TRUE(projects->isNeverSaved());
}

} // namespace
