// The fleet watch's cost: vantoro-cli watch --fleet with 16 modules on 4
// lines (four vantoro-sim --bus processes on pseudo-terminals, 19200 baud,
// readings changing every cycle as the simulated processes heat up),
// writing InfluxDB line protocol to /dev/null, until every module has had
// its cycles. Measured on the watch process alone (wait4).
//
// fleet-cpu-ms-per-module-cycle: user + system CPU per module cycle in the
//   steady state: the difference between a run of 35 cycles per module and
//   one of 10, over the 16 x 25 module cycles between them, so the program's
//   start (loading, the connection searches) is left out (aim: at most 0.2).
// fleet-cpu-ms-per-module-cycle-with-start: the same over the whole long run.
// fleet-resident-mb: the watch's peak resident memory (aim: at most 30).
// fleet-module-cycles-per-second: module cycles over the run's wall time.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 4;
constexpr int kPerLine = 4;
constexpr int kShortRun = 10;
constexpr int kLongRun = 35;

pid_t Spawn(const std::vector<std::string>& args, int out) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 0);
    dup2(out >= 0 ? out : nothing, 1);
    dup2(nothing, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The terminal a vantoro-sim announced on its first line ("... on /dev/pts/N").
std::string AnnouncedPath(int fd) {
  std::string text;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') text += c;
  const size_t on = text.rfind(" on ");
  return on == std::string::npos ? std::string() : text.substr(on + 4);
}

}  // namespace

int main() {
  char folder[] = "/tmp/vantoro-bench-fleet-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::ofstream(std::string(folder) + "/QELDefaultCfg.txt") << "EN\r\nCOM1\r\n";
  std::vector<pid_t> sims;
  std::string fleet;
  for (int line = 0; line < kLines; ++line) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    std::string bus;
    for (int m = 0; m < kPerLine; ++m) bus += (m ? "," : "") + std::to_string(1 + m % 2) + "@" + std::to_string(11 + m);
    sims.push_back(Spawn({VANTORO_SIM, "--bus", bus}, pipeFds[1]));
    close(pipeFds[1]);
    const std::string path = AnnouncedPath(pipeFds[0]);
    close(pipeFds[0]);
    if (path.empty()) {
      std::fprintf(stderr, "vantoro-sim did not start\n");
      return 1;
    }
    for (int m = 0; m < kPerLine; ++m)
      fleet += "line" + std::to_string(line) + "m" + std::to_string(11 + m) + " " + path + " " + std::to_string(11 + m) + "\n";
  }
  const std::string fleetFile = std::string(folder) + "/fleet.txt";
  std::ofstream(fleetFile) << fleet;

  const int sink = open("/dev/null", O_WRONLY);
  struct Run {
    bool Ok = false;
    double CpuMs = 0;
    double ResidentMb = 0;
    double Seconds = 0;
  };
  const auto watchFor = [&](int cycles) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t watch = Spawn({VANTORO_CLI, "--data-folder", folder, "watch", "--fleet", fleetFile, "--format", "influx",
                               "--count", std::to_string(cycles)},
                              sink);
    int status = 0;
    rusage usage{};
    wait4(watch, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.CpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.ResidentMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
  };
  const Run shortRun = watchFor(kShortRun);
  const Run longRun = watchFor(kLongRun);
  for (pid_t sim : sims) {
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
  }
  std::remove(fleetFile.c_str());
  std::remove((std::string(folder) + "/QELDefaultCfg.txt").c_str());
  rmdir(folder);
  if (!shortRun.Ok || !longRun.Ok) {
    std::fprintf(stderr, "the fleet watch failed\n");
    return 1;
  }
  constexpr double kModules = kLines * kPerLine;
  std::printf("fleet-cpu-ms-per-module-cycle: %.3f\n",
              (longRun.CpuMs - shortRun.CpuMs) / (kModules * (kLongRun - kShortRun)));
  std::printf("fleet-cpu-ms-per-module-cycle-with-start: %.3f\n", longRun.CpuMs / (kModules * kLongRun));
  std::printf("fleet-resident-mb: %.3f\n", longRun.ResidentMb);
  std::printf("fleet-module-cycles-per-second: %.3f\n", kModules * (kLongRun - kShortRun) / (longRun.Seconds - shortRun.Seconds));
  return 0;
}
