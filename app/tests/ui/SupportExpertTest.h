#pragma once

// Helpers of the expert support panel tests: the panel's entries, the
// profile name input answered inside its modal run, and support profile
// files read back from disk.

#include "ModalAnswer.h"

#include "back/CustomSupSlnMgr.h"
#include "kit/InputDlg.h"
#include "workspace/SupportExpertWgt.h"

#include <QComboBox>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace setest {

inline QStringList entryTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Clicks the button and answers the name dialog it opens with the text
// (OK); an empty optional text cancels it instead.
inline void answerName(QPushButton* button, const QString& text, bool ok = true)
{
    ModalAnswer answer([&](QWidget* w) {
        auto* input = qobject_cast<InputDlg*>(w);
        ASSERT_NE(input, nullptr);
        input->edit()->setText(text);
        QTest::mouseClick(ok ? input->okButton() : input->cancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(answer.count(), 1);
}

inline void select(SupportExpertWgt& w, int id, const QString& name)
{
    w.profileCmb()->setCurrentIndex(w.profileCmb()->findData(QVariantList{id, name}));
}

// A value of a user profile's file on disk.
inline QVariant fileValue(int machineId, const QString& name, const QString& key)
{
    return QSettings(CustomSupSlnMgr::slnFilePath(machineId, name), QSettings::IniFormat).value(key);
}

inline bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace setest
