/*
 * Compares the built-in tables behind DataMgr with literal expectations: printer models, resins,
 * slicing records, support presets, tool defaults, languages and platform holes. The tests read
 * the tables through the singleton and through the static lookups, and compare addresses to show
 * that both reach the same row. A lookup with an unknown key has to throw std::runtime_error, and
 * a helper turns its message into a string that can be compared. The singleton is shared by the
 * tests, so the writes they make go to copies or local vectors. Model ids tie the tables together:
 * a model owns its slicing entries, support presets and holes, and a slicing entry points to a
 * resin by material id.
 */
#include "back/DataMgr.h"
#include "back/Singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

// Handing the singleton out as const keeps a test from calling a non-const member through it and
// changing what later tests read.
const DataMgr& data() { return *Singleton<DataMgr>::instance(); }

// The message of the std::runtime_error that f throws, or "" when none.
template <class F>
std::string thrown(F f)
{
    // Only std::runtime_error is turned into text. Another exception type passes through to the
    // calling test and fails it there.
    try {
        f();
    } catch (const std::runtime_error& e) {
        // The message is copied into the returned std::string before the exception object is
        // destroyed.
        return e.what();
    }
    return "";
}

// Ids in the row order of the machine table, with 4 standing between 15 and 16. The loops over
// this array look each model up by id, so a model added to the table is covered by them only once
// it is added here too.
const int modelOrder[] = {12, 14, 15, 4, 16, 18, 19};

} // namespace

// Rows are compared by position, so moving a printer within the table fails here even when its
// values are unchanged.
TEST(DataMgr, PrinterModelRows)
{
    struct Row {
        int id;
        const char* name;
        const char* color;
        bool light, usb, wifi, ethernet;
        int pid;
        // Compared whole with frameSize, while its first two numbers are also the expected
        // platformSize: {192, 120, 200} for model 12 means a platform of {192, 120}.
        std::array<float, 3> frame;
        std::array<int, 2> small, normal;
        int printerType;
        const char* fullName;
        const char* iconSet;
        // Only the number of holes; their positions and radii are compared in the platform hole
        // tests further down.
        size_t holes;
    };
    const Row rows[] = {
        {12, "Palvane 8.9", "white", false, false, true, true, 269, {192, 120, 200}, {44, 44}, {200, 240}, 2,
         "Quillmarsh Palvane 8.9", "wendrikMax", 18},
        {14, "Palvane 6K", "white", false, false, true, true, 271, {197, 122, 200}, {180, 180}, {410, 410}, 2,
         "QuillMarsh Palvane 6K", "palvane", 0},
        {15, "Palvane 6K XL", "white", false, false, true, true, 274, {276, 155, 200}, {180, 180}, {410, 410}, 2,
         "QuillMarsh Palvane 6K XL", "palvane", 140},
        {4, "Brisko", "red", true, true, true, false, 258, {120.6f, 67.8f, 150}, {44, 44}, {200, 240}, 0,
         "Quillmarsh Brisko", "brisko", 0},
        {16, "Brisko S", "white", false, true, true, false, 272, {144, 81, 180}, {128, 128}, {410, 410}, 1,
         "Quillmarsh Brisko S", "brisko", 28},
        {18, "R516-4K", "white", false, false, true, false, 279, {288, 162, 200}, {128, 128}, {410, 410}, 6,
         "Quillmarsh R516-4K", "palvane", 117},
        {19, "R338-4K", "white", false, false, true, false, 278, {192, 108, 175}, {128, 128}, {410, 410}, 7,
         "Quillmarsh R338-4K", "palvane", 96},
    };
    const QVector<DatMachine>& table = data().machines();
    // Fatal on a mismatch, because the loop below indexes seven rows and a shorter table would be
    // read past its end.
    ASSERT_EQ(table.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const Row& r = rows[i];
        const DatMachine& m = table.at(i);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(m.id, r.id);
        EXPECT_EQ(m.name, r.name);
        EXPECT_EQ(m.color, r.color);
        EXPECT_EQ(m.hasLightIntensity, r.light);
        EXPECT_EQ(m.hasUsb, r.usb);
        EXPECT_EQ(m.hasWifi, r.wifi);
        EXPECT_EQ(m.hasEthernet, r.ethernet);
        EXPECT_EQ(m.pid, r.pid);
        EXPECT_EQ(m.frameSize, r.frame);
        EXPECT_EQ(m.platformSize, (std::array<float, 2>{r.frame[0], r.frame[1]}));
        EXPECT_EQ(m.smallThumbSize, r.small);
        EXPECT_EQ(m.normalThumbSize, r.normal);
        EXPECT_EQ(m.printerType, r.printerType);
        EXPECT_EQ(m.fullName, r.fullName);
        // The icon set is the middle part of four resource paths, in a fixed order: "brisko" gives
        // ":/status-briskoConnect", then ConnectPress, ConnectHover and Disconnect.
        const QString set = r.iconSet;
        EXPECT_EQ(m.statusIcons, (QStringList{":/status-" + set + "Connect", ":/status-" + set + "ConnectPress",
                                              ":/status-" + set + "ConnectHover", ":/status-" + set + "Disconnect"}));
        EXPECT_EQ(m.platHoles.size(), r.holes);
        // Equal contents would not be enough: the lookup must return the table's own row, because
        // callers keep references to it.
        EXPECT_EQ(&DataMgr::machine(r.id), &m);
    }
}

