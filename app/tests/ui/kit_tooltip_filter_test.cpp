#include "kit/TooltipEventFilter.h"

#include "QtPrinters.h"
#include "UiTest.h"

#include "back/ConfigMgr.h"
#include "back/Singleton.h"

#include <QLabel>

// The tooltips as the filter leaves them, by language: wrapped as black
// rich text outside English and Chinese, except what is empty or already
// marked up.
TEST_F(UiTest, TooltipFilterByLanguage)
{
    TooltipEventFilter filter;
    qApp->installEventFilter(&filter);
    QString& language = Singleton<ConfigMgr>::instance()->language;
    const QString before = language;
    const QString wrapped = "<FONT COLOR=black>Delete</FONT>";
    const struct {
        const char* language;
        QString tip;
        QString shown;
    } cases[] = {
        {"fr_FR", "Delete", wrapped},
        {"it_IT", "Delete", wrapped},
        {"ja_JP", "Delete", wrapped},
        {"en_US", "Delete", "Delete"},
        {"zh_TW", "Delete", "Delete"},
        {"zh_CN", "Delete", "Delete"},
        {"fr_FR", "<b>Delete</b>", "<b>Delete</b>"},
        {"ja_JP", "<b>Delete</b>", "<b>Delete</b>"},
        {"en_US", "<b>Delete</b>", "<b>Delete</b>"},
        {"fr_FR", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.tip.toStdString());
        language = c.language;
        QLabel label;
        label.setToolTip(c.tip);
        EXPECT_EQ(label.toolTip(), c.shown);
    }
    // Clearing a wrapped tooltip leaves it empty.
    language = "fr_FR";
    QLabel label;
    label.setToolTip("Delete");
    label.setToolTip(QString());
    EXPECT_EQ(label.toolTip(), QString());
    qApp->removeEventFilter(&filter);
    language = before;
}
