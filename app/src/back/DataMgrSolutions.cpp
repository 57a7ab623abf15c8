// The built-in slice solutions per printer model and resin, and the built-in
// support solutions. Every record starts from the defaults and takes eight
// tuned values: layer height, base time, attach time, transition layers, the
// x/y size correction and the inner/outer contour offset.
#include "back/DataMgr.h"

#include <QtGlobal>

#include <initializer_list>

namespace {

// One tuned record in short form; its six values become eight fields in add(). For example {0.05f,
// 2.5f, 15, 4, 100.3f, -0.01f} gives layer height 0.05, base time 2.5, attach time 15 and 4
// transition layers, then 100.3 for both xAdjust and yAdjust and -0.01 for both innerOfs and
// outerOfs. The values are positional, and any left off at the end would become 0.
struct Rec {
    float layerHeight, baseTime, attachTime, gradualTimeLayer, adjust, ofs;
};

// Appends one solution with its records in the order given and returns it for further tuning. The
// reference holds only until the next append to the same list, which may move the elements.
// Nothing is merged: a second call with the same material id would add an entry that solutionDLP
// never reaches.
DatDLPSln& add(QVector<DatDLPSln>& slns, int materialId, std::initializer_list<Rec> recs)
{
    slns.append(DatDLPSln{materialId, {}});
    DatDLPSln& sln = slns.last();
    // Creates all records with their default values at once, so every field not assigned below,
    // such as the raft settings, keeps its default. It also keeps the index within bounds, since
    // the loop runs once per entry of recs.
    sln.prefs.resize(int(recs.size()));
    int i = 0;
    for (const Rec& r : recs) {
        SlicePrefDLP& p = sln.prefs[i++];
        p.layerHeight = r.layerHeight;
        p.baseTime = r.baseTime;
        p.attachTime = r.attachTime;
        p.gradualTimeLayer = r.gradualTimeLayer;
        // One correction serves both axes, and below one offset serves both contours. A resin that
        // needs them to differ must be changed through the returned reference.
        p.xAdjust = r.adjust;
        p.yAdjust = r.adjust;
        p.innerOfs = r.ofs;
        p.outerOfs = r.ofs;
    }
    return sln;
}

// Every model's support function ends here, so a change to these values reaches all printers.
void addSupportSlns(QVector<DatSupportSln>& slns)
{
    // Holds only what differs between the three solutions; the loop below sets what they share.
    struct Spec {
        SupportSlnId id;
        const char* name;
        double overhagThresh, space, tipSize, tipBallSize;
        bool bottomSupport;
    };
    // The names are marked for translation in the context "resolution" but stored untranslated,
    // and findSolutionSupport compares against that stored text. The rows' order is also the order
    // in each model's list.
    const Spec specs[] = {
        {SupportSlnZe, QT_TRANSLATE_NOOP("resolution", "ZE Vorora viduz"), 40.0, 1.3, 0.55, 0.55, true},
        {SupportSlnDo, QT_TRANSLATE_NOOP("resolution", "DO Rezarevo Rirur"), 35.0, 2.5, 0.55, 0.6, false},
        {SupportSlnGeneral, QT_TRANSLATE_NOOP("resolution", "General"), 40.0, 2.5, 0.5, 0.6, false},
    };
    for (const Spec& s : specs) {
        slns.append(DatSupportSln{});
        // Refers to the element just appended and is used only until the next append.
        DatSupportSln& sln = slns.last();
        sln.id = s.id;
        sln.name = QString::fromLatin1(s.name);
        SupportPref& p = sln.pref;
        // From here the row's own values mix with constants common to all three. The SupportSlnDo
        // row, for instance, sets overhagThresh 35, space 2.5, tipSize 0.55, tipBallSize 0.6 and
        // no bottom support, while its raiseHeight of 2 and tipAngle of 45 are the same as in the
        // others.
        p.overhagThresh = s.overhagThresh;
        p.space = s.space;
        p.raiseHeight = 2.0;
        p.linkPosts = false;
        p.yConnection = true;
        p.exteriorSupport = true;
        p.tipSize = s.tipSize;
        p.tipAngle = 45.0;
        p.postSize = 0.8;
        p.baseSize = 1.0;
        p.baseHeight = 1.0;
        p.tipBall = true;
        p.tipBallSize = s.tipBallSize;
        p.bottomSupport = s.bottomSupport;
        p.bottomThickness = 0.8;
        p.raftShape = 2;
        p.raftHeight = 0.5; // raftOffset keeps its default
    }
}

} // namespace

