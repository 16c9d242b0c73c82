/*
 * Takes one update check at a time from request to dialog. startCheck refuses a bad address or
 * sends the request, judge turns the ended reply into a Result, present announces it and decides
 * whether the user hears of it, and show builds the box. Refusals go through present as well, so
 * checkFinished is emitted for them too. Scheduled and requested checks share this path and differ
 * only in the userInitiated flag carried along it.
 */
#include "UpdaterController.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace karvo {

namespace {
// A server silent this long has dropped the check.
constexpr int transferTimeoutMs = 15'000;
} // namespace

UpdaterController::UpdaterController(std::optional<QString> feed, QString currentVersion, bool startUpdater,
                                     UpdaterUserDriverDelegate* userDriverDelegate, QWidget* dialogParent,
                                     QObject* parent)
    : QObject(parent), feed_(std::move(feed)), currentVersion_(std::move(currentVersion)),
      started_(startUpdater), userDriverDelegate_(userDriverDelegate), dialogParent_(dialogParent),
      network_(new QNetworkAccessManager(this)),
      openPage_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    if (started_) {
        schedule_ = new QTimer(this);
        schedule_->setSingleShot(true);
        // The timer fires once and is armed again here, which lets the first wait (a minute)
        // differ from the later ones (a day).
        connect(schedule_, &QTimer::timeout, this, [this] {
            startCheck(false);
            schedule_->start(scheduledIntervalMs);
        });
        schedule_->start(firstScheduledCheckMs);
    }
}

UpdaterController::~UpdaterController() {
    // An outcome still on screen goes with the controller that showed it.
    delete dialog_;
}

void UpdaterController::checkForUpdates() { startCheck(true); }

void UpdaterController::startCheck(bool userInitiated) {
    if (inFlight_) {
        // One check at a time; a user's request makes the running one speak up.
        inFlightUserInitiated_ = inFlightUserInitiated_ || userInitiated;
        return;
    }
    // No feed gives an empty QUrl, which is invalid, so a missing address and a malformed one end
    // in the same refusal.
    const QUrl url = feed_ ? QUrl(feed_->trimmed(), QUrl::StrictMode) : QUrl();
    if (!url.isValid()) {
        present({Outcome::couldNotCheck, std::nullopt, QStringLiteral("ไม่มีที่อยู่สำหรับตรวจหาอัปเดตในแอปรุ่นนี้")},
                userInitiated);
        return;
    }
    if (!isSecureWebAddress(url)) {
        present({Outcome::couldNotCheck, std::nullopt,
                 QStringLiteral("ที่อยู่สำหรับตรวจหาอัปเดตไม่ปลอดภัย (ต้องขึ้นต้นด้วย https://)")},
                userInitiated);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A redirect may only lead to another https address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    inFlight_ = reply;
    inFlightUserInitiated_ = userInitiated;
    // The reason belongs to one check: left over from an earlier cut-off, it would make judge fail
    // this one too.
    abortReason_.clear();
    // The first reason wins. It is stored before abort(), since abort() can emit finished, and so
    // run judge, before it returns.
    const auto cutOff = [this, reply](const QString& reason) {
        if (abortReason_.isEmpty())
            abortReason_ = reason;
        reply->abort();
    };
    const QString tooLarge = QStringLiteral("ข้อมูลอัปเดตที่ได้รับใหญ่เกินไป");
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cutOff, tooLarge] {
        // A reply without a Content-Length reads as 0 and passes here; the count of received bytes
        // below catches it.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maximumFeedBytes)
            cutOff(tooLarge);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [cutOff, tooLarge](qint64 received, qint64) {
        if (received > maximumFeedBytes)
            cutOff(tooLarge);
    });
    // The transfer timeout restarts with every byte; a server that drips them meets this one.
    QTimer::singleShot(checkDeadline_, reply,
                       [cutOff] { cutOff(QStringLiteral("เซิร์ฟเวอร์อัปเดตตอบช้าเกินไป")); });
    // The flag is read when the reply ends, not now, so a user's request made meanwhile still
    // counts.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply] { onReplyFinished(reply, inFlightUserInitiated_); });
}

