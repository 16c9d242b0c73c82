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

class UpdaterControllerTest : public testing::Test {
protected:
    UpdaterController::Result check(UpdaterController& updater) {
        std::optional<UpdaterController::Result> result;
        QObject::connect(&updater, &UpdaterController::checkFinished,
                         [&](const UpdaterController::Result& r) { result = r; });
        updater.checkForUpdates();
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(UpdaterController::Result{});
    }

    test::FeedServer server;
    RecordingDelegate delegate;
};

TEST_F(UpdaterControllerTest, UpToDate) {
    server.setFeed(R"({"version": "0.1.0", "page": "https://example.org/karvo/0.1.0"})");
    UpdaterController updater(server.url().toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    EXPECT_EQ(check(updater).outcome, UpdaterController::Outcome::upToDate);
    ASSERT_NE(updater.resultDialog(), nullptr);
    EXPECT_EQ(updater.resultDialog()->text(), QStringLiteral("คุณใช้เวอร์ชันล่าสุดแล้ว"));
    EXPECT_TRUE(delegate.shown.isEmpty());
}

TEST_F(UpdaterControllerTest, NewerVersionOffersItsPageAndNothingElse) {
    server.setFeed(R"({"version": "0.3.1", "page": "https://example.org/karvo/0.3.1", "notes": "ใหม่"})");
    UpdaterController updater(server.url().toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    QList<QUrl> opened;
    updater.setPageOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const auto result = check(updater);
    EXPECT_EQ(result.outcome, UpdaterController::Outcome::updateAvailable);
    EXPECT_EQ(delegate.shown, QStringList{QStringLiteral("0.3.1")});
    QMessageBox* dialog = updater.resultDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("มีเวอร์ชันใหม่ 0.3.1"));
    EXPECT_TRUE(opened.isEmpty());
    QAbstractButton* open = nullptr;
    for (QAbstractButton* button : dialog->buttons())
        if (button->text() == QStringLiteral("เปิดหน้าดาวน์โหลด"))
            open = button;
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/karvo/0.3.1"))});
}

TEST_F(UpdaterControllerTest, CouldNotCheck) {
    UpdaterController noFeed(std::nullopt, QStringLiteral("0.1.0"), false, &delegate, nullptr);
    EXPECT_EQ(check(noFeed).outcome, UpdaterController::Outcome::couldNotCheck);
    EXPECT_EQ(noFeed.resultDialog()->text(), QStringLiteral("ตรวจหาอัปเดตไม่ได้"));

    server.setFeed("gone", 404);
    UpdaterController missing(server.url().toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    EXPECT_EQ(check(missing).outcome, UpdaterController::Outcome::couldNotCheck);

    server.setFeed("<html>not a feed</html>");
    UpdaterController garbled(server.url().toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    EXPECT_EQ(check(garbled).outcome, UpdaterController::Outcome::couldNotCheck);

    QUrl closed = server.url();
    closed.setPort(1); // nothing listens there
    UpdaterController refused(closed.toString(), QStringLiteral("0.1.0"), false, &delegate, nullptr);
    EXPECT_EQ(check(refused).outcome, UpdaterController::Outcome::couldNotCheck);

    UpdaterController notWeb(QStringLiteral("file:///etc/passwd"), QStringLiteral("0.1.0"), false, &delegate,
                             nullptr);
    EXPECT_EQ(check(notWeb).outcome, UpdaterController::Outcome::couldNotCheck);
    EXPECT_EQ(server.requests(), 2);
    EXPECT_TRUE(delegate.shown.isEmpty());
}

} // namespace
} // namespace karvo
