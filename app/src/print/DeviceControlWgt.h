#pragma once

#include "print/DeviceItemWgt.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVector>
#include <QWidget>

#include <map>

// A panel of the open printer connections, one DeviceItemWgt row each, with
// "Select All", "Abort Printing" and "Disconnect" for the selected printers.
// It follows MultiComMgr alone and learns only of connections opened after
// it was made.
class DeviceControlWgt : public QWidget {
    Q_OBJECT
public:
    explicit DeviceControlWgt(QWidget* parent = nullptr);

    // In ascending id order.
    QVector<int> selectedConnections() const;
    // Checked exactly when every row is selected (also with no rows).
    void updateSelectAllStatus();
    void updateWidget();
    void setMinimumWidth(int width);
    static QString listStyleSheet2();

    QWidget* container() { return &m_container; }
    QListWidget* list() { return &m_list; }
    QLabel* emptyLabel() { return &m_empty; }
    QPushButton* abortBtn() { return &m_abort; }
    QPushButton* disconnectBtn() { return &m_disconnect; }
    QCheckBox* selectAllBox() { return &m_selectAll; }
    // The row of the connection; null without one.
    DeviceItemWgt* row(int id) const;

    Q_INVOKABLE void adjustSize() {}

public slots:
    void onSelectAllToggled(bool checked);
    void onAbortPrint();
    void onDisconnect();
    void onConnectStateChanged(int id, bool connected);
    void onSelectionStatusChanged();
    void updateFontSize(int size);

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void translate();
    void setupLayout();
    void updateVisibility();
    void queueAdjustSize();
    QListWidgetItem* itemOf(DeviceItemWgt* row) const;

    QWidget m_container;
    QListWidget m_list;
    QLabel m_empty;
    QPushButton m_abort;
    QPushButton m_disconnect;
    QCheckBox m_selectAll;
    std::map<int, DeviceItemWgt*> m_rows; // the list owns them
};
