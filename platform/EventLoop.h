// The main loop as the program's logic uses it: work handed over from
// another thread, timers, and folders watched for changes. Everything it
// calls runs on the UI thread, between events.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kelvarin::platform {

// A timer that has not fired or a folder being watched: it stops when
// destroyed, and calls nothing afterwards. Destroy it on the UI thread.
class IEventSource {
  public:
    virtual ~IEventSource() = default;
};

class IEventLoop {
  public:
    virtual ~IEventLoop() = default;

    // Runs task on the UI thread once the current event has returned. The one
    // call that may be made from any thread.
    virtual void Post(std::function<void()> task) = 0;

    // Runs task once, delayMs from now, unless the source is destroyed first.
    // The task may destroy the source.
    virtual std::unique_ptr<IEventSource> After(unsigned delayMs, std::function<void()> task) = 0;

    // Calls changed with the full path of each entry of folder (not of its
    // subfolders) that is added, changed or removed, and with both paths of
    // an entry moved or renamed, and with folder itself when it goes. Null
    // when the folder cannot be watched.
    virtual std::unique_ptr<IEventSource> WatchFolder(
        const std::string& folder, std::function<void(const std::string& path)> changed) = 0;
};

}  // namespace kelvarin::platform
