// The settings' per-printer support choices, the stored support solutions
// and the tools' last options.
#include "back/ConfigMgr.h"

#include "back/DataMgr.h"
#include "back/Singleton.h"

#include <QSettings>

namespace {

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

// All machines share the one group "supportDLP", so the id in the key keeps them apart: "slnId"
// for machine 12 becomes "slnId_12".
QString key(const char* name, int machineId) { return QString::fromLatin1(name) + '_' + QString::number(machineId); }

} // namespace

void ConfigMgr::fillSolutionSupport()
{
    m_settings->beginGroup("solutionSupport"); // a group by name only: it holds no keys
    // Stored under the solution's id as a number, the same key that solutionSupport forms with
    // int(id). For an id listed twice in one machine the later record wins.
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines())
        for (const DatSupportSln& s : m.solution.supportSlns)
            solutionSupports[m.id][s.id] = s.pref;
    m_settings->endGroup();
}

// Values are taken as read: a density of 7 or an id that names no solution
// stays, and the readers of the record cope.
void ConfigMgr::readSupportDLP()
{
    QSettings& s = *m_settings;
    s.beginGroup("supportDLP");
    // The same seven machines as in the defaults table of readSliceGroups; a machine added to one
    // list usually needs an entry in the other.
    for (int id : {4, 12, 14, 15, 16, 18, 19}) {
        // Each of these machines needs at least one built-in support solution, because first() may
        // not be called on an empty list.
        const DatSupportSln& first = DataMgr::machine(id).solution.supportSlns.first();
        CfgSupportSln& c = supportSlnCfgs[id];
        // Id and name fall back separately: a file holding only "slnId_4" keeps that id but gets
        // the name of the first solution.
        c.slnId = s.value(key("slnId", id), int(first.id)).toInt();
        c.slnName = s.value(key("slnName", id), first.name).toString();
        c.raftShape = s.value(key("RaftShape", id), 1).toInt();
        c.density = s.value(key("Density", id), 1).toInt();
        c.intensity = s.value(key("Intensity", id), 1).toInt();
        c.liftHeight = s.value(key("LiftHeight", id), 2.0f).toFloat();
    }
    s.endGroup();
}

void ConfigMgr::readToolGroups()
{
    // The built-in tool records serve as defaults key by key, so one missing key does not discard
    // the stored values beside it. The stored values go to this object's own members, and
    // DataMgr's records stay unchanged.
    const DataMgr& data = *Singleton<DataMgr>::instance();
    QSettings& s = *m_settings;

    const CfgMakeHole& h = data.makeHoleCfg();
    s.beginGroup("makeHole");
    makeHole.holeShape = s.value("holeShape", h.holeShape).toInt();
    makeHole.holeSize = s.value("holeSize", h.holeSize).toDouble();
    makeHole.holeBottomSize = s.value("holeBottomSize", h.holeBottomSize).toDouble();
    makeHole.holeDepth = s.value("holeDepth", h.holeDepth).toDouble();
    makeHole.holeDirection = s.value("holeDirection", h.holeDirection).toInt();
    // Groups nest in QSettings: without this call the next one would be read as "makeHole/bracket"
    // and its stored values would not be found.
    s.endGroup();

    const CfgBracket& b = data.bracketCfg();
    s.beginGroup("bracket");
    bracket.platformHeight = s.value("platformHeight", b.platformHeight).toDouble();
    bracket.platformThickness = s.value("platformThickness", b.platformThickness).toDouble();
    bracket.platformShape = s.value("platformShape", b.platformShape).toInt();
    bracket.postDiameter = s.value("postDiameter", b.postDiameter).toDouble();
    bracket.postTopDiameter = s.value("postTopDiameter", b.postTopDiameter).toDouble();
    bracket.postTopHeight = s.value("postTopHeight", b.postTopHeight).toDouble();
    bracket.postBottomDiameter = s.value("postBottomDiameter", b.postBottomDiameter).toDouble();
    bracket.postBottomHeight = s.value("postBottomHeight", b.postBottomHeight).toDouble();
    s.endGroup();

    const CfgExtractShell& e = data.extractShellCfg();
    s.beginGroup("extractShell");
    extractShell.shellThickness = s.value("shellThickness", e.shellThickness).toDouble();
    extractShell.precision = s.value("precision", e.precision).toDouble();
    s.endGroup();

    const CfgDentalBase& d = data.dentalBaseCfg();
    s.beginGroup("dentalBase");
    // The eraser has a "height" key as well; the group prefix keeps the two values apart.
    dentalBase.height = s.value("height", d.height).toDouble();
    dentalBase.direction = 0; // chosen anew in every run
    dentalBase.smooth = s.value("smooth", d.smooth).toBool();
    s.endGroup();

    const CfgFontModel& f = data.fontModelCfg();
    s.beginGroup("fontModel");
    fontModel.content = s.value("content", f.content).toString();
    fontModel.fontHeight = s.value("fontHeight", f.fontHeight).toFloat();
    fontModel.reliefHeight = s.value("reliefHeight", f.reliefHeight).toFloat();
    s.endGroup();

    // The eraser takes its defaults from the literals here, not from a DataMgr record as the other
    // tools do.
    s.beginGroup("eraser");
    eraser.method = s.value("method", 0).toInt();
    eraser.shape = s.value("shape", 2).toInt();
    eraser.size = s.value("size", 10.0f).toFloat();
    eraser.height = s.value("height", 20.0f).toFloat();
    s.endGroup();
}

