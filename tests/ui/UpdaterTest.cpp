/*
 * Checks the update feed from its text up to the dialog the user sees. The first two tests call
 * parseUpdateFeed and isNewerVersion directly; the rest point an UpdaterController at a FeedServer
 * and run one check through the check() helper, which turns the event loop until checkFinished
 * arrives. What the user would see is then read from resultDialog(), what the user driver was told
 * from RecordingDelegate, and whether the network was used from the server's request count. The
 * dialog is looked at only after check() has returned.
 */
#include "FeedServer.h"
#include "UpdateFeed.h"
#include "UpdaterController.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace karvo {
namespace {

TEST(UpdateFeed, ReadsOurFeedAndRejectsWhatIsNot) {
    const auto item = parseUpdateFeed(
        R"({"version": "1.2.0", "page": "https://example.org/karvo/1.2.0", "notes": "แก้ไขการกรอกหน้าอ่าน"})");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->version, QStringLiteral("1.2.0"));
    EXPECT_EQ(item->page, QUrl(QStringLiteral("https://example.org/karvo/1.2.0")));
    EXPECT_EQ(item->notes, QStringLiteral("แก้ไขการกรอกหน้าอ่าน"));

    for (const char* bad : {
             "", "not json", "[]",
             R"({"page": "https://example.org/"})",                           // no version
             R"({"version": "soon", "page": "https://example.org/"})",        // no number
             R"({"version": "1.2", "page": "file:///usr/bin/update.sh"})",    // not a web page
             R"({"version": "1.2", "page": "http://example.org/karvo/1.2"})", // not https
             R"({"version": "1.2", "page": "https:///karvo"})",               // no host
             R"json({"version": "1.2", "page": "javascript:alert(1)"})json",  //
             R"({"version": "1.2"})",                                         // no page
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseUpdateFeed(bad));
    }
    // Only the number the version begins with is kept.
    const auto marked =
        parseUpdateFeed(R"({"version": "1.3.0<a href='x'>x</a>", "page": "https://example.org/"})");
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->version, QStringLiteral("1.3.0"));
}

TEST(UpdateFeed, ComparesDottedVersionsAsNumbers) {
    // "0.10.0" against "0.9.0" is the row a text comparison would get wrong, since '1' sorts
    // before '9' while 10 is greater than 9. "1.0" must not count as newer than "1.0.0". An
    // unreadable current version such as "dev" gives way to a readable candidate, but an
    // unreadable candidate is not newer.
    const struct {
        const char *candidate, *current;
        bool newer;
    } cases[] = {
        {"0.2.0", "0.1.0", true},  {"0.10.0", "0.9.0", true}, {"1.0", "1.0.0", false},
        {"1.0.0", "1.0.1", false}, {"0.1.0", "0.1.0", false}, {"0.1.0", "dev", true},
        {"bad", "0.1.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.candidate << " vs " << c.current);
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer);
    }
}

// Keeps the versions handed to the user driver, in order, so a test can tell "not shown" from
// "shown once". The controller gets its address, so the tests declare it before the controller and
// it is destroyed after it.
class RecordingDelegate : public UpdaterUserDriverDelegate {
public:
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    void standardUserDriverWillHandleShowingUpdate(bool, const UpdateItem& update,
                                                   const UpdateUserState&) override {
        shown.push_back(update.version);
    }
    QStringList shown;
};

// Turns the signal-driven check into a plain call. The connection is made before
// checkForUpdates(), so an outcome emitted during that call, with no network involved, is caught
// as well.
UpdaterController::Result check(UpdaterController& updater) {
    std::optional<UpdaterController::Result> result;
    QObject::connect(&updater, &UpdaterController::checkFinished,
                     [&](const UpdaterController::Result& r) { result = r; });
    updater.checkForUpdates();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    // After a timeout the expectation above has already failed the test; the default Result only
    // spares the caller from reading an empty optional.
    return result.value_or(UpdaterController::Result{});
}

// Where one check is pointed.
enum class Feed { served, none, closedPort, notWeb, plainHttp };

// Builds the address from the running server's own URL, changing one part at a time. For plainHttp
// the host, port and path stay as they are, so a refusal can rest on the scheme alone. An empty
// optional stands for a controller that has no feed.
std::optional<QString> feedAddress(Feed feed, const test::FeedServer& server) {
    QUrl url = server.url();
    switch (feed) {
    case Feed::served:
        return url.toString();
    case Feed::none:
        return std::nullopt;
    case Feed::closedPort:
        url.setPort(1); // nothing listens there
        return url.toString();
    case Feed::notWeb:
        return QStringLiteral("file:///etc/passwd");
    case Feed::plainHttp:
        url.setScheme(QStringLiteral("http"));
        return url.toString();
    }
    // Reached only by a value outside the enumerators, as each named case returns above.
    return std::nullopt;
}

TEST(UpdaterControllerTest, EachCheckEndsInItsOutcomeAndDialog) {
    using Outcome = UpdaterController::Outcome;
    const struct {
        const char* name;
        Feed feed;
        // A null body selects the oversized feed, which is built at run time because its length
        // depends on maximumFeedBytes.
        const char* body;
        int status;
        Outcome outcome;
        const char* dialog;
        const char* shown; // the version handed to the user driver, if any
        // Tells apart failures that share one outcome and one dialog text: 0 means the server
        // counted no request, 1 means it was asked and its answer was refused.
        int requests;
        int dripMs = 0; // the server sends its body a byte at a time
    } cases[] = {
        {"up to date", Feed::served, R"({"version": "0.1.0", "page": "https://example.org/karvo/0.1.0"})",
         200, Outcome::upToDate, "คุณใช้เวอร์ชันล่าสุดแล้ว", nullptr, 1},
        {"newer version", Feed::served,
         R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1", "notes": "ใหม่"})", 200,
         Outcome::updateAvailable, "มีเวอร์ชันใหม่ 0.3.1", "0.3.1", 1},
        {"no feed in this build", Feed::none, "", 200, Outcome::couldNotCheck, "ตรวจหาอัปเดตไม่ได้", nullptr, 0},
        {"feed gone", Feed::served, "gone", 404, Outcome::couldNotCheck, "ตรวจหาอัปเดตไม่ได้", nullptr, 1},
        {"not a feed", Feed::served, "<html>not a feed</html>", 200, Outcome::couldNotCheck,
         "ตรวจหาอัปเดตไม่ได้", nullptr, 1},
        {"connection refused", Feed::closedPort, "", 200, Outcome::couldNotCheck, "ตรวจหาอัปเดตไม่ได้", nullptr,
         0},
        {"not a web address", Feed::notWeb, "", 200, Outcome::couldNotCheck, "ตรวจหาอัปเดตไม่ได้", nullptr, 0},
        {"plain http is never asked", Feed::plainHttp,
         R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1"})", 200, Outcome::couldNotCheck,
         "ตรวจหาอัปเดตไม่ได้", nullptr, 0},
        {"a download page on plain http", Feed::served,
         R"({"version": "0.3.1", "page": "http://example.org/karvo/0.3.1"})", 200, Outcome::couldNotCheck,
         "ตรวจหาอัปเดตไม่ได้", nullptr, 1},
        {"a body larger than any feed", Feed::served, nullptr, 200, Outcome::couldNotCheck, "ตรวจหาอัปเดตไม่ได้",
         nullptr, 1},
        {"a server that drips its answer", Feed::served,
         R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1", "notes": "ใหม่"})", 200,
         Outcome::couldNotCheck, "ตรวจหาอัปเดตไม่ได้", nullptr, 1, 40},
    };
    // A valid feed padded past the limit: refused for its size, not its content.
    const QByteArray oversized =
        R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1", "notes": ")" +
        QByteArray(UpdaterController::maximumFeedBytes, 'x') + R"("})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Server, delegate and controller are made anew for each row, so the request count and the
        // list of shown versions start empty.
        test::FeedServer server;
        server.setFeed(c.body ? QByteArray(c.body) : oversized, c.status);
        server.dripBody(c.dripMs);
        RecordingDelegate delegate;
        UpdaterController updater(feedAddress(c.feed, server), QStringLiteral("0.1.0"), false, &delegate,
                                  nullptr);
        // The dripped body is 88 bytes long, which at 40 ms a byte takes about 3.5 s against a
        // deadline of 1 s. The deadline is set for the other rows too, so their checks have to end
        // within it.
        updater.setCheckDeadline(1000); // well before the dripped body would be whole
        EXPECT_EQ(check(updater).outcome, c.outcome);
        // The dialog is dereferenced next, so a null one has to stop the test here; the rows after
        // it are then not run.
        ASSERT_NE(updater.resultDialog(), nullptr);
        EXPECT_EQ(updater.resultDialog()->text(), QString::fromUtf8(c.dialog));
        EXPECT_EQ(delegate.shown, c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList{});
        EXPECT_EQ(server.requests(), c.requests);
    }
}

