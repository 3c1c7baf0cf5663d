/*
 * Implements the program's event loop on GLib's default main context. Post queues a one-shot idle
 * callback, After wraps a timeout in a Timer, and WatchFolder wraps a GIO directory monitor in a
 * FolderWatch. Timer and FolderWatch are handles: destroying one removes its timeout or cancels
 * its monitor, so their callbacks stop once the owner lets go. Every callback runs on the thread
 * that iterates the default context, and DefaultEventLoop returns one instance shared by all
 * callers.
 */
#include "platform/gtk/GtkEventLoop.h"

#include <gio/gio.h>

#include <utility>

namespace kelvarin::platform::gtk {
namespace {

using Task = std::function<void()>;

// A one-shot timer. m_id is 0 once the timeout has fired, so the destructor never removes a source
// that GLib has already dropped.
class Timer final : public IEventSource {
  public:
    Timer(unsigned delayMs, Task task) : m_task(std::move(task)) {
        m_id = g_timeout_add(delayMs, &Timer::Fire, this);
    }
    ~Timer() override {
        if (m_id != 0) {
            g_source_remove(m_id);
        }
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

  private:
    static gboolean Fire(gpointer self) {
        auto* timer = static_cast<Timer*>(self);
        // Cleared before the task runs, so a destructor called from within the task leaves alone
        // the source that returning G_SOURCE_REMOVE ends.
        timer->m_id = 0;
        // The task may destroy this timer: it runs from a copy.
        const Task task = timer->m_task;
        task();
        return G_SOURCE_REMOVE;
    }

    Task m_task;
    guint m_id = 0;
};

// Takes over the monitor's reference and gives it back in the destructor.
class FolderWatch final : public IEventSource {
  public:
    FolderWatch(GFileMonitor* monitor, std::function<void(const std::string&)> changed)
        : m_monitor(monitor), m_changed(std::move(changed)) {
        g_signal_connect(m_monitor, "changed", G_CALLBACK(&FolderWatch::OnChanged), this);
    }
    ~FolderWatch() override {
        g_signal_handlers_disconnect_by_data(m_monitor, this);
        // Cancelled before the reference goes, so no further events are delivered.
        g_file_monitor_cancel(m_monitor);
        g_object_unref(m_monitor);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

  private:
    static void OnChanged(GFileMonitor*, GFile* changed, GFile* other, GFileMonitorEvent event,
                          gpointer self) {
        // Unmount notices concern the volume, not a file, and are not reported.
        if (event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT || event == G_FILE_MONITOR_EVENT_UNMOUNTED) {
            return;
        }
        // Copied: the call may destroy this watch.
        const auto notify = static_cast<FolderWatch*>(self)->m_changed;
        // Both the changed file and the other file are reported, each in its own call; a move
        // reported with its other file therefore gives two calls.
        for (GFile* each : {changed, other}) {
            if (each == nullptr) {
                continue;
            }
            // g_file_get_path gives null for a file without a local path; such a file is skipped.
            gchar* path = g_file_get_path(each);
            if (path != nullptr) {
                notify(path);
            }
            g_free(path);
        }
    }

    GFileMonitor* m_monitor;
    std::function<void(const std::string&)> m_changed;
};

class GlibEventLoop final : public IEventLoop {
  public:
    // The task is moved to the heap. The destroy notify deletes it after it has run, or when the
    // source goes without running. Default idle priority lets pending higher-priority events run
    // first.
    void Post(Task task) override {
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) {
                (*static_cast<Task*>(data))();
                return G_SOURCE_REMOVE;
            },
            new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
    }

    std::unique_ptr<IEventSource> After(unsigned delayMs, Task task) override {
        return std::make_unique<Timer>(delayMs, std::move(task));
    }

    std::unique_ptr<IEventSource> WatchFolder(
        const std::string& folder, std::function<void(const std::string&)> changed) override {
        GFile* file = g_file_new_for_path(folder.c_str());
        GFileMonitor* monitor =
            g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        g_object_unref(file);
        if (monitor == nullptr) {
            return nullptr;
        }
        return std::make_unique<FolderWatch>(monitor, std::move(changed));
    }
};

}  // namespace

// A function-local static, made on the first call.
IEventLoop& DefaultEventLoop() {
    static GlibEventLoop loop;
    return loop;
}

}  // namespace kelvarin::platform::gtk