TEST(DataMgr, MachineLookups)
{
    EXPECT_EQ(DataMgr::machine(4).name, "Brisko");
    // 13 and 17 are gaps between ids in use, and 270 is neither an id nor a pid of the table.
    for (int id : {13, 17, 0, -1, 270})
        EXPECT_EQ(thrown([id] { DataMgr::machine(id); }), "invalid machine id") << id;

    // The printer's identity reply is matched byte for byte: row 14 writes
    // its maker with a capital M.
    auto byFullName = [](const std::string& reported) {
        for (const DatMachine& m : data().machines())
            if (m.fullName == reported)
                return int(m.id);
        // -1 means no match and cannot be mistaken for a row, as no model has that id. The cast in
        // the loop makes both returns deduce int.
        return -1;
    };
    EXPECT_EQ(byFullName("QuillMarsh Palvane 6K"), 14);
    EXPECT_EQ(byFullName("Quillmarsh Palvane 6K"), -1);
    EXPECT_EQ(byFullName("Quillmarsh Brisko S"), 16);

    auto hasPid = [](int pid) {
        for (const DatMachine& m : data().machines())
            if (m.pid == pid)
                return true;
        return false;
    };
    EXPECT_TRUE(hasPid(272));
    EXPECT_FALSE(hasPid(270));
}

// A copy of a table shares its rows until one side writes; a lookup that
// wrote through the original would move the rows away from the references
// callers keep.
TEST(DataMgr, RowReferencesStayValidAfterACopyIsDropped)
{
    // These references are taken before the copies exist, so that the same addresses can be
    // compared after the copies are gone.
    const DatMachine& kept = DataMgr::machine(16);
    const DatMaterial& material = DataMgr::materialDLP(3018);
    const SlicePrefDLP& record = DataMgr::solutionDLP(12, 3029).at(5);
    {
        // QVector is implicitly shared: the copy points at the same block as the table. While both
        // hold it, non-const access through either one makes that side detach, which means moving
        // to a freshly allocated block.
        QVector<DatMachine> machines = data().machines();
        QVector<DatMaterial> materials = data().materials();
        // The lookups run while the copies are alive, since only a shared block can be detached.
        // Their results are dropped; the access alone is what counts.
        for (int id : modelOrder) {
            DataMgr::machine(id);
            DataMgr::solutionDLP(id, -2);
            DataMgr::solutionSupport(id, SupportSlnGeneral);
            DataMgr::findSolutionDLP(id, "x");
            DataMgr::findSolutionSupport(id, "x");
        }
        DataMgr::materialDLP(-2);
        DataMgr::language("fr_FR");
        // Writing detaches the copies, which must come after the lookups: from here on the table
        // no longer shares its block with them, and a detaching lookup would go unnoticed.
        machines[0].name = "changed in the copy";
        materials[0].name = "changed in the copy";
    }
    // Had a lookup detached the table, the old block would have died with the copy and the kept
    // references would dangle. Unchanged addresses show that the rows stayed in place.
    EXPECT_EQ(&DataMgr::machine(16), &kept);
    EXPECT_EQ(kept.name, "Brisko S");
    EXPECT_EQ(kept.platHoles.size(), 28u);
    EXPECT_EQ(&DataMgr::materialDLP(3018), &material);
    EXPECT_EQ(&DataMgr::solutionDLP(12, 3029).at(5), &record);
    EXPECT_EQ(record.layerHeight, 0.2f);
    EXPECT_EQ(data().machines().at(0).name, "Palvane 8.9");
}

