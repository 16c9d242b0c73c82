#include "XClipboard.h"

#include "ClipboardFormats.h"
#include "ClipboardHandover.h"
#include "XSelectionReader.h"

#include "CrossThreadCall.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

namespace karvo::linux_desktop {

namespace {

// Clipboard managers (KDE's and others) skip offers carrying this hint.
const QString secretHint = QStringLiteral("x-kde-passwordManagerHint");

// Set while this process reads its own offer, which is not a paste.
bool readingOwnOffer = false;

class TrackedMimeData final : public QMimeData {
public:
    explicit TrackedMimeData(std::shared_ptr<OfferReads> offer) : offer_(std::move(offer)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!readingOwnOffer && mimeType != secretHint)
            offer_->markRead();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<OfferReads> offer_;
};

QGuiApplication* guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

bool onGuiThread() {
    auto* app = guiApplication();
    return app && QThread::currentThread() == app->thread();
}

// Never closed: the application's end is told by the calls it drops.
const std::shared_ptr<CallGate>& guiCalls() {
    static const auto gate = std::make_shared<CallGate>();
    return gate;
}

// Runs f on the GUI thread and waits, without a deadline; directly when already there
// (shutdown restores the clipboard from the GUI thread). False when there is no GUI
// application, or it went before running f (Qt then drops the queued call, which wakes us).
template <typename F>
bool onGuiThreadWait(F f) {
    auto* app = guiApplication();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        f();
        return true;
    }
    const auto post = [app](std::function<void()> job) {
        return QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
    };
    return callOnThread(post, guiCalls(), [&f] { f(); }, {std::nullopt, CallCaptures::borrowed}).has_value();
}

// While waiting on the GUI thread for reads, which this very thread's event loop serves;
// elsewhere no pump (the waiting thread sleeps until a read).
OfferReads::Pump readsPump() {
    if (!onGuiThread())
        return nullptr;
    return [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
}

// The same while the reads go quiet, which is not worth spinning for.
OfferReads::Pump quietPump() {
    if (!onGuiThread())
        return nullptr;
    return [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    };
}

} // namespace

XClipboard::XClipboard() {
    if (!onGuiThread())
        return;
    watching_ = std::make_unique<QObject>();
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, watching_.get(),
                     [changes = changes_](QClipboard::Mode mode) {
                         if (mode == QClipboard::Clipboard)
                             ++*changes;
                     });
}
XClipboard::~XClipboard() = default;

std::optional<std::string> XClipboard::text() {
    std::optional<std::string> result;
    onGuiThreadWait([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        readingOwnOffer = true;
        if (data && data->hasText())
            result = data->text().toStdString();
        readingOwnOffer = false;
    });
    return result;
}

void XClipboard::replaceOffer(const std::function<void(QMimeData&)>& fill) {
    settlePaste(pasteTakenTimeout);
    handshake_.awaitReadsDone(quietPump());
    auto offer = fill ? std::make_shared<OfferReads>() : nullptr;
    handshake_.replace(offer);
    onGuiThreadWait([&] {
        if (!offer) {
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
            return;
        }
        QClipboard* clipboard = QGuiApplication::clipboard();
        const unsigned long before = clipboardOwnerWindow();
        // Qt's own idea of owning is not the server's: the server is asked.
        const auto offerNow = [&] {
            auto* data = new TrackedMimeData(offer);
            fill(*data);
            // The clipboard takes ownership of data.
            clipboard->setMimeData(data, QClipboard::Clipboard);
            const unsigned long now = clipboardOwnerWindow();
            if (now == 0 || (now == before && before != ownerWindow_))
                return false;
            ownerWindow_ = now;
            return true;
        };
        if (offerNow())
            return;
        // Qt claims the selection with the time of the last event it saw. A copy made since
        // (the teacher's, during the countdown) holds a later claim, and the server keeps it:
        // the paste would take the teacher's copy for the value. A change on the root window,
        // which Qt watches, brings it the server's time now.
        announceServerTime();
        for (int attempt = 0; attempt < 20; ++attempt) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (offerNow())
                return;
        }
    });
}

