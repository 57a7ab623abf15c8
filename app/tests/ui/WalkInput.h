#pragma once

// Mouse and keys as a person gives them: through the window system's queue
// of the window the widget is on, so that the press lands on whatever is
// drawn at that place (a widget moved, covered or blocked by a modal window
// gets nothing), and keys go to whatever has the focus.
//
//   walk::click(dialog.connectBtn());
//   walk::type(&dialog, "127.0.0.1:8899");
//   walk::key(&dialog, Qt::Key_Escape);

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace walk {

// Where the widget's centre is in its window, also for a widget inside the
// graphics scene of a view (the 3D view's overlay).
inline QPoint centreInWindow(QWidget* w, QWidget** top)
{
    QPoint at = w->rect().center();
    QWidget* cur = w;
    for (;;) {
        while (!cur->graphicsProxyWidget() && !cur->isWindow() && cur->parentWidget()) {
            at = cur->mapToParent(at);
            cur = cur->parentWidget();
        }
        QGraphicsProxyWidget* proxy = cur->graphicsProxyWidget();
        if (!proxy || proxy->scene()->views().isEmpty()) {
            *top = cur;
            return at;
        }
        // On to the view that shows the scene, at the point it draws it.
        QGraphicsView* view = proxy->scene()->views().first();
        at = view->viewport()->mapTo(view, view->mapFromScene(proxy->mapToScene(QPointF(at))));
        cur = view;
    }
}

// Where a person would see the widget: its window's layouts are done.
inline void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

inline void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    settle();
    QWidget* top = nullptr;
    const QPoint at = centreInWindow(w, &top);
    QTest::mouseClick(top->windowHandle(), button, Qt::NoModifier, at);
}

inline void clickAt(QWidget* w, const QPoint& local)
{
    settle();
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(top, local));
}

// Each character as a key of its own, to whatever has the focus.
inline void type(QWidget* onWindow, const QString& text)
{
    QWindow* window = onWindow->window()->windowHandle();
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

inline void key(QWidget* onWindow, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(onWindow->window()->windowHandle(), k, modifiers);
}

// Opens the box's list with a click and clicks the item; false when the
// list did not open.
inline bool choose(QComboBox* box, int index)
{
    click(box);
    QAbstractItemView* list = box->view();
    if (!QTest::qWaitFor([&] { return list->isVisible(); }, 60000))
        return false;
    const QRect item = list->visualRect(box->model()->index(index, 0));
    clickAt(list->viewport(), item.center());
    return QTest::qWaitFor([&] { return !list->isVisible(); }, 60000);
}

} // namespace walk
