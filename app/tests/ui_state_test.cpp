/*
 * Checks the UI state object: its start values, its list of signals, and that setters emit only on
 * a real change, also across threads. The state is a singleton that takes its start values from
 * the settings, so tests that depend on a fresh state run in a child process. There a TEST
 * prepares the child's settings or environment and starts the CHILD_TEST of the matching name,
 * whose result becomes its own. Spies on the meta-object's signals let the tests notice emissions
 * that nobody expected, not only the ones they look for.
 */
#include "back/DataMgr.h"
#include "back/Singleton.h"
#include "back/UiStateMgr.h"
#include "back/WaitEvent.h"

#include "GlContext.h"
#include "QtPrinters.h"
#include "StartupChild.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

UiStateMgr& ui() { return *Singleton<UiStateMgr>::instance(); }

// Gives 0 for a variable that is not set, and 0 is also a valid font size, so the parent must set
// both variables.
int envInt(const char* name) { return qEnvironmentVariableIntValue(name); }

// The signals in the meta-object's order.
QStringList signalNames()
{
    QStringList names;
    const QMetaObject& mo = UiStateMgr::staticMetaObject;
    // Starting at methodOffset() skips what QObject itself declares, such as destroyed().
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(mo.method(i).methodSignature());
    }
    return names;
}

// A spy on every signal of the state; counts what fired since the last look.
class AllSignals {
public:
    // Takes the signals from the meta-object, so a signal added to the state is watched without a
    // change here.
    explicit AllSignals(UiStateMgr& state)
    {
        const QMetaObject& mo = UiStateMgr::staticMetaObject;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            if (mo.method(i).methodType() == QMetaMethod::Signal)
                spies.emplace_back(std::make_unique<QSignalSpy>(&state, mo.method(i)));
        }
    }
    // The names of the signals that fired, once per emission, and forgets them.
    QStringList take()
    {
        // The result is grouped by signal in the order of declaration. It shows what fired and how
        // often, but not which of two different signals came first.
        QStringList fired;
        for (auto& spy : spies) {
            for (int n = spy->count(); n > 0; --n)
                fired << QString::fromLatin1(spy->signal());
            spy->clear();
        }
        return fired;
    }
    // The arguments of the only emission since the last look.
    QList<QVariant> only()
    {
        // Stays empty if nothing fired or if the signal fired twice, so the caller's comparison
        // with the expected arguments fails in both cases.
        QList<QVariant> args;
        for (auto& spy : spies) {
            if (spy->count() == 1)
                args = spy->takeFirst();
        }
        // Drops whatever is left, so the next look starts from zero.
        take();
        return args;
    }

private:
    // Held by pointer because a QSignalSpy cannot be copied or moved when the vector grows.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

// Wraps the pointer as the same QObject* type that the spies record, so argument lists can be
// compared directly.
QVariant src(QObject* o) { return QVariant::fromValue(o); }

// Runs its callback whenever a signal connected to hit() fires.
class Probe : public QObject {
    Q_OBJECT
public:
    std::function<void()> onHit;
public slots:
    // Has to be a real slot, since it is looked up by the text "hit()". That is why the class
    // needs Q_OBJECT and the moc include at the end.
    void hit()
    {
        // Calling an empty std::function would throw.
        if (onHit)
            onHit();
    }
};

// A record of signals that arrive on another thread.
struct Arrivals {
    // Guards the list, which the receiving thread fills and the test thread reads.
    std::mutex lock;
    QStringList seen;
    WaitEvent all{false};
    // Must be set before the first signal is sent: add() compares for equality, so the event is
    // set only at the moment the list reaches this length.
    int expected = 0;

    void add(const QString& what)
    {
        std::lock_guard<std::mutex> hold(lock);
        seen << what;
        if (seen.size() == expected)
            all.set(true);
    }
};

// The address as text, so a source can be recorded and compared on another thread without touching
// the object.
QString ptr(QObject* o) { return QString::number(quintptr(o), 16); }

} // namespace

