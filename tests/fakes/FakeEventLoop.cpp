/*
 * Holds posted tasks, timers and folder watches in one shared State, and runs none of them until
 * the test calls RunPosted, FireTimers or FolderEvent. After and WatchFolder each return a Source
 * that keeps only a weak pointer to that State and a pointer to the map its id lives in. Dropping
 * a source after the loop is gone therefore does nothing. Timers and watches take their ids from
 * one counter, so ids rise in the order the sources were made. Only the posted queue is guarded by
 * the mutex; timers and watches are touched without it.
 */
#include "fakes/FakeEventLoop.h"

#include <utility>

namespace kelvarin::testing {

struct FakeEventLoop::State {
    // Guards posted alone, so Post may be called from other threads while the rest of State stays
    // single-threaded.
    std::mutex postedMutex;
    std::deque<std::function<void()>> posted;
    // Shared by timers and watches; FireTimers also reads it as the boundary between old and newly
    // started timers.
    int nextId = 1;
    // Keyed by id, so iterating the map visits timers in the order they were started.
    std::map<int, std::function<void()>> timers;
    // Each watch keeps its folder and its callback, keyed by id like the timers.
    std::map<int, std::pair<std::string, std::function<void(const std::string&)>>> watches;
};

namespace {

// Stops what id stands for in what when destroyed; the loop may be gone first.
template <typename Map>
class Source final : public platform::IEventSource {
  public:
    // The map pointer picks whether this source stops a timer or a watch.
    Source(std::weak_ptr<FakeEventLoop::State> state, Map FakeEventLoop::State::*map, int id)
        : m_state(std::move(state)), m_map(map), m_id(id) {}
    ~Source() override {
        // The lock fails once the loop's State is destroyed; erasing an id that has already fired
        // or been erased is a no-op.
        if (auto state = m_state.lock()) {
            ((*state).*m_map).erase(m_id);
        }
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

  private:
    std::weak_ptr<FakeEventLoop::State> m_state;
    Map FakeEventLoop::State::*m_map;
    int m_id;
};

// For example, "/a/b" gives "/a", "/a" gives "/" because its only slash is at 0, "file" gives "/",
// and "/a/" gives "/a".
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FakeEventLoop::FakeEventLoop() : m_state(std::make_shared<State>()) {}
FakeEventLoop::~FakeEventLoop() = default;

void FakeEventLoop::Post(std::function<void()> task) {
    const std::lock_guard<std::mutex> lock(m_state->postedMutex);
    m_state->posted.push_back(std::move(task));
}

// The delay is ignored: the timer waits in the map until the test calls FireTimers.
std::unique_ptr<platform::IEventSource> FakeEventLoop::After(unsigned, std::function<void()> task) {
    const int id = m_state->nextId++;
    m_state->timers.emplace(id, std::move(task));
    return std::make_unique<Source<decltype(State::timers)>>(m_state, &State::timers, id);
}

std::unique_ptr<platform::IEventSource> FakeEventLoop::WatchFolder(
    const std::string& folder, std::function<void(const std::string&)> changed) {
    const int id = m_state->nextId++;
    m_state->watches.emplace(id, std::make_pair(folder, std::move(changed)));
    return std::make_unique<Source<decltype(State::watches)>>(m_state, &State::watches, id);
}

// Each task is taken out under the lock and run after the lock is released, so a task may Post
// again without deadlock. The queue is checked again every round, so tasks posted meanwhile also
// run.
int FakeEventLoop::RunPosted() {
    int ran = 0;
    for (;; ++ran) {
        std::function<void()> task;
        {
            const std::lock_guard<std::mutex> lock(m_state->postedMutex);
            if (m_state->posted.empty()) {
                return ran;
            }
            task = std::move(m_state->posted.front());
            m_state->posted.pop_front();
        }
        task();
    }
}

int FakeEventLoop::FireTimers() {
    // Timers started by fired ones get ids of at least this value. For example, with timers 1 and
    // 2 pending, nextId is 3; if timer 1 starts timer 3, the loop stops at 3 and that timer stays
    // pending.
    const int before = m_state->nextId;
    int fired = 0;
    // A timer fired may stop others or start new ones: looked up afresh each time.
    for (auto it = m_state->timers.begin(); it != m_state->timers.end() && it->first < before;
         it = m_state->timers.begin()) {
        // The task is moved out and its entry erased before the call. A destructor of the timer's
        // own Source then finds nothing to erase, and no iterator is held across the call.
        const std::function<void()> task = std::move(it->second);
        m_state->timers.erase(it);
        task();
        ++fired;
    }
    return fired;
}

// Matching callbacks are copied before any is called, so a callback that adds or drops watches
// cannot disturb the map iteration. For example, "/a/b" tells watches of "/a" and of "/a/b", but
// not of "/a/b/c".
int FakeEventLoop::FolderEvent(const std::string& path) {
    std::vector<std::function<void(const std::string&)>> told;
    for (const auto& [id, watch] : m_state->watches) {
        if (watch.first == ParentOf(path) || watch.first == path) {
            told.push_back(watch.second);
        }
    }
    for (const auto& each : told) {
        each(path);
    }
    return static_cast<int>(told.size());
}

std::vector<std::string> FakeEventLoop::Watched() const {
    // The order follows the map's id order, which is the order in which the watches were started.
    std::vector<std::string> folders;
    for (const auto& [id, watch] : m_state->watches) {
        folders.push_back(watch.first);
    }
    return folders;
}

std::size_t FakeEventLoop::PendingTimers() const {
    return m_state->timers.size();
}

}  // namespace kelvarin::testing
