/*
 * Plays the portal over D-Bus from a QThread of its own, so a test thread blocked in a call still
 * gets its answer. CreateSession, SelectDevices and Start return a request path at once, and
 * answerLater sends the Response signal on that path from a later turn of the event loop. Key
 * events are recorded as they come in and may be answered with a delay. State that the test's
 * thread reads or changes meanwhile is guarded by mutex_.
 */
#include "FakePortal.h"

#include <QTimer>

#include <thread>

namespace karvo::linux_desktop::portal::test {

// The Session object of the one session the fake holds.
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    explicit FakeSession(FakePortal& portal) : portal_(portal) {}

public slots:
    // Only counts the call; the object stays exported until the next CreateSession or the
    // destructor deletes it.
    void Close() { portal_.sessionCloseCalled(); }

private:
    FakePortal& portal_;
};

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

FakePortal::FakePortal(uint version)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("karvo-fake-portal"))),
      version_(version) {
    thread_.start();
    // Done before registerObject, because QtDBus runs an object's slots in the thread the object
    // lives in.
    moveToThread(&thread_);
    bus_.registerObject(desktopPath, this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    // The name is claimed last, so a client that sees the service also finds its object.
    bus_.registerService(service);
}

FakePortal::~FakePortal() {
    // Stopping the thread first means no slot runs during the teardown, which is why the members
    // below are used without the lock. wait() also sits out a late key answer still sleeping in
    // recordKey.
    thread_.quit();
    thread_.wait();
    bus_.unregisterService(service);
    bus_.unregisterObject(desktopPath);
    if (!session_.isEmpty())
        bus_.unregisterObject(session_);
    delete sessionObject_;
    QDBusConnection::disconnectFromBus(QStringLiteral("karvo-fake-portal"));
}

// The path follows from the caller's bus name and its token, so a client can subscribe before it
// calls: sender ":1.42" with token "t7" gives ".../request/1_42/t7".
QDBusObjectPath FakePortal::answerLater(const QDBusMessage& call, const QVariantMap& options, uint response,
                                        QVariantMap results) {
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(sender, options.value(QStringLiteral("handle_token")).toString());
    // The zero timer fires only after the calling slot has returned, so the reply with the path
    // goes out before the signal.
    QTimer::singleShot(0, this, [this, path, response, results = std::move(results)] {
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        bus_.send(signal);
    });
    return QDBusObjectPath(path);
}

QDBusObjectPath FakePortal::CreateSession(const QVariantMap& options, const QDBusMessage& call) {
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Held to the end, which is fine because answerLater only schedules and does not take mutex_.
    std::lock_guard lock(mutex_);
    session_ = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                   .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
    // One session is kept at a time; the previous object goes before its successor is registered.
    // On the first call this deletes a null pointer, which does nothing.
    delete sessionObject_;
    sessionObject_ = new FakeSession(*this);
    bus_.registerObject(session_, sessionObject_, QDBusConnection::ExportAllSlots);
    return answerLater(call, options, 0, {{QStringLiteral("session_handle"), session_}});
}

QDBusObjectPath FakePortal::SelectDevices(const QDBusObjectPath&, const QVariantMap& options,
                                          const QDBusMessage& call) {
    {
        std::lock_guard lock(mutex_);
        selectOptions_ = options;
    }
    return answerLater(call, options, 0, {});
}

QDBusObjectPath FakePortal::Start(const QDBusObjectPath&, const QString&, const QVariantMap& options,
                                  const QDBusMessage& call) {
    std::lock_guard lock(mutex_);
    // The caller gets the usual request path, but no signal is scheduled, so its wait for consent
    // stays open.
    if (!consentAnswer_) {
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value(QStringLiteral("handle_token")).toString()));
    }
    QVariantMap results;
    if (*consentAnswer_ == 0) {
        results.insert(QStringLiteral("devices"), QVariant::fromValue(uint(1)));
        // The counter moves only when a token is issued: the first grant gives "token-1", the next
        // "token-2".
        if (version_ >= 2)
            results.insert(QStringLiteral("restore_token"), QStringLiteral("token-%1").arg(++tokens_));
    }
    return answerLater(call, options, *consentAnswer_, results);
}

void FakePortal::NotifyKeyboardKeycode(const QDBusObjectPath&, const QVariantMap&, int keycode, uint state) {
    recordKey({true, keycode, state != 0});
}

void FakePortal::NotifyKeyboardKeysym(const QDBusObjectPath&, const QVariantMap&, int keysym, uint state) {
    recordKey({false, keysym, state != 0});
}

// Runs inside the Notify slots, whose D-Bus reply leaves only when they return, so sleeping here
// delays the answer. After answerPressesLate(2, 50ms) the next two presses wait 50 ms each;
// releases neither wait nor use up the count. The sleep is outside the lock so that keys() can
// already see the event.
void FakePortal::recordKey(KeyEvent event) {
    std::chrono::milliseconds late{0};
    {
        std::lock_guard lock(mutex_);
        keys_.push_back(event);
        if (event.pressed && latePresses_ > 0) {
            --latePresses_;
            late = lateBy_;
        }
    }
    // The key is down on the desktop already; only the answer is late.
    std::this_thread::sleep_for(late);
}

void FakePortal::sessionCloseCalled() {
    std::lock_guard lock(mutex_);
    ++closed_;
}

// Needs an earlier CreateSession, as session_ is the path the signal is sent from. It leaves
// closed_ alone, which counts only Close calls from the client.
void FakePortal::closeSession() {
    std::lock_guard lock(mutex_);
    QDBusMessage signal = QDBusMessage::createSignal(
        session_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
    signal << QVariantMap();
    bus_.send(signal);
}

} // namespace karvo::linux_desktop::portal::test

#include "FakePortal.moc"
