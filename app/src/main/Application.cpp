#include "main/Application.h"

#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "back/Utils.h"
#include "flows/LoadDlgMgr.h"

#include <QDialog>
#include <QFileOpenEvent>
#include <QPointer>
#include <QThread>

#include <utility>

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    onFontSizeChanged();
    connect(Singleton<UiStateMgr>::instance(), &UiStateMgr::fontSizeChanged, this,
            [this](int, QObject*) { onFontSizeChanged(); });
    m_windDown.setSingleShot(true);
    m_windDown.setInterval(0);
    connect(&m_windDown, &QTimer::timeout, this, [this] { windDown(); });
}

bool Application::notify(QObject* receiver, QEvent* e)
{
    try {
        return QApplication::notify(receiver, e);
    } catch (...) {
        // A worker thread's, or one thrown with no loop running (while the
        // window is built), crosses no loop of Qt's on its way out.
        if (QThread::currentThread() != thread() || thread()->loopLevel() == 0)
            throw;
        if (!m_escaped) {
            // The first is the one told; what follows is its aftermath.
            m_escaped = std::current_exception();
            m_windDownSteps = 0;
            m_windDown.start();
        }
        return false;
    }
}

int Application::runEventLoop()
{
    m_inMainLoop = true;
    const int code = exec();
    m_inMainLoop = false;
    return code;
}

void Application::rethrowEscaped()
{
    m_windDown.stop();
    if (std::exception_ptr escaped = std::exchange(m_escaped, nullptr))
        std::rethrow_exception(escaped);
}

void Application::windDown()
{
    // Enough for every window the program stacks; code returning from a
    // closed dialog that opens another one cannot hold the end off.
    constexpr int kMaxSteps = 64;
    QWidget* open = activePopupWidget();
    if (!open)
        open = activeModalWidget();
    if (!open || ++m_windDownSteps > kMaxSteps) {
        // Then the loops without a window (a wait for a printer, the main
        // loop). Before the main loop (the OpenGL check's dialog) the dialog
        // closed was the last loop: ending them all there would leave the
        // next loop, the error box's, ended before it starts.
        if (m_inMainLoop)
            exit(0);
        return;
    }
    // Before the close: a window that asks a question as it closes gets
    // that box closed by the next step, from within the box's own loop.
    m_windDown.start();
    // As its close button does: a dialog's own close handling (a scan or a
    // wait it stops) runs, then it is rejected.
    QPointer<QWidget> guard(open);
    open->close();
    // One that refuses (busy, or declined its own question) goes all the
    // same; hiding a dialog ends its modal loop.
    if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible())
        dialog->reject();
    if (guard && guard->isVisible())
        guard->hide();
}

int Application::controlHeight(int fontSize)
{
    // Single precision, truncated: 36.4 is 36, 47.6 is 47.
    return int(Utils::fontScaleFactor(fontSize) * 28.0f);
}

void Application::onFontSizeChanged()
{
    const int size = int(Singleton<UiStateMgr>::instance()->fontSize());
    setStyleSheet(styleSheet(controlHeight(size)) + fontStyleSheet());
}

QString Application::fontStyleSheet()
{
    // The family the look was drawn with, then one every Linux desktop has.
    return QStringLiteral("QWidget{font-family:\"Microsoft YaHei\",\"DejaVu Sans\";font-size:%1px;}")
        .arg(Singleton<UiStateMgr>::instance()->fontPixelSize());
}

QString Application::styleSheet(int height)
{
    static const char* const sheet = R"(
QAbstractSpinBox{height:%1px;min-width:60px;padding-left:2px;padding-right:0px;border:1px solid #cccccc;border-radius:4px;}
QAbstractSpinBox:hover{border-color:#00a3ec;}
QAbstractSpinBox:focus{border-color:#00a3ec;}
QAbstractSpinBox::up-button{width:24px;subcontrol-origin:border;subcontrol-position:top right;border-image:url(:/spin-up);}
QAbstractSpinBox::up-button:hover{border-image:url(:/spin-upHover);}
QAbstractSpinBox:disabled{color:#808080;background-color:#dddddd;}
QAbstractSpinBox::up-button:pressed{border-image:url(:/spin-upPress);}
QAbstractSpinBox::down-button{width:24px;subcontrol-origin:border;subcontrol-position:bottom right;border-image:url(:/spin-down);}
QAbstractSpinBox::down-button:hover{border-image:url(:/spin-downHover);}
QAbstractSpinBox::down-button:pressed{border-image:url(:/spin-downPress);}
.QPushButton{color:#ffffff;background-color:#0065ba;padding-left:10px;padding-right:10px;border-radius:4px;height:%1px;}
.QPushButton:hover{color:white;background-color:#009bff;}
.QPushButton:pressed,.QPushButton:checked{color:white;background-color:#009bff;}
.QPushButton:disabled{color:white;background-color:#dddddd;}
QLineEdit,QTextEdit{color:#000000;selection-color:#ffffff;selection-background-color:#009bff;border:1px solid #cccccc;border-radius:4px;padding:1px 8px 1px 8px;height:%1px;}
QLineEdit:read-only,QTextEdit:read-only{color:#cccccc;border-color:#cccccc;}
.QCheckBox::indicator{image:url(:/ckb-normal);}
.QCheckBox::indicator:unchecked:hover{image:url(:/ckb-normalHover);}
.QCheckBox::indicator:checked{image:url(:/ckb-checked);}
.QCheckBox::indicator:checked:hover{image:url(:/ckb-checkedHover);}
.QTabWidget::pane{background:#f6f6f6;top:4px;border:0px;border-radius:6px;padding-left:0px;padding-right:0px;padding-top:0px;padding-bottom:0px;}
.QTabWidget::tab-bar{alignment:left;}
.QTabBar::tab{background:#f8f8f8;border:none;border-radius:4px;padding:2px 10px 2px 10px;min-width:56px;height:%1px;}
.QTabBar::tab:selected{color:#ffffff;background:#00a3ec;border:none;}
.QScrollBar:horizontal{border:0px;background:#ffffff;height:6px;margin:0 0 0 0;}
.QScrollBar:vertical{border:0px;background:#ffffff;width:6px;margin:0 0 0 0;}
.QScrollBar::handle{background:#d8d8d8;border:0px;border-radius:3px;}
.QScrollBar::handle:disabled{background-color:transparent;}
.QScrollBar::add-line:vertical,.QScrollBar::sub-line:vertical{height:0px;}
.QScrollBar::up-arrow,.QScrollBar::down-arrow{image:none;}
.QMenuBar{background-color:#ffffff;spacing:3px;}
.QMenuBar::item{background:transparent;}
.QMenuBar::item:selected,QMenuBar::item:pressed{color:#ffffff;background:#0065ba;}
QMenu{background-color:#dee3e9;padding:0px;border:none;border-radius:6px;}
QMenu::item{color:#000000;background-color:#dee3e9;}
QMenu::item:selected{color:#ffffff;background-color:#0065ba;}
QMenu::item:disabled,QMenu::item:disabled:selected{color:#cccccc;}
QMenu::separator{height:2px;padding-left:0px;padding-right:0px;margin-top:2px;margin-bottom:2px;}
)";
    return QString::fromLatin1(sheet).replace(QLatin1String("%1"), QString::number(height));
}

bool Application::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        Singleton<LoadDlgMgr>::instance()->loadFile(static_cast<QFileOpenEvent*>(e)->file());
        return true;
    }
    return QApplication::event(e);
}
