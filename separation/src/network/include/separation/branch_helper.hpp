// A second thread for one chunk's pass: the frequency and the time branch do
// not read each other's stages except in the transformer's cross layers, so
// one can run beside the other when the caller has a processor to spare.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace separation {

struct scratch_pool;
class foreign_releases;

class branch_helper {
public:
    branch_helper();
    ~branch_helper();
    branch_helper(const branch_helper&) = delete;
    branch_helper& operator=(const branch_helper&) = delete;

    // Runs `a` on the calling thread and `b` on the helper, and returns once
    // both have finished. A failure of either is raised on the calling thread
    // (the caller's own first), never before the helper's work has ended.
    // Blocks either side releases into the other thread's working memory go
    // back once both have finished, the caller's first (scratch.hpp), so that
    // the two threads' timing does not decide where a chunk's blocks lie.
    void run_both(const std::function<void()>& a, const std::function<void()>& b);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* task_ = nullptr;  // set while the helper has work
    foreign_releases* task_releases_ = nullptr;    // where the task's foreign releases wait
    bool finished_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    // The helper's own working memory: pools are not shared between threads.
    std::unique_ptr<scratch_pool> scratch_;
    std::thread thread_;
};

// Runs both pieces of work, each followed by its `done` step (progress,
// release of what it no longer needs) on the calling thread: side by side
// when there is a helper, then a_done and b_done; otherwise a, a_done, b,
// b_done. The done steps come in the same order either way.
inline void run_branches(branch_helper* helper, const std::function<void()>& a,
                         const std::function<void()>& a_done, const std::function<void()>& b,
                         const std::function<void()>& b_done) {
    if (helper == nullptr) {
        a();
        a_done();
        b();
        b_done();
        return;
    }
    helper->run_both(a, b);
    a_done();
    b_done();
}

}  // namespace separation
