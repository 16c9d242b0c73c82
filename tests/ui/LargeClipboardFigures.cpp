// Prints what a large clipboard costs the window: the main-thread time from the clipboard
// poll that brings it to the window showing it, and the memory it holds afterwards.
//   ui_large_clipboard_figures [rows] [cells-a-row] [picture.png]
// With a picture path it also saves what the window shows, to look at.
#include "ClipboardMonitor.h"
#include "ContentView.h"
#include "DataPreview.h"
#include "PreviewTable.h"
#include "SimDesktop.h"
#include "Theme.h"
#include <QScrollArea>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

long statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cells = argc > 2 ? std::atoi(argv[2]) : 10;
    karvo::applyTheme(app, karvo::Appearance::light);

    std::string text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cells; ++c) {
            text += std::to_string((r * 7 + c * 3) % 4);
            text += c + 1 < cells ? '\t' : '\n';
        }
    }
    karvo::test::SimDesktop desktop;
    karvo::ContentView view(desktop, karvo::AppInfo{}, [] {});
    view.resize(700, 600);
    view.show();
    QTest::qWait(50);

    const long before = statusKiB("VmRSS:");
    desktop.setPasteboard(text);
    // A timer every 5 ms on the main thread: the longest gap between its ticks is the
    // longest the window went without answering.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    ticker.start(5);
    sinceTick.start();
    QElapsedTimer timer;
    timer.start();
    view.clipboardMonitor().checkClipboard(); // the poll and the hand-off, on this thread
    const qint64 handled = timer.nsecsElapsed();
    if (!QTest::qWaitFor([&] { return view.dataPreview()->table().rowCount() == rows; }, 60000))
        std::printf("the preview never showed the rows\n");
    view.repaint();
    const qint64 shown = timer.nsecsElapsed();
    longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
    ticker.stop();
    QTest::qWait(50);
    timer.restart();
    view.clipboardMonitor().checkClipboard(); // a later poll of the same text
    const qint64 unchanged = timer.nsecsElapsed();
    const long after = statusKiB("VmRSS:");
    const long peak = statusKiB("VmHWM:");

    // The window's share of that work, piece by piece, measured again afterwards.
    qint64 parsed = 0, tabled = 0;
    {
        QElapsedTimer piece;
        piece.start();
        const karvo::Rows parsedRows = karvo::parseRows(text);
        parsed = piece.nsecsElapsed();
        piece.restart();
        const karvo::PreviewTable table(parsedRows);
        tabled = piece.nsecsElapsed();
    }

    std::printf("clipboard: %d rows x %d cells, %zu bytes of text\n", rows, cells, text.size());
    std::printf("main thread: the poll that brings it %.1f ms; longest stall until it is shown %.1f ms\n",
                handled / 1e6, longestGap / 1e6);
    std::printf("shown in the preview after %.1f ms (parsed on a worker)\n", shown / 1e6);
    std::printf("each later poll of the unchanged text: %.1f ms\n", unchanged / 1e6);
    std::printf("parse alone, warm: parseRows %.1f ms, preview table %.1f ms\n", parsed / 1e6, tabled / 1e6);
    std::printf("preview table: %.1f MiB\n", double(view.dataPreview()->table().memoryBytes()) / (1 << 20));
    std::printf("resident memory: %.1f MiB before, %.1f MiB after (+%.1f MiB), peak %.1f MiB\n",
                before / 1024.0, after / 1024.0, (after - before) / 1024.0, peak / 1024.0);
    std::printf("window column: %d high (limit %d)\n", view.scrollArea()->widget()->height(),
                view.heightLimit());
    if (argc > 3)
        view.grab().save(QString::fromLocal8Bit(argv[3]));
    return 0;
}