UpdaterController::Result UpdaterController::judge(QNetworkReply* reply) const {
    // Asked first: an aborted reply also carries an error, whose general text would hide the real
    // reason.
    if (!abortReason_.isEmpty())
        return {Outcome::couldNotCheck, std::nullopt, abortReason_};
    if (reply->error() != QNetworkReply::NoError)
        return {Outcome::couldNotCheck, std::nullopt, reply->errorString()};
    // One byte past the limit tells a full feed from an oversized one: 65536 bytes are parsed,
    // 65537 are refused.
    const QByteArray body = reply->read(maximumFeedBytes + 1);
    const auto update = body.size() <= maximumFeedBytes ? parseUpdateFeed(body) : std::nullopt;
    if (!update)
        return {Outcome::couldNotCheck, std::nullopt, QStringLiteral("ข้อมูลอัปเดตที่ได้รับไม่ถูกต้อง")};
    if (isNewerVersion(update->version, currentVersion_))
        return {Outcome::updateAvailable, update, {}};
    return {Outcome::upToDate, update, {}};
}

void UpdaterController::onReplyFinished(QNetworkReply* reply, bool userInitiated) {
    // Deleted later because this runs inside the reply's own signal. inFlight_ is cleared before
    // present, so a listener to checkFinished can start a new check.
    reply->deleteLater();
    inFlight_.clear();
    present(judge(reply), userInitiated);
}

void UpdaterController::holdShowing(bool held) {
    showingHeld_ = held;
    if (held || !heldOutcome_)
        return;
    // Emptied before showing, so the same outcome cannot be shown again by a later release.
    const auto [result, userInitiated] = *std::exchange(heldOutcome_, std::nullopt);
    show(result, userInitiated);
}

void UpdaterController::present(const Result& result, bool userInitiated) {
    // Emitted before any decision to stay quiet or wait, so listeners learn of an outcome even
    // when no dialog appears.
    emit checkFinished(result);
    // A scheduled check only speaks up for a newer version.
    if (!userInitiated && result.outcome != Outcome::updateAvailable)
        return;
    if (showingHeld_) {
        heldOutcome_.emplace(result, userInitiated); // the newest outcome is the one worth showing
        return;
    }
    show(result, userInitiated);
}

void UpdaterController::show(const Result& result, bool userInitiated) {
    if (result.outcome == Outcome::updateAvailable && userDriverDelegate_)
        userDriverDelegate_->standardUserDriverWillHandleShowingUpdate(true, *result.update,
                                                                       UpdateUserState{userInitiated});
    // One result dialog at a time: the older box closes, and its WA_DeleteOnClose attribute frees
    // it.
    if (dialog_)
        dialog_->close();

    auto* box = new QMessageBox(dialogParent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("ตรวจหาอัปเดต"));
    switch (result.outcome) {
    case Outcome::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("คุณใช้เวอร์ชันล่าสุดแล้ว"));
        box->setInformativeText(QStringLiteral("เวอร์ชัน ") + currentVersion_);
        box->addButton(QStringLiteral("ตกลง"), QMessageBox::AcceptRole);
        break;
    case Outcome::updateAvailable: {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("มีเวอร์ชันใหม่ ") + result.update->version);
        QString details = QStringLiteral("เวอร์ชันที่ใช้อยู่ ") + currentVersion_;
        if (!result.update->notes.isEmpty())
            details = result.update->notes + QStringLiteral("\n\n") + details;
        box->setInformativeText(details);
        QPushButton* open = box->addButton(QStringLiteral("เปิดหน้าดาวน์โหลด"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("ภายหลัง"), QMessageBox::RejectRole);
        box->setDefaultButton(open);
        // Copied for the click handler, which runs after show has returned, when result may be
        // gone.
        const QUrl page = result.update->page;
        connect(open, &QPushButton::clicked, this, [this, page] { openPage_(page); });
        if (!userInitiated)
            box->setAttribute(Qt::WA_ShowWithoutActivating);
        break;
    }
    case Outcome::couldNotCheck:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("ตรวจหาอัปเดตไม่ได้"));
        box->setInformativeText(result.reason);
        box->addButton(QStringLiteral("ตกลง"), QMessageBox::AcceptRole);
        break;
    }
    // The version, notes and reasons come from the network: shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    // The informative text has a label of its own, created by setInformativeText, so this loop
    // must come after the switch.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    for (QAbstractButton* button : box->buttons())
        button->setAccessibleName(button->text());
    dialog_ = box;
    // open() does not wait for an answer; the buttons and the delete-on-close attribute finish the
    // work later.
    box->open();
}

} // namespace karvo