// clang-format off
void DataMgr::initPalvane89Sln(QVector<DatDLPSln>& s)
{
    // Base time grows with layer height, here from 1.9 at 0.025 to 4.0 at 0.2, and the thinnest
    // layer takes a shorter attach time, 10 instead of 15.
    add(s, 1001, {{0.025f, 1.9f, 10, 4, 100.2f, 0}, {0.05f, 2.6f, 15, 4, 100.3f, 0}, {0.1f, 2.9f, 15, 4, 100.2f, 0},
                  {0.15f, 3.2f, 15, 4, 100.2f, 0}, {0.2f, 4.0f, 15, 4, 100.3f, 0}});
    // A resin lists only the layer heights tuned for it. This one has two records, so code that
    // reads prefs must not expect a fixed number or a given height.
    add(s, 1011, {{0.05f, 2.4f, 15, 4, 100.2f, 0}, {0.075f, 2.8f, 15, 4, 100.2f, 0}});
    add(s, 1017, {{0.025f, 1.8f, 10, 4, 100.2f, 0}, {0.05f, 2.2f, 15, 4, 100.2f, 0}, {0.1f, 2.6f, 15, 4, 100.2f, 0},
                  {0.15f, 3.0f, 15, 4, 100.2f, 0}, {0.2f, 3.6f, 15, 4, 100.2f, 0}});
    add(s, 3021, {{0.05f, 2.5f, 15, 4, 100.3f, -0.01f}, {0.1f, 3.0f, 15, 4, 100.3f, -0.01f}});
    add(s, 3022, {{0.05f, 2.6f, 15, 4, 100.3f, -0.01f}, {0.1f, 3.1f, 15, 4, 100.3f, -0.01f}});
    add(s, 3023, {{0.05f, 2.4f, 15, 4, 100.2f, 0}, {0.1f, 2.9f, 15, 4, 100.2f, 0}});
    add(s, 3024, {{0.05f, 2.5f, 15, 4, 100.2f, 0}, {0.1f, 3.0f, 15, 4, 100.2f, 0}});
    add(s, 3025, {{0.05f, 2.2f, 15, 4, 100.4f, -0.02f}, {0.1f, 2.7f, 15, 4, 100.4f, -0.02f}});
    add(s, 3026, {{0.025f, 2.0f, 15, 4, 100.2f, 0}, {0.05f, 2.4f, 15, 4, 100.3f, 0}, {0.075f, 2.8f, 15, 4, 100.3f, 0},
                  {0.1f, 3.2f, 15, 4, 100.3f, 0}});
    add(s, 3009, {{0.05f, 3.0f, 20, 4, 100.1f, 0}, {0.1f, 3.6f, 20, 4, 100.1f, 0}});
    add(s, 3027, {{0.05f, 2.8f, 15, 4, 100.2f, 0.01f}, {0.1f, 3.4f, 15, 4, 100.2f, 0.01f}});
    add(s, 3028, {{0.05f, 2.8f, 15, 4, 100.2f, 0.01f}, {0.1f, 3.4f, 15, 4, 100.2f, 0.01f}});
    add(s, 1019, {{0.05f, 2.6f, 15, 4, 100.2f, 0}, {0.1f, 3.2f, 15, 4, 100.2f, 0}});
    // The only resin of this model with 30 transition layers; the others use 4 and the custom
    // material 2. Its size correction and offset also vary from record to record, so they can't be
    // taken from the neighbouring height.
    add(s, 3029, {{0.025f, 2.0f, 15, 30, 100.2f, 0}, {0.05f, 2.4f, 15, 30, 100.4f, -0.02f},
                  {0.075f, 2.8f, 15, 30, 100.2f, 0}, {0.1f, 3.2f, 15, 30, 100.4f, 0},
                  {0.15f, 5.2f, 20, 30, 100.4f, 0}, {0.2f, 8.0f, 20, 30, 100.1f, 0}});
    // This platform prints the custom material on a plain rectangular raft.
    SlicePrefDLP& custom = add(s, -2, {{0.05f, 2.6f, 20, 2, 100.3f, 0}}).prefs[0];
    // These writes go through a reference into the list, so they must come before any further
    // add() on it. They touch only the custom material's single record.
    custom.raftMode = SvgRaftMode2;
    custom.raftSquared = false;
    custom.raftName = false;
}

