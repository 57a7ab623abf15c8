/*
 * Returns style sheet texts for widgets to apply; no state is kept, and each call builds its
 * string anew. The order of the rules matters throughout: a widget can be in several states at
 * once, and among matching rules of equal weight the last one wins. The pictures are named by Qt
 * resource paths, so they must be compiled into the program.
 */
#include "kit/Style.h"

QString Style::titleLabelStyle() { return ".QLabel { color: #0065ba; font-weight: bold; }"; }

// A checked box under the mouse matches both the checked and the checked:hover rule; the second
// names two states, weighs more and supplies the picture.
QString Style::checkBoxStyle()
{
    return ".QCheckBox::indicator { image: url(:/ckb-normal2); }"
           ".QCheckBox::indicator:unchecked:hover { image: url(:/ckb-normalHover2); }"
           ".QCheckBox::indicator:checked { image: url(:/ckb-checked); }"
           ".QCheckBox::indicator:checked:hover { image: url(:/ckb-checkedHover); }";
}

QString Style::buttonStyle()
{
    // A button being pressed is usually hovered as well, so the pressed rule has to follow the
    // hover rule to show. The disabled rule comes last and also overrides the checked look.
    return ".QPushButton { color: #999999; background-color: #ffffff; padding-left: 6px; padding-right: 6px;"
           " border-radius: 4px; height: 24px; }"
           ".QPushButton:hover { color: white; background-color: #009bff; }"
           ".QPushButton:pressed, .QPushButton:checked { color: white; background-color: #8eb6d8; }"
           ".QPushButton:disabled { color: white; background-color: #dddddd; }";
}

QString Style::overlayButtonStyle()
{
    return ".QPushButton { color: black; background-color: #ffffff; padding-left: 10px; padding-right: 10px;"
           " border-radius: 4px; height: 28px; }"
           ".QPushButton:hover { color: white; background-color: #009bff; }"
           ".QPushButton:pressed, .QPushButton:checked { color: white; background-color: #00a3ec; }"
           ".QPushButton:disabled { color: #999999; background-color: #dddddd; }";
}

QString Style::roundButtonStyle(int topLeft, int topRight, int bottomRight, int bottomLeft)
{
    // The radii run clockwise from the top left. Each arg call fills the lowest numbered marker
    // left, so the calls must keep this order: 4, 0, 0, 4 rounds the left side only, as the first
    // button of a row needs.
    return QString(".QPushButton { color: #999999; background-color: #ffffff; padding-left: 6px;"
                   " padding-right: 6px; text-align: left; border-top-left-radius: %1px;"
                   " border-top-right-radius: %2px; border-bottom-right-radius: %3px;"
                   " border-bottom-left-radius: %4px; height: 28px; }"
                   ".QPushButton:hover { color: white; background-color: #009bff; }"
                   ".QPushButton:pressed, .QPushButton:checked { color: white; background-color: #8eb6d8; }")
        .arg(topLeft)
        .arg(topRight)
        .arg(bottomRight)
        .arg(bottomLeft);
}

QString Style::overlayEditStyle()
{
    // The read-only and disabled text-edit rules reach subclasses too.
    return ".QLineEdit, .QTextEdit { color: #000000; selection-color: #ffffff;"
           " selection-background-color: #009bff; border: 1px solid #ffffff; border-radius: 6px;"
           " padding: 1px 2px 1px 2px; height: 28px; }"
           ".QLineEdit:hover, .QTextEdit:hover { border-color: #009bff; }"
           ".QLineEdit:focus, .QTextEdit:focus { border-color: #00a3ec; }"
           ".QLineEdit:read-only, QTextEdit:read-only { color: #cccccc; border-color: #cccccc; }"
           ".QLineEdit:disabled, QTextEdit:disabled { color: #999999; background-color: #dddddd; }";
}

QString Style::spinBoxStyle()
{
    // The selectors have no leading dot, so they match by inheritance and also reach Qt's date and
    // time edits. The two arrow buttons are placed against the border's right corners, and their
    // 24-pixel pictures are stretched to fit. Pressed follows hover here too, as a pressed arrow
    // is also hovered.
    return "QAbstractSpinBox { height: 28px; padding-left: 2px; padding-right: 0px; border: 1px solid #ffffff;"
           " border-radius: 6px; }"
           "QAbstractSpinBox:hover { border-color: #009bff; }"
           "QAbstractSpinBox:focus { border-color: #00a3ec; }"
           "QAbstractSpinBox:disabled { color: #999999; background-color: #dddddd; }"
           "QAbstractSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 24px;"
           " border-image: url(:/spin-up); }"
           "QAbstractSpinBox::up-button:hover { border-image: url(:/spin-upHover); }"
           "QAbstractSpinBox::up-button:pressed { border-image: url(:/spin-upPress); }"
           "QAbstractSpinBox::up-button:disabled { border-image: url(:/spin-upDisable); }"
           "QAbstractSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right;"
           " width: 24px; border-image: url(:/spin-down); }"
           "QAbstractSpinBox::down-button:hover { border-image: url(:/spin-downHover); }"
           "QAbstractSpinBox::down-button:pressed { border-image: url(:/spin-downPress); }"
           "QAbstractSpinBox::down-button:disabled { border-image: url(:/spin-downDisable); }";
}
