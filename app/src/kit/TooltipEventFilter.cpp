/*
 * Rewrites a plain tooltip as rich text as soon as it changes, and hands every event on to the
 * base filter.
 */
#include "kit/TooltipEventFilter.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"

#include <QEvent>
#include <QTextDocument>
#include <QWidget>

bool TooltipEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: one comparison for all
    // the others.
    if (event->type() != QEvent::ToolTipChange)
        return QObject::eventFilter(watched, event);
    const QString& language = Singleton<ConfigMgr>::instance()->language;
    if (language.contains(QLatin1String("en_")) || language.contains(QLatin1String("zh_")))
        return QObject::eventFilter(watched, event);
    if (watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const QString tip = widget->toolTip();
        // An empty tip must stay empty: wrapped in tags it would no longer count as no tooltip and
        // would pop up blank.
        if (!tip.isEmpty() && !Qt::mightBeRichText(tip))
            widget->setToolTip(QLatin1String("<FONT COLOR=black>") + tip + QLatin1String("</FONT>"));
    }
    return QObject::eventFilter(watched, event);
}