void DataMgr::initPalvane6KSln(QVector<DatDLPSln>& s)
{
    // Base times are well below those of Palvane 8.9: 1.3 against 2.6 for this resin at 0.05. Only
    // the 0.025 record carries an offset.
    add(s, 1001, {{0.025f, 1.2f, 15, 4, 100.2f, 0.01f}, {0.05f, 1.3f, 15, 4, 100.2f, 0}, {0.1f, 1.5f, 15, 4, 100.2f, 0},
                  {0.15f, 2.0f, 15, 4, 100.2f, 0}, {0.2f, 2.5f, 15, 4, 100.2f, 0}});
    add(s, 1011, {{0.025f, 1.2f, 15, 4, 100.2f, 0}, {0.05f, 1.4f, 15, 4, 100.2f, 0}, {0.075f, 1.6f, 15, 4, 100.2f, 0}});
    add(s, 1017, {{0.025f, 1.1f, 15, 4, 100.2f, 0}, {0.05f, 1.3f, 15, 4, 100.2f, 0}, {0.075f, 1.4f, 15, 4, 100.2f, 0},
                  {0.1f, 1.6f, 15, 4, 100.2f, 0}, {0.15f, 2.0f, 15, 4, 100.2f, 0}, {0.2f, 2.4f, 15, 4, 100.2f, 0}});
    add(s, 3021, {{0.05f, 1.5f, 15, 4, 100.3f, -0.01f}, {0.1f, 1.8f, 15, 4, 100.3f, -0.01f}});
    add(s, 3022, {{0.05f, 1.6f, 15, 4, 100.3f, -0.01f}, {0.1f, 1.9f, 15, 4, 100.3f, -0.01f}});
    add(s, 3023, {{0.05f, 1.5f, 15, 4, 100.2f, 0}, {0.1f, 1.8f, 15, 4, 100.2f, 0}});
    add(s, 3024, {{0.05f, 1.5f, 15, 4, 100.2f, 0}, {0.1f, 1.8f, 15, 4, 100.2f, 0}});
    add(s, 3025, {{0.05f, 1.4f, 15, 4, 100.4f, -0.02f}, {0.1f, 1.7f, 15, 4, 100.4f, -0.02f}});
    // There is no 0.05 record here, although Palvane 8.9 has one for the same resin.
    add(s, 3026, {{0.025f, 1.3f, 15, 4, 100.2f, 0}, {0.075f, 1.6f, 15, 4, 100.3f, 0}, {0.1f, 1.8f, 15, 4, 100.3f, 0}});
    add(s, 3009, {{0.1f, 2.2f, 20, 4, 100.1f, 0}});
    add(s, 3027, {{0.05f, 1.7f, 15, 4, 100.2f, 0.01f}, {0.1f, 2.0f, 15, 4, 100.2f, 0.01f}});
    // Starts with the same two records as 3027 but goes on to 0.15 and 0.2, so the two resins are
    // not interchangeable on this model.
    add(s, 3028, {{0.05f, 1.7f, 15, 4, 100.2f, 0.01f}, {0.1f, 2.0f, 15, 4, 100.2f, 0.01f},
                  {0.15f, 2.4f, 15, 4, 100.2f, 0.01f}, {0.2f, 2.9f, 15, 4, 100.2f, 0.01f}});
    add(s, 1019, {{0.025f, 1.4f, 15, 4, 100.2f, 0}, {0.05f, 1.6f, 15, 4, 100.2f, 0}, {0.075f, 1.8f, 15, 4, 100.2f, 0}});
    // No other model has a solution for 1002; asking for it elsewhere throws.
    add(s, 1002, {{0.025f, 1.2f, 15, 4, 100.2f, 0}, {0.05f, 1.4f, 15, 4, 100.2f, 0}, {0.075f, 1.6f, 15, 4, 100.2f, 0}});
    // The returned reference is dropped, so the raft settings stay at their defaults, unlike on
    // Palvane 8.9.
    add(s, -2, {{0.05f, 2.6f, 20, 2, 100.2f, 0.01f}});
}

