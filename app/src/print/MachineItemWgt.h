#pragma once

#include <QLabel>
#include <QListWidget>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

enum MachineStatus : int {
    MachineUnconnected = 0,
    MachineConnected = 1,
    // Controlled by another host.
    MachineOccupied = 2,
};

// A found or typed printer, as the printing dialog fills it.
struct MachineInfo {
    QString iconPath;
    QString name;
    QString ip;
    QString port; // decimal
    MachineStatus status = MachineUnconnected;
};

// One printer of the print tab's choice: icon, name, address and its state.
// A connected one reads its status from MultiComMgr's records of the
// connect id.
struct ComDat;

class MachineItemWgt : public QWidget {
    Q_OBJECT
public:
    MachineItemWgt(int index, const MachineInfo& info, QWidget* parent = nullptr);

    int index() const { return m_index; }
    int connectId() const { return m_connectId; }
    void setConnectId(int id) { m_connectId = id; }
    MachineStatus machineStatus() const { return m_machineStatus; }
    void setMachineStatus(MachineStatus status);
    QString machineName() const { return m_nameText; }
    void setMachineName(const QString& name);
    QString ip() const { return m_ip; }
    QString port() const { return m_port; }
    void setSelection(bool selected);
    bool isSelected() const { return m_selected; }
    void setHoverd(bool hovered);
    // Whether the printer is at work and cannot take a job.
    bool isBusy() const;
    void updateFontSize(int size);
    // The state text of a connected printer: its status, and the progress
    // of a running print ("Printing 40%").
    static QString statusText(const ComDat& dat);

    QLabel* iconLabel() { return &m_icon; }
    QLabel* nameLabel() { return &m_name; }
    QLabel* addressLabel() { return &m_address; }
    QLabel* statusLabel() { return &m_status; }

public slots:
    void onDatTaskStatusChanged(int id);

private:
    void initWidget();
    void updateStatus();
    void updateStyleSheet();

    QLabel m_icon;
    QLabel m_name;
    QLabel m_address;
    QLabel m_status;
    QString m_iconPath;
    QString m_nameText;
    QString m_ip;
    QString m_port;
    MachineStatus m_machineStatus;
    bool m_selected = false;
    bool m_hovered = false;
    const int m_index;
    int m_connectId = 0;
};

class MachineItemDelegate : public QStyledItemDelegate {
public:
    explicit MachineItemDelegate(QListWidget* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListWidget* m_list;
};
