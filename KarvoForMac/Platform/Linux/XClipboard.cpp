#include "XClipboard.h"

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

// Formats Qt makes up from others on reading (an image as a Qt image); offering them back
// would duplicate what the real format already carries.
bool isQtInternalFormat(const QString& type) { return type.startsWith(QLatin1String("application/x-qt-")); }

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

XClipboard::XClipboard() = default;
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

void XClipboard::armPaste() { handshake_.arm(); }

void XClipboard::settlePaste(std::chrono::milliseconds timeout) { handshake_.settle(timeout, readsPump()); }

} // namespace karvo::linux_desktop