TEST(DataMgr, MaterialTable)
{
    // This is table order, not numeric order: 1005 follows 1019, and 2001 stands between 1022 and
    // 1023. The custom material, id -2, closes the list.
    const int ids[] = {1001, 1002, 1011, 1017, 1018, 1019, 1005, 1006, 1007, 1008, 1009, 1015, 1012, 1013, 1014,
                       1020, 1021, 1022, 2001, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033,
                       1034, 1035, 1036, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 3016, 3017, 3018, 3019,
                       3020, 3021, 3022, 3023, 3024, 3025, 3026, 3027, 3028, 3029, 3030, -2};
    const QVector<DatMaterial>& table = data().materials();
    ASSERT_EQ(table.size(), 57);
    // Collects the ids under each name, in table order, to find names used by more than one resin.
    // 57 rows with one shared name leave 56 keys.
    std::map<QString, std::vector<int>> byName;
    for (int i = 0; i < 57; ++i) {
        EXPECT_EQ(table.at(i).id, ids[i]) << i;
        const QString& name = table.at(i).name;
        EXPECT_FALSE(name.isEmpty()) << ids[i];
        // Plain ASCII: the text table passes these names through Latin-1.
        for (QChar c : name)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7f) << ids[i];
        byName[name].push_back(ids[i]);
    }
    EXPECT_EQ(table.last().name, "[Custom Material]");
    EXPECT_EQ(DataMgr::materialDLP(-2).name, "[Custom Material]");
    // 1018 and 3018 share one name; every other name is one resin's.
    EXPECT_EQ(byName.size(), 56u);
    // The order inside the vector is the order of the rows, so this also needs 1018 to come before
    // 3018 in the table.
    EXPECT_EQ(byName[DataMgr::materialDLP(1018).name], (std::vector<int>{1018, 3018}));
    // Ids missing from the list above, among them neighbours of used ones such as 1003 and 3031.
    // -1 is also unknown; only -2 selects the custom material.
    for (int id : {1003, 3010, -1, 1004, 1010, 1016, 3001, 3031, 0})
        EXPECT_EQ(thrown([id] { DataMgr::materialDLP(id); }), "invalid material id") << id;
}

// Walks the slicing entries of each model and checks which materials it offers, in which order,
// and the layer heights of their records.
TEST(DataMgr, SliceSolutionsPerModel)
{
    using Heights = std::vector<float>;
    // The outer map is only a lookup by model id, but the inner vectors are ordered: both the
    // sequence of materials and the sequence of heights must match.
    const std::map<int, std::vector<std::pair<int, Heights>>> expected{
        {12,
         {{1001, {0.025f, 0.05f, 0.1f, 0.15f, 0.2f}}, {1011, {0.05f, 0.075f}}, {1017, {0.025f, 0.05f, 0.1f, 0.15f, 0.2f}},
          {3021, {0.05f, 0.1f}}, {3022, {0.05f, 0.1f}}, {3023, {0.05f, 0.1f}}, {3024, {0.05f, 0.1f}},
          {3025, {0.05f, 0.1f}}, {3026, {0.025f, 0.05f, 0.075f, 0.1f}}, {3009, {0.05f, 0.1f}},
          {3027, {0.05f, 0.1f}}, {3028, {0.05f, 0.1f}}, {1019, {0.05f, 0.1f}},
          {3029, {0.025f, 0.05f, 0.075f, 0.1f, 0.15f, 0.2f}}, {-2, {0.05f}}}},
        {14,
         {{1001, {0.025f, 0.05f, 0.1f, 0.15f, 0.2f}}, {1011, {0.025f, 0.05f, 0.075f}},
          {1017, {0.025f, 0.05f, 0.075f, 0.1f, 0.15f, 0.2f}}, {3021, {0.05f, 0.1f}}, {3022, {0.05f, 0.1f}},
          {3023, {0.05f, 0.1f}}, {3024, {0.05f, 0.1f}}, {3025, {0.05f, 0.1f}}, {3026, {0.025f, 0.075f, 0.1f}},
          {3009, {0.1f}}, {3027, {0.05f, 0.1f}}, {3028, {0.05f, 0.1f, 0.15f, 0.2f}},
          {1019, {0.025f, 0.05f, 0.075f}}, {1002, {0.025f, 0.05f, 0.075f}}, {-2, {0.05f}}}},
        {15,
         {{3030, {0.05f, 0.1f, 0.15f, 0.2f}}, {1017, {0.05f, 0.1f, 0.15f, 0.2f}}, {3025, {0.05f, 0.1f}},
          {3027, {0.05f, 0.1f}}, {-2, {0.025f}}}},
        {4,
         {{1001, {0.025f, 0.05f, 0.1f, 0.15f, 0.2f}}, {1011, {0.025f, 0.075f}}, {1017, {0.05f, 0.1f, 0.15f, 0.2f}},
          {3021, {0.05f, 0.1f}}, {3022, {0.05f, 0.1f}}, {3023, {0.05f, 0.1f}}, {3024, {0.05f, 0.1f}},
          {3025, {0.05f, 0.1f}}, {3026, {0.025f, 0.05f, 0.075f, 0.1f}}, {3009, {0.05f, 0.1f}},
          {1019, {0.05f, 0.075f}}, {-2, {0.05f}}}},
        {16,
         {{1001, {0.05f, 0.1f, 0.15f, 0.2f}}, {1011, {0.05f, 0.075f}}, {1017, {0.05f, 0.1f, 0.15f, 0.2f}},
          {3021, {0.05f, 0.1f}}, {3022, {0.05f, 0.1f}}, {3023, {0.05f, 0.1f}}, {3024, {0.05f, 0.1f}},
          {3025, {0.05f, 0.1f}}, {3026, {0.05f, 0.075f, 0.1f}}, {3009, {0.05f, 0.1f}}, {3027, {0.05f, 0.1f}},
          {3028, {0.05f, 0.1f}}, {1019, {0.05f, 0.075f}}, {-2, {0.05f}}}},
        {18, {{-2, {0.05f}}}},
        {19, {{-2, {0.05f}}}},
    };
    // Per model, the number of material entries and the number of records over all of them. Model
    // 15 has 5 entries with 4 + 4 + 2 + 2 + 1 = 13 records. A change to the heights above usually
    // needs a change here and in the total at the end.
    const std::map<int, std::pair<int, int>> counts{{12, {15, 41}}, {14, {15, 41}}, {15, {5, 13}}, {4, {12, 30}},
                                                    {16, {14, 32}}, {18, {1, 1}},   {19, {1, 1}}};
    int total = 0;
    for (int id : modelOrder) {
        const QVector<DatDLPSln>& slns = DataMgr::machine(id).solution.dlpSlns;
        const auto& want = expected.at(id);
        ASSERT_EQ(slns.size(), int(want.size())) << id;
        int records = 0;
        for (int e = 0; e < slns.size(); ++e) {
            EXPECT_EQ(slns.at(e).materialId, want[size_t(e)].first) << id;
            Heights got;
            for (const SlicePrefDLP& p : slns.at(e).prefs)
                got.push_back(p.layerHeight);
            EXPECT_EQ(got, want[size_t(e)].second) << id << "/" << slns.at(e).materialId;
            // The lookup must return the list of this very entry. Two entries with the same
            // material id in one model would fail here, as one lookup cannot return both
            // addresses.
            EXPECT_EQ(&DataMgr::solutionDLP(id, slns.at(e).materialId), &slns.at(e).prefs);
            records += slns.at(e).prefs.size();
        }
        EXPECT_EQ(slns.size(), counts.at(id).first) << id;
        EXPECT_EQ(records, counts.at(id).second) << id;
        // The custom material is the last entry of each model, also where it is the only one, as
        // for 18 and 19.
        EXPECT_EQ(slns.last().materialId, -2) << id;
        total += records;
    }
    // 41 + 41 + 13 + 30 + 32 + 1 + 1, the record counts of the seven models.
    EXPECT_EQ(total, 159);
}