void DataMgr::initPalvane6KXLSln(QVector<DatDLPSln>& s)
{
    // Resin 3030 has a solution on this model only.
    add(s, 3030, {{0.05f, 1.6f, 15, 4, 100.2f, 0}, {0.1f, 1.9f, 15, 4, 100.2f, 0}, {0.15f, 2.3f, 15, 4, 100.2f, 0},
                  {0.2f, 2.8f, 15, 4, 100.2f, 0}});
    add(s, 1017, {{0.05f, 1.5f, 15, 4, 100.2f, 0}, {0.1f, 1.8f, 15, 4, 100.2f, 0}, {0.15f, 2.2f, 15, 4, 100.2f, 0},
                  {0.2f, 2.6f, 15, 4, 100.2f, 0}});
    add(s, 3025, {{0.05f, 1.6f, 15, 4, 100.4f, -0.02f}, {0.1f, 1.9f, 15, 4, 100.4f, -0.02f}});
    add(s, 3027, {{0.05f, 1.9f, 15, 4, 100.2f, 0.01f}, {0.1f, 2.3f, 15, 4, 100.2f, 0.01f}});
    // The custom record uses layer height 0.025 here; on every other model it is 0.05.
    add(s, -2, {{0.025f, 2.6f, 20, 2, 100.0f, 0}});
}

void DataMgr::initBriskoSln(QVector<DatDLPSln>& s)
{
    // The ordinary resins here use 2 transition layers, where the Palvane models mostly use 4.
    add(s, 1001, {{0.025f, 1.2f, 8, 2, 100.2f, 0}, {0.05f, 1.8f, 10, 2, 100.3f, 0}, {0.1f, 2.4f, 10, 2, 100.3f, 0},
                  {0.15f, 3.0f, 10, 2, 100.3f, 0}, {0.2f, 3.8f, 10, 2, 100.3f, 0}});
    add(s, 1011, {{0.025f, 1.4f, 8, 2, 100.2f, 0}, {0.075f, 2.4f, 10, 2, 100.2f, 0}});
    add(s, 1017, {{0.05f, 1.8f, 10, 2, 100.2f, 0}, {0.1f, 2.4f, 10, 2, 100.2f, 0}, {0.15f, 3.0f, 10, 2, 100.2f, 0},
                  {0.2f, 3.6f, 10, 2, 100.2f, 0}});
    add(s, 3021, {{0.05f, 2.0f, 10, 2, 100.3f, -0.01f}, {0.1f, 2.6f, 10, 2, 100.3f, -0.01f}});
    add(s, 3022, {{0.05f, 2.1f, 10, 2, 100.3f, -0.01f}, {0.1f, 2.7f, 10, 2, 100.3f, -0.01f}});
    add(s, 3023, {{0.05f, 2.0f, 10, 2, 100.2f, 0}, {0.1f, 2.5f, 10, 2, 100.2f, 0}});
    add(s, 3024, {{0.05f, 2.0f, 10, 2, 100.2f, 0}, {0.1f, 2.5f, 10, 2, 100.2f, 0}});
    add(s, 3025, {{0.05f, 1.8f, 10, 2, 100.4f, -0.02f}, {0.1f, 2.3f, 10, 2, 100.4f, -0.02f}});
    // The 0.025 record has the shortest base and attach times of this model, 0.8 and 5.
    add(s, 3026, {{0.025f, 0.8f, 5, 2, 100.2f, 0}, {0.05f, 1.8f, 10, 2, 100.3f, 0}, {0.075f, 2.2f, 10, 2, 100.3f, 0},
                  {0.1f, 2.4f, 10, 2, 100.3f, 0}});
    add(s, 3009, {{0.05f, 2.6f, 16, 2, 100.1f, 0}, {0.1f, 3.2f, 16, 2, 100.1f, 0}});
    add(s, 1019, {{0.05f, 2.2f, 10, 2, 100.2f, 0}, {0.075f, 2.6f, 10, 2, 100.2f, 0}});
    // The custom material takes 8 transition layers, unlike the 2 of the resins above.
    add(s, -2, {{0.05f, 2.0f, 10, 8, 100.0f, 0}});
}

