#pragma once

// Answers every modal dialog that comes up in one scope, inside its modal
// run, through the application's active modal widget:
//
//   ModalAnswer answer([](QWidget* dlg) { ... click its OK ... });
//   dlg.exec();                  // answered once it shows
//   EXPECT_EQ(answer.count(), 1);
//
// A window that shows modally queues the answer; the answer runs from the
// modal loop's own event processing, so nothing waits on time. Message boxes
// answer through MsgAnswers instead (they never show under their hook).

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~ModalAnswer() override { qApp->removeEventFilter(this); }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // How many modal windows were answered.
    int count() const { return m_count; }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->isModal()) {
                QPointer<QWidget> shown(w);
                QTimer::singleShot(0, this, [this, shown] {
                    if (shown && shown == QApplication::activeModalWidget()) {
                        ++m_count;
                        m_answer(shown);
                    }
                });
            }
        }
        return false;
    }

private:
    std::function<void(QWidget*)> m_answer;
    int m_count = 0;
};
