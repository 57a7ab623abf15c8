// The kit's processor and object interface, called directly as a binding
// of another program would.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "zrmesh/ivbool3d.h"

using namespace ivbool3d;

namespace {

// Gives each test its own processor, made by the factory function looked up by name in the freshly
// opened library. Tests talk to it only through the interface's methods, and fillBox supplies
// operands with known extents.
class BooleanInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_handle = dlopen(SV_KIT_PATH, RTLD_NOW);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        auto create = reinterpret_cast<ivCreateBooleanFunc>(dlsym(m_handle, "ivCreateBoolean"));
        ASSERT_NE(create, nullptr);
        m_processor = create();
        ASSERT_NE(m_processor, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp has failed, so either pointer may still be
        // null. The processor goes before the library closes, because the code of Destroy() lives
        // in that library.
        if (m_processor != nullptr) {
            m_processor->Destroy();
        }
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }

    // An axis-aligned box as an operand.
    static void fillBox(Object* object, float lo, float hi)
    {
        std::vector<Point3f> points;
        for (int i = 0; i < 8; ++i) {
            points.push_back(Point3f{(i & 1) ? hi : lo, (i & 2) ? hi : lo, (i & 4) ? hi : lo});
        }
        // The points vector ends with this function, so the object has to keep a copy. Filling an
        // object again replaces its former box, which the tests below rely on.
        object->SetPoints(points.data(), static_cast<unsigned>(points.size()));
        const uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                       {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        object->SetNumFaces(12);
        for (const auto& f : faces) {
            object->NewFace(3, f);
        }
    }

    void* m_handle = nullptr;
    Processor* m_processor = nullptr;
};

} // namespace

TEST_F(BooleanInterfaceTest, ChannelsAndFlags)
{
    // CHANNEL_MODEL and CHANNEL_TOOL are the valid channels; a number to either side of them
    // yields no object.
    EXPECT_EQ(m_processor->AddSource(2, nullptr), nullptr);
    EXPECT_EQ(m_processor->AddSource(-1, nullptr), nullptr);
    fillBox(m_processor->AddSource(CHANNEL_MODEL, nullptr), 0, 10);
    fillBox(m_processor->AddSource(CHANNEL_TOOL, nullptr), 5, 15);
    // The flags must be exactly PROCESS_TRIANGLES: leaving it out or adding another bit is
    // refused, and no result appears.
    EXPECT_FALSE(m_processor->Process(BOOLEAN_UNION, 0));
    EXPECT_FALSE(m_processor->Process(BOOLEAN_UNION, PROCESS_TRIANGLES | 1u));
    EXPECT_EQ(m_processor->GetResult(), nullptr);
    EXPECT_FALSE(m_processor->Process(static_cast<boolean_mode>(0), PROCESS_TRIANGLES));
    ASSERT_TRUE(m_processor->Process(BOOLEAN_UNION, PROCESS_TRIANGLES));

    Object* result = m_processor->GetResult();
    ASSERT_NE(result, nullptr);
    const Point3f* points = nullptr;
    unsigned count = 0;
    result->GetPoints(&points, &count);
    ASSERT_NE(points, nullptr);
    unsigned faces = result->GetNumFaces();
    ASSERT_GT(faces, 0u);
    for (unsigned i = 0; i < faces; ++i) {
        Face face{nullptr, 0};
        result->GetFace(i, &face);
        ASSERT_EQ(face.count, 3u);
        for (unsigned k = 0; k < 3; ++k) {
            EXPECT_LT(face.indices[k], count);
        }
    }
    // Starts with a count of 7 to show that an index one past the last face overwrites the struct
    // with an empty face.
    Face past{nullptr, 7};
    result->GetFace(faces, &past);
    EXPECT_EQ(past.indices, nullptr);
    EXPECT_EQ(past.count, 0u);

    m_processor->Reset();
    EXPECT_EQ(m_processor->GetResult(), nullptr);
    // Reset drops the operands along with the result, so there is nothing left to process.
    EXPECT_FALSE(m_processor->Process(BOOLEAN_UNION, PROCESS_TRIANGLES));
}

// The kit copies what it is given, and a result can be the next operand.
TEST_F(BooleanInterfaceTest, ResultFeedsTheNextOperation)
{
    fillBox(m_processor->AddSource(CHANNEL_MODEL, nullptr), 0, 10);
    fillBox(m_processor->AddSource(CHANNEL_TOOL, nullptr), 5, 15);
    ASSERT_TRUE(m_processor->Process(BOOLEAN_UNION, PROCESS_TRIANGLES));

    Processor* next = reinterpret_cast<ivCreateBooleanFunc>(dlsym(m_handle, "ivCreateBoolean"))();
    ASSERT_NE(next, nullptr);
    // Passing an object instead of nullptr starts the new source with that object's geometry.
    Object* copy = next->AddSource(CHANNEL_MODEL, m_processor->GetResult());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetNumFaces(), m_processor->GetResult()->GetNumFaces());
    // The first processor's result may go; the copy stays.
    m_processor->Reset();
    // This box lies inside the part that came from the first tool, 5 to 15, and outside the first
    // model, 0 to 10. Its intersection with the copy is therefore not empty, and the same operands
    // serve two operations in a row.
    fillBox(next->AddSource(CHANNEL_TOOL, nullptr), 12, 13);
    EXPECT_TRUE(next->Process(BOOLEAN_DIFFERENCE, PROCESS_TRIANGLES));
    EXPECT_TRUE(next->Process(BOOLEAN_INTERSECTION, PROCESS_TRIANGLES));
    // The fixture destroys only m_processor, so this one must go here, before the library is
    // closed.
    next->Destroy();
}

TEST_F(BooleanInterfaceTest, OperandsChangedAfterAProcessCount)
{
    // The pointer is kept because the operand is changed through it between calls to Process.
    Object* model = m_processor->AddSource(CHANNEL_MODEL, nullptr);
    fillBox(model, 0, 10);
    fillBox(m_processor->AddSource(CHANNEL_TOOL, nullptr), 5, 15);
    ASSERT_TRUE(m_processor->Process(BOOLEAN_INTERSECTION, PROCESS_TRIANGLES));
    // Moved out of the tool's way: the intersection is now refused.
    fillBox(model, 20, 30);
    // 20 to 30 and 5 to 15 do not overlap, and an empty intersection counts as failure. Before the
    // move they shared the cube from 5 to 10.
    EXPECT_FALSE(m_processor->Process(BOOLEAN_INTERSECTION, PROCESS_TRIANGLES));
    // A face that is not a triangle breaks the operand.
    fillBox(model, 0, 10);
    ASSERT_TRUE(m_processor->Process(BOOLEAN_INTERSECTION, PROCESS_TRIANGLES));
    const uint32_t quad[4] = {0, 1, 3, 2};
    // The indices are in range and outline the z = lo side. The bad face makes the next Process
    // fail.
    model->NewFace(4, quad);
    EXPECT_FALSE(m_processor->Process(BOOLEAN_INTERSECTION, PROCESS_TRIANGLES));
    // The failed call also discards the result of the successful one before it.
    EXPECT_EQ(m_processor->GetResult(), nullptr);
    // Filled anew, it is whole again.
    fillBox(model, 0, 10);
    EXPECT_TRUE(m_processor->Process(BOOLEAN_INTERSECTION, PROCESS_TRIANGLES));
}
