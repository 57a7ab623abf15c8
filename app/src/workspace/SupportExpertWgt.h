#pragma once

#include "back/DataRecords.h"
#include "back/SupportPref.h"
#include "kit/ComboBox.h"
#include "workspace/OverlayWgt.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QVariantList>

class QSettings;

// The expert support settings beside the support panel: the support
// profiles of the current printer model (the user's, marked " *", then the
// built-in solutions) and every value of the selected one. A change of a
// control goes at once into the selected profile's record, which is what
// generation reads in expert mode; a user profile's file is written when
// another entry is selected, the panel hides or the printer model changes.
// Edits of a built-in solution stay in memory.
//
// An entry is told by its item data [solution id, name] (-1 for a user
// profile), never by its text; the record, Remove, Rename and Restore
// Defaults follow the id, so a user profile named like a built-in solution
// never stands in for it. Profiles travel as ".cfg" files (settings menu).
// GUI thread only.
class SupportExpertWgt : public OverlayWgt {
    Q_OBJECT
public:
    explicit SupportExpertWgt(QWidget* parent);

    // Refills the list for the current printer model and selects [id, name],
    // or the first entry.
    void updateProfile(int slnId, const QString& name);
    void rebuildProfileMap();
    void translateProfile();
    // Shows the record; Tip Diameter's maximum follows Post Diameter and
    // Ball Tip Diameter's minimum follows Tip Diameter.
    void updateConfig(const SupportPref& pref);
    void blockWidgetSignals(bool block);
    // Stores the selected entry as the model's choice and writes its file.
    void saveConfig(DMachineId machineId);
    void saveConfig(DMachineId machineId, int slnId, const QString& name);

    void onProfileIndexChanged(int index);
    void onHighlightProfileItem(int index);
    void onSaveAs();
    void onRemove();
    void onDefault();
    void onRenameCurrentProfile();
    void onSettingToggled(bool checked);
    void onMachineIdChanged(int newId, int oldId);
    void onFontSizeChanged(int size);
    void onImportProfile();
    void onExportCurrentProfile();
    void onExportAllProfile();

    // The file: the selected entry, or every entry of the list. False when
    // it could not be written.
    bool exportConfig(const QString& file, bool all);
    static void exportConfig(QSettings& s, const QString& name, const SupportPref& pref);
    // Every usable profile group of the file as a new user profile; true
    // when at least one was stored. A file that cannot be read safely (too
    // large, a damaged value) imports nothing; why then names the file and
    // the fault.
    bool importConfig(const QString& file, QString* why = nullptr);
    bool importConfig(QSettings& s, const QString& name);
    static QString profileName(QSettings& s, const QString& group);

    // The name a copy named name gets (the map takes the number).
    QString uniqueName(const QString& name);

    void adjustSettingBtn();
    void adjustProfileCmb();
    void hideSettingWgt();
    void updateSettingWgtPos();
    bool isWatched(QObject* o) const;

    // The parts, for the support panel and the tests.
    ComboBox* profileCmb() { return &m_profileCmb; }
    QPushButton* settingBtn() { return &m_settingBtn; }
    QPushButton* saveAsBtn() { return &m_saveAsBtn; }
    QPushButton* removeBtn() { return &m_removeBtn; }
    QPushButton* defaultBtn() { return &m_defaultBtn; }
    QPushButton* importBtn() { return &m_importBtn; }
    QPushButton* exportCurrentBtn() { return &m_exportCurrentBtn; }
    QPushButton* exportAllBtn() { return &m_exportAllBtn; }
    QPushButton* renameBtn() { return &m_renameBtn; }
    QWidget* settingWgt() { return &m_settingWgt; }
    QDoubleSpinBox* overhangBox() { return &m_overhang; }
    QDoubleSpinBox* densityBox() { return &m_density; }
    QCheckBox* crossBox() { return &m_cross; }
    QCheckBox* yShapeBox() { return &m_yShape; }
    QDoubleSpinBox* tipDiameterBox() { return &m_tipDiameter; }
    QDoubleSpinBox* postDiameterBox() { return &m_postDiameter; }
    QSpinBox* tipAngleBox() { return &m_tipAngle; }
    QDoubleSpinBox* baseDiameterBox() { return &m_baseDiameter; }
    QDoubleSpinBox* baseHeightBox() { return &m_baseHeight; }
    QCheckBox* ballTipBox() { return &m_ballTip; }
    QDoubleSpinBox* ballTipDiameterBox() { return &m_ballTipDiameter; }
    QCheckBox* bottomOnlyBox() { return &m_bottomOnly; }
    QDoubleSpinBox* bottomThicknessBox() { return &m_bottomThickness; }
    QCheckBox* exteriorBox() { return &m_exterior; }
    const QMap<QString, int>& profileMap() const { return m_profileMap; }
    const QVariantList& lastProfileData() const { return m_lastProfileData; }

public slots:
    void adjustSize();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void initWidget();
    void translate();
    void setupLayout();
    void connectEvent();
    // The list entry [-1, name] at the top, without selecting it.
    void insertUserEntry(const QString& name);
    void exportWithDialog(bool all);
    int selectedId() const;
    QString selectedName() const;
    bool hasUserEntry(const QString& name) const;
    // The control labels in table order, left column first.
    QList<QLabel*> labels();

    QLabel m_titleLbl;
    ComboBox m_profileCmb;
    QPushButton m_settingBtn;
    QPushButton m_saveAsBtn;
    QPushButton m_removeBtn;
    QPushButton m_defaultBtn;
    OverlayWgt m_paramWgt;
    QLabel m_overhangLbl;
    QDoubleSpinBox m_overhang;
    QLabel m_densityLbl;
    QDoubleSpinBox m_density;
    QLabel m_crossLbl;
    QCheckBox m_cross;
    QLabel m_yShapeLbl;
    QCheckBox m_yShape;
    QLabel m_tipDiameterLbl;
    QDoubleSpinBox m_tipDiameter;
    QLabel m_postDiameterLbl;
    QDoubleSpinBox m_postDiameter;
    QLabel m_tipAngleLbl;
    QSpinBox m_tipAngle;
    QLabel m_baseDiameterLbl;
    QDoubleSpinBox m_baseDiameter;
    QLabel m_baseHeightLbl;
    QDoubleSpinBox m_baseHeight;
    QLabel m_ballTipLbl;
    QCheckBox m_ballTip;
    QLabel m_ballTipDiameterLbl;
    QDoubleSpinBox m_ballTipDiameter;
    QLabel m_bottomOnlyLbl;
    QCheckBox m_bottomOnly;
    QLabel m_bottomThicknessLbl;
    QDoubleSpinBox m_bottomThickness;
    QLabel m_exteriorLbl;
    QCheckBox m_exterior;
    QVariantList m_lastProfileData;
    QWidget m_settingWgt;
    QPushButton m_importBtn;
    QPushButton m_exportCurrentBtn;
    QPushButton m_exportAllBtn;
    QPushButton m_renameBtn;
    QMap<QString, int> m_profileMap;
};
