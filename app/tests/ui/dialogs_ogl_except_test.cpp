/*
 * Checks when the old-driver warning appears, how it looks and how its check box switches it off
 * in memory and in the settings file. Most tests replace the driver's answer for the length of a
 * DriverScope; exec() then blocks while the warning is up, and a ModalAnswer handler has to close
 * it. WarningOnScope puts the shared setting back around each case. The last two tests are a pair:
 * the second starts the first in a child process that has no display.
 */
#include "dialogs/OglExceptDlg.h"

#include "ModalAnswer.h"
#include "QtPrinters.h"
#include "StartupChild.h"
#include "UiTest.h"

#include "back/ConfigMgr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/Utils.h"

#include <QOpenGLContext>
#include <QSettings>
#include <QStyle>
#include <QTest>

#include <functional>
#include <vector>

namespace {

using Flags = QGLFormat::OpenGLVersionFlags;

ConfigMgr& cfg() { return *Singleton<ConfigMgr>::instance(); }

// What the settings file holds now, read apart from the settings object.
QString storedShowOpenGLExcept()
{
    QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->userDir(), "config"), QSettings::IniFormat);
    // Returned as text so that a missing key gives an empty string, which fails a comparison with
    // "false" as well as with "true"; toBool() would turn it into false.
    return file.value("general_/showOpenGLExcept").toString();
}

// The driver's answer for one scope, with the number of questions put.
class DriverScope {
public:
    explicit DriverScope(Flags flags)
    {
        // The query holds a pointer to this object for counting, so the object must stay where it
        // is (hence no copies) and the query must be taken out before it dies.
        m_previous = OglExceptDlg::setVersionQuery([this, flags] {
            ++m_calls;
            return flags;
        });
    }
    // Puts back whatever query was in force at construction, so nested scopes work as long as they
    // end in reverse order.
    ~DriverScope() { OglExceptDlg::setVersionQuery(m_previous); }
    DriverScope(const DriverScope&) = delete;
    DriverScope& operator=(const DriverScope&) = delete;
    int calls() const { return m_calls; }

private:
    OglExceptDlg::VersionQuery m_previous;
    int m_calls = 0;
};

// The warning switched on again after each case, in the file as well.
class WarningOnScope {
public:
    // Resetting on entry as well keeps a case independent of what ran before it.
    WarningOnScope() { reset(); }
    ~WarningOnScope() { reset(); }
    WarningOnScope(const WarningOnScope&) = delete;
    WarningOnScope& operator=(const WarningOnScope&) = delete;

private:
    static void reset()
    {
        cfg().showOpenGLExcept = true;
        // The assignment changes memory only; this write brings the file into line with it.
        ConfigMgr::syncGeneral();
    }
};

// The flags Qt reports for a driver of that version: the version's own and
// every earlier one.
Flags upTo(QGLFormat::OpenGLVersionFlag newest)
{
    Flags f;
    // Each version is one bit, so a shift moves to the next one. The OpenGL ES bits lie between
    // 2.1 and 3.0 and are skipped: upTo(3.0) collects the seven versions 1.1 to 2.1, passes five
    // ES bits and adds 3.0.
    for (int bit = QGLFormat::OpenGL_Version_1_1; bit <= QGLFormat::OpenGL_Version_4_3; bit <<= 1) {
        const bool es = bit >= QGLFormat::OpenGL_ES_Common_Version_1_0 && bit <= QGLFormat::OpenGL_ES_Version_2_0;
        if (!es)
            f |= QGLFormat::OpenGLVersionFlag(bit);
        // Tested after the bit is added, so the newest version is part of the result.
        if (bit == newest)
            break;
    }
    return f;
}

// Takes a plain QWidget to fit ModalAnswer's handler. The cast is unchecked, so the widget passed
// in must be an OglExceptDlg.
void clickOk(QWidget* w) { QTest::mouseClick(static_cast<OglExceptDlg*>(w)->okButton(), Qt::LeftButton); }

} // namespace

