/*
 * Checks the state flags of Object and the hooks it calls when they change, then the copying and
 * ordering of pick records. CountingObject logs each hook as a letter, and a table of cases runs a
 * setup, clears the log, runs one operation and compares both the log and the final State. The
 * common rule is that a call which changes nothing calls no hook. The other tests show that copied
 * objects start with fresh flags, that pick records share what they point to, and that results
 * sort by distance.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/Object.h"
#include "graph/PickInfo.h"
#include "graph/Support.h"

using graph::Object;

namespace {

// Records each hook as U (needUpdate) or R (needResave); a lower-case u is a
// needUpdate that saw the object hidden.
class CountingObject : public Object {
public:
    // One string holds both the number and the order of the calls, so "RU" for an attach differs
    // from "UR".
    std::string hooks;
    void needUpdate() override { hooks += isVisible() ? "U" : "u"; }
    void needResave() override { hooks += "R"; }
};

// Expected flags after a case. The braced values in the table follow this member order, so
// reordering the members would silently change their meaning.
struct State {
    bool visible, dirty, attached, highlight;
    // Works as a set of bits: picked alone is 2, and hovering a picked object gives 3. Removing
    // the hover bit from 2 leaves 2 and calls no hook.
    int status;
};

void expectState(const Object& o, const State& s, const std::string& what)
{
    EXPECT_EQ(o.isVisible(), s.visible) << what;
    EXPECT_EQ(o.isDirty(), s.dirty) << what;
    EXPECT_EQ(o.isAttached(), s.attached) << what;
    EXPECT_EQ(o.isHighlightEnabled(), s.highlight) << what;
    EXPECT_EQ(o.status(), s.status) << what;
}

// What a new object looks like: visible, highlight enabled, everything else off. It also serves as
// the end state of cases that return to the start.
const State kFresh{true, false, false, true, 0};

} // namespace

TEST(Object, HooksRunOncePerRealChangeInOrder)
{
    using Op = std::function<void(CountingObject&)>;
    struct Case {
        const char* what;
        // Brings the object into the state the case starts from. Its hooks are not part of the
        // expected log.
        Op setup;
        Op op;
        const char* hooks;
        State end;
    };
    const Op none = [](CountingObject&) {};
    const Case cases[] = {
        // show and hide see the old visibility inside the hook.
        {"hide visible", none, [](CountingObject& o) { o.hide(); }, "U", {false, false, false, true, 0}},
        {"show hidden", [](CountingObject& o) { o.hide(); }, [](CountingObject& o) { o.show(); }, "u",
         {true, false, false, true, 0}},
        {"show visible", none, [](CountingObject& o) { o.show(); }, "", kFresh},
        {"hide hidden", [](CountingObject& o) { o.hide(); }, [](CountingObject& o) { o.hide(); }, "",
         {false, false, false, true, 0}},
        {"pick twice", none,
         [](CountingObject& o) {
             // Both calls belong to the operation, yet only the first changes the status, so the
             // log holds a single U.
             o.setStatus(graph::RENDER_STATUS_PICKED);
             o.setStatus(graph::RENDER_STATUS_PICKED);
         },
         "U", {true, false, false, true, 2}},
        {"unhover picked", [](CountingObject& o) { o.setStatus(graph::RENDER_STATUS_PICKED); },
         [](CountingObject& o) { o.unsetStatus(graph::RENDER_STATUS_HOVERED); }, "", {true, false, false, true, 2}},
        {"hover picked", [](CountingObject& o) { o.setStatus(graph::RENDER_STATUS_PICKED); },
         [](CountingObject& o) { o.setStatus(graph::RENDER_STATUS_HOVERED); }, "U", {true, false, false, true, 3}},
        {"reset 3 to 3", [](CountingObject& o) { o.resetStatus(3); }, [](CountingObject& o) { o.resetStatus(3); },
         "", {true, false, false, true, 3}},
        {"reset 2 to 0", [](CountingObject& o) { o.resetStatus(2); }, [](CountingObject& o) { o.resetStatus(0); },
         "U", kFresh},
        {"dirty", none, [](CountingObject& o) { o.setDirtyFlag(); }, "R", {true, true, false, true, 0}},
        {"dirty twice", [](CountingObject& o) { o.setDirtyFlag(); }, [](CountingObject& o) { o.setDirtyFlag(); }, "",
         {true, true, false, true, 0}},
        {"clear dirty", [](CountingObject& o) { o.setDirtyFlag(); }, [](CountingObject& o) { o.clearDirtyFlag(); },
         "", kFresh},
        {"attach", none, [](CountingObject& o) { o.setAttachFlag(true); }, "RU", {true, false, true, true, 0}},
        {"attach twice", [](CountingObject& o) { o.setAttachFlag(true); },
         [](CountingObject& o) { o.setAttachFlag(true); }, "", {true, false, true, true, 0}},
        {"detach", [](CountingObject& o) { o.setAttachFlag(true); }, [](CountingObject& o) { o.setAttachFlag(false); },
         "RU", kFresh},
        {"highlight off", none, [](CountingObject& o) { o.enableHighlight(false); }, "U",
         {true, false, false, false, 0}},
        {"highlight on", none, [](CountingObject& o) { o.enableHighlight(true); }, "", kFresh},
    };
    for (const Case& c : cases) {
        // Each case gets its own object, so no flag carries over from the case before.
        CountingObject o;
        c.setup(o);
        // Must come between setup and operation. Without it "show hidden" would log "Uu", the U
        // coming from the hide in its setup.
        o.hooks.clear();
        c.op(o);
        EXPECT_EQ(o.hooks, c.hooks) << c.what;
        expectState(o, c.end, c.what);
    }
}

// Before the copy, the source differs from a new object in all five values of State, so any one
// that was carried over would show.
TEST(Object, CopiesStartFresh)
{
    CountingObject source;
    source.hide();
    source.setDirtyFlag();
    source.setAttachFlag(true);
    source.enableHighlight(false);
    source.resetStatus(3);

    expectState(CountingObject(), kFresh, "new object");
    CountingObject copy(source);
    expectState(copy, kFresh, "copy");
    EXPECT_EQ(copy.isPicked(), false);
    // A derived class has to follow the same rule when its own copy constructor runs.
    graph::Support support;
    support.setStatus(graph::RENDER_STATUS_PICKED);
    expectState(graph::Support(support), kFresh, "copied support");
}

TEST(PickInfo, DefaultsAndSharing)
{
    graph::PickInfo a;
    EXPECT_EQ(a.model, nullptr);
    EXPECT_EQ(a.support, nullptr);
    EXPECT_EQ(a.hole, nullptr);
    // With the largest distance as default, a record without a hit sorts behind real ones.
    EXPECT_EQ(a.distance, graph::FLOAT_MAX);

    a.support = std::make_shared<graph::Support>();
    a.point = zrmesh::Vector3(1, 2, 3);
    a.distance = 4.5f;
    graph::PickInfo b;
    // Assigning shares the support rather than cloning it: the count of 2 is a and b.
    b = a;
    EXPECT_EQ(b.support, a.support);
    EXPECT_EQ(a.support.use_count(), 2);
    EXPECT_EQ(b.point, a.point);
    EXPECT_EQ(b.distance, 4.5f);

    graph::PickInfo c;
    c = std::move(b);
    // Moving hands b's share over to c and leaves b's pointer null, while a still holds its own.
    EXPECT_EQ(b.support, nullptr);
    EXPECT_EQ(c.support, a.support);
    EXPECT_EQ(c.distance, 4.5f);
}

TEST(PickResult, SortsNearestFirst)
{
    std::vector<graph::PickResult> hits(3);
    hits[0].distance = 2.0f;
    hits[1].distance = 0.5f;
    hits[2].distance = 1.0f;
    // The comparator must put the smaller distance first, so 2, 0.5, 1 becomes 0.5, 1, 2 and the
    // nearest hit is at the front.
    std::sort(hits.begin(), hits.end(), graph::pickResultComp);
    EXPECT_EQ(hits[0].distance, 0.5f);
    EXPECT_EQ(hits[1].distance, 1.0f);
    EXPECT_EQ(hits[2].distance, 2.0f);
}
