/*
 * Builds the application's built-in tables once and answers lookups into them. The constructor
 * runs one init step per table. initMachines turns each row of plain literals into a full model
 * record, calling the row's function pointers to fill its holes and solutions. The static lookups
 * go through data(), scan a table from the front and return a reference into it or throw.
 * Solutions hold only a material id, so a resin name is reached by a second lookup in the material
 * table.
 */
#include "back/DataMgr.h"

#include "back/Singleton.h"

#include <iterator>

#include <stdexcept>

namespace {

// The lookups are static and have no object of their own, so they reach the tables here. The const
// result makes their loops use const iterators.
const DataMgr& data() { return *Singleton<DataMgr>::instance(); }

// The order is connect, press, hover, disconnect in all three icon lists, and a model receives its
// list whole, so keep that order in a new one. The lists are built during static initialization,
// so a DataMgr must not be constructed before that has run for this file, or initMachines would
// copy lists that don't exist yet.
const QStringList statusIconsWendrik{
    QStringLiteral(":/status-wendrikMaxConnect"), QStringLiteral(":/status-wendrikMaxConnectPress"),
    QStringLiteral(":/status-wendrikMaxConnectHover"), QStringLiteral(":/status-wendrikMaxDisconnect")};
const QStringList statusIconsPalvane{
    QStringLiteral(":/status-palvaneConnect"), QStringLiteral(":/status-palvaneConnectPress"),
    QStringLiteral(":/status-palvaneConnectHover"), QStringLiteral(":/status-palvaneDisconnect")};
const QStringList statusIconsBrisko{
    QStringLiteral(":/status-briskoConnect"), QStringLiteral(":/status-briskoConnectPress"),
    QStringLiteral(":/status-briskoConnectHover"), QStringLiteral(":/status-briskoDisconnect")};

// The fixed fields of one printer model row.
struct MachineSpec {
    DMachineId id;
    const char* name;
    const char* color;
    // Rows fill these by position, and four bools in a row compile in any order. Brisko's true,
    // true, true, false means light intensity, USB and Wi-Fi but no Ethernet.
    bool hasLightIntensity, hasUsb, hasWifi, hasEthernet;
    int pid;
    std::array<float, 3> frameSize;
    std::array<int, 2> smallThumb, normalThumb;
    int printerType;
    const char* fullName;
    // Points at one of the lists above, which several models may share. It is dereferenced without
    // a check, so every row must set it.
    const QStringList* icons;
    // Null for a model without platform holes; its hole list then stays empty.
    void (*holes)(std::vector<graph::PlatHole>&);
};

} // namespace

// No step reads what another has filled, so initMachines may run before the materials exist: it
// stores material ids and leaves resolving them to the lookups.
DataMgr::DataMgr()
{
    initMakeHoleCfg();
    initBracketCfg();
    initExtractShellCfg();
    initDentalBaseCfg();
    initFontModelCfg();
    initLanguage();
    initMachines();
    initMaterialDLP();
}

void DataMgr::initMakeHoleCfg() { m_makeHole = CfgMakeHole{0, 1.0, 1.3, 3.0, 0}; }

// The values are positional, as in the other tool defaults here, so a change to the field order of
// the struct must be carried over to this list.
void DataMgr::initBracketCfg() { m_bracket = CfgBracket{48.0, 2.0, 1, 3.0, 25.0, 4.0, 6.0, 4.0}; }

// The hollowing step is a single-precision 0.2 widened.
void DataMgr::initExtractShellCfg() { m_extractShell = CfgExtractShell{2.5, double(0.2f)}; }

void DataMgr::initDentalBaseCfg() { m_dentalBase = CfgDentalBase{10.0, 0, true}; }

void DataMgr::initFontModelCfg() { m_fontModel = CfgFontModel{QStringLiteral("Quillmarsh"), 3.0f, 0.5f}; }

void DataMgr::initLanguage()
{
    // The first string is the code that language() matches. Names with characters beyond ASCII go
    // through fromUtf8, so this source must stay encoded as UTF-8.
    m_languages = {
        {QStringLiteral("en_US"), QStringLiteral("English"), false},
        {QStringLiteral("fr_FR"), QString::fromUtf8("Français"), false},
        {QStringLiteral("it_IT"), QStringLiteral("Italiano"), false},
        {QStringLiteral("ja_JP"), QString::fromUtf8("日本語"), false},
        {QStringLiteral("zh_CN"), QString::fromUtf8("简体中文"), false},
        {QStringLiteral("zh_TW"), QString::fromUtf8("繁體中文"), false},
    };
}

