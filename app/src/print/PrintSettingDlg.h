#pragma once

#include "back/DataRecords.h"
#include "kit/ComboBox.h"
#include "kit/TitleDlg.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

class QGridLayout;

// What the next slice is made with: printer model, material (a built-in
// resin, the custom material or a slice profile of the user's) and layer
// height, and in expert mode the exposure, size and bottom-grid values of
// that choice. Keeps the user's slice profiles (Save As, Remove, Restore
// Defaults) and exchanges them as ".cfg" files (Import, Export).
//
// A material entry is told by its item data [material id, name], -1 for a
// profile, never by its text. Nothing is stored before OK, except that Save
// As, Remove and Import change the profile files at once; every opening
// re-reads the stored choice. OK with another printer switches the whole
// program to it. Built once with the main window as parent; GUI thread.
class PrintSettingDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit PrintSettingDlg(QWidget* parent = nullptr);

    // Brings the controls in line with the stored choice of the current
    // model, correcting (and storing) a material or layer that is gone.
    void updateWidget();
    // The record shown in the light and expert controls; layer controls
    // are left alone.
    void updateConfig(const SlicePrefDLP& pref);
    void getConfig(SlicePrefDLP& pref) const;
    // Rebuilds the material list of the selected printer and selects the
    // entry [materialId, name], or the first.
    void updateMaterialCmb(int materialId, const QString& name);
    void rebuildMaterialMap();
    // Stores the selected choice and the shown values (the model switch
    // included).
    void saveConfig();
    void getNewSln(DatDLPSln& sln) const;
    float layerHeight() const;

    // The exchange file: the shown values, and every material group of a
    // file as a new profile of the selected printer. True when at least one
    // profile was stored. A file that cannot be read safely (too large, a
    // damaged value) imports nothing; why then names the file and the fault.
    bool exportConfig(const QString& file);
    bool importConfig(const QString& file, QString* why = nullptr);

    // The next number of copies of each material name.
    const QMap<QString, int>& materialMap() const { return m_materialMap; }

    // The selected printer model.
    DMachineId selectedMachine() const;
    // Entry data of the selected material.
    int selectedMaterialId() const;
    QString selectedMaterialName() const;
    bool speedRowShown() const { return !m_speedCmb.isHidden(); }
    bool lightRowShown() const { return !m_lightIntensity.isHidden(); }
    bool layerListShown() const { return !m_layerCmb.isHidden(); }

    ComboBox* machineCmb() { return &m_machineCmb; }
    ComboBox* speedCmb() { return &m_speedCmb; }
    ComboBox* materialCmb() { return &m_materialCmb; }
    ComboBox* layerCmb() { return &m_layerCmb; }
    QSpinBox* customHeightBox() { return &m_customHeight; }
    QDoubleSpinBox* lightIntensityBox() { return &m_lightIntensity; }
    QPushButton* saveAsButton() { return &m_saveAsBtn; }
    QPushButton* removeButton() { return &m_removeBtn; }
    QPushButton* expertButton() { return &m_expertBtn; }
    QTabWidget* expertTabs() { return &m_tabs; }
    QDoubleSpinBox* baseTimeBox() { return &m_baseTime; }
    QDoubleSpinBox* attachTimeBox() { return &m_attachTime; }
    QSpinBox* baseLayersBox() { return &m_baseLayers; }
    QDoubleSpinBox* xAdjustBox() { return &m_xAdjust; }
    QDoubleSpinBox* yAdjustBox() { return &m_yAdjust; }
    QDoubleSpinBox* outlineBox() { return &m_outline; }
    ComboBox* bottomGridCmb() { return &m_bottomGrid; }
    QSpinBox* densityBox() { return &m_density; }
    QDoubleSpinBox* lineWidthBox() { return &m_lineWidth; }
    QDoubleSpinBox* bottomThicknessBox() { return &m_bottomThickness; }
    QPushButton* importButton() { return &m_importBtn; }
    QPushButton* exportButton() { return &m_exportBtn; }
    QPushButton* okButton() { return &m_okBtn; }
    QPushButton* defaultButton() { return &m_defaultBtn; }

    // The handlers of the controls.
    void onMachineIndexChanged(int index);
    void onMaterialChanged(int index);
    void onHighlightMaterialItem(int index);
    void onLayerHeightChanged(int index);
    void onSave();
    void onSaveAs();
    void onDefault();
    void onRemove();
    void onExpertModeToggled(bool checked);
    void onImport();
    void onExport();

signals:
    // The stored slice choice of the current model changed.
    void configChanged();

public slots:
    void adjustSize();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void connectEvent();
    void setupLayout();
    void initWidget();
    void translate();
    void updateFontSize();
    // The choice of the selected printer into its slice record; the model
    // switch, slice-height signal, slice-file removal and configChanged
    // only when switchModel.
    void storeChoice(bool switchModel);
    // The list index of the entry [id, name]; -1 when none.
    int findMaterial(int materialId, const QString& name) const;
    bool hasProfileEntry(const QString& name) const;
    void addLayerEntry(float height);

    QLabel m_machineLbl;
    QLabel m_speedLbl;
    QLabel m_materialLbl;
    QLabel m_operateLbl;
    QLabel m_layerLbl;
    QLabel m_lightLbl;
    ComboBox m_machineCmb;
    ComboBox m_speedCmb;
    ComboBox m_materialCmb;
    QPushButton m_saveAsBtn;
    QPushButton m_removeBtn;
    ComboBox m_layerCmb;
    QSpinBox m_customHeight;
    QDoubleSpinBox m_lightIntensity;

    QPushButton m_expertBtn;
    QTabWidget m_tabs;
    QWidget m_exposurePage;
    QWidget m_sizePage;
    QWidget m_infillPage;
    QLabel m_baseTimeLbl;
    QLabel m_attachTimeLbl;
    QLabel m_baseLayersLbl;
    QLabel m_xAdjustLbl;
    QLabel m_yAdjustLbl;
    QLabel m_outlineLbl;
    QLabel m_bottomGridLbl;
    QLabel m_densityLbl;
    QLabel m_lineWidthLbl;
    QLabel m_bottomThicknessLbl;
    QDoubleSpinBox m_baseTime;
    QDoubleSpinBox m_attachTime;
    QSpinBox m_baseLayers;
    QDoubleSpinBox m_xAdjust;
    QDoubleSpinBox m_yAdjust;
    QDoubleSpinBox m_outline;
    ComboBox m_bottomGrid;
    QSpinBox m_density;
    QDoubleSpinBox m_lineWidth;
    QDoubleSpinBox m_bottomThickness;

    QPushButton m_importBtn;
    QPushButton m_exportBtn;
    QPushButton m_okBtn;
    QPushButton m_defaultBtn;

    QMap<QString, int> m_materialMap;
};
