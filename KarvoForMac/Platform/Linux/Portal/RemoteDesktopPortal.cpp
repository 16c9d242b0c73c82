/*
 * Sets up a keyboard session with the desktop portal as a chain of asynchronous D-Bus requests,
 * then sends key events into it with blocking calls. ask() issues CreateSession, whose answer
 * leads to SelectDevices and then to Start; each step hands request() a continuation, which
 * finishRequest() runs on an answer, a failed call or a timeout. A non-empty requestPath_ marks a
 * request as pending, so answers that come after it is cleared are ignored. The session path is
 * shared with the threads that send keys and is touched only under sessionMutex_; the state is
 * atomic.
 */
#include "RemoteDesktopPortal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSettings>

namespace karvo::linux_desktop::portal {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

constexpr std::uint32_t keyboardDevice = 1;
constexpr std::uint32_t persistUntilRevoked = 2;
constexpr std::uint32_t responseSuccess = 0;
// Also used here for a request that got no usable answer: a timeout, a failed call or a session
// closed during setup reaches the continuation as this code.
constexpr std::uint32_t responseOther = 2;
// A key event is a local call that the portal forwards at once.
constexpr int notifyTimeoutMs = 2000;
// Reading the version may start the portal (D-Bus activation) once.
constexpr int versionTimeoutMs = 3000;
constexpr std::uint32_t leftShift = 42;
// Bounds how long the destructor can block on a portal that does not answer Close.
constexpr int closeTimeoutMs = 1000;

// Request and session paths are made of the bus name and the token: tokens stay unique in
// the process, whichever of its portal objects asks.
QString nextToken(const char* kind) {
    // One count serves both kinds: the first ask() in a process makes karvo_session_1, then
    // karvo_request_2 for its CreateSession call.
    static std::atomic<std::uint64_t> count{0};
    return QStringLiteral("karvo_%1_%2").arg(QString::fromLatin1(kind)).arg(++count);
}

} // namespace

RemoteDesktopPortal::RemoteDesktopPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    requestTimer_.setSingleShot(true);
    connect(&requestTimer_, &QTimer::timeout, this, [this] {
        // Must come first: it needs requestPath_, which finishRequest() clears.
        closeRequest();
        finishRequest(responseOther, {});
    });
}

RemoteDesktopPortal::~RemoteDesktopPortal() { end(/*wait=*/true); }

std::optional<std::uint32_t> RemoteDesktopPortal::version() {
    if (versionRead_)
        return version_;
    // Set before the call, so a failure is remembered too: later calls return at once instead of
    // blocking for the timeout again.
    versionRead_ = true;
    if (!bus_.isConnected())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << remoteDesktop << QStringLiteral("version");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, versionTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get wraps the value in a D-Bus variant, which has to be unwrapped before the
    // number can be read.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (ok && number > 0)
        version_ = number;
    return version_;
}

void RemoteDesktopPortal::setState(State state) {
    // exchange() hands back the old state in the same atomic step, so setting a state that already
    // holds emits nothing.
    if (state_.exchange(state) != state)
        emit stateChanged(state);
}

Refusal RemoteDesktopPortal::consent(bool prompt) {
    switch (state()) {
    case State::ready:
        return Refusal::none;
    case State::asking:
        return Refusal::portalConsentAsked;
    case State::missing:
        return Refusal::portalMissing;
    case State::refused:
        // Back to idle whatever prompt says: this call reports the refusal, and the next one can
        // reach ask().
        setState(State::idle);
        return Refusal::portalConsentRefused;
    case State::idle:
        break;
    }
    if (!prompt)
        return Refusal::portalConsentAsked;
    ask();
    // Answers arrive through the event loop, after this returns, so a run is told to wait for
    // consent even where a stored token spares the teacher the dialog.
    return state() == State::missing ? Refusal::portalMissing : Refusal::portalConsentAsked;
}

void RemoteDesktopPortal::ask() {
    const State now = state();
    if (now == State::asking || now == State::ready)
        return;
    if (!version()) {
        setState(State::missing);
        return;
    }
    // Set before the request goes out: a second ask() then stops at the check above instead of
    // overwriting the pending path and continuation.
    setState(State::asking);
    const QString token = nextToken("session");
    request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), token}},
            stepTimeout, [this](uint response, const QVariantMap& results) {
                // The path comes from the answer, not from our token; a success without a path
                // counts as refused, as there would be nothing to send keys to.
                const QString session = results.value(QStringLiteral("session_handle")).toString();
                if (response != responseSuccess || session.isEmpty())
                    return setState(State::refused);
                {
                    std::lock_guard lock(sessionMutex_);
                    session_ = session;
                }
                bus_.connect(service, session, sessionInterface, QStringLiteral("Closed"), this,
                             SLOT(onSessionClosed(QDBusMessage)));
                selectDevices();
            });
}