void XClipboard::clear() { replaceOffer(nullptr); }

void XClipboard::write(const std::string& text, PasteboardContent kind) {
    replaceOffer([&](QMimeData& data) {
        data.setText(QString::fromStdString(text));
        if (kind == PasteboardContent::transientValue)
            data.setData(secretHint, QByteArrayLiteral("secret"));
    });
}

std::optional<ClipboardContents> XClipboard::contents(std::size_t limitBytes) {
    // Our own offer is read from this process: asking the X server for it would need the GUI
    // thread to answer, which may be the very thread waiting.
    if (stillOurs())
        return ownContents(limitBytes);
    return readClipboardSelection({clipboardSaveDeadline, limitBytes, clipboardMostFormats});
}

std::optional<ClipboardContents> XClipboard::ownContents(std::size_t limitBytes) {
    std::optional<ClipboardContents> result;
    onGuiThreadWait([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        ClipboardItem item;
        std::size_t total = 0;
        readingOwnOffer = true;
        const QStringList formats = data ? data->formats() : QStringList();
        for (const QString& type : formats) {
            if (!isKeptClipboardFormat(type.toStdString()))
                continue;
            const QByteArray bytes = data->data(type);
            if (bytes.isEmpty())
                continue;
            total += static_cast<std::size_t>(bytes.size());
            if (total > limitBytes) {
                readingOwnOffer = false;
                return;
            }
            item.formats.push_back({type.toStdString(), bytes.toStdString()});
        }
        readingOwnOffer = false;
        result = ClipboardContents{};
        if (!item.formats.empty())
            result->push_back(std::move(item));
    });
    return result;
}

void XClipboard::restore(const ClipboardContents& contents) {
    if (contents.empty())
        return clear();
    // Offered as it was, without the hint that keeps a value out of clipboard managers: the
    // teacher's copy is theirs to keep, also once we quit (a manager then takes it over).
    replaceOffer([&](QMimeData& data) {
        // X has one item; a second one (only macOS has several) cannot be offered.
        for (const ClipboardFormat& format : contents.front().formats)
            data.setData(QString::fromStdString(format.type), QByteArray::fromStdString(format.data));
    });
}

bool XClipboard::stillOurs() {
    bool ours = false;
    onGuiThreadWait([&] { ours = QGuiApplication::clipboard()->ownsClipboard(); });
    return ours && ownerWindow_ != 0 && clipboardOwnerWindow() == ownerWindow_;
}

std::optional<std::uint64_t> XClipboard::generation() {
    if (!watching_)
        return std::nullopt;
    return changes_->load();
}

bool XClipboard::concealed() {
    bool hinted = false;
    onGuiThreadWait([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        readingOwnOffer = true;
        hinted = data && data->hasFormat(secretHint);
        readingOwnOffer = false;
    });
    return hinted;
}

std::optional<long> XClipboard::handOverAtQuit(const std::string& keeperPath) {
    // Our own offer is read on this thread; a student's value is not the teacher's to keep.
    if (!onGuiThread() || !stillOurs() || concealed() || clipboardManagerRunning())
        return std::nullopt;
    const auto contents = ownContents(keeperMostBytes);
    if (!contents || contents->empty())
        return std::nullopt;
    std::vector<KeptFormat> formats;
    for (const ClipboardFormat& format : contents->front().formats)
        formats.push_back({format.type, format.data});
    // Past the deadline the quit goes on: the clipboard empties, as without a keeper.
    const auto pid = startClipboardKeeper(keeperPath, formats, std::chrono::milliseconds(1500));
    if (!pid)
        return std::nullopt;
    return static_cast<long>(*pid);
}

void XClipboard::armPaste() { handshake_.arm(); }

void XClipboard::pasteAnswered() { handshake_.answered(); }

void XClipboard::settlePaste(std::chrono::milliseconds timeout) { handshake_.settle(timeout, readsPump()); }

} // namespace karvo::linux_desktop
