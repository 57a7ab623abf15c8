// Cut replacements in the undo history: one undo step for a run of cuts,
// and one owner for every command whatever the order of undo and redo.
#include <algorithm>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "EditFixtures.h"
#include "EditManagerImpl.h"
#include "graph/DataCache.h"
#include "graph/ModelListCommands.h"
#include "graph/MoveCommand.h"
#include "graph/ReplaceModelCommand.h"
#include "graph/ResetCutCommand.h"

using namespace edittest;
using graph::Command;
using graph::Model;
using graph::ModelPtr;
using graph::ModelPtrs;

namespace {

// Replaces models through the edit manager and checks the scene's order, both sides of the history
// and the lifetime of each model. A replacement goes onto the undo side; undo-all takes the run of
// cuts at its front into one group command, and undoing that group hands the cuts back to the
// history. The early tests walk through single cases of this exchange. The last one drives the
// manager and a small model of the history with the same random steps and compares them after
// each. Models come from make(), which notes them in made without keeping them alive.
class CutUndo : public testing::Test {
protected:
    void SetUp() override
    {
        resetScene();
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        resetScene();
        // The commands talk on standard output; failures are shown with it.
        const std::string out = testing::internal::GetCapturedStdout();
        if (HasFailure()) {
            std::cout << out;
        }
    }

    ModelPtr make()
    {
        // Made together with its control block, so that its address stays
        // its own while the test watches it.
        auto model = std::make_shared<graph::MeshModel>(m_mesh);
        // The weak pointer does not keep the model alive, but it holds the shared memory block.
        // The noted address therefore cannot pass to a later model while this entry exists.
        made.emplace_back(model, model.get());
        return model;
    }
    ModelPtr addToScene()
    {
        ModelPtr model = make();
        // Goes straight to the scene and past the edit manager, so the history records nothing for
        // it.
        scene()->addModel(model);
        return model;
    }
    // What the application does with a cut's result: two halves for one.
    graph::ReplaceModelCommand* cut(const ModelPtr& model)
    {
        // EXPECT is needed here because the ASSERT macros return without a value and so only fit
        // void functions. The result is null if the front command is of another type; the history
        // keeps ownership of it.
        EXPECT_TRUE(edit.replaceModel({make(), make()}, {model}, true));
        return dynamic_cast<graph::ReplaceModelCommand*>(history().frontUndoCommand());
    }
    // Returns bare addresses, so that a saved list can be compared later without keeping its
    // models alive.
    static std::vector<const Model*> sceneIds()
    {
        std::vector<const Model*> ids;
        for (const ModelPtr& m : scene()->getModel()) {
            ids.push_back(m.get());
        }
        return ids;
    }

    // One mesh serves all models made here, since the tests tell models apart by address and not
    // by shape.
    std::shared_ptr<zrmesh::Mesh> m_mesh = testmesh::box(Vector3(0, 0, 0), Vector3(4, 4, 4));
    std::vector<std::pair<std::weak_ptr<Model>, const Model*>> made;
    graph::EditManagerImpl edit;
};

TEST_F(CutUndo, AReplacementSwapsModelsBothWays)
{
    // The call is refused, but its argument has already put a model into the scene; that is the
    // one fetched below as whole.
    EXPECT_FALSE(edit.replaceModel({}, {addToScene()}, true)) << "no new models";
    EXPECT_EQ(history().undoCount(), 0);

    const ModelPtr whole = scene()->getModel().front();
    graph::ReplaceModelCommand* command = cut(whole);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isCut());
    EXPECT_TRUE(command->doLimit());
    EXPECT_TRUE(command->undoLimit());
    EXPECT_FALSE(command->keepsStatus());
    const ModelPtrs halves = command->newModels();
    EXPECT_EQ(scene()->getModel(), halves);

    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(scene()->getModel(), ModelPtrs{whole});
    ASSERT_TRUE(edit.redo());
    EXPECT_EQ(scene()->getModel(), halves);

    // An erase is recorded with the flag clear.
    ASSERT_TRUE(edit.replaceModel({make()}, {halves[0]}, false));
    EXPECT_FALSE(dynamic_cast<graph::ReplaceModelCommand&>(*history().frontUndoCommand()).isCut());
}