// Compares full numbers for chosen model and material pairs; the other records are only held to
// the ranges and rules of the next test.
TEST(DataMgr, SliceSolutionTellingRows)
{
    // layer height, base time, attach time, transition layers, x/y adjust, inner/outer offset
    struct Rec {
        // One number stands for both x and y adjust, and one for both offsets. Only xAdjust and
        // innerOfs are compared with them here; the next test requires yAdjust and outerOfs to
        // equal those.
        float lh, base, attach, layers, adjust, ofs;
    };
    struct Case {
        int model, material;
        std::vector<Rec> recs;
    };
    const Case cases[] = {
        {12, 1001, {{0.025f, 1.9f, 10, 4, 100.2f, 0}, {0.05f, 2.6f, 15, 4, 100.3f, 0}, {0.1f, 2.9f, 15, 4, 100.2f, 0},
                    {0.15f, 3.2f, 15, 4, 100.2f, 0}, {0.2f, 4, 15, 4, 100.3f, 0}}},
        {12, 3029, {{0.025f, 2, 15, 30, 100.2f, 0}, {0.05f, 2.4f, 15, 30, 100.4f, -0.02f}, {0.075f, 2.8f, 15, 30, 100.2f, 0},
                    {0.1f, 3.2f, 15, 30, 100.4f, 0}, {0.15f, 5.2f, 20, 30, 100.4f, 0}, {0.2f, 8, 20, 30, 100.1f, 0}}},
        {12, -2, {{0.05f, 2.6f, 20, 2, 100.3f, 0}}},
        {14, 1001, {{0.025f, 1.2f, 15, 4, 100.2f, 0.01f}, {0.05f, 1.3f, 15, 4, 100.2f, 0}, {0.1f, 1.5f, 15, 4, 100.2f, 0},
                    {0.15f, 2, 15, 4, 100.2f, 0}, {0.2f, 2.5f, 15, 4, 100.2f, 0}}},
        {14, -2, {{0.05f, 2.6f, 20, 2, 100.2f, 0.01f}}},
        {15, -2, {{0.025f, 2.6f, 20, 2, 100, 0}}},
        {4, 3026, {{0.025f, 0.8f, 5, 2, 100.2f, 0}, {0.05f, 1.8f, 10, 2, 100.3f, 0}, {0.075f, 2.2f, 10, 2, 100.3f, 0},
                   {0.1f, 2.4f, 10, 2, 100.3f, 0}}},
        {4, -2, {{0.05f, 2, 10, 8, 100, 0}}},
        {16, -2, {{0.05f, 2, 10, 8, 100, 0}}},
        {18, -2, {{0.05f, 1.6f, 16, 8, 100, 0}}},
        {19, -2, {{0.05f, 1.6f, 10, 8, 100, 0}}},
    };
    for (const Case& c : cases) {
        const QVector<SlicePrefDLP>& got = DataMgr::solutionDLP(c.model, c.material);
        // Must be fatal, because the loop reads one table record for each expected one.
        ASSERT_EQ(got.size(), int(c.recs.size())) << c.model << "/" << c.material;
        for (size_t i = 0; i < c.recs.size(); ++i) {
            const SlicePrefDLP& p = got.at(int(i));
            const Rec& r = c.recs[i];
            SCOPED_TRACE(testing::Message() << c.model << "/" << c.material << " record " << i);
            EXPECT_EQ(p.layerHeight, r.lh);
            EXPECT_EQ(p.baseTime, r.base);
            EXPECT_EQ(p.attachTime, r.attach);
            EXPECT_EQ(p.gradualTimeLayer, r.layers);
            EXPECT_EQ(p.xAdjust, r.adjust);
            EXPECT_EQ(p.innerOfs, r.ofs);
        }
    }
    // Model 12's custom record is the one record that sets raft fields of its own, so they are
    // checked here by name.
    const SlicePrefDLP& custom12 = DataMgr::solutionDLP(12, -2).at(0);
    EXPECT_EQ(custom12.raftMode, SvgRaftMode2);
    EXPECT_FALSE(custom12.raftSquared);
    // No field is put back to its default before comparing, so for models 4 and 16 the values
    // written by toString, including the time and height values if it writes them, agree with a
    // default-constructed record.
    EXPECT_FALSE(custom12.raftName);
    // The other custom records leave everything but the eight values alone.
    EXPECT_EQ(DataMgr::solutionDLP(4, -2).at(0).toString(), SlicePrefDLP().toString());
    EXPECT_EQ(DataMgr::solutionDLP(16, -2).at(0).toString(), SlicePrefDLP().toString());
}

