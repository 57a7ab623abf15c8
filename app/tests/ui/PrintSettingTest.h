#pragma once

// Helpers of the print settings dialog tests: the settings and profiles
// back at their start, the profiles of a model, the dialog's material
// entries and the Save As input answered inside its modal run.

#include "ModalAnswer.h"

#include "back/ConfigMgr.h"
#include "back/CustomSlnMgrDLP.h"
#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "kit/InputDlg.h"
#include "print/PrintSettingDlg.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace pstest {

inline ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

// No profile of any model, and every model's stored choice zero.
inline void clearProfiles()
{
    for (const DatMachine& m : Singleton<DataMgr>::instance()->machines()) {
        for (const QString& name : CustomSlnMgrDLP::slnMap(m.id).keys())
            CustomSlnMgrDLP::removeSln(m.id, name);
        ConfigMgr::sliceCfg(m.id) = CfgSlice();
    }
}

// A profile of one record with the given layer height and base time.
inline bool addProfile(int machineId, const QString& name, float layerHeight = 0.05f, float baseTime = 3.0f)
{
    DatDLPSln sln;
    sln.materialId = -1;
    SlicePrefDLP p;
    p.layerHeight = layerHeight;
    p.baseTime = baseTime;
    sln.prefs.append(p);
    return CustomSlnMgrDLP::saveNewSln(machineId, name, sln);
}

inline QStringList profileNames(int machineId) { return CustomSlnMgrDLP::slnMap(machineId).keys(); }

inline QStringList entryTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Selects the printer in the dialog's list (no OK).
inline void selectMachine(PrintSettingDlg& dlg, int machineId)
{
    dlg.machineCmb()->setCurrentIndex(dlg.machineCmb()->findData(machineId));
}

inline void selectMaterial(PrintSettingDlg& dlg, int materialId, const QString& name)
{
    dlg.materialCmb()->setCurrentIndex(dlg.materialCmb()->findData(QVariantList{materialId, name}));
}

// The untranslated name of the model's first built-in material.
inline QString firstBuiltInName(int machineId)
{
    return DataMgr::materialDLP(DataMgr::machine(machineId).solution.dlpSlns.first().materialId).name;
}

// Presses Save As and answers its input with the text (OK).
inline void saveAs(PrintSettingDlg& dlg, const QString& text)
{
    ModalAnswer answer([&](QWidget* w) {
        auto* input = qobject_cast<InputDlg*>(w);
        ASSERT_NE(input, nullptr);
        input->edit()->setText(text);
        QTest::mouseClick(input->okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dlg.saveAsButton(), Qt::LeftButton);
    EXPECT_EQ(answer.count(), 1);
}

inline bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace pstest
