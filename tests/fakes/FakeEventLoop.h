// A main loop for unit tests that runs nothing by itself: posted work, timers
// and folder events wait until the test makes them happen.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace kelvarin::testing {

class FakeEventLoop final : public platform::IEventLoop {
  public:
    FakeEventLoop();
    ~FakeEventLoop() override;
    FakeEventLoop(const FakeEventLoop&) = delete;
    FakeEventLoop& operator=(const FakeEventLoop&) = delete;

    void Post(std::function<void()> task) override;
    std::unique_ptr<platform::IEventSource> After(unsigned delayMs,
                                                  std::function<void()> task) override;
    std::unique_ptr<platform::IEventSource> WatchFolder(
        const std::string& folder, std::function<void(const std::string&)> changed) override;

    // Runs every posted task, including those posted meanwhile; how many ran.
    int RunPosted();
    // Fires every timer started and not stopped, as if their time had come;
    // how many fired. Timers they start wait for the next call.
    int FireTimers();
    // Tells the watches of path's folder (and of path itself, a folder) that
    // path changed; how many were told.
    int FolderEvent(const std::string& path);
    // The folders watched now, in order.
    std::vector<std::string> Watched() const;
    // Timers started and neither fired nor stopped.
    std::size_t PendingTimers() const;

    // What the loop holds; shared with the sources it gave out.
    struct State;

  private:
    std::shared_ptr<State> m_state;
};

}  // namespace kelvarin::testing
