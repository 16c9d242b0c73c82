#include "FeedServer.h"
#include "UpdateFeed.h"
#include "UpdaterController.h"

#include <gtest/gtest.h>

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
             R"({"page": "https://example.org/"})",                          // no version
             R"({"version": "soon", "page": "https://example.org/"})",       // no number
             R"({"version": "1.2", "page": "file:///usr/bin/update.sh"})",   // not a web page
             R"json({"version": "1.2", "page": "javascript:alert(1)"})json", //
             R"({"version": "1.2"})",                                        // no page
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseUpdateFeed(bad));
    }
}

TEST(UpdateFeed, ComparesDottedVersionsAsNumbers) {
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

class RecordingDelegate : public UpdaterUserDriverDelegate {
public:
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    void standardUserDriverWillHandleShowingUpdate(bool, const UpdateItem& update,
                                                   const UpdateUserState&) override {
        shown.push_back(update.version);
    }
    QStringList shown;
};

UpdaterController::Result check(UpdaterController& updater) {
    std::optional<UpdaterController::Result> result;
    QObject::connect(&updater, &UpdaterController::checkFinished,
                     [&](const UpdaterController::Result& r) { result = r; });
    updater.checkForUpdates();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    return result.value_or(UpdaterController::Result{});
}

// Where one check is pointed.
enum class Feed { served, none, closedPort, notWeb };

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
    }
    return std::nullopt;
}

TEST(UpdaterControllerTest, EachCheckEndsInItsOutcomeAndDialog) {
    using Outcome = UpdaterController::Outcome;
    const struct {
        const char* name;
        Feed feed;
        const char* body;
        int status;
        Outcome outcome;
        const char* dialog;
        const char* shown; // the version handed to the user driver, if any
        int requests;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FeedServer server;
        server.setFeed(c.body, c.status);
        RecordingDelegate delegate;
        UpdaterController updater(feedAddress(c.feed, server), QStringLiteral("0.1.0"), false, &delegate,
                                  nullptr);
        EXPECT_EQ(check(updater).outcome, c.outcome);
        ASSERT_NE(updater.resultDialog(), nullptr);
        EXPECT_EQ(updater.resultDialog()->text(), QString::fromUtf8(c.dialog));
        EXPECT_EQ(delegate.shown, c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList{});
        EXPECT_EQ(server.requests(), c.requests);
    }
}

TEST(UpdaterControllerTest, NewerVersionOpensItsPageOnlyFromTheDialogButton) {
    test::FeedServer server;
    server.setFeed(R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1", "notes": "ใหม่"})");
    RecordingDelegate delegate;
    UpdaterController updater(server.url().toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    QList<QUrl> opened;
    updater.setPageOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    check(updater);
    QMessageBox* dialog = updater.resultDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(opened.isEmpty());
    QAbstractButton* open = nullptr;
    for (QAbstractButton* button : dialog->buttons())
        if (button->text() == QStringLiteral("เปิดหน้าดาวน์โหลด"))
            open = button;
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/karvo/0.3.1"))});
}

} // namespace
} // namespace karvo
