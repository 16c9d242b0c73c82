#include "XClipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <condition_variable>

namespace karvo::linux_desktop {

namespace {

// Chromium reads a pasted value twice, 10-50 ms apart (once for the page's paste event,
// once to insert it); replacing the offer between the two reads pastes the new one.
constexpr std::chrono::milliseconds readsQuietAfter{100};

} // namespace

struct XClipboard::Offer {
    std::mutex mutex;
    std::condition_variable takenChanged;
    bool taken = false;
    std::optional<std::chrono::steady_clock::time_point> lastRead;

    void markTaken() {
        std::lock_guard lock(mutex);
        taken = true;
        lastRead = std::chrono::steady_clock::now();
        takenChanged.notify_all();
    }

    // The moment the browser is taken to be done with this offer; none when it never read it.
    std::optional<std::chrono::steady_clock::time_point> readsDoneAt() {
        std::lock_guard lock(mutex);
        if (!lastRead)
            return std::nullopt;
        return *lastRead + readsQuietAfter;
    }
};

namespace {

// Clipboard managers (KDE's and others) skip offers carrying this hint.
const QString secretHint = QStringLiteral("x-kde-passwordManagerHint");

// Set while this process reads its own offer, which is not a paste.
bool readingOwnOffer = false;

class TrackedMimeData final : public QMimeData {
public:
    explicit TrackedMimeData(std::shared_ptr<XClipboard::Offer> offer) : offer_(std::move(offer)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!readingOwnOffer && mimeType != secretHint)
            offer_->markTaken();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<XClipboard::Offer> offer_;
};

QGuiApplication* guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

bool onGuiThread() {
    auto* app = guiApplication();
    return app && QThread::currentThread() == app->thread();
}

// Runs f on the GUI thread and waits; directly when already there (shutdown restores
// the clipboard from the GUI thread). False when there is no GUI application.
template <typename F>
bool onGuiThreadWait(F f) {
    auto* app = guiApplication();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, std::move(f), Qt::BlockingQueuedConnection);
    return true;
}

} // namespace

XClipboard::XClipboard() = default;
XClipboard::~XClipboard() = default;

void XClipboard::awaitReadsDone() {
    std::shared_ptr<Offer> offer;
    {
        std::lock_guard lock(mutex_);
        offer = current_;
    }
    if (!offer)
        return;
    // WORKAROUND: the browser's second read of a pasted value must not take what replaces it.
    // Each read moves the moment on; on the GUI thread the reads are served by this very
    // thread's event loop.
    const bool gui = onGuiThread();
    while (auto doneAt = offer->readsDoneAt()) {
        if (std::chrono::steady_clock::now() >= *doneAt)
            return;
        if (gui) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        } else {
            std::unique_lock lock(offer->mutex);
            offer->takenChanged.wait_until(lock, *doneAt);
        }
    }
}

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

void XClipboard::clear() {
    awaitReadsDone();
    {
        std::lock_guard lock(mutex_);
        current_.reset();
    }
    onGuiThreadWait([] { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); });
}

void XClipboard::write(const std::string& text, PasteboardContent kind) {
    awaitReadsDone();
    auto offer = std::make_shared<Offer>();
    {
        std::lock_guard lock(mutex_);
        current_ = offer;
    }
    onGuiThreadWait([&] {
        auto* data = new TrackedMimeData(offer);
        data->setText(QString::fromStdString(text));
        if (kind == PasteboardContent::transientValue)
            data->setData(secretHint, QByteArrayLiteral("secret"));
        // The clipboard takes ownership of data.
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    });
}

void XClipboard::armPaste() {
    std::shared_ptr<Offer> offer;
    {
        std::lock_guard lock(mutex_);
        offer = current_;
    }
    if (!offer)
        return;
    std::lock_guard lock(offer->mutex);
    offer->taken = false;
}

void XClipboard::waitUntilTaken(std::chrono::milliseconds timeout) {
    std::shared_ptr<Offer> offer;
    {
        std::lock_guard lock(mutex_);
        offer = current_;
    }
    if (!offer)
        return;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (onGuiThread()) {
        // The request is served by this very thread's event loop.
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(offer->mutex);
                if (offer->taken)
                    return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return;
    }
    std::unique_lock lock(offer->mutex);
    offer->takenChanged.wait_until(lock, deadline, [&] { return offer->taken; });
}

} // namespace karvo::linux_desktop
