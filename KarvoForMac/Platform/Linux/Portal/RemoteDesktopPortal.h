#pragma once

#include "Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace karvo::linux_desktop::portal {

// A keyboard-only session of the desktop portal's RemoteDesktop interface (GNOME, KDE), over
// the session bus. Creating one shows the desktop's consent dialog; every step is answered
// later by a Request's Response signal, so nothing here waits: the object lives on the main
// thread and the answers arrive through its event loop. Keys may be sent from any thread once
// the session is ready.
//
// Where the portal keeps consent (interface version 2 and later), the restore token is kept
// in QSettings and handed back, so the teacher is asked once, not once per session.
class RemoteDesktopPortal : public QObject {
    Q_OBJECT

public:
    enum class State {
        idle,    // no session; asking starts one
        asking,  // the session is being set up, the consent dialog may be up
        ready,   // keys go through
        refused, // the teacher cancelled the dialog, or it went unanswered
        missing, // no RemoteDesktop portal on this session bus
    };
    Q_ENUM(State)

    // Steps that need no user answer; the dialog waits for the teacher much longer.
    static constexpr std::chrono::milliseconds stepTimeout{10000};
    static constexpr std::chrono::milliseconds consentTimeout{120000};
    static constexpr const char* restoreTokenKey = "remoteDesktop/restoreToken";

    explicit RemoteDesktopPortal(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);
    ~RemoteDesktopPortal() override;

    // The interface version, read once; absent when the portal or the interface is missing.
    std::optional<std::uint32_t> version();

    // Starts a session unless one is ready or being set up: from idle and refused. Main
    // thread; returns at once.
    void ask();
    // Any thread.
    State state() const { return state_.load(); }

    // Whether a run may go: none once keys go through, else why not. With prompt, a run
    // that finds no session asks for one (the dialog comes up; the teacher starts again
    // after answering it). A refusal is told once; the next prompt asks again. Main thread.
    Refusal consent(bool prompt);

    // One key event; false when no session is ready or the call failed. Any thread; returns
    // once the portal has taken the event (events keep their order).
    bool notifyKeycode(std::uint32_t evdevCode, bool pressed);
    bool notifyKeysym(std::uint32_t keysym, bool pressed);

    // Ends the session (the compositor stops taking our keys). Main thread.
    void close();

signals:
    void stateChanged(karvo::linux_desktop::portal::RemoteDesktopPortal::State state);

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onSessionClosed(const QDBusMessage& signal);

private:
    using Answer = std::function<void(uint response, const QVariantMap& results)>;

    // Calls a method of the RemoteDesktop interface whose answer comes as a Request's
    // Response; `then` gets it, or response 2 on a failed call or after `timeout`.
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                 std::chrono::milliseconds timeout, Answer then);
    void finishRequest(uint response, const QVariantMap& results);
    // Asks the portal to end the pending request, dialog and all (we stopped waiting for it).
    void closeRequest();
    void selectDevices();
    void start();
    void setState(State state);
    // Closes the session with the portal; waits for the portal only when asked to (the
    // process may be about to end, and an unsent Close leaves the session to the portal).
    void dropSession(bool wait = false);
    void end(bool wait);
    bool notify(const char* method, std::uint32_t value, bool pressed);

    QDBusConnection bus_;
    std::atomic<State> state_{State::idle};
    std::optional<std::uint32_t> version_;
    bool versionRead_ = false;

    // The pending request (one at a time).
    QString requestPath_;
    Answer answer_;
    QTimer requestTimer_;

    mutable std::mutex sessionMutex_;
    QString session_; // the session's object path once created
};

} // namespace karvo::linux_desktop::portal