TEST_F(CutUndo, OneForOneCarriesThePickedState)
{
    const ModelPtr before = addToScene();
    const ModelPtr after = make();
    // The commands in this test live on the stack and are run by hand with start() and cancel(),
    // outside the history.
    before->resetStatus(graph::RENDER_STATUS_PICKED);
    graph::ReplaceModelCommand keep({after}, {before}, true, false, false);
    ASSERT_TRUE(keep.keepsStatus());
    keep.start();
    EXPECT_TRUE(after->isPicked());
    // The state is cleared on the new model before cancel(), so the old one must end unpicked
    // although it began picked. That shows the state being carried back rather than restored from
    // a saved copy.
    after->resetStatus(0);
    keep.cancel();
    EXPECT_FALSE(before->isPicked());
    // Only one model for one takes the state over.
    graph::ReplaceModelCommand two({make(), make()}, {before}, true, false, false);
    EXPECT_FALSE(two.keepsStatus());
}

// With the cache flag the replacement is kept in the edit-mode cache's model
// lists, and its undo takes it out again.
TEST_F(CutUndo, ACachedReplacementFollowsTheCacheLists)
{
    graph::DataCache* cache = graph::Singleton<graph::DataCache>::instance();
    // The cache is a singleton that outlives the test, so its lists are cleared before and after
    // use.
    cache->clearCachedModels();
    const ModelPtr before = addToScene();
    cache->setSceneModels(scene()->getModel());
    const ModelPtr after = make();
    graph::ReplaceModelCommand replace({after}, {before}, false, false, true);
    replace.start();
    // The new model goes into the source list and the replaced one into the destination list.
    EXPECT_EQ(cache->srcModels(), ModelPtrs{after});
    EXPECT_EQ(cache->dstModels(), ModelPtrs{before});
    replace.cancel();
    EXPECT_TRUE(cache->srcModels().empty());
    EXPECT_TRUE(cache->dstModels().empty());

    graph::ReplaceModelCommand plain({after}, {before}, false, false, false);
    plain.start();
    EXPECT_TRUE(cache->srcModels().empty() && cache->dstModels().empty()) << "without the flag the cache stays";
    plain.cancel();
    cache->clearCachedModels();
}

TEST_F(CutUndo, UndoAllGroupsTheRunOfCutsAtTheFront)
{
    const ModelPtr first = addToScene();
    const ModelPtr other = addToScene();
    EXPECT_EQ(edit.undoAllCutCommand(), 0) << "nothing recorded";

    // The scene goes from first, other to other, a, b. Cutting a then gives other, b, c, d,
    // because a replacement appends what it puts in.
    Command* cut1 = cut(first);
    const ModelPtr half = dynamic_cast<graph::ReplaceModelCommand*>(cut1)->newModels()[0];
    Command* cut2 = cut(half);
    const std::vector<const Model*> afterCuts = sceneIds();

    EXPECT_EQ(edit.undoAllCutCommand(), 2);
    // first returns behind other, although it was added before it: its place in the list is not
    // restored, only its presence.
    EXPECT_EQ(sceneIds(), (std::vector<const Model*>{other.get(), first.get()}));
    ASSERT_NE(dynamic_cast<graph::ResetCutCommand*>(history().frontUndoCommand()), nullptr);
    EXPECT_EQ(history().undoCount(), 1);
    EXPECT_EQ(history().redoCount(), 0);

    // One undo brings both back, newest at the front.
    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(sceneIds(), afterCuts);
    // The very same command object is back at the front, not a copy made by the group.
    EXPECT_EQ(history().frontUndoCommand(), cut2);
    EXPECT_EQ(history().undoCount(), 2);

    // With the group next in line, undo-all redoes it.
    EXPECT_EQ(edit.undoAllCutCommand(), 1);
    EXPECT_EQ(sceneIds(), (std::vector<const Model*>{other.get(), first.get()}));
    EXPECT_EQ(history().undoCount(), 1);

    // A move at the front ends the run; so does an erase.
    ASSERT_TRUE(edit.undo());
    picks()->addModel(other);
    // Recording the move empties the redo side and so drops the group waiting there. Otherwise
    // undo-all would redo that group instead of looking at the undo side.
    ASSERT_TRUE(edit.translatePickedModel(1, 0, 0));
    EXPECT_EQ(edit.undoAllCutCommand(), 0);
    edit.undo();
    ASSERT_TRUE(edit.replaceModel({make()}, {other}, false));
    EXPECT_EQ(edit.undoAllCutCommand(), 0);
    EXPECT_EQ(history().undoCount(), 3) << "the two cuts and the erase";
}

