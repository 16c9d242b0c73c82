#include "Snapshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace karvo {

namespace {

// On X11 and macOS the frame (title bar included) is drawn by the system, not by our widget:
// it is only on the screen, over the window's frame geometry. Elsewhere (offscreen, Wayland)
// the screen cannot be read and the window's own picture stands. On macOS a process reads
// its own windows from the screen without the Screen Recording permission; the frame is
// ours, and the window is in front when the picture is taken.
QPixmap grabFrame(QWidget* window) {
    const QString platform = QGuiApplication::platformName();
    if (platform != QStringLiteral("xcb") && platform != QStringLiteral("cocoa"))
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
