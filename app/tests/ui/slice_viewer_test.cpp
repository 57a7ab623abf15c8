/*
 * Checks the slice preview: a graphics view that shows one layer picture at a time, and the widget
 * around it that lists a result's figures and has the back and print buttons. LayerModel supplies
 * generated layers whose pixels can be predicted, and the small helpers send wheel events and
 * compare the picture's place in the scene. Fitting is queued, so the tests process events after a
 * load or resize before they measure. The widget tests work through shared managers for models,
 * mode, tasks and the printer connection, and wait for background work to end before moving on.
 */
#include "FixtureLanguage.h"
#include "FlowTest.h"
#include "ModalAnswer.h"
#include "SceneChild.h"
#include "SendTestKit.h"

#include "back/ComMgr.h"
#include "back/TaskMgr.h"
#include "dialogs/ImageViewWgt.h"

#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A sliced result of generated layers: layer i is black with a white square
// in its middle half, i + 1 pixels of white in its top-left corner row.
class LayerModel : public graph::SliceModel {
public:
    LayerModel(QSize pixels, QSizeF extent, int layers = 3) : m_pixels(pixels), m_extent(extent)
    {
        for (int i = 0; i < layers; ++i) {
            // A QImage made from a size and format starts with undefined pixels, hence the fill
            // before drawing.
            QImage image(pixels, QImage::Format_Grayscale8);
            image.fill(Qt::black);
            // For 2000 x 1000 pixels the white square covers columns 500 to 1499 and rows 250 to
            // 749.
            for (int y = pixels.height() / 4; y < pixels.height() * 3 / 4; ++y)
                for (int x = pixels.width() / 4; x < pixels.width() * 3 / 4; ++x)
                    image.setPixel(x, y, qRgb(255, 255, 255));
            // The growing mark in row 0 is what tells the layers apart. The layer count must not
            // exceed the picture's width, or the mark would run off the row.
            for (int x = 0; x <= i; ++x)
                image.setPixel(x, 0, qRgb(255, 255, 255));
            m_layers.push_back(image);
        }
    }
    // Thickness and time are read afresh on each call, so a test can change those fields and
    // announce the same model again.
    void getInfo(graph::SliceModelInfo& info) override
    {
        info.physicalWidth = float(m_extent.width());
        info.physicalHeight = float(m_extent.height());
        info.pixelWidth = uint32_t(m_pixels.width());
        info.pixelHeight = uint32_t(m_pixels.height());
        info.layerCount = int(m_layers.size());
        info.layerHeight = thickness;
        info.attachLayerCount = 3;
        info.printTime = seconds;
    }
    bool getPreviewImage(QImage&) override { return false; }
    bool getLayerData(graph::SliceModelLayerData& data, unsigned layer) override
    {
        // The index counts from 0. Past the end, data is left untouched and false tells the caller
        // there is no such layer.
        if (layer >= m_layers.size())
            return false;
        // QImage shares its pixels until one side writes, so handing out a layer is cheap and a
        // caller's changes do not reach the stored one.
        data.image = m_layers[layer];
        return true;
    }

    float thickness = 0.05f;
    // 7500 seconds are 2 hours and 5 minutes.
    int seconds = 7500;

private:
    QSize m_pixels;
    QSizeF m_extent;
    std::vector<QImage> m_layers;
};