// Redoing an undone group takes its cuts back off the undo side: nothing is
// undone twice, no model enters the scene twice, nothing is deleted twice.
TEST_F(CutUndo, RedoingAGroupTakesItsCutsBack)
{
    const ModelPtr whole = addToScene();
    Command* cut1 = cut(whole);
    cut(dynamic_cast<graph::ReplaceModelCommand*>(cut1)->newModels()[1]);
    const std::vector<const Model*> afterCuts = sceneIds();
    ASSERT_EQ(edit.undoAllCutCommand(), 2);
    // The group moves between the two sides without being copied, so this pointer stays valid
    // through the rounds below.
    Command* group = history().frontUndoCommand();

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(edit.undo());
        EXPECT_EQ(sceneIds(), afterCuts);
        // After the undo the cuts belong to the undo side. The group only remembers them until a
        // redo takes them back, so a command has one owner at a time.
        EXPECT_FALSE(dynamic_cast<graph::ResetCutCommand*>(group)->ownsCommands());
        ASSERT_TRUE(edit.redo());
        EXPECT_EQ(sceneIds(), std::vector<const Model*>{whole.get()});
        EXPECT_EQ(history().undoCount(), 1);
        EXPECT_EQ(history().frontUndoCommand(), group);
    }
    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(sceneIds(), afterCuts);
    EXPECT_EQ(history().undoCount(), 2);
    EXPECT_EQ(history().redoCount(), 1);
}

// A group whose cuts have left the front of the undo side refuses: neither
// undo-all nor a plain redo undoes what the history still holds.
TEST_F(CutUndo, AGroupWithoutItsCutsAtTheFrontRefusesTheRedo)
{
    const ModelPtr whole = addToScene();
    cut(whole);
    ASSERT_EQ(edit.undoAllCutCommand(), 1);
    ASSERT_TRUE(edit.undo());
    auto* group = dynamic_cast<graph::ResetCutCommand*>(history().frontRedoCommand());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->canStart());
    // The cut leaves the history without being undone, so its halves stay in the scene. The caller
    // now owns it and deletes it at the end of the test.
    std::unique_ptr<Command> taken(commands()->popUndoCommand());
    const std::vector<const Model*> halves = sceneIds();

    EXPECT_FALSE(group->canStart());
    // The refused group stays on the redo side, and undo-all does not fall back to looking for
    // cuts.
    EXPECT_EQ(edit.undoAllCutCommand(), 0);
    EXPECT_EQ(history().redoCount(), 1);
    // A plain redo still reports success and moves the group to the undo side, but the group drops
    // its list and becomes a step without effect.
    ASSERT_TRUE(edit.redo());
    EXPECT_EQ(sceneIds(), halves) << "the refused group changes nothing";
    EXPECT_TRUE(group->commands().empty());
    ASSERT_TRUE(edit.undo());
    EXPECT_EQ(sceneIds(), halves);
}

// The reference history: the same rules over ids, with the models each
// command keeps, so that the test can tell which models must still live.
class ReferenceHistory {
public:
    enum Kind { kAdd, kDelete, kMove, kReplace, kGroup };
    struct Entry {
        Kind kind = kAdd;
        // Counts towards the undo limit while on the undo side.
        bool limited = false;
        bool cut = false;
        std::vector<const Model*> in;  // put into the scene by start()
        std::vector<const Model*> out; // taken out by start()
        std::vector<const Model*> keeps; // held without a change of the list
        // Indices of the grouped cuts, newest first, the order in which they leave the undo side.
        std::vector<int> group;
        // Matters for groups only: true while the group holds its cuts, false while the undo side
        // does.
        bool owned = true;
        bool alive = true;
        // The matching command of the real history, used only to compare addresses at the front of
        // each side.
        const Command* real = nullptr;
    };

    static Entry make(Kind kind, bool limited, bool cut, std::vector<const Model*> in, std::vector<const Model*> out)
    {
        Entry e;
        e.kind = kind;
        e.limited = limited;
        e.cut = cut;
        e.in = std::move(in);
        e.out = std::move(out);
        return e;
    }

