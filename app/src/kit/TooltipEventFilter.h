#pragma once

#include <QObject>

// Turns every plain-text tooltip into rich text as it is set, so the
// toolkit word-wraps it, unless the interface language is English or
// Chinese (the settings' language code holds "en_" or "zh_"). The wrapped
// text is "<FONT COLOR=black>" + tooltip + "</FONT>"; setting it raises one
// more tooltip change, which now looks like rich text and is left alone.
// Installed once on the application; never consumes an event.
class TooltipEventFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
