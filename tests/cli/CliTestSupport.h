// Running the real vantoro-cli binary against a simulated module served on a
// pseudo-terminal in a thread of the test, reached as COM1 through the port
// map of a scratch data folder.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/RecordingOperator.h"
#include "../support/ScratchFolder.h"
#include "ConfigFile.h"
#include "PtyServer.h"
#include "ServedModule.h"
#include "SimulatedModule.h"

namespace qel::test {

namespace fs = std::filesystem;

// A data folder of its own, removed afterwards: COM1 mapped to a device, the
// settings file in English.
class DataFolder : public ScratchFolder {
 public:
  DataFolder() { Write("QELDefaultCfg.txt", "EN\r\nCOM1\r\n"); }
  void MapCom1(const std::string& device) { Write("QELPorts.txt", "COM1=" + device + "\n"); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(Path() / name, std::ios::binary) << text;
  }
  std::string File(const std::string& name) const { return (Path() / name).string(); }
};
// The real vantoro-sim program, serving until the object goes; Start returns
// once it has printed its first line (the terminal is linked by then).
class SimProcess {
 public:
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool Start(const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      std::vector<char*> argv{const_cast<char*>(VANTORO_SIM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VANTORO_SIM, argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    std::string line;
    char c;
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line.rfind("vantoro-sim:", 0) == 0;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

inline SharedState StateOf(uint16_t deviceId) {
  SharedState state;
  ResetSharedState(state);
  SelectModel(state, deviceId);
  state.Record.Language = 1;
  return state;
}

inline void SaveFile(SharedState& state, const std::string& path) {
  RecordingOperator op;
  ASSERT_TRUE(WriteConfigFile(state, op, path));
}

struct CliRun {
  int Code = -1;
  std::string Out;
  std::string Err;
  std::vector<std::string> ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

inline std::ostream& operator<<(std::ostream& os, const CliRun& r) {
  return os << "exit " << r.Code << "\n--- stdout\n" << r.Out << "--- stderr\n" << r.Err;
}

// Runs a program with the arguments, standard input empty; `whileRunning`,
// when given, is called with the process id and the stdout received so far
// every 50 ms or so; `beforeExec`, when given, runs in the child just before
// the program replaces it (its standard streams already those of the run).
inline CliRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::function<void(pid_t, const std::string&)>& whileRunning = {},
                         const std::function<void()>& beforeExec = {}) {
  CliRun run;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, 0);
    if (beforeExec) beforeExec();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    const int ready = poll(fds, 2, 50);
    if (whileRunning) whileRunning(pid, run.Out);
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? run.Out : run.Err).append(buffer, static_cast<size_t>(n));
    }
  }
  if (open > 0) {
    ADD_FAILURE() << program << " did not end";
    kill(pid, SIGKILL);
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Runs vantoro-cli with the arguments (see RunProgram).
inline CliRun RunCli(const std::vector<std::string>& args,
                     const std::function<void(pid_t, const std::string&)>& whileRunning = {}) {
  return RunProgram(VANTORO_CLI, args, whileRunning);
}

// vantoro-cli against a module of the test's own, served on a pseudo-terminal
// in a thread and reached as COM1 of a scratch data folder.
class CliOnModule : public testing::Test {
 protected:
  // The module served on a pseudo-terminal reached as COM1.
  bool Serve(SimulatedModule& module) {
    served_ = std::make_unique<ServedModule>(module);
    std::string error;
    if (!served_->Start(error)) return false;
    folder.MapCom1(served_->Path());
    return true;
  }
  std::vector<std::string> Args(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--data-folder", folder.Path().string()});
    return args;
  }
  CliRun Cli(std::vector<std::string> args) const { return RunCli(Args(std::move(args))); }
  std::string DevicePath() const { return served_->Path(); }

  DataFolder folder;

 private:
  std::unique_ptr<ServedModule> served_;
};

}  // namespace qel::test
