// The view's workflows as coroutines: a workflow that asks the page something
// suspends at `co_await` and goes on, from the main loop, once the page has
// answered. Nothing is iterated while it waits.
//
// A Task starts at once, in the call that makes it, and runs until its first
// wait; co_await on it then waits for its end and gives its result. Whoever
// holds the Task may drop it before it has ended: the workflow still runs to
// its end and frees itself. Its owner, when it goes, stops it instead
// (Task::Stop): the workflow is freed where it waits, with the workflows it
// waits on, and runs no further.
//
// g++ 12 miscompiles a co_await inside a condition or a larger expression
// (`if (!co_await Step())`, `a && co_await Step()`): each co_await stands in
// a statement of its own, `const bool done = co_await Step();`, or is
// returned, `co_return co_await Step();`.
//
// Lifetimes: a coroutine keeps its parameters in its own frame, so they are
// passed by value; nothing it holds across a co_await may refer to a caller's
// stack.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvarin {

template <class T = void>
class Task;

namespace task_detail {

// Set while Task::Stop frees a workflow: a Task freed meanwhile, held by the
// workflow's frame, frees the workflow it holds too instead of letting it run on.
inline thread_local bool t_stopping = false;

struct PromiseBase {
    std::coroutine_handle<> continuation;  // the coroutine waiting for this one
    bool dropped = false;                  // the Task was dropped before the end

    std::suspend_never initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
            PromiseBase& promise = self.promise();
            if (promise.dropped) {
                self.destroy();
                return std::noop_coroutine();
            }
            return promise.continuation ? promise.continuation : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    // The workflows report failures as results; an exception is a fault.
    void unhandled_exception() noexcept { std::terminate(); }
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    void return_void() {}
};

}  // namespace task_detail

template <class T>
class Task {
  public:
    using promise_type = task_detail::Promise<T>;

    Task() = default;  // no workflow
    explicit Task(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    // Frees a workflow that waits, with the workflows it waits on, running no
    // more of them: for an owner that is going away. Their frames' locals are
    // destroyed here; an answer that comes later resumes nothing.
    void Stop() {
        const bool outer = !task_detail::t_stopping;
        task_detail::t_stopping = true;
        Release();
        if (outer) {
            task_detail::t_stopping = false;
        }
    }

    // Whether the workflow has run to its end.
    bool Done() const { return !m_handle || m_handle.done(); }
    // The result of a workflow that has ended.
    decltype(auto) Result() {
        if constexpr (!std::is_void_v<T>) {
            return static_cast<T&>(*m_handle.promise().value);
        }
    }

    bool await_ready() const noexcept { return Done(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept {
        m_handle.promise().continuation = waiting;
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) {
            return std::move(*m_handle.promise().value);
        }
    }

  private:
    void Release() {
        if (!m_handle) {
            return;
        }
        if (m_handle.done() || task_detail::t_stopping) {
            m_handle.destroy();
        } else {
            m_handle.promise().dropped = true;  // it frees itself at its end
        }
        m_handle = {};
    }

    std::coroutine_handle<promise_type> m_handle;
};

namespace task_detail {

template <class T>
Task<T> Promise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

}  // namespace task_detail

// The workflow of task, then a call of then once it has ended (within this
// call when it already has).
inline Task<void> Then(Task<void> task, std::function<void()> then) {
    co_await task;
    then();
}

// Waits in a workflow for one answer handed to a callback: start receives
// the callback and passes it on (to the browser control, say). The workflow
// goes on once it is called: at once when that happens within start, else
// from wherever it is called, the main loop. A later answer resumes nothing
// once alive has expired (its owner is gone).
template <class Result>
class Answer {
  public:
    using Start = std::function<void(std::function<void(Result)> answer)>;
    Answer(std::weak_ptr<char> alive, Start start)
        : m_state(std::make_shared<State>()), m_start(std::move(start)) {
        m_state->alive = std::move(alive);
    }
    // Freed with the workflow's frame, also one stopped where it waits: an
    // answer after that finds nothing to resume.
    ~Answer() { m_state->waiting = {}; }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting) {
        m_start([state = m_state](Result result) {
            state->result.emplace(std::move(result));
            const std::coroutine_handle<> resumed = std::exchange(state->waiting, {});
            if (resumed && !state->alive.expired()) {
                resumed.resume();
            }
        });
        if (m_state->result) {
            return false;  // answered already: go on without suspending
        }
        m_state->waiting = waiting;
        return true;
    }
    Result await_resume() { return std::move(*m_state->result); }

  private:
    struct State {
        std::optional<Result> result;
        std::coroutine_handle<> waiting;
        std::weak_ptr<char> alive;
    };
    std::shared_ptr<State> m_state;
    Start m_start;
};

// The workflow of task as one whose result nobody needs.
template <class T>
Task<void> Discard(Task<T> task) {
    co_await task;
}

// The Task of a result known at once.
template <class T>
Task<T> Ready(T value) {
    co_return value;
}
inline Task<void> Ready() {
    co_return;
}

}  // namespace kelvarin
