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

// Formats Qt makes up from others on reading (an image as a Qt image); offering them back
// would duplicate what the real format already carries.
bool isQtInternalFormat(const QString& type) { return type.startsWith(QLatin1String("application/x-qt-")); }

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

void XClipboard::replaceOffer(const std::function<void(QMimeData&)>& fill) {
    settlePaste(pasteTakenTimeout);
    awaitReadsDone();
    auto offer = fill ? std::make_shared<Offer>() : nullptr;
    {
        std::lock_guard lock(mutex_);
        current_ = offer;
        pasteOwed_ = false;
    }
    onGuiThreadWait([&] {
        if (!offer) {
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
            return;
        }
        auto* data = new TrackedMimeData(offer);
        fill(*data);
        // The clipboard takes ownership of data.
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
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
    std::optional<ClipboardContents> result;
    onGuiThreadWait([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        ClipboardItem item;
        std::size_t total = 0;
        readingOwnOffer = true;
        const QStringList formats = data ? data->formats() : QStringList();
        for (const QString& type : formats) {
            if (isQtInternalFormat(type))
                continue;
            const QByteArray bytes = data->data(type);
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
    replaceOffer([&](QMimeData& data) {
        // X has one item; a second one (only macOS has several) cannot be offered.
        for (const ClipboardFormat& format : contents.front().formats)
            data.setData(QString::fromStdString(format.type), QByteArray::fromStdString(format.data));
        // The teacher's own data is in a clipboard history already; do not record it twice.
        if (!data.hasFormat(secretHint))
            data.setData(secretHint, QByteArrayLiteral("secret"));
    });
}

bool XClipboard::stillOurs() {
    bool ours = false;
    onGuiThreadWait([&] { ours = QGuiApplication::clipboard()->ownsClipboard(); });
    return ours;
}

void XClipboard::armPaste() {
    std::shared_ptr<Offer> offer;
    {
        std::lock_guard lock(mutex_);
        offer = current_;
        pasteOwed_ = offer != nullptr;
    }
    if (!offer)
        return;
    std::lock_guard lock(offer->mutex);
    offer->taken = false;
}

std::shared_ptr<XClipboard::Offer> XClipboard::owedOffer() {
    std::lock_guard lock(mutex_);
    if (!pasteOwed_)
        return nullptr;
    pasteOwed_ = false;
    return current_;
}

void XClipboard::settlePaste(std::chrono::milliseconds timeout) {
    const std::shared_ptr<Offer> offer = owedOffer();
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