// Sends a wheel turn at the middle of the viewport, where a zoom about the cursor and one about
// the view's centre agree. The delta is in eighths of a degree, so 120 is one notch of a common
// mouse. sendEvent returns after the event is handled, so the result can be checked at once.
void wheel(QGraphicsView& v, int delta)
{
    const QPoint at(v.viewport()->width() / 2, v.viewport()->height() / 2);
    QWheelEvent e(QPointF(at), QPointF(v.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.viewport(), &e);
}

::testing::AssertionResult same(const QRectF& got, const QRectF& want)
{
    // Zooming by 1.1 and back leaves small rounding errors, so the rectangles are compared within
    // a hundredth of a pixel.
    const double e = 0.01;
    if (std::fabs(got.x() - want.x()) < e && std::fabs(got.y() - want.y()) < e &&
        std::fabs(got.width() - want.width()) < e && std::fabs(got.height() - want.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x() << ", " << got.y() << ", " << got.width() << " x "
                                         << got.height() << ")";
}

// The picture's place in the scene.
QRectF placed(ImageGScene& s) { return s.pictureItem()->sceneBoundingRect(); }

// A rectangle of that size centred on the point.
QRectF around(QPointF c, double w, double h) { return QRectF(c.x() - w / 2, c.y() - h / 2, w, h); }

} // namespace

SCENE_TEST(ImageGScene, ShowsLayersInvertedFittedAndZoomed)
{
    ImageGView view;
    view.resize(800, 600);
    view.show();
    ImageGScene& scene = *view.imageScene();
    EXPECT_EQ(scene.backgroundBrush().color(), QColor(212, 225, 236));
    EXPECT_FALSE(scene.pictureItem()->isVisible());
    wheel(view, 120); // empty: nothing
    EXPECT_FLOAT_EQ(scene.zoomFactor(), 1.0f);
    EXPECT_EQ(scene.overlayPanel()->size(), QSize(800, 600));

    // 20 pixels a unit across, 10 down: stretched to 1000 x 1000.
    scene.onSliceModelLoaded(std::make_shared<LayerModel>(QSize(2000, 1000), QSizeF(100, 100)), "a.svgx");
    QCoreApplication::processEvents(); // the queued fit
    ASSERT_TRUE(scene.pictureItem()->isVisible());
    // Halving the width moves the square to columns 250 to 749, with the rows as they were. So
    // (500, 500) lies inside it and (900, 900) outside.
    const QImage shown = scene.pictureItem()->pixmap().toImage();
    EXPECT_EQ(shown.size(), QSize(1000, 1000));
    EXPECT_EQ(QColor(shown.pixel(500, 500)), QColor(Qt::black)) << "the white square shows black";
    EXPECT_EQ(QColor(shown.pixel(900, 900)), QColor(Qt::white)) << "the black ground shows white";

    // Fitted: the limiting axis (the height) fills 85 %, centred.
    const QRectF fitted = around({400, 300}, 510, 510);
    EXPECT_TRUE(same(placed(scene), fitted));
    EXPECT_FLOAT_EQ(scene.zoomFactor(), 0.51f);

    // A notch forward zooms 1.1 about the view's centre; back undoes it.
    wheel(view, 120);
    // 510 x 1.1 = 561, and the factor goes from 0.51 to 0.561 with it.
    EXPECT_TRUE(same(placed(scene), around({400, 300}, 561, 561)));
    EXPECT_NEAR(scene.zoomFactor(), 0.561f, 1e-5);
    wheel(view, -120);
    EXPECT_TRUE(same(placed(scene), fitted));

    // Dragging pans the picture.
    sendMouse(view.viewport(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseMove, {130, 80}, Qt::NoButton, Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, {130, 80}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(same(placed(scene), fitted.translated(30, -20)));

    // A resize fits again, dropping the pan and the zoom.
    wheel(view, 240);
    view.resize(1000, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 1000, 400));
    EXPECT_EQ(scene.overlayPanel()->size(), QSize(1000, 400));
    // Now the height of 400 limits: 400 x 0.85 = 340, around the new centre (500, 200).
    EXPECT_TRUE(same(placed(scene), around({500, 200}, 340, 340)));

    // Another layer; a layer the result lacks leaves the last one.
    scene.onCurrentValueChanged(3);
    EXPECT_EQ(QColor(scene.pictureItem()->pixmap().toImage().pixel(1, 0)), QColor(Qt::black));
    scene.onCurrentValueChanged(9);
    EXPECT_EQ(QColor(scene.pictureItem()->pixmap().toImage().pixel(1, 0)), QColor(Qt::black));
    // Layer index 0 has just column 0 marked, so shown column 1 is black ground turned white. That
    // also proves the picture was replaced after the refused value 9.
    scene.onCurrentValueChanged(1);
    EXPECT_EQ(QColor(scene.pictureItem()->pixmap().toImage().pixel(1, 0)), QColor(Qt::white));

    // Denser down than across: shown as it is.
    scene.onSliceModelLoaded(std::make_shared<LayerModel>(QSize(1000, 2000), QSizeF(100, 100)), "b.svgx");
    // 10 pixels a unit across and 20 down, the reverse of the first model. The picture keeps its
    // size here rather than being stretched across.
    EXPECT_EQ(scene.pictureItem()->pixmap().size(), QSize(1000, 2000));
    // Square pixels, and a result without an extent: as they are.
    scene.onSliceModelLoaded(std::make_shared<LayerModel>(QSize(300, 200), QSizeF(30, 20)), "c.svgx");
    EXPECT_EQ(scene.pictureItem()->pixmap().size(), QSize(300, 200));
    // An extent of zero gives no pixels per unit to compare, so the size must come through
    // unchanged.
    scene.onSliceModelLoaded(std::make_shared<LayerModel>(QSize(300, 200), QSizeF(0, 0)), "d.svgx");
    EXPECT_EQ(scene.pictureItem()->pixmap().size(), QSize(300, 200));
}

SCENE_TEST(ImageViewWgt, ListsTheFiguresAndGoesBack)
{
    ImageViewWgt w;
    const QStringList titles = {"Estimated Print Time:", "Layer Thickness:", "", "Attach Layer:",
                                "Normal Exposure:", "Base Exposure:"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w.titleLabel(i)->text(), titles[i]) << i;
    EXPECT_EQ(w.backBtn()->text(), "Back");
    EXPECT_EQ(w.printBtn()->text(), "");

    // 40 layers fit the mark in row 0, as the picture is 200 pixels wide, and the count is what
    // value label 2 must show.
    auto model = std::make_shared<LayerModel>(QSize(200, 100), QSizeF(20, 10), 40);
    struct Case {
        int seconds;
        float thickness;
        QString time, layer;
    };
    // Seconds are cut off, not rounded: 59 gives 0 minutes, and 108061 is 30 hours, 1 minute and a
    // dropped second. Hours run past 24 without turning into days, and the thickness has no
    // trailing zeros.
    const Case cases[] = {
        {7500, 0.05f, "2 h 5 m", "0.05mm"},
        {59, 1.0f, "0 h 0 m", "1mm"},
        {3600 * 30 + 61, 0.025f, "30 h 1 m", "0.025mm"},
    };
    for (const Case& c : cases) {
        // The same object is changed and announced again, so the labels must be filled from the
        // model on each signal, not just when the pointer differs.
        model->seconds = c.seconds;
        model->thickness = c.thickness;
        // As the application core would tell it.
        emit Singleton<GraphMgr>::instance()->sliceModelLoaded(model, "arch.svgx");
        EXPECT_EQ(w.valueLabel(0)->text(), c.time) << c.seconds;
        EXPECT_EQ(w.valueLabel(1)->text(), c.layer) << c.seconds;
        EXPECT_EQ(w.valueLabel(2)->text(), "40");
        EXPECT_EQ(w.valueLabel(3)->text(), "3");
        EXPECT_EQ(w.valueLabel(4)->text(), "");
    }
    // The widget keeps the model for its figures only.
    EXPECT_FALSE(w.view()->imageScene()->pictureItem()->isVisible());

    useLanguage(fixtureLanguage);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.titleLabel(0)->text(), "Durée estimée:");
    // Changing the language must renew the titles without losing the figures of the loaded model.
    EXPECT_EQ(w.valueLabel(2)->text(), "40");
    useLanguage("en_US");
    QCoreApplication::processEvents();

    // The side panel keeps its width; the view takes the rest.
    w.resize(1200, 700);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.view()->width(), 1200 - w.sidePanel()->width());
    EXPECT_EQ(w.view()->height(), 700);

    UiStateMgr& ui = uiState();
    // Attached before the first click, so that the count of 0 proves the back button sends no
    // signal when the mode is already the wanted one.
    QSignalSpy modes(&ui, &UiStateMgr::uiModeChanged);
    w.backBtn()->click(); // already models: nothing
    EXPECT_EQ(modes.count(), 0);
    ui.setUiMode(UiModeHoles, nullptr);
    ASSERT_EQ(ui.uiMode(), UiModeHoles);
    w.backBtn()->click();
    EXPECT_EQ(ui.uiMode(), UiModeModels);
    // One change is the setUiMode call above and the other the click. The third argument of the
    // signal names who asked: the widget passes itself, where the test passed null.
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(modes[1][2].value<QObject*>(), &w);
}

SCENE_TEST(ImageViewWgt, PrintChecksTheTaskAndThePrinter)
{
    // A fatal failure inside a helper returns from the helper alone; this wrapper stops the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(flowtest::start());
    QStringList boxes;
    // A message box blocks the click that opened it until it is closed. This callback presses OK
    // from within that wait and records title and text, so the boxes can be compared after the
    // click returns.
    ModalAnswer answer([&boxes](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        ASSERT_NE(box, nullptr);
        boxes << box->windowTitle() + "|" + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    ImageViewWgt w;

    {
        flowtest::HoldTask hold;
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
        w.printBtn()->click();
        hold.release();
        // The manager was given the address of a task on this block's stack, so it must be done
        // with it before the block ends. It also has to be free again, or the next click would
        // meet the busy message.
        ASSERT_TRUE(comtest::spinUntil([] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
    }
    EXPECT_EQ(boxes, QStringList{"Information|Working on previous task, please wait..."});

    // No printer, and no connection dialog to make one: nothing more.
    boxes.clear();
    w.printBtn()->click();
    EXPECT_EQ(boxes, QStringList());

    // Connected, with nothing previewed.
    comtest::PrinterBench bench;
    ComMgr* com = Singleton<ComMgr>::instance();
    ASSERT_TRUE(com->connect("127.0.0.1", bench.port));
    // Connecting finishes in the background; clicking print before then would repeat the case
    // without a printer.
    ASSERT_TRUE(comtest::spinUntil([com] { return com->isConnect(); }));
    w.printBtn()->click();
    EXPECT_EQ(boxes,
              QStringList{"Warning|File(s) are positioned outside of the printing area. Continue slicing anyway?"});
    // This count is not reset by boxes.clear(), so it covers the whole test: the busy message and
    // this warning, and nothing from the click without a printer.
    EXPECT_EQ(answer.count(), 2);
    // The connection is closed and its manager ended, within a time limit, while the bench at the
    // other end still exists.
    ASSERT_TRUE(com->disconnect());
    EXPECT_TRUE(com->exit(comtest::kLimitMs));
}

// Drags the load workflow takes are accepted, others refused; a drop loads
// nothing.
SCENE_TEST(ImageGView, AcceptsLoadableDragsAndDropsNothing)
{
    QTemporaryDir dir;
    const QString stl = flowtest::writeBoxStl(dir.path() + "/a.stl", 10, 20, 20);
    const QString txt = dir.path() + "/notes.txt";
    ASSERT_TRUE(flowtest::writeBytes(txt, "notes"));
    ImageGView view;
    view.resize(400, 300);
    view.show();
    const QPoint at(200, 150);
    // Drag events keep a plain pointer to the data, so the caller holds the returned owner for as
    // long as events use it.
    auto mime = [](const QString& path) {
        auto m = std::make_unique<QMimeData>();
        m->setUrls({QUrl::fromLocalFile(path)});
        return m;
    };
    auto enter = [&](QMimeData* m) {
        QDragEnterEvent e(at, Qt::CopyAction, m, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
        return e.isAccepted();
    };
    auto move = [&](QMimeData* m) {
        QDragMoveEvent e(at, Qt::CopyAction, m, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
        return e.isAccepted();
    };
    const auto text = mime(txt);
    // The refused file goes first, so the later acceptance cannot be left over from an earlier
    // drag.
    EXPECT_FALSE(enter(text.get())) << "the refusing cursor";
    EXPECT_FALSE(move(text.get()));
    const auto mesh = mime(stl);
    EXPECT_TRUE(enter(mesh.get()));
    EXPECT_TRUE(move(mesh.get()));
    QDropEvent drop(QPointF(at), Qt::CopyAction, mesh.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    // Gives a load that the drop might have queued the chance to run before the models are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(scenetest::gm().getModelCnt(), 0);
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.viewport(), &leave);
    // The move carries the same mesh file that was accepted above, so its refusal shows that moves
    // go by what the last enter remembered, not by their own data.
    EXPECT_FALSE(move(mesh.get())) << "leaving forgets the files";
}
