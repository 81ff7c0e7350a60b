#pragma once
// Engine tasks: long work never runs on the command's own task. The host supplies an
// Executor (its asynchronous worker pool and blocking pool); a task's body runs once,
// an exception escaping it is caught at the task's edge and reported as a failure.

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
// the runtime is shutting down and refuses it.
class Executor {
public:
    virtual ~Executor() = default;
    virtual bool spawn(std::function<void()> job) = 0;           // asynchronous worker pool
    virtual bool spawn_blocking(std::function<void()> job) = 0;  // blocking-thread pool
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

template <typename T>
TaskHandle<T> start_task(bool blocking, Executor& executor, std::function<T()> body) {
    using Handle = TaskHandle<T>;
    auto state = std::make_shared<typename Handle::State>();
    state->id = next_task_id();
    auto run = [state, body = std::move(body)]() mutable {
        try {
            state->finish(body());
        } catch (...) {
            auto message = exception_message(std::current_exception());
            state->finish(std::unexpected(TaskFailure{
                state->id,
                message ? TaskFailure::Kind::panicked_with_message : TaskFailure::Kind::panicked,
                message.value_or("")}));
        }
    };
    const bool accepted = blocking ? executor.spawn_blocking(run) : executor.spawn(run);
    if (!accepted)
        state->finish(std::unexpected(TaskFailure{state->id, TaskFailure::Kind::cancelled, ""}));
    return Handle(state);
}

}  // namespace detail

// A task on the asynchronous worker pool (the job task).
template <typename T>
TaskHandle<T> spawn_task(Executor& executor, std::function<T()> body) {
    return detail::start_task<T>(false, executor, std::move(body));
}

// A task on the blocking pool (model delete, import, status, install check, job run).
template <typename T>
TaskHandle<T> spawn_blocking_task(Executor& executor, std::function<T()> body) {
    return detail::start_task<T>(true, executor, std::move(body));
}

}  // namespace stem_engine
