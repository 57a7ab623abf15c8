#pragma once

// Acting on the program's own modal dialogs from inside their modal loops,
// and catching what the program hands to the desktop to open.
//
//   OnModal<UpdateInfoDlg> offer([](UpdateInfoDlg& d) { d.yesButton()->click(); });
//   dlg.exec();                      // the offer is answered once it shows
//   EXPECT_EQ(offer.count(), 1);
//
//   UrlCatcher opened;               // http, https and file addresses
//   ...
//   EXPECT_EQ(opened.urls(), QStringList{"https://..."});

#include <QApplication>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

// Each time a dialog of type T is the visible active modal window, acts on
// it (it is awaited, not guessed: a short repeating timer looks).
template <class T>
class OnModal {
public:
    explicit OnModal(std::function<void(T&)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            T* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
            // Once per dialog shown: a later one may take the same address.
            if (!dlg || !dlg->isVisible() || dlg->property(kDriven).toBool())
                return;
            dlg->setProperty(kDriven, true);
            ++m_count;
            m_act(*dlg);
        });
        m_timer.start();
    }
    int count() const { return m_count; }
    // Lets the same dialog object be acted on again when it shows next.
    static void rearm(T& dlg) { dlg.setProperty(kDriven, false); }

private:
    static constexpr const char* kDriven = "svTestDriven";
    std::function<void(T&)> m_act;
    QTimer m_timer;
    int m_count = 0;
};

// Takes the program's requests to open addresses in place of the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QStringList urls() const { return m_urls; }

public slots:
    void open(const QUrl& url);

private:
    QStringList m_urls;
};
