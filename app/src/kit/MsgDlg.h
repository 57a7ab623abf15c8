#pragma once

#include "kit/TitleDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>

// The message box of every message, question and warning: an optional icon,
// a plain text (never read as markup: texts name files and printers) and up
// to three buttons under the title bar. Used through its static functions,
// each of which builds a box, runs it modally and destroys it. A question
// answers 0 for its first button, 1 for the second and 2 for the third, and
// 2 when the box is closed by Escape or the close button, also when it has
// no third button, and when its loop was ended from outside.
//
// Test hook: one function for the whole process, set with setHook, is given
// every box once it is built (title(), text(), buttonTexts(), iconPath(); the
// box is not shown, though the hook may show it to look at it) and returns
// the answer in place of the modal run:
//
//   MsgDlg::setHook([](MsgDlg& box) { return box.title() == "Save" ? 0 : 2; });
//   ...                       // every box of the program answers through it
//   MsgDlg::setHook(nullptr); // real boxes again
//
// An answer outside 0 to 2, or one naming a button the box does not show,
// counts as closing the box (2). The program's start-up function takes the
// hook (with the file-dialog hook), so whole-program tests start with both.
class MsgDlg : public TitleDlg {
    Q_OBJECT
public:
    using Hook = std::function<int(MsgDlg& box)>;

    // Sets the process-wide hook (an empty one: real boxes); returns the
    // previous one. GUI thread only.
    static Hook setHook(Hook hook);

    // One "OK" button and no icon.
    static void critical(QWidget* parent, const QString& title, const QString& text);
    static void error(QWidget* parent, const QString& title, const QString& text);
    static void information(QWidget* parent, const QString& title, const QString& text);
    // "OK" with the warning icon.
    static void warning(QWidget* parent, const QString& title, const QString& text);
    // "Yes" 0, "No" 1, closed 2.
    static int question(QWidget* parent, const QString& title, const QString& text);
    // "Yes" 0, "No" 1, "Cancel" 2.
    static int question3(QWidget* parent, const QString& title, const QString& text);
    // The three button texts given; an empty second or third text leaves
    // that button out.
    static int question3(QWidget* parent, const QString& title, const QString& text, const QString& button1,
                         const QString& button2, const QString& button3);
    // The general form behind all of them: the texts of buttons 1 to 3 (1 is
    // always shown) and an icon path (none when empty).
    static int showMsg(QWidget* parent, const QString& title, const QString& text, const QString& button1,
                       const QString& button2, const QString& button3, const QString& icon);

    // An empty box (corner radius 5); showMsg fills it.
    explicit MsgDlg(QWidget* parent, Qt::WindowFlags flags = {});

    // Shows the picture at its own size; an empty path changes nothing.
    void setIcon(const QString& path);
    // Ends the box with 0.
    void accept() override;
    // Ends the box with 2.
    void reject() override;

    // What the box shows, for the hook and the tests.
    QString title() const { return windowTitle(); }
    QString text() const { return m_text.text(); }
    // The texts of the buttons shown, from left to right.
    QStringList buttonTexts() const;
    // The icon path given to showMsg; empty without an icon.
    QString iconPath() const { return m_iconPath; }
    QLabel* iconLabel() { return &m_icon; }
    QLabel* textLabel() { return &m_text; }
    // Button 0, 1 or 2 from the left.
    QPushButton* button(int i) { return &m_buttons[i]; }

private:
    // The hook's answer, or the modal run's.
    int run();

    QLabel m_icon;
    QLabel m_text;
    QPushButton m_buttons[3];
    QString m_iconPath;
};