// Gives a reference into the singleton's own map, so a change through it is seen by every later
// call for the same machine and id.
SupportPref& ConfigMgr::solutionSupport(int machineId, SupportSlnId id)
{
    return cfg().solutionSupports[machineId][int(id)];
}

void ConfigMgr::syncSolutionSupport(int, SupportSlnId) {}

void ConfigMgr::syncSupportDLP()
{
    ConfigMgr& c = cfg();
    QSettings& s = *c.m_settings;
    s.beginGroup("supportDLP");
    // Writes the records of all machines in the map, not just the one that changed. Only the ids
    // listed in readSupportDLP are read back at the next start.
    for (const auto& [id, r] : c.supportSlnCfgs) {
        s.setValue(key("slnId", id), r.slnId);
        s.setValue(key("slnName", id), r.slnName);
        s.setValue(key("RaftShape", id), r.raftShape);
        s.setValue(key("Density", id), r.density);
        s.setValue(key("Intensity", id), r.intensity);
        s.setValue(key("LiftHeight", id), r.liftHeight);
    }
    s.endGroup();
    // Writes to permanent storage now instead of waiting for the event loop, so the choices
    // survive if the program ends abruptly afterwards.
    s.sync();
}

// Flushed by the settings object itself once the event loop runs.
void ConfigMgr::syncMakeHole()
{
    // Group and key names must match those in readToolGroups; a name changed on one side only
    // would make the value fall back to its default at the next start.
    ConfigMgr& c = cfg();
    QSettings& s = *c.m_settings;
    s.beginGroup("makeHole");
    s.setValue("holeShape", c.makeHole.holeShape);
    s.setValue("holeSize", c.makeHole.holeSize);
    s.setValue("holeBottomSize", c.makeHole.holeBottomSize);
    s.setValue("holeDepth", c.makeHole.holeDepth);
    s.setValue("holeDirection", c.makeHole.holeDirection);
    s.endGroup();
}

void ConfigMgr::syncBracket()
{
    ConfigMgr& c = cfg();
    QSettings& s = *c.m_settings;
    s.beginGroup("bracket");
    s.setValue("platformHeight", c.bracket.platformHeight);
    s.setValue("platformThickness", c.bracket.platformThickness);
    s.setValue("platformShape", c.bracket.platformShape);
    s.setValue("postDiameter", c.bracket.postDiameter);
    s.setValue("postTopDiameter", c.bracket.postTopDiameter);
    s.setValue("postTopHeight", c.bracket.postTopHeight);
    s.setValue("postBottomDiameter", c.bracket.postBottomDiameter);
    s.setValue("postBottomHeight", c.bracket.postBottomHeight);
    s.endGroup();
    // All groups share one settings object, so this also writes out values still pending from
    // elsewhere, such as hole options set by syncMakeHole.
    s.sync();
}

void ConfigMgr::syncExtractShell()
{
    // Takes the values from the singleton's extractShell record, so the caller has to change that
    // record before calling.
    ConfigMgr& c = cfg();
    QSettings& s = *c.m_settings;
    s.beginGroup("extractShell");
    s.setValue("shellThickness", c.extractShell.shellThickness);
    s.setValue("precision", c.extractShell.precision);
    s.endGroup();
    s.sync();
}

void ConfigMgr::syncDentalBase()
{
    ConfigMgr& c = cfg();
    QSettings& s = *c.m_settings;
    s.beginGroup("dentalBase");
    // direction is left out because readToolGroups sets it to 0 whatever the file holds.
    s.setValue("height", c.dentalBase.height);
    s.setValue("smooth", c.dentalBase.smooth);
    s.endGroup();
    s.sync();
}

void ConfigMgr::syncFontModel()
{
    ConfigMgr& c = cfg();
    QSettings& s = *c.m_settings;
    s.beginGroup("fontModel");
    // The text is stored as it stands, an empty one included; readToolGroups uses the default
    // content only when the key is absent.
    s.setValue("content", c.fontModel.content);
    s.setValue("fontHeight", c.fontModel.fontHeight);
    s.setValue("reliefHeight", c.fontModel.reliefHeight);
    s.endGroup();
    s.sync();
}

void ConfigMgr::syncEraser()
{
    ConfigMgr& c = cfg();
    QSettings& s = *c.m_settings;
    s.beginGroup("eraser");
    // These four keys have their defaults as literals in readToolGroups, so a new eraser option
    // needs its default there as well as a line here.
    s.setValue("method", c.eraser.method);
    s.setValue("shape", c.eraser.shape);
    s.setValue("size", c.eraser.size);
    s.setValue("height", c.eraser.height);
    s.endGroup();
    s.sync();
}