    std::vector<const Model*> scene;
    // The front is the newest entry here and the next one to redo in the deque below.
    std::deque<int> undo;
    std::deque<int> redo;
    int limited = 0;
    // Ids are indices into this list, so entries are marked dead and not erased. add() may move
    // the storage, so a reference to an entry must not be held across it.
    std::vector<Entry> entries;

    int add(Entry e)
    {
        entries.push_back(std::move(e));
        return static_cast<int>(entries.size()) - 1;
    }
    void start(int id)
    {
        Entry& e = entries[size_t(id)];
        if (e.kind == kGroup) {
            // A new group owns its cuts and can undo them at once. After an undo it must first
            // take them back; if that fails, it forgets them and does nothing from then on.
            if (!e.owned && !takeBack(id)) {
                e.group.clear();
                return;
            }
            for (int c : e.group) {
                cancel(c);
            }
            return;
        }
        if (e.kind != kMove) {
            swap(e.out, e.in);
        }
    }
    void cancel(int id)
    {
        Entry& e = entries[size_t(id)];
        if (e.kind == kGroup) {
            // Reached after a refused redo: the group took nothing back, so there is nothing to
            // return.
            if (!e.owned) {
                return;
            }
            e.owned = false;
            const std::vector<int> group = e.group;
            // Runs from the oldest cut to the newest. For a group of cut2, cut1 this calls cut1
            // and then cut2, which leaves cut2 at the front as before.
            for (auto it = group.rbegin(); it != group.rend(); ++it) {
                call(*it, true);
            }
            return;
        }
        if (e.kind != kMove) {
            swap(e.in, e.out);
        }
    }
    bool canStart(int id) const
    {
        const Entry& e = entries[size_t(id)];
        if (e.owned) {
            return true;
        }
        // The comparison below reads as many undo entries as the group has, so a shorter undo side
        // has to be ruled out first.
        if (undo.size() < e.group.size()) {
            return false;
        }
        return std::equal(e.group.begin(), e.group.end(), undo.begin());
    }
    // Records an entry and empties the redo side. With execute false the entry is taken as already
    // carried out.
    void call(int id, bool execute)
    {
        if (execute) {
            start(id);
        }
        push(id);
        while (!redo.empty()) {
            const int old = redo.front();
            redo.pop_front();
            destroy(old);
        }
    }
    void push(int id)
    {
        undo.push_front(id);
        if (!entries[size_t(id)].limited) {
            return;
        }
        if (limited < graph::CommandStack::kUndoLimit) {
            ++limited;
            return;
        }
        // At the limit, entries are dropped from the old end up to and including the first limited
        // one. If the oldest are a move and then a cut, both go. The count stays the same, as one
        // limited entry leaves and one arrives.
        while (!undo.empty()) {
            const int oldest = undo.back();
            undo.pop_back();
            const bool wasLimited = entries[size_t(oldest)].limited;
            destroy(oldest);
            if (wasLimited) {
                break;
            }
        }
    }
    // Needs a non-empty undo side; the callers check this first. The entry is not destroyed but
    // passes to the caller.
    int pop()
    {
        const int id = undo.front();
        undo.pop_front();
        if (entries[size_t(id)].limited) {
            --limited;
        }
        return id;
    }
    bool doUndo()
    {
        if (undo.empty()) {
            return false;
        }
        const int id = pop();
        cancel(id);
        // Must come after cancel(): cancelling a group records its cuts through call(), which
        // destroys everything on the redo side and would take the group with it.
        redo.push_front(id);
        return true;
    }
    bool doRedo()
    {
        if (redo.empty()) {
            return false;
        }
        const int id = redo.front();
        redo.pop_front();
        start(id);
        // Uses push() and not call(), so that the remaining redo entries survive.
        push(id);
        return true;
    }
    bool frontIsCut() const
    {
        return !undo.empty() && entries[size_t(undo.front())].kind == kReplace && entries[size_t(undo.front())].cut;
    }
    // Which models some live command or the scene still holds.
    bool holds(const Model* model) const
    {
        if (std::find(scene.begin(), scene.end(), model) != scene.end()) {
            return true;
        }
        // Cuts held by a group are living entries of their own, so groups need no search of their
        // own.
        for (const Entry& e : entries) {
            if (e.alive && (std::find(e.in.begin(), e.in.end(), model) != e.in.end() ||
                            std::find(e.out.begin(), e.out.end(), model) != e.out.end() ||
                            std::find(e.keeps.begin(), e.keeps.end(), model) != e.keeps.end())) {
                return true;
            }
        }
        return false;
    }
    const Command* frontUndo() const { return undo.empty() ? nullptr : entries[size_t(undo.front())].real; }
    const Command* frontRedo() const { return redo.empty() ? nullptr : entries[size_t(redo.front())].real; }

private:
    bool takeBack(int id)
    {
        if (!canStart(id)) {
            return false;
        }
        // Popping through pop() also lowers the limited count, which rises again when the cuts are
        // handed back.
        for (size_t i = 0; i < entries[size_t(id)].group.size(); ++i) {
            pop();
        }
        entries[size_t(id)].owned = true;
        return true;
    }
    void destroy(int id)
    {
        Entry& e = entries[size_t(id)];
        EXPECT_TRUE(e.alive) << "the reference deleted entry " << id << " twice";
        e.alive = false;
        // A group that has given its cuts back must not destroy them, since the undo side does
        // that; the ownership flag keeps each entry to one deletion.
        if (e.kind == kGroup && e.owned) {
            for (int c : e.group) {
                destroy(c);
            }
        }
    }
    // Takes out the first list and appends the second at the end in its order. Models not found in
    // the scene are skipped, and start() and cancel() differ only in the order of the two lists.
    void swap(const std::vector<const Model*>& out, const std::vector<const Model*>& in)
    {
        for (const Model* m : out) {
            auto it = std::find(scene.begin(), scene.end(), m);
            if (it != scene.end()) {
                scene.erase(it);
            }
        }
        scene.insert(scene.end(), in.begin(), in.end());
    }
};