void RemoteDesktopPortal::selectDevices() {
    QVariantMap options{{QStringLiteral("types"), QVariant::fromValue(keyboardDevice)}};
    // ask() has already read the version, so this is the remembered value and costs no bus call.
    if (version().value_or(0) >= 2) {
        options.insert(QStringLiteral("persist_mode"), QVariant::fromValue(persistUntilRevoked));
        const QString token = QSettings().value(QString::fromLatin1(restoreTokenKey)).toString();
        if (!token.isEmpty())
            options.insert(QStringLiteral("restore_token"), token);
    }
    QString session;
    {
        std::lock_guard lock(sessionMutex_);
        session = session_;
    }
    request(QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(session))}, options,
            stepTimeout, [this](uint response, const QVariantMap&) {
                if (response != responseSuccess) {
                    // The session goes before the state changes, so whoever hears of the refusal
                    // finds none left over.
                    dropSession();
                    return setState(State::refused);
                }
                start();
            });
}

void RemoteDesktopPortal::start() {
    QString session;
    {
        std::lock_guard lock(sessionMutex_);
        session = session_;
    }
    // No parent window: the dialog is the desktop's own, in front of everything.
    request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(session)), QString()}, {},
            consentTimeout, [this](uint response, const QVariantMap& results) {
                // A bit mask, 0 when the entry is absent. With keyboardDevice 1, an answer of 3
                // passes and 2 is treated as refused, even though the response says success.
                const uint devices = results.value(QStringLiteral("devices")).toUInt();
                if (response != responseSuccess || (devices & keyboardDevice) == 0) {
                    // Refused, failed or unanswered: the session goes, the next run asks again.
                    dropSession();
                    return setState(State::refused);
                }
                // A token is single-use: the one in the answer replaces the one handed in.
                const QString token = results.value(QStringLiteral("restore_token")).toString();
                if (!token.isEmpty())
                    QSettings().setValue(QString::fromLatin1(restoreTokenKey), token);
                // Has to precede the Shift below: notify() sends nothing in any other state.
                setState(State::ready);
                // WORKAROUND: mutter drops the first key of a session; a Shift costs nothing.
                notifyKeycode(leftShift, true);
                notifyKeycode(leftShift, false);
            });
}

void RemoteDesktopPortal::request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                                  std::chrono::milliseconds timeout, Answer then) {
    // The Request's path follows from our bus name and the token; listening before the call
    // keeps a quick answer from going unheard.
    const QString token = nextToken("request");
    // The bus name ":1.42" becomes "1_42": the colon is cut off and dots, not allowed in an object
    // path, turn into underscores.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    requestPath_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    answer_ = std::move(then);
    bus_.connect(service, requestPath_, requestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap)));
    requestTimer_.start(timeout);

    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(service, desktopPath, remoteDesktop, method);
    // The options map is the last argument of each method used here; for CreateSession it is the
    // only one.
    arguments << options;
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, expected = requestPath_](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                // The request may be over by now (answered, timed out or closed) and another
                // begun. Without this check a late error would fail the wrong step.
                if (requestPath_ != expected)
                    return;
                const QDBusPendingReply<QDBusObjectPath> reply = *done;
                if (reply.isError())
                    return finishRequest(responseOther, {});
                const QString handle = reply.value().path();
                if (handle != expected) {
                    // An older portal chose its own path: listen there instead.
                    bus_.disconnect(service, expected, requestInterface, QStringLiteral("Response"), this,
                                    SLOT(onResponse(uint, QVariantMap)));
                    // finishRequest() and closeRequest() work from this path, so it has to follow
                    // the one the portal really uses.
                    requestPath_ = handle;
                    bus_.connect(service, handle, requestInterface, QStringLiteral("Response"), this,
                                 SLOT(onResponse(uint, QVariantMap)));
                }
            });
}

