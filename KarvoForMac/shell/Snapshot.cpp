#include "Snapshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace karvo {

namespace {

// On X11 the frame (title bar included) is only on the screen, not in our window.
QPixmap grabFrame(QWidget* window) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return {};
    QScreen* screen = window->screen();
    if (!screen)
        return {};
    const QRect frame = window->frameGeometry();
    const QRect screenArea = screen->geometry();
    if (!screenArea.contains(frame))
        return {}; // partly off screen: the screen cannot show all of it
    return screen->grabWindow(0, frame.x() - screenArea.x(), frame.y() - screenArea.y(), frame.width(),
                              frame.height());
}

} // namespace

int saveWindowSnapshot(QWidget* window, const QString& path) {
    if (!window || !window->windowHandle())
        return 1;
    QPixmap picture = grabFrame(window);
    if (picture.isNull())
        picture = window->grab();
    if (picture.isNull())
        return 1;
    if (!path.isEmpty())
        picture.save(path, "PNG");
    return 0;
}

} // namespace karvo
