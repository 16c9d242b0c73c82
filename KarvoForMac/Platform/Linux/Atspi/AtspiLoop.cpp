/*
 * Runs one thread around a private GLib main context and feeds it work as one-shot sources. start
 * waits until the thread has recorded its id, while libatspi's set-up goes on behind it and
 * reports through initDone_. enqueue and stop share mutex_ and stopped_, so the queue takes no
 * more jobs once the quit is in it.
 */
#include "AtspiLoop.h"

#include "CallbackGuard.h"

#include <atspi/atspi.h>
#include <glib.h>

namespace karvo::linux_desktop {
namespace {

// No single accessibility call may hold a fill run or the window for long.
constexpr gint dbusTimeoutMs = 1000;

struct Job {
    std::function<void()> work;
};

gboolean runJob(gpointer data) {
    atCallbackBoundary("accessibility job", [data] { static_cast<Job*>(data)->work(); });
    return G_SOURCE_REMOVE;
}

// The source's destroy notify: it also runs for a source destroyed before its turn, so a dropped
// job is still freed.
void deleteJob(gpointer data) { delete static_cast<Job*>(data); }

} // namespace

std::shared_ptr<AtspiLoop> AtspiLoop::start() {
    std::shared_ptr<AtspiLoop> loop(new AtspiLoop);
    loop->thread_ = std::thread([raw = loop.get()] { raw->run(); });
    std::unique_lock lock(loop->mutex_);
    // threadId_ is written under the same lock as started_, so onLoopThread gives a valid answer
    // to whoever receives the loop.
    loop->ready_.wait(lock, [&] { return loop->started_; });
    return loop;
}

AtspiLoop::AtspiLoop() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
}

AtspiLoop::~AtspiLoop() {
    stop();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void AtspiLoop::run() {
    g_main_context_push_thread_default(context_);
    {
        std::lock_guard lock(mutex_);
        threadId_ = std::this_thread::get_id();
        started_ = true;
    }
    ready_.notify_all();
    // atspi_init returns 0 on success and 1 when already initialised in this process.
    const int status = atspi_init();
    atspi_set_timeout(dbusTimeoutMs, dbusTimeoutMs);
    const bool connected = status <= 1 && atspi_get_a11y_bus() != nullptr;
    if (connected)
        atspi_set_main_context(context_);
    {
        std::lock_guard lock(mutex_);
        initialised_ = connected;
        initDone_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_);
    // Jobs still attached are dropped unrun when the context goes.
    g_main_context_pop_thread_default(context_);
}

bool AtspiLoop::enqueue(std::function<void()> work) {
    // Held from the check to the attach, so no job can slip in behind stop's quit.
    std::lock_guard lock(mutex_);
    if (stopped_)
        return false;
    GSource* source = g_idle_source_new();
    // Idle sources default to a lower priority, where a stream of default-priority events could
    // starve the jobs.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runJob, new Job{std::move(work)}, deleteJob);
    g_source_attach(source, context_);
    g_source_unref(source);
    return true;
}

// On the loop thread the work runs at once, ahead of jobs already queued.
void AtspiLoop::post(std::function<void()> work) {
    if (onLoopThread()) {
        work();
        return;
    }
    enqueue(std::move(work));
}

void AtspiLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        // Quit through the queue: a quit before the loop runs would be forgotten.
        GSource* source = g_idle_source_new();
        // Overtakes waiting jobs, which have default priority, so stop does not wait for the
        // backlog.
        g_source_set_priority(source, G_PRIORITY_HIGH);
        g_source_set_callback(
            source,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(source, context_);
        g_source_unref(source);
        stopped_ = true;
    }
    calls_->close();
    if (thread_.joinable()) {
        // A thread cannot join itself, so a stop made from within a job detaches it.
        if (onLoopThread())
            thread_.detach();
        else
            thread_.join();
    }
}

bool AtspiLoop::running() const {
    std::lock_guard lock(mutex_);
    return !stopped_;
}

bool AtspiLoop::initialised() const {
    std::unique_lock lock(mutex_);
    // A timeout leaves initialised_ false, so a slow connection reads as none now and may read as
    // true on a later call.
    ready_.wait_for(lock, initTimeout, [this] { return initDone_; });
    return initialised_;
}

} // namespace karvo::linux_desktop
