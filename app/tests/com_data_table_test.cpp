/*
 * Checks that a ComDataTable, once installed as the current ComDataProvider, answers from its rows
 * in the order they were added, and that eight threads racing for a Singleton share one finished
 * object. The provider is process-wide, so the first test also uninstalls its table and checks the
 * empty answers. The second test counts constructions and lets the constructor itself ask for the
 * instance.
 */
#include "back/ComDataProvider.h"
#include "back/ComDataTable.h"
#include "back/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(ComDataTable, TwoRowsInTableOrder)
{
    auto table = std::make_shared<ComDataTable>();
    table->addModel(12, "Quorlan II", 0x0006);
    table->addModel(3, "Varnel", 0x0001);
    table->setTempDir("/tmp/printer-logs");
    ComDataProvider::install(table);
    const std::shared_ptr<const ComDataProvider> p = ComDataProvider::current();
    EXPECT_EQ(p->usbProductIds(), (std::vector<int>{0x0006, 0x0001}));
    EXPECT_EQ(p->tempDir(), "/tmp/printer-logs");
    ASSERT_EQ(table->rows().size(), 2u);
    EXPECT_EQ(table->rows()[1].machineId, 3);
    EXPECT_EQ(table->rows()[1].name, "Varnel");

    // Uninstalled: no model is known and there is no log folder.
    ComDataProvider::install(nullptr);
    EXPECT_TRUE(ComDataProvider::current()->usbProductIds().empty());
    EXPECT_TRUE(ComDataProvider::current()->tempDir().isEmpty());
}

namespace {

std::atomic<int> constructions{0};

struct SlowToBuild {
    SlowToBuild()
    {
        ++constructions;
        // Code run by the constructor already reaches the instance.
        self = Singleton<SlowToBuild>::instance();
        // Holds construction open long enough for the other threads to ask for the instance while
        // built is still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        built = true;
    }
    SlowToBuild* self = nullptr;
    bool built = false;
};

} // namespace

TEST(Singleton, OneInstanceFullyBuiltForEveryThread)
{
    std::vector<std::thread> threads;
    std::vector<SlowToBuild*> seen(8, nullptr);
    std::vector<int> built(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            seen[size_t(i)] = Singleton<SlowToBuild>::instance();
            // Read straight after the pointer arrives: an instance handed out before its
            // constructor had finished would leave a 0 here.
            built[size_t(i)] = seen[size_t(i)]->built ? 1 : 0;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(constructions.load(), 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[size_t(i)], seen[0]);
        EXPECT_EQ(built[size_t(i)], 1);
    }
    EXPECT_EQ(seen[0]->self, seen[0]);
}
