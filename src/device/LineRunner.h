// The thread that owns one line. Every exchange with a module goes through
// the line's runner: a thread of its own that runs one job at a time, in the
// order the jobs were posted, and hands back what each ended in as a value.
// The device workflows stay synchronous; a job simply calls them on this
// thread. Front ends keep one runner per line: the window one for its port,
// the command line's fleet watch one per serial or network line (a job that
// polls the line's modules in turn until stopped), a production station one
// per adapter slot (a long job: wait for a module, program, verify, wait
// until it is gone, again).
//
// Ownership: what a job touches (the port, the clock, the Modbus link, the
// shared state the link was built on) belongs to the runner's thread while
// the runner lives. LineOwner keeps those objects together with their runner
// and lets them go only after the thread has been joined. What crosses to
// another thread is a copy: a job's result, a progress event, a scan cycle's
// live state.
//
// Stopping: each job gets a std::stop_token. Stop() requests it for the job
// that runs; a job polls it between exchanges, so it ends within one
// exchange's time-out, and a job that waits for something else (an answer
// from the window) registers a std::stop_callback that wakes that wait.
// The destructor stops the running job, drops the queued ones and joins.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace qel {

class LineRunner {
 public:
  // A job as the runner sees it: Run on the runner's thread with the job's
  // stop token, or Dropped (also on the runner's thread, or on the thread
  // that shut the runner down) when it never started. Exactly one of the two
  // is called for every job posted.
  struct Task {
    std::function<void(std::stop_token)> Run;
    std::function<void()> Dropped;
  };

  // `name` (at most 15 characters) names the thread where the system shows
  // thread names (Linux: /proc/<pid>/task/<tid>/comm, debuggers).
  explicit LineRunner(std::string name = "vantoro-line");
  // Stops the running job, drops the queued ones, joins the thread.
  ~LineRunner();
  LineRunner(const LineRunner&) = delete;
  LineRunner& operator=(const LineRunner&) = delete;

  // Queues a job behind the others; false (and Dropped called at once) after
  // Shutdown.
  bool Post(Task task);

  // A job returning a value: `done` receives it on the runner's thread when
  // the job ends, or nothing when the job was dropped before it started.
  // `done` runs outside the runner's lock: it may post another job.
  template <typename R>
  bool Submit(std::function<R(std::stop_token)> job, std::function<void(std::optional<R>)> done) {
    auto shared = std::make_shared<std::function<void(std::optional<R>)>>(std::move(done));
    return Post(Task{[job = std::move(job), shared](std::stop_token stop) {
                       std::optional<R> result(job(stop));
                       if (*shared) (*shared)(std::move(result));
                     },
                     [shared] {
                       if (*shared) (*shared)(std::nullopt);
                     }});
  }

  // Requests a stop of the job now running (nothing when none runs); the
  // queued jobs still run afterwards.
  void Stop();
  // Drops every queued job that has not started (their Dropped is called);
  // the running one goes on. Returns how many were dropped.
  size_t DropQueued();
  // Stop, DropQueued and join; the runner takes no job afterwards. The
  // destructor does the same. Must not be called from a job.
  void Shutdown();

  // No job running and none queued.
  bool Idle() const;
  // Waits until Idle, at most `bound`; true when idle.
  bool WaitIdle(std::chrono::milliseconds bound) const;
  // True on the runner's own thread (for asserting who calls what).
  bool OnRunnerThread() const;

 private:
  void Loop();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Task> queue_;
  std::optional<std::stop_source> current_;  // the running job's
  bool closing_ = false;
  std::thread::id threadId_;
  std::string name_;
  std::thread thread_;  // last: starts once everything above exists
};

// A line's objects together with their runner: `Line` (a struct holding the
// port, the clock, the link, the shared state the link works on...) is built
// on the constructing thread and touched afterwards only by jobs, on the
// runner's thread; the runner is joined before `Line` goes.
template <typename Line>
class LineOwner {
 public:
  template <typename... Args>
  explicit LineOwner(Args&&... args) : line_(std::forward<Args>(args)...) {}
  ~LineOwner() { runner_.Shutdown(); }

  // A job on the line: `job` gets the line's objects and its stop token.
  template <typename R>
  bool Submit(std::function<R(Line&, std::stop_token)> job, std::function<void(std::optional<R>)> done) {
    return runner_.Submit<R>([this, job = std::move(job)](std::stop_token stop) { return job(line_, stop); },
                             std::move(done));
  }

  LineRunner& Runner() { return runner_; }
  const LineRunner& Runner() const { return runner_; }

 private:
  Line line_;
  LineRunner runner_;  // after line_: destroyed (joined) first
};

}  // namespace qel