// Applies to all records of all models, so a newly added record has to satisfy these rules or the
// rules have to be widened.
TEST(DataMgr, SliceSolutionsStayWithinTheirBounds)
{
    // Set lookup on floats is exact. It works because the keys are float literals: a height
    // computed as a sum could differ in its last bit and be missed.
    const std::set<float> heights{0.025f, 0.05f, 0.075f, 0.1f, 0.15f, 0.2f};
    const std::set<float> attach{5, 8, 10, 15, 16, 20, 25};
    const SlicePrefDLP d;
    for (int id : modelOrder) {
        for (const DatDLPSln& sln : DataMgr::machine(id).solution.dlpSlns) {
            const bool custom = sln.materialId == -2;
            for (int i = 0; i < sln.prefs.size(); ++i) {
                const SlicePrefDLP& p = sln.prefs.at(i);
                SCOPED_TRACE(testing::Message() << id << "/" << sln.materialId << " record " << i);
                EXPECT_EQ(heights.count(p.layerHeight), 1u);
                // Within one material the heights rise strictly, so none appears twice, and the
                // base time never drops as layers get thicker. Equal base times are allowed.
                if (i > 0) {
                    EXPECT_GT(p.layerHeight, sln.prefs.at(i - 1).layerHeight);
                    EXPECT_GE(p.baseTime, sln.prefs.at(i - 1).baseTime);
                }
                EXPECT_GE(p.baseTime, 0.8f);
                EXPECT_LE(p.baseTime, 10.0f);
                EXPECT_EQ(attach.count(p.attachTime), 1u);
                // Transition layers depend on the model: 2 for models 4 and 16, 4 for the rest,
                // and 30 for material 3029 on model 12. Custom records ignore this value and must
                // have 2 or 8.
                float layers = id == 4 || id == 16 ? 2.0f : 4.0f;
                if (id == 12 && sln.materialId == 3029)
                    layers = 30;
                if (custom)
                    EXPECT_TRUE(p.gradualTimeLayer == 2 || p.gradualTimeLayer == 8);
                else
                    EXPECT_EQ(p.gradualTimeLayer, layers);
                EXPECT_GE(p.xAdjust, 99.9f);
                EXPECT_LE(p.xAdjust, 100.6f);
                EXPECT_EQ(p.yAdjust, p.xAdjust);
                EXPECT_GE(p.innerOfs, -0.06f);
                EXPECT_LE(p.innerOfs, 0.03f);
                EXPECT_EQ(p.outerOfs, p.innerOfs);
                EXPECT_EQ(p.lightIntensity, 1.0f);
                // Everything else is at its default, but the raft of 12's custom record.
                SlicePrefDLP rest = p;
                // The fields already checked are put back to their defaults in a copy, and the
                // rest is compared as text. A field that differs from its default thus shows up
                // without being listed here, provided toString writes it.
                rest.layerHeight = d.layerHeight;
                rest.baseTime = d.baseTime;
                rest.attachTime = d.attachTime;
                rest.gradualTimeLayer = d.gradualTimeLayer;
                rest.xAdjust = rest.yAdjust = d.xAdjust;
                rest.innerOfs = rest.outerOfs = d.innerOfs;
                // The exemption is limited to this one record; a raft setting on any other record
                // still counts as a deviation.
                if (id == 12 && custom) {
                    rest.raftMode = d.raftMode;
                    rest.raftSquared = d.raftSquared;
                    rest.raftName = d.raftName;
                }
                EXPECT_EQ(rest.toString(), d.toString());
            }
        }
    }
}

