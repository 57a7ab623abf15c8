// Running out of memory anywhere in the bore search is a failed search: the
// mesh keeps what it had. Allocations are made to fail one at a time by a
// replaced operator new that is idle unless a test arms it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "zrmesh/MeshHole.h"
#include "zrmesh/Parallel.h"
#include "zrmesh/Simple3DObject.h"

namespace {

std::atomic<long long> g_failIn{-1}; // allocations to go before one fails
std::atomic<long long> g_allocations{0};

void* allocate(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (g_failIn.load(std::memory_order_relaxed) >= 0 && g_failIn.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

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
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using zrmesh::MeshHole;
using zrmesh::Vector3;

TEST(HolesOutOfMemory, FailedAllocationNeverGivesAPartialResult)
{
    // One thread: the failing allocation must be one of the search's own,
    // not one inside the pool's threads, which no caller could recover from.
    // That a failure on a worker reaches the caller is the pool's own test.
    zrmesh::setThreadLimit(1);
    struct Unlimit {
        ~Unlimit() { zrmesh::setThreadLimit(0); }
    } unlimit;
    auto tube = zrmesh::Simple3DObject::makeDisk(1.0f, 1.5f, 4.0f, 32);
    std::set<int32_t> expectedFaces;
    Vector3 expectedAxis;
    testing::internal::CaptureStdout();
    long long before = g_allocations.load();
    {
        MeshHole hole(tube->m_vertices, tube->m_indices, expectedFaces, expectedAxis);
        ASSERT_TRUE(hole.findHoles());
    }
    const long long total = g_allocations.load() - before;
    ASSERT_FALSE(expectedFaces.empty());

    int failed = 0;
    const long long step = std::max(1LL, total / 150);
    for (long long k = 0; k < total; k += k < 40 ? 1 : step) {
        SCOPED_TRACE(k);
        std::set<int32_t> faces{-5};
        Vector3 axis(7, 7, 7);
        bool found;
        {
            MeshHole hole(tube->m_vertices, tube->m_indices, faces, axis);
            g_failIn = k;
            found = hole.findHoles();
            g_failIn = -1;
        }
        if (found) {
            EXPECT_EQ(faces, expectedFaces);
            EXPECT_EQ(axis, expectedAxis);
        } else {
            ++failed;
            EXPECT_EQ(faces, std::set<int32_t>{-5});
            EXPECT_EQ(axis, Vector3(7, 7, 7));
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(failed, 100);
}

} // namespace
