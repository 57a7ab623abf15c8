#pragma once

#include "kit/Ip4Edit.h"

#include "com/com_dev.h"

#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>

#include <vector>

class QEvent;

// Connects the single printer connection (ComMgr) to one printer: by USB,
// chosen from the attached printers, or by network address and port, as the
// current printer model offers. The last choice is kept in the settings
// (group "history"). A request keeps the dialog open, with input held off,
// until ComMgr tells its outcome: success closes it with the accepted
// result, a failure says so and leaves it open for another try.
class ConnectDlg : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDlg(QWidget* parent);

    // Lists the USB printers, selects the stored choice and runs the dialog
    // modally.
    Q_INVOKABLE int exec() override;

    QComboBox* modeBox() { return &m_modeBox; }
    QComboBox* usbBox() { return &m_usbBox; }
    QPushButton* connectBtn() { return &m_connectBtn; }
    QPushButton* rescanBtn() { return &m_rescanBtn; }
    QLabel* typeLabel() { return &m_typeLabel; }
    QLabel* printerLabel() { return &m_printerLabel; }
    Ip4Edit* ipEdit() { return &m_ipEdit; }
    // A request waits for its outcome.
    bool isWaiting() const { return m_loop.isRunning(); }

public slots:
    void translate();
    void adjustSize();

protected:
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void connectEvent();
    bool isNetwork() const;
    void onScanUsb();
    void onModeChanged();
    void onConnect();
    void onConnectDone(bool ok);
    void onFontSizeChanged(int size);
    void onMachineIdChanged(int id);

    QLabel m_typeLabel;
    QComboBox m_modeBox;
    QPushButton m_connectBtn;
    QLabel m_printerLabel;
    QComboBox m_usbBox;
    QPushButton m_rescanBtn;
    std::vector<com::usb_dev> m_usbDevs;
    Ip4Edit m_ipEdit{"0.0.0.0", "0"};
    QEventLoop m_loop;
    // What the failure message names: address and port, or the USB product.
    QString m_target;
};