TEST(DataMgr, SliceSolutionLookups)
{
    ASSERT_EQ(DataMgr::solutionDLP(18, -2).size(), 1);
    EXPECT_EQ(DataMgr::solutionDLP(18, -2).at(0).layerHeight, 0.05f);
    EXPECT_EQ(DataMgr::solutionDLP(12, 3029).size(), 6);
    // 1001 is a valid material, but model 18 has only the custom entry. The lookup searches the
    // model's own entries, so it throws here as well.
    EXPECT_EQ(thrown([] { DataMgr::solutionDLP(18, 1001); }), "invalid material id");
    EXPECT_EQ(thrown([] { DataMgr::solutionDLP(12, -1); }), "invalid material id");
    // Each model in the table has an entry for -2, so the unknown model is the only thing that can
    // go wrong here.
    EXPECT_EQ(thrown([] { DataMgr::solutionDLP(13, -2); }), "invalid machine id");

    EXPECT_TRUE(DataMgr::findSolutionDLP(12, "[Custom Material]"));
    EXPECT_TRUE(DataMgr::findSolutionDLP(12, DataMgr::materialDLP(3029).name));
    EXPECT_FALSE(DataMgr::findSolutionDLP(18, DataMgr::materialDLP(1001).name));
    // Name search is case-sensitive. The check relies on the name of 1001 containing a capital
    // letter, since model 12 does offer that material.
    EXPECT_FALSE(DataMgr::findSolutionDLP(12, DataMgr::materialDLP(1001).name.toLower()));
    // 1018 and 3018 are one name: a model with only one of them has it.
    EXPECT_FALSE(DataMgr::findSolutionDLP(16, DataMgr::materialDLP(1018).name));
    // A name that is not found gives false, but an unknown model throws before there is anything
    // to search.
    EXPECT_EQ(thrown([] { DataMgr::findSolutionDLP(17, "x"); }), "invalid machine id");
}

// The same three presets, in the same order, are expected on each model.
TEST(DataMgr, SupportSolutions)
{
    struct Pref {
        int id;
        const char* name;
        double overhang, space, tip, ball;
        bool bottom;
    };
    // The id is not the position: id 0 comes last, after 11 and 12.
    const Pref prefs[] = {
        {11, "ZE Vorora viduz", 40, 1.3, 0.55, 0.55, true},
        {12, "DO Rezarevo Rirur", 35, 2.5, 0.55, 0.6, false},
        {0, "General", 40, 2.5, 0.5, 0.6, false},
    };
    for (int model : modelOrder) {
        const QVector<DatSupportSln>& slns = DataMgr::machine(model).solution.supportSlns;
        ASSERT_EQ(slns.size(), 3) << model;
        for (int i = 0; i < 3; ++i) {
            const Pref& w = prefs[i];
            const DatSupportSln& s = slns.at(i);
            SCOPED_TRACE(testing::Message() << model << " " << w.name);
            EXPECT_EQ(s.id, w.id);
            EXPECT_EQ(s.name, w.name);
            // Starts from a default-constructed preset and sets only the listed fields, so the
            // text comparison also holds the remaining fields that toString writes to their
            // defaults.
            SupportPref expected;
            expected.overhagThresh = w.overhang;
            expected.space = w.space;
            expected.tipSize = w.tip;
            expected.tipBallSize = w.ball;
            expected.bottomSupport = w.bottom;
            expected.raftShape = 2;
            expected.raftHeight = 0.5;
            EXPECT_EQ(s.pref.toString(), expected.toString());
            // Compared directly, so these two checks do not depend on which fields toString
            // writes.
            EXPECT_EQ(s.pref.raftOffset, 2.0);
            EXPECT_EQ(s.pref.tipBallSize, w.ball);
            EXPECT_EQ(&DataMgr::solutionSupport(model, SupportSlnId(w.id)), &s.pref);
        }
        // Neither 1 nor SupportSlnUser has a row in the table, so both must throw instead of
        // falling back to another preset.
        EXPECT_EQ(thrown([model] { DataMgr::solutionSupport(model, SupportSlnId(1)); }),
                  "invalid support solution id");
        EXPECT_EQ(thrown([model] { DataMgr::solutionSupport(model, SupportSlnUser); }),
                  "invalid support solution id");
        EXPECT_TRUE(DataMgr::findSolutionSupport(model, "General"));
        EXPECT_FALSE(DataMgr::findSolutionSupport(model, "general"));
    }
    EXPECT_EQ(thrown([] { DataMgr::solutionSupport(13, SupportSlnGeneral); }), "invalid machine id");
}

