#include "AppDelegate.h"
#include "AutofillManager.h"
#include "BuildAppInfo.h"
#include "Icons.h"
#include "Platform.h"
#include "QuitOnSignals.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    // Before the application exists: the AT-SPI bridge needs GLib's default main context on
    // its own thread, and it is always on so our buttons can be pressed through it.
    qputenv("QT_NO_GLIB", "1");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    QApplication app(argc, argv);
    const karvo::AppInfo info = karvo::buildAppInfo();
    QCoreApplication::setOrganizationName(info.organizationName);
    QCoreApplication::setApplicationName(info.bundleName);
    QCoreApplication::setApplicationVersion(info.versionText());
    QGuiApplication::setDesktopFileName(QStringLiteral("autofill-karvo"));
    QApplication::setWindowIcon(karvo::applicationIcon());

    std::unique_ptr<karvo::Platform> platform = karvo::makeNativePlatform();

    karvo::LaunchOptions options;
    options.launchPath = QCoreApplication::applicationDirPath();
    if (qEnvironmentVariableIsSet("KARVO_SNAPSHOT"))
        options.snapshotPath = qEnvironmentVariable("KARVO_SNAPSHOT");

    int status = 0;
    {
        karvo::AppDelegate delegate(*platform, info, options);
        karvo::quitOnTerminationSignals();
        QTimer::singleShot(0, &delegate, &karvo::AppDelegate::applicationDidFinishLaunching);
        status = app.exec();
    } // The window goes, and with it the engine: a run stopped, the clipboard back, its worker ended.

    // A worker stuck in a platform call past every timeout may still use the platform: the
    // process ends without freeing it rather than pull it from under that call.
    if (karvo::AutofillManager::workersAlive() > 0)
        static_cast<void>(platform.release());
    return status;
}
