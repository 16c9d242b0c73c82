/*
 * Places the main window and carries its geometry from one launch to the next through QSettings.
 * The centred default is applied first, so a missing or unusable saved frame still leaves a
 * sensible position.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>

namespace karvo {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {}

void MainWindow::placeWithContentSize(int width, int height) {
    // The menu bar sits inside the window on Linux; the content keeps its own size below it.
    const int menu = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    // For a 700 x 600 content and a menu bar 24 high inside the window, this asks for 700 x 624; a
    // native bar adds nothing.
    resize(width, height + menu);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    const QByteArray saved = QSettings().value(frameAutosaveName).toByteArray();
    if (!saved.isEmpty())
        restoreGeometry(saved);
}

void MainWindow::saveFrame() const { QSettings().setValue(frameAutosaveName, saveGeometry()); }

void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QMainWindow::closeEvent(event);
    // Queued so that quitting starts after this close event has been handled; a refused close
    // leaves the application running.
    if (event->isAccepted())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
}

} // namespace karvo
