#include "main/Startup.h"

#include "back/AppVersion.h"
#include "back/ComMgr.h"
#include "back/ConfigMgr.h"
#include "back/MainWndPtr.h"
#include "back/PathMgr.h"
#include "back/Singleton.h"
#include "back/StaleFiles.h"
#include "back/TaskAbortMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/Utils.h"
#include "dialogs/AdMgr.h"
#include "dialogs/OglExceptDlg.h"
#include "kit/TooltipEventFilter.h"
#include "main/Application.h"
#include "main/MainWindow.h"

#include <QFile>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <memory>
#include <new>

void onShowMsg(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // A shader program that linked reports it; that line is noise.
    static const QString linked = QStringLiteral("QGLShader::link: \"No errors.");
    if (message.startsWith(linked))
        return;
    std::puts(message.toUtf8().constData());
}

bool reopenPrintf()
{
    const QString path = Utils::joinPath(Singleton<PathMgr>::instance()->tempDir(), "ui.log");
    if (!std::freopen(QFile::encodeName(path).constData(), "w", stdout))
        return false;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("Sorrelvaunt version %s\n", kAppVersion);
    for (const QString& line : Singleton<ConfigMgr>::instance()->startLog())
        std::printf("%s\n", line.toLocal8Bit().constData());
    return true;
}

void onException(const std::exception* e)
{
    // Out of memory the text table may not be buildable: the fallbacks.
    const QString title = tryTs(11, "error");
    QString text;
    if (!e)
        text = tryTs(359, "unknown error");
    else if (dynamic_cast<const std::bad_alloc*>(e))
        text = tryTs(336, "out of memory");
    else
        text = QString::fromLocal8Bit(e->what());
    MsgDlg::critical(nullptr, title, text);
}

namespace {

// The threads a close gave up on (or that an exception left) are awaited
// before the process ends: a QThread must not outlive its run.
void awaitThreads()
{
    Singleton<ComMgr>::instance()->exit(-1);
    Singleton<TaskMgr>::instance()->exit(-1);
    Singleton<AdMgr>::instance()->exit(ULONG_MAX);
}

} // namespace

int startProgram(int& argc, char** argv, const StartupHooks& hooks)
{
    qInstallMessageHandler(onShowMsg);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    MsgDlg::setHook(hooks.message);
    FileDlg::setOpenHook(hooks.open);
    FileDlg::setSaveHook(hooks.save);
    Application app(argc, argv);
    app.installEventFilter(new TooltipEventFilter());
    TaskAbortMgr::setQuestion([](const QString& title, const QString& text) {
        return MsgDlg::question(MainWndPtr::s_ptr, title, text);
    });
    int code = 0;
    bool windowMade = false;
    try {
        reopenPrintf();
        StaleFiles::removeAtStart();
        OglExceptDlg oglCheck;
        oglCheck.exec();
        app.rethrowEscaped();
        std::unique_ptr<MainWindow> window(new MainWindow());
        windowMade = true;
        if (Singleton<ConfigMgr>::instance()->maximumStartup)
            window->showMaximized();
        else
            window->show();
        window->loadArgFile();
        if (hooks.driver) {
            MainWindow* w = window.get();
            QTimer::singleShot(0, w, [w, &hooks] { hooks.driver(*w); });
        }
        code = app.runEventLoop();
        // An exception that escaped a handler ended the loop; it goes on
        // from here, with every dialog's own loop returned.
        app.rethrowEscaped();
        window.reset();
        awaitThreads();
        return code;
    } catch (const std::exception& e) {
        // The window went while the exception unwound, its workers stopped.
        onException(&e);
    } catch (...) {
        onException(nullptr);
    }
    if (windowMade)
        awaitThreads();
    return 0;
}
