/*
 * Runs posted jobs one at a time on a single thread. One mutex guards the queue, the running job's
 * stop source and the closing flag, while jobs and drop callbacks run outside it. Shutdown closes
 * the queue, requests a stop, drops what waits and joins.
 */
#include "LineRunner.h"

#include <vector>

#ifdef __linux__
#include <pthread.h>
#endif

namespace qel {

LineRunner::LineRunner(std::string name) : name_(std::move(name)), thread_([this] { Loop(); }) {}

LineRunner::~LineRunner() { Shutdown(); }

bool LineRunner::Post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (!closing_) {
      queue_.push_back(std::move(task));
      changed_.notify_all();
      return true;
    }
  }
  if (task.Dropped) task.Dropped();
  return false;
}

void LineRunner::Stop() {
  std::lock_guard lock(mutex_);
  if (current_) current_->request_stop();
}

size_t LineRunner::DropQueued() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
    changed_.notify_all();
  }
  // The callbacks run after the lock is released, so one may call Post without deadlocking.
  for (Task& task : dropped)
    if (task.Dropped) task.Dropped();
  return dropped.size();
}

void LineRunner::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    // Set before the drop, so a Post in between is refused and nothing joins the queue after it is
    // emptied.
    closing_ = true;
    if (current_) current_->request_stop();
    changed_.notify_all();
  }
  DropQueued();
  if (thread_.joinable()) thread_.join();
}

bool LineRunner::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !current_;
}

bool LineRunner::OnRunnerThread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == threadId_;
}

bool LineRunner::WaitIdle(std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [this] { return queue_.empty() && !current_; });
}

void LineRunner::Loop() {
  {
    std::lock_guard lock(mutex_);
    threadId_ = std::this_thread::get_id();
  }
#ifdef __linux__
  // Linux rejects names longer than 15 bytes plus the terminator, hence the cut.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
#endif
  for (;;) {
    Task task;
    std::stop_token stop;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closing, nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
      // Done under the same lock as the pop, so Idle never sees an empty queue and no job in
      // between.
      current_.emplace();
      // A job taken after Shutdown began starts stopped.
      if (closing_) current_->request_stop();
      stop = current_->get_token();
    }
    if (task.Run) task.Run(stop);
    {
      std::lock_guard lock(mutex_);
      current_.reset();
      changed_.notify_all();
    }
  }
}

}  // namespace qel
