#pragma once

#include "kit/ComboBox.h"
#include "kit/ImgPushBtn.h"
#include "kit/Ip4Edit.h"
#include "kit/ListWgt.h"
#include "kit/TitleDlg.h"
#include "print/DeviceItemWgt.h"
#include "print/MachineItemWgt.h"

#include "com/com_dev.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>

#include <functional>
#include <map>
#include <vector>

class TaskBase;
struct MultiCmdExecInfo;

// Lists the attached USB printers and the network printers of known models.
class ComScanThd : public QThread {
public:
    std::vector<com::usb_dev> usbDevs;
    std::vector<com::wifi_dev> netDevs;

protected:
    void run() override;
};

// The printing dialog: the print tab chooses the printer (found by a scan or
// by a typed address) and names the task; the device tab lists the open
// connections, aborts their prints, disconnects and renames them.
class PrintingDlg : public TitleDlg {
    Q_OBJECT
public:
    explicit PrintingDlg(QWidget* parent);
    ~PrintingDlg() override;

    // The task name with the file type's suffix: "untitled.svgx" by default.
    QString taskName() const;
    // A name the printer's path takes as it stands: not blank, without "/",
    // "\" or control bytes.
    static bool isTaskNameValid(const QString& text);

    bool isSelectedItemIdle() const;
    bool isSelectedItemConnected() const;
    bool isSelectedItemBusy() const;
    QList<int> selectedConnections() const;

    Q_INVOKABLE void updateWidgetStatus();
    Q_INVOKABLE void adjustSize();
    Q_INVOKABLE void onScan();

    // For the tests and the main window.
    QTabWidget* tabs() { return &m_tabs; }
    ComboBox* connectTypeBox() { return &m_connectTypeBox; }
    Ip4Edit* ipEdit() { return &m_ipEdit; }
    ListWgt* machineList() { return &m_machineList; }
    QListWidget* deviceList() { return &m_deviceList; }
    QLineEdit* taskNameEdit() { return &m_taskNameEdit; }
    ComboBox* fileTypeBox() { return &m_fileTypeBox; }
    // Material, layer thickness, material volume, total print time.
    QLabel* valueLabel(int i) { return &m_values[i]; }
    QPushButton* connectBtn() { return &m_connectBtn; }
    ImgPushBtn* scanBtn() { return &m_scanBtn; }
    QPushButton* previewBtn() { return &m_previewBtn; }
    QPushButton* saveBtn() { return &m_saveBtn; }
    QPushButton* sendBtn() { return &m_sendBtn; }
    QPushButton* sendAndPrintBtn() { return &m_sendPrintBtn; }
    // What the last action did: "untitled.svgx sent to Lab 1".
    QLabel* noticeLabel() { return &m_notice; }
    QCheckBox* selectAllBox() { return &m_selectAll; }
    QPushButton* abortBtn() { return &m_abortBtn; }
    QPushButton* disconnectBtn() { return &m_disconnectBtn; }
    QWidget* devicePanel() { return &m_devicePanel; }
    QLabel* noDeviceLabel() { return &m_noDevice; }
    QThread* scanThread() { return &m_scanThd; }
    const std::map<int, DeviceItemWgt*>& deviceRows() const { return m_deviceRows; }
    const std::map<int, MachineItemWgt*>& machineRows() const { return m_machineRows; }
    MachineItemWgt* machineRow(int row);
    // The rename of the current device row, as the context menu asks.
    void renameCurrentDevice();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setupLayout();
    void setupPrintLayout();
    void setupDeviceLayout();
    void connectEvent();
    void initWidget();
    void translate();
    void updateFontSize();

    void updateWidget();
    void updatePrintWidget();
    void updateDeviceWidget();
    void onTabChanged(int index);
    void onConnectModeChanged(int mode, bool fromBox);

    void scanAndConnect();
    void onConnect();
    bool connectByNetwork(const QString& ip, unsigned short port, int& id);
    bool connectByUsb(const com::usb_dev& dev, int& id);
    // Opens with the scan and Connect buttons held off and awaits the result.
    bool attemptConnection(const std::function<int()>& open, int& id);
    bool allSelectedAre(int status) const;
    // Waits for the end of the first attempt of the connection id.
    void awaitConnection(int id);
    void onConnectFinished(int id, bool ok, bool occupied, const QString& cause);
    // "Connect failed(<address>)!" with the attempt's cause.
    void warnConnectFailed(const QString& address);
    // The printer's name, also for a connection gone meanwhile.
    QString printerName(int id) const;
    // Makes the row of a connected printer the chosen one.
    void chooseRowOf(int id);
    // The printer list's height: less beside the address field.
    int machineListHeight() const;
    void onConnectStateChanged(int id, bool connected);
    void deviceConnectStateChanged(int id, bool connected);
    void onMachineCurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void addMachineItem(const MachineInfo& info, int index, int id, int position);
    std::vector<com::wifi_dev> connectNetworkList() const;
    // The network entry a row's index names; null for a USB index.
    com::wifi_dev* netEntryOf(int index);

    // Blanks, "/", "\" or control bytes: the warning, and false.
    bool checkTaskName();
    void onPreview();
    void onSave();
    void send(int action);
    bool doSlice();
    void onSliceFinished();
    void onTaskStarted(TaskBase* task);
    void onTaskStoped(TaskBase* task);
    void onSendStart();
    void onSendDone(const MultiCmdExecInfo& info);

    void onSelectionStatusChanged();
    void updateSelectAllStatus();
    void onSelectAllToggled(bool checked);
    void onAbortPrint();
    void onDisconnect();

    QTabWidget m_tabs;
    QWidget m_printPage;
    QWidget m_devicePage;
    QLabel m_printerLabel;
    ImgPushBtn m_scanBtn;
    QPushButton m_connectBtn;
    QLabel m_connectLabel;
    ComboBox m_connectTypeBox;
    QLabel m_ipLabel;
    Ip4Edit m_ipEdit;
    ListWgt m_machineList;
    QLabel m_taskLabel;
    QLineEdit m_taskNameEdit;
    ComboBox m_fileTypeBox;
    QLabel m_titles[4];
    QLabel m_values[4];
    QPushButton m_previewBtn;
    QPushButton m_saveBtn;
    QPushButton m_sendBtn;
    QPushButton m_sendPrintBtn;
    QLabel m_notice;

    QWidget m_devicePanel;
    QListWidget m_deviceList;
    QLabel m_noDevice;
    QPushButton m_abortBtn;
    QPushButton m_disconnectBtn;
    QCheckBox m_selectAll;
    QEventLoop m_connectLoop;
    ComScanThd m_scanThd;
    std::vector<com::usb_dev> m_usbDevs;
    std::vector<com::wifi_dev> m_netDevs;
    size_t m_rowUsbCount = 0; // the USB count the rows were made with
    std::map<int, MachineItemWgt*> m_machineRows;
    std::map<int, DeviceItemWgt*> m_deviceRows;

    enum Action : int { ActionNone, ActionPreview, ActionSave, ActionSend, ActionSendAndPrint };

    bool m_connectOk = false;
    bool m_connectOccupied = false;
    QString m_connectCause; // why the last awaited attempt failed
    QString m_sentName;     // the task name of the running send
    bool m_sentPrintNow = false;
    bool m_hiddenForTask = false;
    int m_pendingAction = ActionNone;
    bool m_connecting = false;
    int m_awaitedId = -1; // the connection whose first attempt is awaited
};
