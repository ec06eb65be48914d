// Runs a piece of a test in a child process under an ordinary user's rights.
// Root passes every permission check, so a test of what a user meets at a
// read-only folder or a device they may not open drops to "nobody" when the
// suite runs as root; otherwise the child runs as the test's own user.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace qel::testing {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

struct ChildResult {
  bool Dropped = false;   // false: root could not become an ordinary user here
  std::string Output;     // what `work` returned
};

// `work` runs in the child (after the drop when root) and returns what the
// parent asserts on; the parent waits for it. Folders the child must write
// into need permissions for "nobody" when the suite runs as root.
inline ChildResult RunAsOrdinaryUser(const std::function<std::string()>& work) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(3);
    }
    const std::string out = work();
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(pipeEnds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  ChildResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.Output.append(buffer, static_cast<size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  result.Dropped = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Makes a device (a pseudo-terminal standing in for a serial adapter) one the
// ordinary user of RunAsOrdinaryUser may not open, and returns the group the
// program should tell them to join; nothing when that cannot be arranged.
// Root hands the line to the serial group, as udev does for an adapter; an
// ordinary user takes away their own rights to it.
inline std::optional<std::string> DenyToOrdinaryUser(const std::string& device) {
  if (::geteuid() == 0) {
    const struct group* dialout = ::getgrnam("dialout");
    if (!dialout || ::chown(device.c_str(), 0, dialout->gr_gid) != 0 || ::chmod(device.c_str(), 0660) != 0)
      return std::nullopt;
    return std::string("dialout");
  }
  struct stat info {};
  if (::chmod(device.c_str(), 0) != 0 || ::stat(device.c_str(), &info) != 0) return std::nullopt;
  const struct group* owner = ::getgrgid(info.st_gid);
  return std::string(owner ? owner->gr_name : "dialout");
}

// The box a user meets at such a device, after "Can not open COM port...".
inline std::string PermissionText(const std::string& device, const std::string& group) {
  return "You may not open " + device + ". Add your user to the group " + group + " (sudo usermod -aG " + group +
         " $USER), then log out and log in again.";
}

}  // namespace qel::testing
