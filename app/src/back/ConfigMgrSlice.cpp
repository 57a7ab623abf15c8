// The settings' per-printer slice choices and the stored slice solutions.
#include "back/ConfigMgr.h"

#include "back/CustomSlnMgrDLP.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"

#include <QSettings>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

// Machine 12 gives "slice12"; readSliceGroups and syncSlice must build the same name, or stored
// choices would not be found again.
QString sliceGroup(int machineId) { return QStringLiteral("slice") + QString::number(machineId); }

// The records of a material of the model's built-in solutions; null for a
// model or material without them.
const QVector<SlicePrefDLP>* builtInSolution(int machineId, int materialId)
{
    // A missing model or material arrives as a std::runtime_error; turned into null, it lets
    // customSliceHeight fall back to its default height.
    try {
        return &DataMgr::solutionDLP(machineId, materialId);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

} // namespace

void ConfigMgr::fillSolutionDLP()
{
    m_settings->beginGroup("solution"); // a group by name only: it holds no keys
    // If a machine lists a material id twice, the later records win. customSliceHeight does not
    // read this map: it asks DataMgr or the user's profiles.
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines())
        for (const DatDLPSln& s : m.solution.dlpSlns)
            solutionDLPs[m.id][s.materialId] = s.prefs;
    m_settings->endGroup();
}

void ConfigMgr::readSliceGroups()
{
    // nameOf is the id whose name becomes the default materialName; it differs from material only
    // in the row of machine 16.
    struct Default {
        int machineId, material, nameOf, solution;
    };
    // Brisko S names the custom material after resin 3018.
    static const Default defaults[] = {
        {12, 1001, 1001, 1}, {14, 1017, 1017, 1}, {15, -2, -2, 0}, {4, 1001, 1001, 0},
        {16, -2, 3018, 0},   {18, -2, -2, 0},     {19, -2, -2, 0},
    };
    QSettings& s = *m_settings;
    for (const Default& d : defaults) {
        s.beginGroup(sliceGroup(d.machineId));
        CfgSlice& c = sliceCfgs[d.machineId];
        c.previewAfterSlice = s.value("previewAfterSlice", true).toBool();
        c.printAfterSlice = s.value("printAfterSlice", false).toBool();
        c.printSpeedMode = s.value("printSpeedMode", false).toBool() ? 1 : 0;
        c.material = s.value("material", d.material).toInt();
        c.materialName = s.value("materialName", DataMgr::materialDLP(d.nameOf).name).toString();
        // Material, name and solution have to be read before the height, which is looked up from
        // all three.
        c.solution = s.value("solution", d.solution).toInt();
        // "customHeight" is never read: the choice gives the height.
        c.customHeight = customSliceHeight(d.machineId, c.material, c.solution, c.materialName);
        s.endGroup();
    }
}

CfgSlice& ConfigMgr::sliceCfg(int machineId) { return cfg().sliceCfgs[machineId]; }

void ConfigMgr::syncSlice(int machineId)
{
    ConfigMgr& c = cfg();
    const CfgSlice& r = c.sliceCfgs[machineId];
    QSettings& s = *c.m_settings;
    s.beginGroup(sliceGroup(machineId));
    s.setValue("previewAfterSlice", r.previewAfterSlice);
    s.setValue("printAfterSlice", r.printAfterSlice);
    s.setValue("printSpeedMode", r.printSpeedMode);
    s.setValue("material", r.material);
    s.setValue("materialName", r.materialName);
    s.setValue("solution", r.solution);
    s.setValue("customHeight", r.customHeight);
    s.endGroup();
    s.sync();
}

QVector<SlicePrefDLP>& ConfigMgr::solutionDLP(int machineId, int materialId)
{
    return cfg().solutionDLPs[machineId][materialId];
}

SlicePrefDLP& ConfigMgr::solutionDLP(int machineId, int materialId, int index)
{
    QVector<SlicePrefDLP>& list = solutionDLP(machineId, materialId);
    // A list of 3 records takes 0 to 2. std::out_of_range is a logic_error, so a handler for
    // std::runtime_error does not catch it.
    if (index < 0 || index >= list.size())
        throw std::out_of_range("invalid slice solution index");
    return list[index];
}

void ConfigMgr::syncSolutionDLP(int, int, int) {}

double ConfigMgr::customSliceHeight(int machineId, int materialId, int solution, const QString& profileName)
{
    // Widened from float, so it equals exactly the height returned for a record whose layerHeight
    // is 0.05f.
    const double height = double(0.05f);
    if (solution < 0)
        return height;
    // Only -1 selects a user profile by name, and the first such lookup reads the profile folder.
    // Other ids, -2 included, go to the built-in solutions and ignore profileName.
    const QVector<SlicePrefDLP>* list = materialId == -1 ? CustomSlnMgrDLP::findSln(machineId, profileName)
                                                         : builtInSolution(machineId, materialId);
    if (!list) {
        std::printf("invalid slice config\n");
        std::fflush(stdout);
        return height;
    }
    // An index past the end gives the default without a message: with 2 records, solution 2 yields
    // 0.05.
    return solution < list->size() ? double((*list)[solution].layerHeight) : height;
}

// The order matters: (1, 2) gives 65538 and (2, 1) gives 131073. Unsigned arithmetic makes
// overflow wrap. Results stay distinct only while both ids fit in 16 bits; (0, 65536) and (1, 0)
// both give 65536.
int ConfigMgr::mixedMaterialId(int a, int b) { return int(std::uint32_t(a) * 65536u + std::uint32_t(b)); }