// Font size and printer model as the settings give them.
CHILD_TEST(UiStateChild, StartsFromTheSettings)
{
    UiStateMgr& state = ui();
    EXPECT_EQ(state.fontSize(), envInt("SV_EXPECT_FONT"));
    EXPECT_EQ(state.machineId(), envInt("SV_EXPECT_MACHINE"));
    // Compares addresses: the state points at the table's own entry, not at a copy.
    EXPECT_EQ(state.machine(), &DataMgr::machine(envInt("SV_EXPECT_MACHINE")));
    // From here on the values are the same in each case of the parent test, whatever its settings
    // file holds.
    EXPECT_EQ(state.uiMode(), UiModeModels);
    EXPECT_EQ(state.modelEditMode(), ModelEditNone);
    EXPECT_EQ(state.modelRotateMode(), ModelRotateFree);
    EXPECT_EQ(state.modelCutDir(), ModelCutDraw);
    EXPECT_EQ(state.modelCutMode(), ModelCutPlane);
    EXPECT_EQ(state.makeHoleMode(), MakeHoleAdd);
    EXPECT_EQ(state.printableType(), graph::PRINTABLE);
    EXPECT_FALSE(state.cutKeepPartsPos());
}

TEST(UiStateMgr, StartsFromTheSettings)
{
    struct Case {
        const char* file; // null: no settings file
        int font;
        int machine;
    } cases[] = {
        {"[General]\nversion=1.2.0\n[general_]\nfontSize=2\n[history]\nmachineId=16\n", 2, 16},
        {"[General]\nversion=1.2.0\n[general_]\nfontSize=0\n[history]\nmachineId=19\n", 0, 19},
        // A model the table lacks is the default model.
        {"[General]\nversion=1.2.0\n[general_]\nfontSize=1\n[history]\nmachineId=13\n", 1, 4},
        // Offscreen reports 100 dots per inch: medium.
        {nullptr, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // A new child for each case, since the last one needs a home without the file that the
        // others write.
        StartupChild child;
        if (c.file) {
            // Opening a file for writing does not create its folder.
            ASSERT_TRUE(QDir().mkpath(child.home() + "/.Sorrelvaunt"));
            QFile f(child.home() + "/.Sorrelvaunt/config");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The file closes at the end of this block, which flushes the text before the child
            // starts and reads it.
            f.write(c.file);
        }
        // The expected values travel in the environment, because the child is a separate process
        // and cannot see this table.
        child.setEnv("SV_EXPECT_FONT", QString::number(c.font));
        child.setEnv("SV_EXPECT_MACHINE", QString::number(c.machine));
        EXPECT_TRUE(child.run("UiStateChild.StartsFromTheSettings"));
    }
}

TEST(UiStateMgr, StateAndSignalsAreListedInOrder)
{
    // The signatures are in Qt's normalized form, with no spaces or parameter names, and in the
    // order of declaration.
    EXPECT_EQ(signalNames(), (QStringList{"cutKeepPartsPosChanged(bool,QObject*)", "fontSizeChanged(int,QObject*)",
                                           "machineIdChanged(int,int,QObject*)", "modelEditModeChanged(int,QObject*)",
                                           "modelRotateModeChanged(int,QObject*)",
                                           "modelRotateSelModeChanged(int,QObject*)",
                                           "bracketEditModeChanged(int,QObject*)", "modelCutDirChanged(int,QObject*)",
                                           "modelCutModeChanged(int,QObject*)", "uiModeChanged(int,int,QObject*)",
                                           "makeHoleModeChanged(int,QObject*)",
                                           "printableTypeChanged(graph::PrintableType)", "sliceHeightChanged(float)"}));
    const QMetaObject& mo = UiStateMgr::staticMetaObject;
    // The state declares no slots or invokable methods of its own, only signals.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        EXPECT_EQ(mo.method(i).methodType(), QMetaMethod::Signal) << mo.method(i).methodSignature().constData();
}

// Every setter: silent on the stored value, else stores and then emits its
// one signal with the value, the previous value where it has one, and the
// source; a listener already reads the new value.
CHILD_TEST(UiStateChild, SettersSignalChangesOnly)
{
    // The printer, rotate, UI and hole modes reach the scene, which needs a
    // context.
    ASSERT_TRUE(makeGlContextCurrent());
    UiStateMgr& state = ui();
    // The table below relies on these start values: its "keep" setters repeat them, and the
    // printer case expects 4 as the previous id.
    ASSERT_EQ(state.machineId(), MachineBrisko);
    ASSERT_EQ(state.fontSize(), FontSizeMedium);
    QObject panel;
    AllSignals fired(state);

    struct Case {
        const char* signal;
        std::function<void(QObject*)> keep;   // sets the stored value
        std::function<void(QObject*)> change; // sets another
        std::function<bool()> stored;         // the other value is stored
        QList<QVariant> args;                 // of the change, without the source
    };
    // All cases share one state and their changes add up, so the order counts. The arguments hold
    // the new value first and then the previous one where the signal has it: {19, 4} is a change
    // from 4 to 19.
    const Case cases[] = {
        {"cutKeepPartsPosChanged(bool,QObject*)", [&](QObject* s) { state.setCutKeepPartsPos(false, s); },
         [&](QObject* s) { state.setCutKeepPartsPos(true, s); }, [&] { return state.cutKeepPartsPos(); }, {true}},
        {"fontSizeChanged(int,QObject*)", [&](QObject* s) { state.setFontSize(FontSizeMedium, s); },
         [&](QObject* s) { state.setFontSize(FontSizeLarge, s); },
         [&] { return state.fontSize() == FontSizeLarge && state.fontPixelSize() == 21; }, {2}},
        {"machineIdChanged(int,int,QObject*)", [&](QObject* s) { state.setMachineId(MachineBrisko, s); },
         [&](QObject* s) { state.setMachineId(MachineR3384K, s); },
         [&] { return state.machineId() == MachineR3384K && state.machine() == &DataMgr::machine(19); }, {19, 4}},
        // Before the edit tool is set: leaving the models mode would end it.
        {"uiModeChanged(int,int,QObject*)", [&](QObject* s) { state.setUiMode(UiModeModels, s); },
         [&](QObject* s) { state.setUiMode(UiModeLabels, s); }, [&] { return state.uiMode() == UiModeLabels; },
         {4, 0}},
        {"modelEditModeChanged(int,QObject*)", [&](QObject* s) { state.setModelEditMode(ModelEditNone, s); },
         [&](QObject* s) { state.setModelEditMode(ModelEditCut, s); },
         [&] { return state.modelEditMode() == ModelEditCut; }, {1}},
        {"modelRotateModeChanged(int,QObject*)", [&](QObject* s) { state.setModelRotateMode(ModelRotateFree, s); },
         [&](QObject* s) { state.setModelRotateMode(ModelRotateSelectBase, s); },
         [&] { return state.modelRotateMode() == ModelRotateSelectBase; }, {1}},
        {"modelCutDirChanged(int,QObject*)", [&](QObject* s) { state.setModelCutDir(ModelCutDraw, s); },
         [&](QObject* s) { state.setModelCutDir(ModelCutZ, s); }, [&] { return state.modelCutDir() == ModelCutZ; },
         {3}},
        {"modelCutModeChanged(int,QObject*)", [&](QObject* s) { state.setModelCutMode(ModelCutPlane, s); },
         [&](QObject* s) { state.setModelCutMode(ModelCutEraser, s); },
         [&] { return state.modelCutMode() == ModelCutEraser; }, {1}},
        {"makeHoleModeChanged(int,QObject*)", [&](QObject* s) { state.setMakeHoleMode(MakeHoleAdd, s); },
         [&](QObject* s) { state.setMakeHoleMode(MakeHoleDelete, s); },
         [&] { return state.makeHoleMode() == MakeHoleDelete; }, {1}},
        {"printableTypeChanged(graph::PrintableType)", [&](QObject*) { state.setPrintableType(graph::PRINTABLE); },
         [&](QObject*) { state.setPrintableType(graph::PRINTABLE_MESH_ERROR); },
         [&] { return state.printableType() == graph::PRINTABLE_MESH_ERROR; },
         {QVariant::fromValue(graph::PRINTABLE_MESH_ERROR)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        // Once with a source and once without, to show that silence depends on the value and not
        // on who sets it.
        c.keep(&panel);
        c.keep(nullptr);
        EXPECT_EQ(fired.take(), QStringList());

        Probe listener;
        // The slot runs directly inside the emission, so this reads the state at that very moment.
        // A setter that emitted before it stored would leave it false.
        bool seenStored = false;
        listener.onHit = [&] { seenStored = c.stored(); };
        const QMetaObject& mo = UiStateMgr::staticMetaObject;
        // The signal is known only by its text, so it is connected through QMetaMethod. A
        // signature that does not exist gives an invalid method, the connection fails and the test
        // stops.
        ASSERT_TRUE(QObject::connect(&state, mo.method(mo.indexOfSignal(c.signal)), &listener,
                                     listener.metaObject()->method(listener.metaObject()->indexOfSlot("hit()"))));
        c.change(&panel);
        EXPECT_TRUE(seenStored);
        QList<QVariant> args = c.args;
        // The printable type's signal carries no source, so nothing is appended for it.
        if (QByteArray(c.signal).contains("QObject*"))
            args << src(&panel);
        // The arguments must match in number, order and value.
        EXPECT_EQ(fired.only(), args);

        // The new value again, from anyone: nothing.
        c.change(&panel);
        c.change(nullptr);
        EXPECT_EQ(fired.take(), QStringList());
    }
}

TEST(UiStateMgr, SettersSignalChangesOnly)
{
    StartupChild child;
    // The child makes a GL context current, so the platform is set for it here.
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    EXPECT_TRUE(child.run("UiStateChild.SettersSignalChangesOnly"));
}

// Stores nothing, so every call emits, also with the same height.
CHILD_TEST(UiStateChild, SliceHeightAndFontPixelSize)
{
    UiStateMgr& state = ui();
    QSignalSpy heights(&state, &UiStateMgr::sliceHeightChanged);
    state.emitSliceHeightChanged(0.05f);
    state.emitSliceHeightChanged(0.05f);
    state.emitSliceHeightChanged(0.1f);
    ASSERT_EQ(heights.count(), 3);
    EXPECT_EQ(heights[0][0].toFloat(), 0.05f);
    EXPECT_EQ(heights[1][0].toFloat(), 0.05f);
    EXPECT_EQ(heights[2][0].toFloat(), 0.1f);

    // Indexed by the enum's own value: small is 0, medium 1 and large 2, so large gives 21.
    const int pixels[] = {12, 15, 21};
    // Ends on small again, so the pixel size is also seen to shrink.
    for (FontSize size : {FontSizeSmall, FontSizeMedium, FontSizeLarge, FontSizeSmall}) {
        state.setFontSize(size, nullptr);
        EXPECT_EQ(state.fontPixelSize(), pixels[size]);
    }
}

TEST(UiStateMgr, SliceHeightAndFontPixelSize)
{
    StartupChild child;
    EXPECT_TRUE(child.run("UiStateChild.SliceHeightAndFontPixelSize"));
}

// Connected queued to an object of another thread, each signal arrives
// there with its arguments (the printable type among them, registered by
// the state's construction).
CHILD_TEST(UiStateChild, SignalsCrossThreads)
{
    ASSERT_TRUE(makeGlContextCurrent());
    UiStateMgr& state = ui();
    QThread worker;
    QObject receiver;
    // Queued calls run on the thread the receiver belongs to. Moving it is possible because it has
    // no parent.
    receiver.moveToThread(&worker);
    worker.start();
    Arrivals got;
    // The receiver is the context object, so each record function runs in the worker's event loop
    // and not in the setter. A failed assertion here leaves only this lambda, and the missing
    // arrival then shows up below.
    auto on = [&](auto signal, auto record) {
        ASSERT_TRUE(QObject::connect(&state, signal, &receiver, record, Qt::QueuedConnection));
    };
    on(&UiStateMgr::cutKeepPartsPosChanged,
       [&](bool v, QObject* s) { got.add(QString("keep %1 %2").arg(v).arg(ptr(s))); });
    on(&UiStateMgr::fontSizeChanged, [&](int v, QObject* s) { got.add(QString("font %1 %2").arg(v).arg(ptr(s))); });
    on(&UiStateMgr::machineIdChanged,
       [&](int v, int last, QObject* s) { got.add(QString("machine %1 %2 %3").arg(v).arg(last).arg(ptr(s))); });
    on(&UiStateMgr::modelEditModeChanged,
       [&](int v, QObject* s) { got.add(QString("edit %1 %2").arg(v).arg(ptr(s))); });
    on(&UiStateMgr::modelRotateModeChanged,
       [&](int v, QObject* s) { got.add(QString("rotate %1 %2").arg(v).arg(ptr(s))); });
    on(&UiStateMgr::modelCutDirChanged, [&](int v, QObject* s) { got.add(QString("dir %1 %2").arg(v).arg(ptr(s))); });
    on(&UiStateMgr::modelCutModeChanged,
       [&](int v, QObject* s) { got.add(QString("cut %1 %2").arg(v).arg(ptr(s))); });
    on(&UiStateMgr::uiModeChanged,
       [&](int v, int last, QObject* s) { got.add(QString("ui %1 %2 %3").arg(v).arg(last).arg(ptr(s))); });
    on(&UiStateMgr::makeHoleModeChanged,
       [&](int v, QObject* s) { got.add(QString("hole %1 %2").arg(v).arg(ptr(s))); });
    on(&UiStateMgr::printableTypeChanged, [&](graph::PrintableType t) { got.add(QString("printable %1").arg(t)); });
    on(&UiStateMgr::sliceHeightChanged, [&](float h) { got.add(QString("height %1").arg(h)); });
    // Eleven calls follow but twelve signals arrive, because changing the UI mode also ends the
    // cut tool. Set before the first call, since the worker reads it.
    got.expected = 12;

    QObject panel;
    const QString p = ptr(&panel);
    state.setCutKeepPartsPos(true, &panel);
    state.setFontSize(FontSizeSmall, &panel);
    state.setMachineId(MachinePalvane6KXL, &panel);
    // Turns the cut tool on so that the later change of UI mode has a tool to end.
    state.setModelEditMode(ModelEditCut, &panel);
    state.setModelRotateMode(ModelRotateSelectBase, &panel);
    state.setModelCutDir(ModelCutY, &panel);
    state.setModelCutMode(ModelCutEraser, &panel);
    // Sends two signals: first "edit 0" with the state itself as source, then "ui 2 0" with the
    // panel as source.
    state.setUiMode(UiModeSupports, &panel);
    state.setMakeHoleMode(MakeHoleDelete, &panel);
    state.setPrintableType(graph::PRINTABLE_FLOATING);
    state.emitSliceHeightChanged(0.025f);

    // The limit is only a safety net against a lost signal.
    EXPECT_TRUE(got.all.waitTrue(60000));
    // The worker has to be finished before its QThread object is destroyed, as Qt aborts on a
    // thread that is still running.
    worker.quit();
    worker.wait();
    receiver.moveToThread(QThread::currentThread());
    std::lock_guard<std::mutex> hold(got.lock);
    // Queued calls to one receiver arrive in the order they were sent, so the whole list can be
    // compared. "machine 15 4" reads as the new id 15 and the previous id 4.
    EXPECT_EQ(got.seen, (QStringList{"keep 1 " + p, "font 0 " + p, "machine 15 4 " + p, "edit 1 " + p,
                                     "rotate 1 " + p, "dir 2 " + p, "cut 1 " + p, "edit 0 " + ptr(&state),
                                     "ui 2 0 " + p, "hole 1 " + p,
                                     "printable 2", "height 0.025"}));
}

TEST(UiStateMgr, SignalsCrossThreads)
{
    StartupChild child;
    // As above, the scene needs a GL context in the child.
    child.setEnv("QT_QPA_PLATFORM", "xcb");
    EXPECT_TRUE(child.run("UiStateChild.SignalsCrossThreads"));
}

#include "ui_state_test.moc"