void RemoteDesktopPortal::onResponse(uint response, const QVariantMap& results) {
    finishRequest(response, results);
}

void RemoteDesktopPortal::finishRequest(uint response, const QVariantMap& results) {
    if (requestPath_.isEmpty())
        return;
    requestTimer_.stop();
    bus_.disconnect(service, requestPath_, requestInterface, QStringLiteral("Response"), this,
                    SLOT(onResponse(uint, QVariantMap)));
    requestPath_.clear();
    // Moved out, with the path already cleared, before it runs: the continuation usually starts
    // the next request, which fills these same members. Clearing them afterwards would wipe that
    // request.
    Answer answer = std::move(answer_);
    answer_ = nullptr;
    if (answer)
        answer(response, results);
}

void RemoteDesktopPortal::closeRequest() {
    // Takes the request's dialog off the screen: left up, its answer would go unheard, and
    // the teacher would answer it instead of the next run's.
    if (!requestPath_.isEmpty())
        bus_.asyncCall(
            QDBusMessage::createMethodCall(service, requestPath_, requestInterface, QStringLiteral("Close")));
}

void RemoteDesktopPortal::dropSession(bool wait) {
    QString session;
    {
        std::lock_guard lock(sessionMutex_);
        // Taken and emptied under one lock, so other threads find no session from here on, before
        // Close is sent. The state is left to the caller.
        session.swap(session_);
    }
    if (session.isEmpty())
        return;
    bus_.disconnect(service, session, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QDBusMessage)));
    const QDBusMessage closeCall =
        QDBusMessage::createMethodCall(service, session, sessionInterface, QStringLiteral("Close"));
    if (wait)
        bus_.call(closeCall, QDBus::Block, closeTimeoutMs);
    else
        bus_.asyncCall(closeCall);
}

void RemoteDesktopPortal::onSessionClosed(const QDBusMessage& signal) {
    {
        std::lock_guard lock(sessionMutex_);
        if (session_.isEmpty() || signal.path() != session_)
            return; // one we dropped ourselves
        // Cleared before the pending step is failed, so its dropSession() finds nothing and sends
        // no Close to a session that is already gone.
        session_.clear();
    }
    // Closed while being set up: the pending step fails (and says refused). Closed once
    // ready: the desktop ended it (the teacher stopped sharing); the next run asks again.
    if (!requestPath_.isEmpty())
        return finishRequest(responseOther, {});
    setState(State::idle);
}

void RemoteDesktopPortal::close() { end(/*wait=*/false); }

void RemoteDesktopPortal::end(bool wait) {
    if (!requestPath_.isEmpty()) {
        closeRequest();
        requestTimer_.stop();
        bus_.disconnect(service, requestPath_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
        requestPath_.clear();
        // Dropped without being run, unlike in finishRequest(): ending the session ourselves must
        // not be reported as a refusal.
        answer_ = nullptr;
    }
    dropSession(wait);
    // Refused and missing stay as they are: a refusal not yet told still reaches the next
    // consent().
    if (state() == State::ready || state() == State::asking)
        setState(State::idle);
}

bool RemoteDesktopPortal::notifyKeycode(std::uint32_t evdevCode, bool pressed) {
    return notify("NotifyKeyboardKeycode", evdevCode, pressed);
}

bool RemoteDesktopPortal::notifyKeysym(std::uint32_t keysym, bool pressed) {
    return notify("NotifyKeyboardKeysym", keysym, pressed);
}

bool RemoteDesktopPortal::notify(const char* method, std::uint32_t value, bool pressed) {
    QString session;
    {
        // Copied so that the lock is not held during the bus call, which may take two seconds and
        // would stall the main thread in dropSession().
        std::lock_guard lock(sessionMutex_);
        session = session_;
    }
    if (session.isEmpty() || state() != State::ready)
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, desktopPath, remoteDesktop, QString::fromLatin1(method));
    // D-Bus matches argument types exactly: the code or keysym goes as a signed integer, the
    // pressed flag as an unsigned 1 or 0.
    call << QVariant::fromValue(QDBusObjectPath(session)) << QVariantMap() << static_cast<int>(value)
         << static_cast<uint>(pressed ? 1 : 0);
    // Waiting for the reply keeps a caller's press ahead of its release. A timeout yields an error
    // message, so it returns false like a refused call.
    return bus_.call(call, QDBus::Block, notifyTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace karvo::linux_desktop::portal
