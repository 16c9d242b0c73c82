#include "Snapshot.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace karvo {

namespace {

// On X11 the frame (title bar included) is drawn by the window manager, not by our widget:
// it is only on the screen, over the window's frame geometry, and any client may read the
// screen. On macOS reading the screen (other windows' pixels included) needs the Screen
// Recording permission, and the first attempt puts the system's request in front of the
// developer; there, as offscreen and on Wayland, the window renders itself (QWidget::grab,
// no screen read), without the title bar the system draws.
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

// The picture goes only into a file it makes: an existing file, or a symbolic link to
// one, is never replaced (the variable may name any path the user can write).
bool writeNewFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return file.write(bytes) == bytes.size();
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
    if (path.isEmpty())
        return 0;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (picture.save(&buffer, "PNG") && !writeNewFile(path, png))
        std::fprintf(stderr, "KARVO_SNAPSHOT: %s exists or cannot be made; nothing written\n",
                     qPrintable(path));
    return 0;
}

} // namespace karvo
