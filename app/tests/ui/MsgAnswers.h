#pragma once

// Answers the program's message boxes for one scope and keeps what each box
// showed, through MsgDlg's test hook:
//
//   MsgAnswers answers({0, 1});        // the first box answers 0, the second 1
//   ... code that asks ...
//   ASSERT_EQ(answers.boxes().size(), 2);
//   EXPECT_EQ(answers.boxes()[0].text, "...");
//
// A box beyond the given answers is closed (2). The hook that was set before
// is restored at the end of the scope.

#include "kit/MsgDlg.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>

class MsgAnswers {
public:
    struct Box {
        QString title;
        QString text;
        QStringList buttons; // the texts of the buttons shown
        QString icon;
    };

    explicit MsgAnswers(std::initializer_list<int> answers = {}) : MsgAnswers(QVector<int>(answers)) {}
    explicit MsgAnswers(const QVector<int>& answers) : m_answers(answers)
    {
        m_previous = MsgDlg::setHook([this](MsgDlg& box) {
            m_boxes.append(Box{box.title(), box.text(), box.buttonTexts(), box.iconPath()});
            const int i = m_boxes.size() - 1;
            return i < m_answers.size() ? m_answers[i] : 2;
        });
    }
    ~MsgAnswers() { MsgDlg::setHook(m_previous); }
    MsgAnswers(const MsgAnswers&) = delete;
    MsgAnswers& operator=(const MsgAnswers&) = delete;

    const QVector<Box>& boxes() const { return m_boxes; }

private:
    QVector<int> m_answers;
    QVector<Box> m_boxes;
    MsgDlg::Hook m_previous;
};
