#pragma once
// Engine tasks: a body that runs once, with a process-wide number; an exception escaping it
// is caught at the task's edge and reported as a failure. The host supplies the Executor
// that runs spawned tasks; work whose caller would only wait for it runs on the caller's
// thread with `run_task_here`.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace stem_engine {

struct TaskFailure {
    enum class Kind { panicked_with_message, panicked, cancelled };
    std::uint64_t task_id = 0;
    Kind kind = Kind::cancelled;
    std::string message;

    // "task {id} panicked with message \"...\"", "task {id} panicked", "task {id} was cancelled"
    std::string describe() const;
};

// "{prefix}{failure}", e.g. "Model delete task failed: task 3 was cancelled".
inline std::string task_failure_text(const std::string& prefix, const TaskFailure& failure) {
    return prefix + failure.describe();
}

// Process-wide task numbers, counted from 1.
std::uint64_t next_task_id();

// The host's runtime. Each call runs the job exactly once, later, or returns false when
// the runtime is shutting down and refuses it. `spawn` takes command tasks (which may wait
// for others), `spawn_blocking` file and computation work that never waits for a task.
class Executor {
public:
    virtual ~Executor() = default;
    virtual bool spawn(std::function<void()> job) = 0;
    virtual bool spawn_blocking(std::function<void()> job) = 0;
};

template <typename T>
class TaskHandle {
public:
    using Outcome = std::expected<T, TaskFailure>;

    std::uint64_t id() const { return state_->id; }

    // Blocks until the task has ended.
    Outcome wait() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return state_->outcome.has_value(); });
        return std::move(*state_->outcome);
    }

    // Runs `continuation` with the outcome once it is there (at once when it already is),
    // on the thread that finished the task; the way an asynchronous caller awaits.
    void then(std::function<void(Outcome)> continuation) {
        std::unique_lock lock(state_->mutex);
        if (state_->outcome) {
            Outcome outcome = std::move(*state_->outcome);
            lock.unlock();
            continuation(std::move(outcome));
            return;
        }
        state_->continuation = std::move(continuation);
    }

    struct State {
        std::uint64_t id = 0;
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Outcome> outcome;
        std::function<void(Outcome)> continuation;

        void finish(Outcome result) {
            std::unique_lock lock(mutex);
            if (continuation) {
                auto next = std::move(continuation);
                lock.unlock();
                next(std::move(result));
                return;
            }
            outcome = std::move(result);
            ready.notify_all();
        }
    };

    explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

namespace detail {

std::optional<std::string> exception_message(std::exception_ptr error);

// Runs the body once as task `id`: its output, or the failure of an exception that
// escaped it.
template <typename T>
std::expected<T, TaskFailure> run_at_task_edge(std::uint64_t id, const std::function<T()>& body) {
    try {
        return body();
    } catch (...) {
        auto message = exception_message(std::current_exception());
        return std::unexpected(TaskFailure{
            id, message ? TaskFailure::Kind::panicked_with_message : TaskFailure::Kind::panicked,
            message.value_or("")});
    }
}

template <typename T>
TaskHandle<T> start_task(bool blocking, Executor& executor, std::function<T()> body) {
    using Handle = TaskHandle<T>;
    auto state = std::make_shared<typename Handle::State>();
    state->id = next_task_id();
    auto run = [state, body = std::move(body)] {
        state->finish(run_at_task_edge<T>(state->id, body));
    };
    const bool accepted = blocking ? executor.spawn_blocking(run) : executor.spawn(run);
    if (!accepted)
        state->finish(std::unexpected(TaskFailure{state->id, TaskFailure::Kind::cancelled, ""}));
    return Handle(state);
}

}  // namespace detail

// A task run on the calling thread, for work whose caller would only wait for it: it gets
// the next task number and fails like a spawned task when an exception escapes it.
template <typename T>
std::expected<T, TaskFailure> run_task_here(std::function<T()> body) {
    return detail::run_at_task_edge<T>(next_task_id(), body);
}

// A command task.
template <typename T>
TaskHandle<T> spawn_task(Executor& executor, std::function<T()> body) {
    return detail::start_task<T>(false, executor, std::move(body));
}

// A blocking task (model delete, import, status, a source probe).
template <typename T>
TaskHandle<T> spawn_blocking_task(Executor& executor, std::function<T()> body) {
    return detail::start_task<T>(true, executor, std::move(body));
}

}  // namespace stem_engine
