#include "E2eSession.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QThread>

namespace karvo::e2e {
namespace {

// A tool run to its end while the event loop keeps serving the clipboard; output, when
// given, receives what it printed.
bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return false;
    E2eSession::waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The test Chromium's window (run-e2e.sh's browser, not another one a test started).
QStringList chromiumWindow() {
    return {QStringLiteral("search"), QStringLiteral("--all"),
            QStringLiteral("--pid"),  qEnvironmentVariable("KARVO_E2E_CHROMIUM_PID"),
            QStringLiteral("--name"), QStringLiteral(" - Chromium$")};
}

} // namespace

bool E2eSession::available() {
    return qEnvironmentVariableIsSet("KARVO_E2E_SITE") &&
           qEnvironmentVariableIsSet("KARVO_E2E_DEVTOOLS_PORT");
}

QString E2eSession::siteUrl(const QString& page) {
    return qEnvironmentVariable("KARVO_E2E_SITE") + "/" + page;
}

bool E2eSession::openInChromium(const QString& url) {
    return runTool(QStringLiteral("python3"), {qEnvironmentVariable("KARVO_E2E_TOOLS") + "/tools/devtools.py",
                                               QStringLiteral("open"), url});
}

bool E2eSession::focusChromiumWindow() {
    return runTool(QStringLiteral("xdotool"), chromiumWindow() << QStringLiteral("windowraise")
                                                               << QStringLiteral("windowfocus")
                                                               << QStringLiteral("--sync"));
}

std::optional<QString> E2eSession::chromiumWindowTitle() {
    QString output;
    if (!runTool(QStringLiteral("xdotool"), chromiumWindow() << QStringLiteral("getwindowname"), &output))
        return std::nullopt;
    return output.section('\n', 0, 0);
}

bool E2eSession::xdotool(const QStringList& arguments, QString* output) {
    return runTool(QStringLiteral("xdotool"), arguments, output);
}

bool E2eSession::clickAt(int x, int y) {
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                    QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

void E2eSession::setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

std::optional<QString> E2eSession::clipboardText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void E2eSession::setClipboardFormats(const std::map<QString, QByteArray>& formats) {
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : formats)
        data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

std::map<QString, QByteArray> E2eSession::clipboardFormats() {
    std::map<QString, QByteArray> formats;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return formats;
    for (const QString& type : data->formats())
        if (!type.startsWith(QLatin1String("application/x-qt-")))
            formats[type] = data->data(type);
    return formats;
}

void E2eSession::processEventsFor(std::chrono::milliseconds slice) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(slice.count()));
    QThread::msleep(5);
}

} // namespace karvo::e2e