TEST(DataMgr, ToolDefaultsAndLanguages)
{
    const CfgMakeHole& h = data().makeHoleCfg();
    EXPECT_EQ(h.holeShape, 0);
    EXPECT_EQ(h.holeSize, 1.0);
    EXPECT_EQ(h.holeBottomSize, 1.3);
    EXPECT_EQ(h.holeDepth, 3.0);
    EXPECT_EQ(h.holeDirection, 0);
    const CfgBracket& b = data().bracketCfg();
    EXPECT_EQ(b.platformHeight, 48.0);
    EXPECT_EQ(b.platformThickness, 2.0);
    EXPECT_EQ(b.platformShape, 1);
    EXPECT_EQ(b.postDiameter, 3.0);
    EXPECT_EQ(b.postTopDiameter, 25.0);
    EXPECT_EQ(b.postTopHeight, 4.0);
    EXPECT_EQ(b.postBottomDiameter, 6.0);
    EXPECT_EQ(b.postBottomHeight, 4.0);
    EXPECT_EQ(data().extractShellCfg().shellThickness, 2.5);
    // This is the float nearest to 0.2, widened to double. Comparing with the double 0.2 would
    // fail, because the two differ from about the ninth decimal on.
    EXPECT_EQ(data().extractShellCfg().precision, 0.20000000298023224);
    EXPECT_EQ(data().dentalBaseCfg().height, 10.0);
    EXPECT_EQ(data().dentalBaseCfg().direction, 0);
    EXPECT_TRUE(data().dentalBaseCfg().smooth);
    EXPECT_EQ(data().fontModelCfg().content, "Quillmarsh");
    EXPECT_EQ(data().fontModelCfg().fontHeight, 3.0f);
    EXPECT_EQ(data().fontModelCfg().reliefHeight, 0.5f);

    const QVector<DatLanguage>& langs = data().languages();
    // Codes and names are parallel lists in table order; a language added to one needs its partner
    // at the same index in the other.
    const QStringList codes{"en_US", "fr_FR", "it_IT", "ja_JP", "zh_CN", "zh_TW"};
    const QStringList names{"English", QString::fromUtf8("Français"), "Italiano", QString::fromUtf8("日本語"),
                            QString::fromUtf8("简体中文"), QString::fromUtf8("繁體中文")};
    ASSERT_EQ(langs.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(langs.at(i).code, codes[i]);
        EXPECT_EQ(langs.at(i).name, names[i]);
        EXPECT_FALSE(langs.at(i).noColon);
    }
    EXPECT_EQ(DataMgr::language("zh_TW").name, QString::fromUtf8("繁體中文"));
    EXPECT_FALSE(DataMgr::language("zh_TW").noColon);
    // A code must match whole and in case: "zh_tw" and "fr" throw although zh_TW and fr_FR exist.
    for (const char* code : {"en_GB", "", "zh_tw", "fr"})
        EXPECT_EQ(thrown([code] { DataMgr::language(code); }), "invalid language") << code;
}

// The holes lie symmetrically around the origin. Columns are 35 apart and rows 28 apart; the
// middle column has holes only at y = 42 and -42, which gives 2 + 4 * 4 = 18. Their order is
// compared as well.
TEST(DataMgr, PlatformHolesOfModel12)
{
    const std::vector<std::pair<float, float>> want{
        {0, -42},  {0, 42},    {35, 14},  {-35, 14},  {35, -14}, {-35, -14}, {70, 14},   {-70, 14},  {70, -14},
        {-70, -14}, {35, 42},  {-35, 42}, {35, -42},  {-35, -42}, {70, 42},  {-70, 42},  {70, -42},  {-70, -42}};
    const std::vector<graph::PlatHole>& holes = DataMgr::machine(12).platHoles;
    ASSERT_EQ(holes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(holes[i].x, want[i].first) << i;
        EXPECT_EQ(holes[i].y, want[i].second) << i;
        EXPECT_EQ(holes[i].radius, 4.0f) << i;
    }
}

