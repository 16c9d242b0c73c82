// The first run in a browser that no accessibility client has read yet (run first by
// run-e2e.sh's ctest, before any other end-to-end case reads Chromium). The teacher clicks
// the field with the mouse; the run must still find that field and fill from it.
#include "AtspiPage.h"
#include "E2eMain.h"
#include "E2eSession.h"
#include "FillRunner.h"
#include "ScoreInputIds.h"
#include "SessionCheck.h"

#include "AtspiLoop.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdio>
#include <map>
#include <optional>

namespace karvo::e2e {
namespace {

std::string q(int row, int column) { return test::characteristicsInputId(row, column); }

// The screen point the page announces in its title for its locate= element (see table.html).
std::optional<QPoint> announcedPoint() {
    static const QRegularExpression at(QStringLiteral(" @(\\d+),(\\d+) "));
    std::optional<QPoint> point;
    static_cast<void>(QTest::qWaitFor(
        E2eSession::lookingEvery(std::chrono::milliseconds(200),
                                 [&] {
                                     const auto match =
                                         at.match(E2eSession::testBrowserTitle().value_or(QString()));
                                     if (match.hasMatch())
                                         point = QPoint(match.captured(1).toInt(), match.captured(2).toInt());
                                     return point.has_value();
                                 }),
        20000));
    return point;
}

TEST(FreshBrowser, FirstRunFillsFromTheFieldClickedBeforeAnyRead) {
    KARVO_SKIP_OUTSIDE_SESSION(E2eSession::available(), "needs the session of tests/e2e/run-e2e.sh");
    ASSERT_TRUE(E2eSession::openInChromium(E2eSession::siteUrl(
        QString::fromStdString("table.html?kind=characteristics&rows=3&ticked=1,2&locate=" + q(2, 1)))));
    // A fresh profile's window may still move its page (a bar coming in above it) after the
    // point is announced: the click is repeated at the point announced anew until it lands.
    const auto inFocus = [] {
        return E2eSession::testBrowserTitle().value_or(QString()).contains(QLatin1String("(in focus)"));
    };
    bool clicked = false;
    for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
        const auto point = announcedPoint();
        ASSERT_TRUE(point) << "the page never said where its field is";
        ASSERT_TRUE(E2eSession::focusTestBrowser());
        ASSERT_TRUE(E2eSession::clickAt(point->x(), point->y()));
        clicked = QTest::qWaitFor(E2eSession::lookingEvery(std::chrono::milliseconds(200), inFocus), 3000);
        if (!clicked)
            std::printf("the click at %d,%d missed the field\n", point->x(), point->y());
    }
    ASSERT_TRUE(clicked) << "the click never reached the field";

    const QString copied = QStringLiteral("1\t2\n3\t0\n");
    E2eSession::setClipboardText(copied);
    const RunOutcome outcome = StandInRunner(KARVO_E2E_STANDIN).run(false);
    ASSERT_TRUE(outcome.finished) << outcome.log.toStdString();
    EXPECT_TRUE(outcome.shows(QStringLiteral("เสร็จสิ้น"))) << outcome.log.toStdString();
    EXPECT_EQ(outcome.clipboardAfter, std::optional<QString>(copied));

    // Only now may the test read the page itself.
    AtspiPage page(linux_desktop::AtspiLoop::start());
    ASSERT_TRUE(page.find("คุณลักษณะอันพึงประสงค์", 30));
    const std::map<std::string, std::string> written{
        {q(2, 1), "1"}, {q(2, 2), "2"}, {q(3, 1), "3"}, {q(3, 2), "0"}};
    std::map<std::string, std::string> values;
    // The page's tree reaches its last change a moment after the page itself.
    static_cast<void>(QTest::qWaitFor(E2eSession::lookingEvery(std::chrono::milliseconds(200),
                                                               [&] {
                                                                   values = page.inputValues();
                                                                   auto last = values.find(q(3, 2));
                                                                   return last != values.end() &&
                                                                          last->second == "0";
                                                               }),
                                      3000));
    for (const auto& [id, value] : values) {
        SCOPED_TRACE(id);
        auto it = written.find(id);
        EXPECT_EQ(value, it == written.end() ? "" : it->second);
    }
}

} // namespace
} // namespace karvo::e2e

int main(int argc, char** argv) { return karvo::e2e::runEndToEndTests(argc, argv); }
