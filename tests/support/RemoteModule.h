// The simulated module behind each network transport on the loopback
// address, for tests of the window, the command line and the device layer:
// served over raw TCP or as a Modbus TCP gateway from a thread of the test,
// or on a pseudo-terminal behind Debian's ser2net as an RFC 2217 server
// (whose default line, 9600 8N1, is no module's: only settings the program
// sends through the option reach the module). Ports are free ones, so tests
// running side by side do not meet.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetServer.h"
#include "ServedModule.h"
#include "SimulatedModule.h"

namespace qel::test {

enum class Transport { RawTcp, Rfc2217, ModbusTcp };

inline const char* TransportName(Transport t) {
  switch (t) {
    case Transport::RawTcp: return "tcp";
    case Transport::Rfc2217: return "rfc2217";
    case Transport::ModbusTcp: return "modbus-tcp";
  }
  return "?";
}

// A port of the loopback address that nobody listened on a moment ago.
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

inline bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

inline std::string Ser2netProgram() {
  for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"})
    if (::access(path, X_OK) == 0) return path;
  return std::string();
}

// ser2net in the foreground with one RFC 2217 accepter in front of `device`.
class Ser2net {
 public:
  ~Ser2net() { Stop(); }
  bool Start(const std::string& device, std::string& reason) {
    const std::string program = Ser2netProgram();
    if (program.empty()) {
      reason = "ser2net is not installed (Debian package ser2net)";
      return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreeLoopbackPort();
      pidFile_ = (std::filesystem::temp_directory_path() /
                  ("vantoro-ser2net-" + std::to_string(::getpid()) + "-" + std::to_string(port_) + ".pid"))
                     .string();
      const std::vector<std::string> args{
          program, "-n", "-u", "-P", pidFile_, "-Y", "connection: &remote", "-Y",
          "  accepter: telnet(rfc2217),tcp,127.0.0.1," + std::to_string(port_), "-Y",
          "  connector: serialdev," + device + ",9600n81,local", "-Y", "  options:", "-Y", "    kickolduser: true"};
      pid_ = ::fork();
      if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;  // ended at once: the port was taken meanwhile
          break;
        }
        if (Accepts(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      Stop();
    }
    reason = "ser2net did not start";
    return false;
  }
  int Port() const { return port_; }

 private:
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (!pidFile_.empty()) {
      std::error_code ec;
      std::filesystem::remove(pidFile_, ec);
    }
  }
  pid_t pid_ = -1;
  int port_ = 0;
  std::string pidFile_;
};

class RemoteModule {
 public:
  RemoteModule(SimulatedModule& module, Transport transport) : module_(module), transport_(transport) {}

  // False, with the reason, when this transport cannot be served here.
  bool Start(std::string& reason) {
    if (transport_ == Transport::Rfc2217) {
      if (Ser2netProgram().empty()) {
        reason = "ser2net is not installed (Debian package ser2net)";
        return false;
      }
      pty_ = std::make_unique<ServedModule>(module_);
      if (!pty_->Start(reason)) return false;
      ser2net_ = std::make_unique<Ser2net>();
      if (!ser2net_->Start(pty_->Path(), reason)) return false;
      port_ = ser2net_->Port();
      return true;
    }
    net_ = std::make_unique<ServedNetModule>(
        module_, transport_ == Transport::RawTcp ? NetServeMode::RawTcp : NetServeMode::ModbusTcp);
    if (!net_->Start(reason)) return false;
    port_ = net_->Port();
    return true;
  }
  std::string PortName() const { return std::string(TransportName(transport_)) + "://127.0.0.1:" + std::to_string(port_); }
  // The TCP server of the raw and gateway transports (nothing behind ser2net).
  NetServer* Server() { return net_ ? &net_->Server() : nullptr; }

 private:
  SimulatedModule& module_;
  Transport transport_;
  int port_ = 0;
  std::unique_ptr<ServedModule> pty_;
  std::unique_ptr<Ser2net> ser2net_;  // after the terminal: stopped before it
  std::unique_ptr<ServedNetModule> net_;
};

}  // namespace qel::test