// 2.1 and later start without a word; older drivers are warned at every
// start while the box stays unticked. exec() answers 1 either way.
TEST_F(UiTest, OglExceptDlgShowsForDriversBelow21)
{
    WarningOnScope on;
    struct Case {
        const char* name;
        Flags flags;
        bool shown;
    };
    // Two entries rule out simpler checks. The lone 3.2 flag lacks the 2.1 bit and must still
    // pass, so testing that bit is not enough. The ES 2.0 bit is numerically above the 2.1 bit and
    // must still warn, so comparing magnitudes is not enough either.
    const std::vector<Case> cases = {
        {"2.1", upTo(QGLFormat::OpenGL_Version_2_1), false},
        {"3.0", upTo(QGLFormat::OpenGL_Version_3_0), false},
        {"3.3", upTo(QGLFormat::OpenGL_Version_3_3), false},
        {"4.x", upTo(QGLFormat::OpenGL_Version_4_3), false},
        {"a lone 3.2 flag", Flags(QGLFormat::OpenGL_Version_3_2), false},
        {"2.0", upTo(QGLFormat::OpenGL_Version_2_0), true},
        {"1.5", upTo(QGLFormat::OpenGL_Version_1_5), true},
        {"OpenGL ES 2.0 only", Flags(QGLFormat::OpenGL_ES_Common_Version_1_0) | QGLFormat::OpenGL_ES_Version_2_0,
         true},
        {"nothing", Flags(), true},
    };
    for (const Case& c : cases) {
        DriverScope driver(c.flags);
        ModalAnswer answer(clickOk);
        // Two starts per case: closing the warning unticked must not silence the next one. For 2.0
        // that makes 2 questions and 2 warnings, for 2.1 it makes 2 questions and none.
        for (int start = 0; start < 2; ++start) {
            OglExceptDlg dlg;
            EXPECT_EQ(dlg.exec(), 1) << c.name;
        }
        EXPECT_EQ(driver.calls(), 2) << c.name;
        EXPECT_EQ(answer.count(), c.shown ? 2 : 0) << c.name;
        EXPECT_TRUE(cfg().showOpenGLExcept) << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
}

TEST_F(UiTest, OglExceptDlgLooks)
{
    WarningOnScope on;
    DriverScope driver(upTo(QGLFormat::OpenGL_Version_2_0));
    OglExceptDlg dlg;
    QString title, text, box;
    // Starts as true, the opposite of what is expected, so a handler that never ran could not pass
    // for an unticked box.
    bool checked = true;
    int width = 0;
    QSize icon;
    ModalAnswer answer([&](QWidget* w) {
        auto* d = static_cast<OglExceptDlg*>(w);
        title = d->titleBar()->titleLabel()->text();
        text = d->textLabel()->text();
        box = d->dontShowBox()->text();
        checked = d->dontShowBox()->isChecked();
        width = d->width();
        icon = d->iconLabel()->size();
        clickOk(w);
    });
    EXPECT_EQ(dlg.exec(), 1);
    ASSERT_EQ(answer.count(), 1);
    EXPECT_EQ(title, "Warning");
    EXPECT_EQ(text, "The VGA card can only support old versions of OpenGL. You are suggested updating the driver so "
                    "that it can support OpenGL 2.1 or above.");
    EXPECT_TRUE(dlg.textLabel()->wordWrap());
    EXPECT_EQ(box, "Don't show this message again");
    EXPECT_FALSE(checked);
    EXPECT_EQ(dlg.okButton()->text(), "OK");
    EXPECT_EQ(width, 640);
    // The side comes from the dialog's own style, so the expected icon size follows the platform
    // instead of a fixed number.
    const int side = dlg.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dlg);
    EXPECT_EQ(icon, QSize(side, side));
    EXPECT_FALSE(dlg.iconLabel()->pixmap(Qt::ReturnByValue).isNull());
    // OK stands about in the middle, the check box at the left.
    const QRect ok = dlg.okButton()->geometry();
    EXPECT_LE(std::abs(ok.center().x() - dlg.width() / 2), 16);
    EXPECT_LT(dlg.dontShowBox()->geometry().right(), ok.left());
}