void DataMgr::initMachines()
{
    using Slns = void (*)(QVector<DatDLPSln>&);
    using Sups = void (*)(QVector<DatSupportSln>&);
    // Pairs the literals with the two functions that fill the model's solutions. Unlike the hole
    // function, both are called unconditionally and must not be null.
    struct Row {
        MachineSpec spec;
        Slns slns;
        Sups sups;
    };
    // clang-format off
    const Row rows[] = {
        {{MachinePalvane89, "Palvane 8.9", "white", false, false, true, true, 269, {192.0f, 120.0f, 200.0f},
          {44, 44}, {200, 240}, 2, "Quillmarsh Palvane 8.9", &statusIconsWendrik, &DataMgr::initPlatHoles89},
         &DataMgr::initPalvane89Sln, &DataMgr::initPalvane89SupportSln},
        {{MachinePalvane6K, "Palvane 6K", "white", false, false, true, true, 271, {197.0f, 122.0f, 200.0f},
          {180, 180}, {410, 410}, 2, "QuillMarsh Palvane 6K", &statusIconsPalvane, nullptr},
         &DataMgr::initPalvane6KSln, &DataMgr::initPalvane6KSupport},
        {{MachinePalvane6KXL, "Palvane 6K XL", "white", false, false, true, true, 274, {276.0f, 155.0f, 200.0f},
          {180, 180}, {410, 410}, 2, "QuillMarsh Palvane 6K XL", &statusIconsPalvane, &DataMgr::initPalvane6KXLHoles},
         &DataMgr::initPalvane6KXLSln, &DataMgr::initPalvane6KXLSupport},
        {{MachineBrisko, "Brisko", "red", true, true, true, false, 258, {120.6f, 67.8f, 150.0f},
          {44, 44}, {200, 240}, 0, "Quillmarsh Brisko", &statusIconsBrisko, nullptr},
         &DataMgr::initBriskoSln, &DataMgr::initBriskoSupportSln},
        {{MachineBriskoS, "Brisko S", "white", false, true, true, false, 272, {144.0f, 81.0f, 180.0f},
          {128, 128}, {410, 410}, 1, "Quillmarsh Brisko S", &statusIconsBrisko, &DataMgr::initPlatHolesBriskoS},
         &DataMgr::initBriskoSSln, &DataMgr::initBriskoSSupportSln},
        {{MachineR5164K, "R516-4K", "white", false, false, true, false, 279, {288.0f, 162.0f, 200.0f},
          {128, 128}, {410, 410}, 6, "Quillmarsh R516-4K", &statusIconsPalvane, &DataMgr::initR5164KHoles},
         &DataMgr::initR5164KSln, &DataMgr::initR5164KSupport},
        {{MachineR3384K, "R338-4K", "white", false, false, true, false, 278, {192.0f, 108.0f, 175.0f},
          {128, 128}, {410, 410}, 7, "Quillmarsh R338-4K", &statusIconsPalvane, &DataMgr::initR3384KHoles},
         &DataMgr::initR3384KSln, &DataMgr::initR3384KSupport},
    };
    // clang-format on
    m_machines.reserve(int(std::size(rows)));
    for (const Row& r : rows) {
        const MachineSpec& s = r.spec;
        m_machines.append(DatMachine());
        // The reference stays valid for the whole turn because the next append comes only in the
        // next one.
        DatMachine& m = m_machines.last();
        m.id = s.id;
        m.name = QString::fromLatin1(s.name);
        m.color = QString::fromLatin1(s.color);
        m.hasLightIntensity = s.hasLightIntensity;
        m.hasUsb = s.hasUsb;
        m.hasWifi = s.hasWifi;
        m.hasEthernet = s.hasEthernet;
        m.pid = s.pid;
        m.frameSize = s.frameSize;
        // Width and depth are the first two frame values: Palvane 8.9 with {192, 120, 200} gets a
        // platform of {192, 120}.
        m.platformSize = {s.frameSize[0], s.frameSize[1]};
        m.smallThumbSize = s.smallThumb;
        m.normalThumbSize = s.normalThumb;
        m.printerType = s.printerType;
        m.fullName = s.fullName;
        m.statusIcons = *s.icons;
        if (s.holes)
            s.holes(m.platHoles);
        r.slns(m.solution.dlpSlns);
        r.sups(m.solution.supportSlns);
    }
}

// Lookups walk the tables through const access only, so a shared copy of a
// table taken elsewhere never makes this one detach.

const DatMachine& DataMgr::machine(int id)
{
    // The first match wins, so a second row with the same id could never be found.
    for (const DatMachine& m : data().m_machines)
        if (m.id == id)
            return m;
    throw std::runtime_error("invalid machine id");
}

const DatMaterial& DataMgr::materialDLP(int id)
{
    for (const DatMaterial& m : data().m_materials)
        if (m.id == id)
            return m;
    throw std::runtime_error("invalid material id");
}

// A material that exists in the table but has no solution for this model throws too: R516-4K lists
// only -2, so asking it for 1001 ends in "invalid material id".
const QVector<SlicePrefDLP>& DataMgr::solutionDLP(int machineId, int materialId)
{
    for (const DatDLPSln& s : machine(machineId).solution.dlpSlns)
        if (s.materialId == materialId)
            return s.prefs;
    throw std::runtime_error("invalid material id");
}

bool DataMgr::findSolutionDLP(int machineId, const QString& name)
{
    // Each solution's id is resolved through materialDLP, so an id missing from the material table
    // throws here instead of giving false. An unknown machine id throws as well. The comparison
    // uses the untranslated name.
    for (const DatDLPSln& s : machine(machineId).solution.dlpSlns)
        if (materialDLP(s.materialId).name == name)
            return true;
    return false;
}

const SupportPref& DataMgr::solutionSupport(int machineId, SupportSlnId id)
{
    for (const DatSupportSln& s : machine(machineId).solution.supportSlns)
        if (s.id == id)
            return s.pref;
    throw std::runtime_error("invalid support solution id");
}

bool DataMgr::findSolutionSupport(int machineId, const QString& name)
{
    // Compares with the English source name, so a translated name is not found. An unknown machine
    // id throws rather than giving false.
    for (const DatSupportSln& s : machine(machineId).solution.supportSlns)
        if (s.name == name)
            return true;
    return false;
}

const DatLanguage& DataMgr::language(const QString& code)
{
    // The whole code must match, including case: "en" does not find "en_US".
    for (const DatLanguage& l : data().m_languages)
        if (l.code == code)
            return l;
    throw std::runtime_error("invalid language");
}
