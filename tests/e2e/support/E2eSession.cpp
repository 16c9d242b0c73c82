/*
 * Drives the test session from outside the page: it opens urls, focuses windows, clicks, changes
 * the keyboard layout and exchanges clipboard contents. Environment variables say where the site
 * and the browser are, and SWAYSOCK decides between sway's tools and the X11 ones for windows and
 * clipboard text. External commands go through runTool, which keeps Qt's event loop running
 * meanwhile. The pid set by useBrowser is shared by the calls that act on the test browser, so it
 * stays in force for later tests until it is set again.
 */
#include "E2eSession.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>

namespace karvo::e2e {
namespace {

// A tool run to its end while the event loop keeps serving the clipboard; output, when
// given, receives what it printed.
bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    // A program that can't be started, for example because it is not installed, ends here instead
    // of using up the long wait below.
    if (!process.waitForStarted(5000))
        return false;
    // waitForFinished would block the event loop, and a tool or browser asking this process for
    // the clipboard would then get no answer. The result is dropped because the state is checked
    // next.
    static_cast<void>(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
    if (process.state() != QProcess::NotRunning) {
        // The process is reaped before the QProcess goes out of scope, as destroying one that
        // still runs is an error in Qt's eyes.
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    // Filled in even when the tool then reports failure, but left untouched when it did not start
    // or ran out of time.
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A browser's window (run-e2e.sh's or another one a test started), for xdotool.
QStringList browserWindow(qint64 pid) {
    // With --all a window must match both the pid and the name, which leaves out helper windows of
    // the same process. Callers append the action to this list, and xdotool applies it to the
    // window found.
    return {QStringLiteral("search"), QStringLiteral("--all"),
            QStringLiteral("--pid"),  QString::number(pid),
            QStringLiteral("--name"), QStringLiteral(" - Chromium$| Mozilla Firefox$")};
}

// Zero means that no test has chosen a browser, so the one from the environment applies.
qint64 browserInUse = 0;

// The title of the first window of process pid in sway's tree (workspaces, their tiled and
// floating windows).
std::optional<QString> swayTitleIn(const QJsonObject& node, qint64 pid) {
    // The node itself is tried before its children, so the search goes depth first and ends at the
    // first named window of the process.
    if (node.value("pid").toInteger() == pid && node.value("name").isString())
        return node.value("name").toString();
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(key).toArray())
            if (auto title = swayTitleIn(child.toObject(), pid))
                return title;
    return std::nullopt;
}

} // namespace

bool E2eSession::onSway() { return qEnvironmentVariableIsSet("SWAYSOCK"); }

bool E2eSession::available() {
    return qEnvironmentVariableIsSet("KARVO_E2E_SITE") && qEnvironmentVariableIsSet("KARVO_E2E_DEVTOOLS");
}

QString E2eSession::siteUrl(const QString& page) {
    return qEnvironmentVariable("KARVO_E2E_SITE") + "/" + page;
}

bool E2eSession::openInChromium(const QString& url) {
    return runTool(QStringLiteral("python3"), {qEnvironmentVariable("KARVO_E2E_TOOLS") + "/tools/devtools.py",
                                               QStringLiteral("open"), url});
}

qint64 E2eSession::testBrowserPid() {
    // The variable reads as 0 when it is unset or not a number, so callers must take 0 as an
    // unknown process.
    return browserInUse > 0 ? browserInUse : qEnvironmentVariableIntValue("KARVO_E2E_CHROMIUM_PID");
}

void E2eSession::useBrowser(qint64 pid) { browserInUse = pid; }

bool E2eSession::focusTestBrowser() { return focusBrowserWindow(testBrowserPid()); }

std::optional<QString> E2eSession::testBrowserTitle() { return browserWindowTitle(testBrowserPid()); }

bool E2eSession::focusBrowserWindow(qint64 pid) {
    if (onSway()) {
        // swaymsg answers once sway has moved the focus (and sent the window its keyboard).
        return runTool(QStringLiteral("swaymsg"), {QString("[pid=%1] focus").arg(pid)});
    }
    // The window is raised before it gets the focus, and --sync holds xdotool back until the focus
    // has really changed.
    return runTool(QStringLiteral("xdotool"), browserWindow(pid) << QStringLiteral("windowraise")
                                                                 << QStringLiteral("windowfocus")
                                                                 << QStringLiteral("--sync"));
}

std::optional<QString> E2eSession::browserWindowTitle(qint64 pid) {
    QString output;
    if (onSway()) {
        if (!runTool(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")}, &output))
            return std::nullopt;
        // Output that is not valid JSON becomes an empty object, which simply holds no title.
        auto title = swayTitleIn(QJsonDocument::fromJson(output.toUtf8()).object(), pid);
        // Asks for the same Chromium ending as the X11 search, so a window that does not yet show
        // a page title counts as having none.
        if (!title || !title->endsWith(QLatin1String(" - Chromium")))
            return std::nullopt;
        return title;
    }
    if (!runTool(QStringLiteral("xdotool"), browserWindow(pid) << QStringLiteral("getwindowname"), &output))
        return std::nullopt;
    // Cuts off the line end that xdotool prints after the name.
    return output.section('\n', 0, 0);
}

// Switches the X keyboard layout and returns the former one, so that the caller can put it back.
// The query has to come first, since the old value can't be read after the switch.
std::optional<QString> E2eSession::setKeyboardLayout(const QString& layout) {
    QString query;
    if (!runTool(QStringLiteral("setxkbmap"), {QStringLiteral("-query")}, &query))
        return std::nullopt;
    // The multiline option lets ^ match at the start of each line of the report. A line "layout:
    // us,th" gives "us,th", the whole list.
    static const QRegularExpression line(QStringLiteral("^layout:\\s*(\\S+)"),
                                         QRegularExpression::MultilineOption);
    const auto was = line.match(query);
    if (!was.hasMatch() || !runTool(QStringLiteral("setxkbmap"), {layout}))
        return std::nullopt;
    return was.captured(1);
}

void E2eSession::endProgram(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // The program first gets 5 seconds to close in its own way, and is killed only if it is still
    // running after that.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

bool E2eSession::xdotool(const QStringList& arguments, QString* output) {
    return runTool(QStringLiteral("xdotool"), arguments, output);
}

bool E2eSession::clickAt(int x, int y) {
    // Here --sync makes xdotool wait until the pointer has arrived, so the click can't land at the
    // old position.
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                    QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

void E2eSession::setClipboardText(const QString& text) {
    // The "--" ends the options, so a text that begins with a dash is copied rather than read as a
    // flag.
    if (onSway()) {
        // wl-copy stays behind, serving the text, until the next copy replaces it.
        runTool(QStringLiteral("wl-copy"), {QStringLiteral("--"), text});
        return;
    }
    // This process itself serves the text to others, which works only while its event loop runs.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

std::optional<QString> E2eSession::clipboardText() {
    if (onSway()) {
        QString output;
        // Without --no-newline, wl-paste may add a line end that was not in the copied text.
        if (!runTool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}, &output))
            return std::nullopt;
        return output;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void E2eSession::setClipboardFormats(const std::map<QString, QByteArray>& formats) {
    // Not deleted here because the clipboard takes ownership in setMimeData. Setting all formats
    // on one object offers them together, as a single copy.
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
    // Formats with this prefix are Qt's own, so they are left out and a comparison sees just the
    // others.
    for (const QString& type : data->formats())
        if (!type.startsWith(QLatin1String("application/x-qt-")))
            formats[type] = data->data(type);
    return formats;
}

} // namespace karvo::e2e