// Ticked and closed, by OK or by the title bar: switched off in the file too,
// and the next start does not even ask the driver. Unticked closes keep it.
TEST_F(UiTest, OglExceptDlgSwitchesOffForGood)
{
    struct Case {
        const char* name;
        bool tick;
        std::function<void(OglExceptDlg&)> close;
        bool off;
    };
    const std::vector<Case> cases = {
        {"ticked, OK", true, [](OglExceptDlg& d) { clickOk(&d); }, true},
        {"ticked, close button", true,
         [](OglExceptDlg& d) { QTest::mouseClick(d.titleBar()->closeButton(), Qt::LeftButton); }, true},
        {"ticked, Escape", true, [](OglExceptDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"unticked, close button", false,
         [](OglExceptDlg& d) { QTest::mouseClick(d.titleBar()->closeButton(), Qt::LeftButton); }, false},
    };
    for (const Case& c : cases) {
        WarningOnScope on;
        {
            DriverScope driver(upTo(QGLFormat::OpenGL_Version_2_0));
            ModalAnswer answer([&](QWidget* w) {
                auto* d = static_cast<OglExceptDlg*>(w);
                // Clicks 5 pixels from the left edge at half height, on the indicator side.
                // Without a position QTest clicks the widget's centre, which may lie outside the
                // part of a wide check box that reacts.
                if (c.tick)
                    QTest::mouseClick(d->dontShowBox(), Qt::LeftButton, {}, QPoint(5, d->dontShowBox()->height() / 2));
                EXPECT_EQ(d->dontShowBox()->isChecked(), c.tick) << c.name;
                c.close(*d);
            });
            OglExceptDlg dlg;
            EXPECT_EQ(dlg.exec(), 1) << c.name;
            EXPECT_EQ(answer.count(), 1) << c.name;
            EXPECT_FALSE(dlg.isVisible()) << c.name;
        }
        EXPECT_EQ(cfg().showOpenGLExcept, !c.off) << c.name;
        EXPECT_EQ(storedShowOpenGLExcept(), c.off ? "false" : "true") << c.name;

        // The second start again gets a 2.0 driver, which would bring up the warning, so a count
        // of 0 can only come from the switch stored by the first.
        DriverScope driver(upTo(QGLFormat::OpenGL_Version_2_0));
        ModalAnswer answer(clickOk);
        OglExceptDlg next;
        EXPECT_EQ(next.exec(), 1) << c.name;
        EXPECT_EQ(driver.calls(), c.off ? 0 : 1) << c.name;
        EXPECT_EQ(answer.count(), c.off ? 0 : 1) << c.name;
    }
}

// A platform that cannot make any OpenGL context (Qt's offscreen one
// without an X display) is warned about; asking Qt's version flags there
// would crash.
CHILD_TEST(OglExceptChild, WarnsOnAPlatformWithoutOpenGL)
{
    QOpenGLContext probe;
    // A precondition: if a context can be made here, the test stops instead of checking the wrong
    // situation.
    ASSERT_FALSE(probe.create()) << "this platform makes OpenGL contexts";
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    QApplication::setFont(font);
    // No DriverScope is in place, so the answer comes from the dialog's own query on this
    // platform.
    EXPECT_EQ(OglExceptDlg::driverVersionFlags(), Flags(QGLFormat::OpenGL_Version_None));
    ModalAnswer answer(clickOk);
    OglExceptDlg dlg;
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_EQ(answer.count(), 1);
}

TEST(OglExceptDlg, WarnsOnAPlatformWithoutOpenGL)
{
    StartupChild child;
    // Both variables are removed before run(), for the child only, so that Qt there finds neither
    // an X nor a Wayland display.
    child.unsetEnv("DISPLAY");
    child.unsetEnv("WAYLAND_DISPLAY");
    // The name must match the suite and test name of the CHILD_TEST above.
    EXPECT_TRUE(child.run("OglExceptChild.WarnsOnAPlatformWithoutOpenGL"));
}
