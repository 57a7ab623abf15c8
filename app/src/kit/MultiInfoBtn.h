#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

class QHBoxLayout;

// A flat push button of the status bar showing up to three icon-and-text
// pairs (volume, print time, slice settings). The texts share the width in
// proportion to their lengths and are elided to fit; the full texts show as
// tool tips. It has no meta-object of its own, so the style system takes it
// for a plain push button and the exact-class rules of its sheet reach it.
class MultiInfoBtn : public QPushButton {
public:
    MultiInfoBtn(const QString& text1, const QString& icon1, QWidget* parent = nullptr);
    MultiInfoBtn(const QString& text1, const QString& icon1, const QString& text2, const QString& icon2,
                 QWidget* parent = nullptr);
    MultiInfoBtn(const QString& text1, const QString& icon1, const QString& text2, const QString& icon2,
                 const QString& text3, const QString& icon3, QWidget* parent = nullptr);

    void setText1(const QString& text);
    void setText2(const QString& text);
    void setText3(const QString& text);
    void setText(const QString& text1, const QString& text2, const QString& text3);
    // Shows the picture in the label at the picture's own size.
    void setIcon(QLabel* label, const QString& path);
    // Shares the width among the visible texts and elides them.
    void adjustLabel();

    // Pair 0, 1 or 2, for the windows' tests.
    QLabel* iconLabel(int pair) { return &m_pairs[pair].icon; }
    QLabel* textLabel(int pair) { return &m_pairs[pair].text; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Pair {
        QLabel icon;
        QLabel text;
        QString full;
    };

    void build(int pairs, const QString* texts, const QString* icons);
    void setPairText(Pair& pair, const QString& text);

    Pair m_pairs[3];
};