TEST(UpdaterControllerTest, MarkupInTheFeedIsShownAsItsOwnText) {
    const QString notes = QStringLiteral("<b>แก้ไข</b> <a href=\"https://evil.example/\">ดาวน์โหลดที่นี่</a>");
    test::FeedServer server;
    // QJsonDocument takes only an array or an object at the top, so the notes are wrapped in an
    // array and the brackets cut off again: ["..."] becomes "...". This leaves a JSON string
    // literal with the quotes inside the notes escaped.
    server.setFeed(R"({"version": "0.3.1<img src=x>", "page": "https://example.org/karvo/0.3.1", "notes": )" +
                   QJsonDocument(QJsonArray{notes}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "}");
    RecordingDelegate delegate;
    UpdaterController updater(server.url().toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    ASSERT_EQ(check(updater).outcome, UpdaterController::Outcome::updateAvailable);
    QMessageBox* dialog = updater.resultDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("มีเวอร์ชันใหม่ 0.3.1"));
    EXPECT_TRUE(dialog->informativeText().startsWith(notes));
    bool notesLabel = false;
    // A QLabel left on its default format would guess from the text whether to render it as rich
    // text, so every label in the dialog is checked, not just the one with the notes.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
        notesLabel = notesLabel || label->text().contains(notes);
    }
    // Without this the loop would pass even if no label carried the notes.
    EXPECT_TRUE(notesLabel);
}