namespace {

// A position with the sign of zero kept: (0, 13) and (-0, 13) are two keys.
struct Pos {
    float x, y;
    bool negX, negY;
    bool operator<(const Pos& o) const
    {
        // -0 and 0 compare equal as floats, so x and y tie for them and the sign flags then decide
        // the order.
        return std::tie(x, y, negX, negY) < std::tie(o.x, o.y, o.negX, o.negY);
    }
};

// std::signbit is needed for the flags, because -0.0f < 0 is false.
Pos pos(float x, float y) { return {x, y, std::signbit(x), std::signbit(y)}; }

// Filled by position in the expectations below, so the field order matters. Entries exceed
// positions when a layout lists a hole twice.
struct Layout {
    size_t entries;
    size_t positions; // distinct, ignoring the sign of zero
    float radius;
    float maxX, maxY;
};

Layout describe(const std::vector<graph::PlatHole>& holes)
{
    std::set<std::pair<float, float>> positions;
    // The first hole sets the radius the others are held to. An empty layout gives all zeros,
    // which is what models 14 and 4 expect.
    Layout l{holes.size(), 0, holes.empty() ? 0.0f : holes[0].radius, 0, 0};
    for (const graph::PlatHole& h : holes) {
        positions.insert({h.x + 0.0f, h.y + 0.0f}); // -0 + 0 is +0
        EXPECT_EQ(h.radius, l.radius);
        // The largest distance of a hole centre from the axis on either side, without the radius.
        l.maxX = std::max(l.maxX, std::fabs(h.x));
        l.maxY = std::max(l.maxY, std::fabs(h.y));
    }
    l.positions = positions.size();
    return l;
}

} // namespace

TEST(DataMgr, PlatformHoleLayouts)
{
    struct Case {
        const char* what;
        std::vector<graph::PlatHole> holes;
        Layout want;
    };
    std::vector<graph::PlatHole> unused;
    // The vector starts empty, so the 247 holes expected below are exactly those this call adds.
    DataMgr::initPalvanePlatHoles(unused);
    // Model 15 lists 140 holes at 124 distinct positions, so 16 entries repeat a place already
    // taken; the other layouts have no repeats.
    const Case cases[] = {
        {"model 15", DataMgr::machine(15).platHoles, {140, 124, 3.0f, 135, 78}},
        {"model 16", DataMgr::machine(16).platHoles, {28, 28, 2.5f, 66, 33}},
        {"model 18", DataMgr::machine(18).platHoles, {117, 117, 2.5f, 132, 80}},
        {"model 19", DataMgr::machine(19).platHoles, {96, 96, 2.5f, 90.75f, 52.5f}},
        {"unused layout", unused, {247, 247, 2.0f, 140, 80}},
        {"model 14", DataMgr::machine(14).platHoles, {0, 0, 0, 0, 0}},
        {"model 4", DataMgr::machine(4).platHoles, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Layout got = describe(c.holes);
        EXPECT_EQ(got.entries, c.want.entries) << c.what;
        EXPECT_EQ(got.positions, c.want.positions) << c.what;
        EXPECT_EQ(got.radius, c.want.radius) << c.what;
        EXPECT_EQ(got.maxX, c.want.maxX) << c.what;
        EXPECT_EQ(got.maxY, c.want.maxY) << c.what;
    }

    // Counts entries per signed position. Some of model 15's repeats are one place written with 0
    // and with -0, which the distinct count above merges and this map keeps apart.
    std::map<Pos, int> row15;
    for (const graph::PlatHole& h : DataMgr::machine(15).platHoles)
        ++row15[pos(h.x, h.y)];
    EXPECT_EQ(row15.count(pos(15, 0)), 1u);
    EXPECT_EQ(row15.count(pos(15, -0.0f)), 1u);
    // Indexing returns the number of entries and would insert a missing key with 0, so a lost hole
    // fails here with 0 instead of 1.
    EXPECT_EQ(row15[pos(0, 13)], 1);
    EXPECT_EQ(row15[pos(-0.0f, 13)], 1);

    for (const graph::PlatHole& h : DataMgr::machine(16).platHoles)
        EXPECT_FALSE(h.x == 0 && std::signbit(h.x));
    // Only the beginning of each list is compared, which fixes the order in which the holes are
    // generated: for model 16 the middle column first, then the columns at 22, -22, 44 and -44.
    const std::vector<std::pair<float, float>> start16{{0, 11}, {0, -11}, {22, 11}, {22, -11},
                                                       {-22, 11}, {-22, -11}, {44, 11}, {44, -11}};
    const std::vector<std::pair<float, float>> start18{{0, 0}, {22, 0}, {-22, 0}, {44, 0}, {-44, 0}};
    for (size_t i = 0; i < start16.size(); ++i) {
        EXPECT_EQ(DataMgr::machine(16).platHoles[i].x, start16[i].first);
        EXPECT_EQ(DataMgr::machine(16).platHoles[i].y, start16[i].second);
    }
    for (size_t i = 0; i < start18.size(); ++i) {
        EXPECT_EQ(DataMgr::machine(18).platHoles[i].x, start18[i].first);
        EXPECT_EQ(DataMgr::machine(18).platHoles[i].y, start18[i].second);
    }
    // Model 19 has no hole on either axis, unlike model 18, whose list starts at the origin.
    for (const graph::PlatHole& h : DataMgr::machine(19).platHoles)
        EXPECT_TRUE(h.x != 0 && h.y != 0);
}