void DataMgr::initBriskoSSln(QVector<DatDLPSln>& s)
{
    // These times are 0.1 above Brisko's at each height, for example 1.9 against 1.8 at 0.05. This
    // model has no 0.025 record for any resin.
    add(s, 1001, {{0.05f, 1.9f, 10, 2, 100.3f, 0}, {0.1f, 2.5f, 10, 2, 100.3f, 0}, {0.15f, 3.1f, 10, 2, 100.3f, 0},
                  {0.2f, 3.9f, 10, 2, 100.3f, 0}});
    add(s, 1011, {{0.05f, 2.0f, 10, 2, 100.2f, 0}, {0.075f, 2.4f, 10, 2, 100.2f, 0}});
    add(s, 1017, {{0.05f, 1.9f, 10, 2, 100.2f, 0}, {0.1f, 2.5f, 10, 2, 100.2f, 0}, {0.15f, 3.1f, 10, 2, 100.2f, 0},
                  {0.2f, 3.7f, 10, 2, 100.2f, 0}});
    add(s, 3021, {{0.05f, 2.1f, 10, 2, 100.3f, -0.01f}, {0.1f, 2.7f, 10, 2, 100.3f, -0.01f}});
    add(s, 3022, {{0.05f, 2.2f, 10, 2, 100.3f, -0.01f}, {0.1f, 2.8f, 10, 2, 100.3f, -0.01f}});
    add(s, 3023, {{0.05f, 2.1f, 10, 2, 100.2f, 0}, {0.1f, 2.6f, 10, 2, 100.2f, 0}});
    add(s, 3024, {{0.05f, 2.1f, 10, 2, 100.2f, 0}, {0.1f, 2.6f, 10, 2, 100.2f, 0}});
    add(s, 3025, {{0.05f, 1.9f, 10, 2, 100.4f, -0.02f}, {0.1f, 2.4f, 10, 2, 100.4f, -0.02f}});
    add(s, 3026, {{0.05f, 1.9f, 10, 2, 100.3f, 0}, {0.075f, 2.3f, 10, 2, 100.3f, 0}, {0.1f, 2.5f, 10, 2, 100.3f, 0}});
    add(s, 3009, {{0.05f, 2.7f, 16, 2, 100.1f, 0}, {0.1f, 3.3f, 16, 2, 100.1f, 0}});
    // This resin and 3028 have solutions here but not on Brisko.
    add(s, 3027, {{0.05f, 2.3f, 10, 2, 100.2f, 0.01f}, {0.1f, 2.9f, 10, 2, 100.2f, 0.01f}});
    add(s, 3028, {{0.05f, 2.3f, 10, 2, 100.2f, 0.01f}, {0.1f, 2.9f, 10, 2, 100.2f, 0.01f}});
    add(s, 1019, {{0.05f, 2.3f, 10, 2, 100.2f, 0}, {0.075f, 2.7f, 10, 2, 100.2f, 0}});
    add(s, -2, {{0.05f, 2.0f, 10, 8, 100.0f, 0}});
}

// Only the custom material is offered, so findSolutionDLP is true for its name alone and
// solutionDLP throws for any other material id.
void DataMgr::initR5164KSln(QVector<DatDLPSln>& s) { add(s, -2, {{0.05f, 1.6f, 16, 8, 100.0f, 0}}); }

// The same record as for R516-4K except for the attach time, 10 instead of 16.
void DataMgr::initR3384KSln(QVector<DatDLPSln>& s) { add(s, -2, {{0.05f, 1.6f, 10, 8, 100.0f, 0}}); }
// clang-format on

void DataMgr::initPalvane89SupportSln(QVector<DatSupportSln>& s) { addSupportSlns(s); }
// Each model keeps its own function because its row in initMachines points at it. Values for one
// printer can therefore change by replacing this call without touching the other models.
void DataMgr::initPalvane6KSupport(QVector<DatSupportSln>& s) { addSupportSlns(s); }
void DataMgr::initPalvane6KXLSupport(QVector<DatSupportSln>& s) { addSupportSlns(s); }
void DataMgr::initBriskoSupportSln(QVector<DatSupportSln>& s) { addSupportSlns(s); }
void DataMgr::initBriskoSSupportSln(QVector<DatSupportSln>& s) { addSupportSlns(s); }
void DataMgr::initR5164KSupport(QVector<DatSupportSln>& s) { addSupportSlns(s); }
void DataMgr::initR3384KSupport(QVector<DatSupportSln>& s) { addSupportSlns(s); }