TEST(UpdaterControllerTest, AnOutcomeHeldDuringARunIsShownWhenItEnds) {
    test::FeedServer server;
    server.setFeed(R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1"})");
    RecordingDelegate delegate;
    UpdaterController updater(server.url().toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    // Set before the check starts, so the outcome arrives while showing is held. checkFinished is
    // still emitted; only the dialog and the delegate's notice wait.
    updater.holdShowing(true);
    EXPECT_EQ(check(updater).outcome, UpdaterController::Outcome::updateAvailable);
    EXPECT_EQ(updater.resultDialog(), nullptr);
    EXPECT_TRUE(delegate.shown.isEmpty()) << "the notice that brings the window to the front waits too";

    // The dialog and the notice must be there as soon as this call returns, since the event loop
    // is not run again before they are read.
    updater.holdShowing(false);
    ASSERT_NE(updater.resultDialog(), nullptr);
    EXPECT_EQ(updater.resultDialog()->text(), QStringLiteral("มีเวอร์ชันใหม่ 0.3.1"));
    EXPECT_EQ(delegate.shown, QStringList{QStringLiteral("0.3.1")});
}

TEST(UpdaterControllerTest, NewerVersionOpensItsPageOnlyFromTheDialogButton) {
    test::FeedServer server;
    server.setFeed(R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1", "notes": "ใหม่"})");
    RecordingDelegate delegate;
    UpdaterController updater(server.url().toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    QList<QUrl> opened;
    // Takes the place of opening a real browser and records each address asked for.
    updater.setPageOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    check(updater);
    QMessageBox* dialog = updater.resultDialog();
    ASSERT_NE(dialog, nullptr);
    // Neither the finished check nor the dialog's appearance may open the page.
    EXPECT_TRUE(opened.isEmpty());
    QAbstractButton* open = nullptr;
    for (QAbstractButton* button : dialog->buttons())
        if (button->text() == QStringLiteral("เปิดหน้าดาวน์โหลด"))
            open = button;
    // Stays null if no button carries the expected label, and click() needs one.
    ASSERT_NE(open, nullptr);
    // click() emits its signal before it returns, so the recorded address can be read at once.
    open->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/karvo/0.3.1"))});
}

} // namespace
} // namespace karvo
