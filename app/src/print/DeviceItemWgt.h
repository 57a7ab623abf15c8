#pragma once

#include "kit/ImgPushBtn.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QWidget>

// One open printer connection as a list row: icon, name, address, the file
// being printed with its progress, the status and the controls of a running
// print. It shows only MultiComMgr's cached records of its id; its one
// effect on the printer is a pause, continue or abort command queued there.
class DeviceItemWgt : public QWidget {
    Q_OBJECT
public:
    DeviceItemWgt(int connectionId, QWidget* parent = nullptr);

    int connectionId() const { return m_id; }
    bool isSelected() const;
    void setSelected(bool selected);
    QString deviceName() const;
    void setDeviceName(const QString& name);
    void setWidth(int width);
    void setHoverd(bool hovered);
    bool isHovered() const { return m_hovered; }
    void updateFontSize(int size);
    void translate();

    static QString progressBarStyleSheet();

    // For the owner's layout and the tests.
    QCheckBox* selectionBox() { return &m_select; }
    QLabel* iconLabel() { return &m_icon; }
    QLabel* nameLabel() { return &m_name; }
    QLabel* addressLabel() { return &m_address; }
    QLabel* fileLabel() { return &m_file; }
    QLabel* statusLabel() { return &m_status; }
    QLabel* percentLabel() { return &m_percent; }
    QProgressBar* progressBar() { return &m_progress; }
    ImgPushBtn* pauseBtn() { return m_pause; }
    ImgPushBtn* continueBtn() { return m_continue; }
    ImgPushBtn* abortBtn() { return m_abort; }

signals:
    void selectionStatusChanged();

public slots:
    void onDatInfoUpdated(int id);
    void onDatPrintInfoUpdated(int id);
    void onDatTaskStatusChanged(int id);
    void onPrintCtrl();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void initWidget();
    void updatePrinterStatus();
    void updateWidgetSize(int width);
    void updateStyleSheet();

    QCheckBox m_select;
    QLabel m_icon;
    QLabel m_name;
    QLabel m_address;
    QLabel m_file;
    QProgressBar m_progress;
    QLabel m_status;
    QLabel m_percent;
    // Owned through the layout.
    ImgPushBtn* m_pause;
    ImgPushBtn* m_abort;
    ImgPushBtn* m_continue;
    QPixmap m_iconPixmap;
    const int m_id;
    bool m_hovered = false;
};

// Feeds the mouse-over state of a painted row into its DeviceItemWgt.
class DeviceItemDelegate : public QStyledItemDelegate {
public:
    explicit DeviceItemDelegate(QListWidget* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListWidget* m_list;
};