std::vector<const Model*> ids(const ModelPtrs& models)
{
    std::vector<const Model*> out;
    for (const ModelPtr& m : models) {
        out.push_back(m.get());
    }
    return out;
}

// Seeded random runs of cuts, erases, adds, deletes, moves, undo-all, undo
// and redo, each step checked against the reference: the scene's models in
// order, the history's sides, and which models are still alive (a leaked
// command keeps its models; a command deleted twice fails under ASan).
TEST_F(CutUndo, RandomHistoriesMatchTheReference)
{
    using R = ReferenceHistory;
    // Fixed seeds repeat the same steps with a given standard library. The distributions may
    // differ between libraries, so a failing step number need not carry over.
    for (unsigned seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        resetScene();
        made.clear();
        ReferenceHistory ref;
        std::mt19937 rng(seed);
        auto randomSceneModel = [&]() {
            const ModelPtrs& models = scene()->getModel();
            // Needs a scene with models: for an empty one, size() - 1 would wrap around. The
            // branches that call it therefore test for an empty scene first.
            return models[std::uniform_int_distribution<size_t>(0, models.size() - 1)(rng)];
        };
        for (int i = 0; i < 3; ++i) {
            ModelPtr m = addToScene();
            ref.scene.push_back(m.get());
        }
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            // With an empty scene a draw below 40 falls through to adding a model, and one from 45
            // to 54 falls through to undo-all, so a run can recover from deleting everything.
            const int op = std::uniform_int_distribution<int>(0, 99)(rng);
            const bool empty = scene()->getModel().empty();
            if (op < 30 && !empty) {
                const ModelPtr whole = randomSceneModel();
                const ModelPtrs halves{make(), make()};
                ASSERT_TRUE(edit.replaceModel(halves, {whole}, true));
                R::Entry e = R::make(R::kReplace, true, true, ids(halves), {whole.get()});
                e.real = history().frontUndoCommand();
                ref.call(ref.add(e), true);
            } else if (op < 35 && !empty) {
                const ModelPtr whole = randomSceneModel();
                const ModelPtrs erased{make()};
                ASSERT_TRUE(edit.eraserReplaceModel(erased, {whole}));
                // Entered as a cut, unlike the plain replacement in the next branch, so undo-all
                // takes it into its group.
                R::Entry e = R::make(R::kReplace, true, true, ids(erased), {whole.get()});
                e.real = history().frontUndoCommand();
                // Recorded without being run: the scene changed already.
                ref.start(ref.add(e));
                ref.call(static_cast<int>(ref.entries.size()) - 1, false);
            } else if (op < 40 && !empty) {
                const ModelPtr whole = randomSceneModel();
                const ModelPtrs erased{make()};
                ASSERT_TRUE(edit.replaceModel(erased, {whole}, false));
                R::Entry e = R::make(R::kReplace, true, false, ids(erased), {whole.get()});
                e.real = history().frontUndoCommand();
                ref.call(ref.add(e), true);
            } else if (op < 45) {
                const ModelPtrs added{make()};
                ASSERT_TRUE(edit.addModel(added, graph::EXTRUDER_FIRST, false));
                R::Entry e = R::make(R::kAdd, false, false, ids(added), {});
                e.real = history().frontUndoCommand();
                ref.call(ref.add(e), true);
            } else if (op < 50 && !empty) {
                const ModelPtr gone = randomSceneModel();
                ASSERT_TRUE(edit.deleteModel({gone}));
                R::Entry e = R::make(R::kDelete, true, false, {}, {gone.get()});
                e.real = history().frontUndoCommand();
                ref.call(ref.add(e), true);
            } else if (op < 55 && !empty) {
                // Cleared before and after, so that the move applies to this one model and no pick
                // carries over into later steps.
                picks()->reset();
                const ModelPtr moved = randomSceneModel();
                picks()->addModel(moved);
                ASSERT_TRUE(edit.translatePickedModel(1, 0, 0));
                picks()->reset();
                // The move keeps its model alive as well.
                R::Entry e = R::make(R::kMove, false, false, {}, {});
                e.keeps = {moved.get()};
                e.real = history().frontUndoCommand();
                const int id = ref.add(e);
                ref.call(id, false);
            } else if (op < 70) {
                int expected = 0;
                bool grouped = false;
                // A group next in line for redo decides the result alone: it is redone for 1 or
                // refused for 0. Cuts are gathered from the undo side only when no group waits
                // there.
                if (!ref.redo.empty() && ref.entries[size_t(ref.redo.front())].kind == R::kGroup) {
                    if (ref.canStart(ref.redo.front())) {
                        ref.doRedo();
                        expected = 1;
                    }
                } else {
                    std::vector<int> cuts;
                    // The cuts are popped before the group is recorded, so they have a single
                    // owner when call() runs it. Popping from the front gives the newest-first
                    // order that start() relies on.
                    while (ref.frontIsCut()) {
                        cuts.push_back(ref.pop());
                    }
                    if (!cuts.empty()) {
                        R::Entry e = R::make(R::kGroup, false, false, {}, {});
                        e.group = cuts;
                        const int id = ref.add(e);
                        ref.call(id, true);
                        expected = static_cast<int>(cuts.size());
                        grouped = true;
                    }
                }
                ASSERT_EQ(edit.undoAllCutCommand(), expected);
                if (grouped) {
                    // The real group exists only after the manager's call, so its address is
                    // filled in afterwards. The reference group was pushed last and is still at
                    // the front.
                    ref.entries[size_t(ref.undo.front())].real = history().frontUndoCommand();
                }
            } else if (op < 88) {
                ASSERT_EQ(edit.undo(), ref.doUndo());
            } else {
                ASSERT_EQ(edit.redo(), ref.doRedo());
            }

            ASSERT_EQ(sceneIds(), ref.scene);
            ASSERT_EQ(history().undoCount(), static_cast<int>(ref.undo.size()));
            ASSERT_EQ(history().redoCount(), static_cast<int>(ref.redo.size()));
            ASSERT_EQ(history().limitedCount(), ref.limited);
            ASSERT_EQ(history().frontUndoCommand(), ref.frontUndo());
            ASSERT_EQ(history().frontRedoCommand(), ref.frontRedo());
            // The shared pointers made inside the branches are gone by now, so only the scene and
            // the commands can keep a model alive. The check works both ways: it finds a leaked
            // command as well as one deleted too early.
            for (const auto& w : made) {
                ASSERT_EQ(!w.first.expired(), ref.holds(w.second))
                    << "a model outlived every command that held it, or left before them";
            }
        }
        // Clearing the history frees every model out of the scene.
        history().clearCommand();
        // The reference history is not cleared along with the real one, so only its scene list is
        // consulted here.
        for (const auto& w : made) {
            EXPECT_EQ(!w.first.expired(),
                      std::find(ref.scene.begin(), ref.scene.end(), w.second) != ref.scene.end());
        }
    }
}

} // namespace
