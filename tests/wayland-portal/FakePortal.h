#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QThread>
#include <QVariantMap>

#include <chrono>
#include <mutex>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace karvo::linux_desktop::portal::test {

// Our stand-in for the desktop portal's RemoteDesktop interface on a private session bus,
// on a connection of its own: it answers each request with a Response signal the way the
// portal documents it, records what it was asked, and lets a test choose the version and
// the consent answer. Lets the paths of newer portals (restore tokens) run here. It serves
// calls on a thread of its own, so a client may block on it from the test's thread.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)

public:
    explicit FakePortal(uint version);
    ~FakePortal() override;

    uint version() const { return version_; }
    // What Start answers: 0 granted (with a new restore token on version 2), 1 cancelled;
    // none leaves it unanswered.
    void setConsentAnswer(std::optional<uint> response) {
        std::lock_guard lock(mutex_);
        consentAnswer_ = response;
    }
    // The desktop ends the session (the teacher stopped sharing).
    void closeSession();
    // The next `count` key presses are taken but answered only after `delay`: a busy
    // compositor, whose caller gives up waiting while the key is already down.
    void answerPressesLate(int count, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        latePresses_ = count;
        lateBy_ = delay;
    }

    QVariantMap lastSelectDevicesOptions() const {
        std::lock_guard lock(mutex_);
        return selectOptions_;
    }
    int sessionsClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Keycode (true) or keysym (false) events: value and pressed.
    struct KeyEvent {
        bool keycode;
        int value;
        bool pressed;
        friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
    };
    std::vector<KeyEvent> keys() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& call);
    QDBusObjectPath SelectDevices(const QDBusObjectPath& session, const QVariantMap& options,
                                  const QDBusMessage& call);
    QDBusObjectPath Start(const QDBusObjectPath& session, const QString& parent, const QVariantMap& options,
                          const QDBusMessage& call);
    void NotifyKeyboardKeycode(const QDBusObjectPath& session, const QVariantMap& options, int keycode,
                               uint state);
    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap& options, int keysym,
                              uint state);

private:
    friend class FakeSession;
    QDBusObjectPath answerLater(const QDBusMessage& call, const QVariantMap& options, uint response,
                                QVariantMap results);
    void sessionCloseCalled();

    QThread thread_;
    mutable std::mutex mutex_;
    QDBusConnection bus_;
    uint version_;
    std::optional<uint> consentAnswer_ = 0;
    QString session_;
    QObject* sessionObject_ = nullptr;
    QVariantMap selectOptions_;
    int closed_ = 0;
    int tokens_ = 0;
    std::vector<KeyEvent> keys_;
    int latePresses_ = 0;
    std::chrono::milliseconds lateBy_{0};

    void recordKey(KeyEvent event);
};

} // namespace karvo::linux_desktop::portal::test
