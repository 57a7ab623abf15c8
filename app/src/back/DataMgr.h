#pragma once

#include "back/DataRecords.h"
#include "back/ToolCfg.h"

#include <QString>
#include <QVector>

#include <vector>

// The built-in tables: languages, printer models with their platform holes
// and solutions, resins and the tool defaults. Used through
// Singleton<DataMgr>; filled once by the constructor and never changed, so
// every thread may read them and references into them stay valid for the run.
// Lookups throw std::runtime_error with a short message for an unknown id.
class DataMgr {
public:
    DataMgr();

    // The row of the model; throws "invalid machine id".
    static const DatMachine& machine(int id);
    // Throws "invalid material id".
    static const DatMaterial& materialDLP(int id);
    // The records of the model's solution for the material; throws "invalid
    // machine id" or "invalid material id".
    static const QVector<SlicePrefDLP>& solutionDLP(int machineId, int materialId);
    // True when one of the model's resins has exactly this name.
    static bool findSolutionDLP(int machineId, const QString& name);
    // Throws "invalid machine id" or "invalid support solution id".
    static const SupportPref& solutionSupport(int machineId, SupportSlnId id);
    // True when one of the model's support solutions has exactly this name.
    static bool findSolutionSupport(int machineId, const QString& name);
    // Throws "invalid language".
    static const DatLanguage& language(const QString& code);

    // The tables, in table order. Read-only: a non-const access to a shared
    // copy would move the rows that references point at.
    const QVector<DatLanguage>& languages() const { return m_languages; }
    const QVector<DatMachine>& machines() const { return m_machines; }
    const QVector<DatMaterial>& materials() const { return m_materials; }

    const CfgMakeHole& makeHoleCfg() const { return m_makeHole; }
    const CfgBracket& bracketCfg() const { return m_bracket; }
    const CfgExtractShell& extractShellCfg() const { return m_extractShell; }
    const CfgDentalBase& dentalBaseCfg() const { return m_dentalBase; }
    const CfgFontModel& fontModelCfg() const { return m_fontModel; }

    // Platform hole layouts; each appends to the list.
    static void initPlatHoles89(std::vector<graph::PlatHole>& holes);
    static void initPalvane6KXLHoles(std::vector<graph::PlatHole>& holes);
    static void initPlatHolesBriskoS(std::vector<graph::PlatHole>& holes);
    static void initR5164KHoles(std::vector<graph::PlatHole>& holes);
    static void initR3384KHoles(std::vector<graph::PlatHole>& holes);
    // A 247-hole layout that no model uses.
    static void initPalvanePlatHoles(std::vector<graph::PlatHole>& holes);

private:
    void initMakeHoleCfg();
    void initBracketCfg();
    void initExtractShellCfg();
    void initDentalBaseCfg();
    void initFontModelCfg();
    void initLanguage();
    void initMachines();
    void initMaterialDLP();

    // Slice solutions, one per model; each appends to the list.
    static void initPalvane89Sln(QVector<DatDLPSln>& slns);
    static void initPalvane6KSln(QVector<DatDLPSln>& slns);
    static void initPalvane6KXLSln(QVector<DatDLPSln>& slns);
    static void initBriskoSln(QVector<DatDLPSln>& slns);
    static void initBriskoSSln(QVector<DatDLPSln>& slns);
    static void initR5164KSln(QVector<DatDLPSln>& slns);
    static void initR3384KSln(QVector<DatDLPSln>& slns);

    // Support solutions; every model has the same three.
    static void initPalvane89SupportSln(QVector<DatSupportSln>& slns);
    static void initPalvane6KSupport(QVector<DatSupportSln>& slns);
    static void initPalvane6KXLSupport(QVector<DatSupportSln>& slns);
    static void initBriskoSupportSln(QVector<DatSupportSln>& slns);
    static void initBriskoSSupportSln(QVector<DatSupportSln>& slns);
    static void initR5164KSupport(QVector<DatSupportSln>& slns);
    static void initR3384KSupport(QVector<DatSupportSln>& slns);

    CfgMakeHole m_makeHole;
    CfgBracket m_bracket;
    CfgExtractShell m_extractShell;
    CfgDentalBase m_dentalBase;
    CfgFontModel m_fontModel;
    QVector<DatLanguage> m_languages;
    QVector<DatMachine> m_machines;
    QVector<DatMaterial> m_materials;
};
