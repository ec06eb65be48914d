// vantoro-cli and vantoro-service-codes where files and folders misbehave:
// every writer's save through a link to nothing yet, a full disk and a
// file-size limit during watch --csv, a configuration file holding a value
// the module does not take, a port map that is not used, and an installed
// program whose user data directory cannot be used.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include "../support/CaseNames.h"
#include "../support/ScopedEnvironment.h"
#include "AtomicWrite.h"
#include "CliTestSupport.h"
#include "QELLanguages.h"
#include "SerialDevices.h"
#include "TrendCsv.h"

namespace qel::test {
namespace {

std::string TextOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// A link to nothing yet as the save target: one rule for every writer, the
// link stays and the file it names is made.
// ---------------------------------------------------------------------------

class CliFiles : public CliOnModule {
 public:
  using CliOnModule::Cli;
  const DataFolder& Folder() const { return folder; }
};

struct WriterCase {
  const char* Name;
  const char* LinkName;  // in the test's folder; the link points into "real/" (relatively)
  // Writes through the link; true when the writer reports success.
  std::function<bool(CliFiles& test, const std::string& link)> Write;
};

class DanglingLinkTarget : public CliFiles, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(DanglingLinkTarget, KeepsTheLinkAndMakesTheFileItNames) {
  const WriterCase& c = GetParam();
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const fs::path link = folder.Path() / c.LinkName;
  const fs::path real = folder.Path() / "real" / link.filename();
  fs::create_directories(real.parent_path());
  fs::create_directories(link.parent_path());
  fs::create_symlink(real.lexically_relative(link.parent_path()), link);
  ASSERT_FALSE(fs::exists(link));

  EXPECT_TRUE(c.Write(*this, link.string()));

  EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
  EXPECT_TRUE(fs::is_regular_file(real)) << "the file the link names was not made";
  std::error_code ec;
  EXPECT_GT(fs::file_size(real, ec), 0u);
  for (const auto& entry : fs::directory_iterator(real.parent_path()))
    EXPECT_EQ(entry.path(), real) << "left behind";
}

bool Exit0(const CliRun& run) {
  if (run.Code != 0) ADD_FAILURE() << run;
  return run.Code == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DanglingLinkTarget,
    ::testing::Values(
        WriterCase{"WindowSave", "saved.qel",
                   [](CliFiles&, const std::string& link) {
                     SharedState state = StateOf(1);
                     RecordingOperator op;
                     return WriteConfigFile(state, op, link) && op.Boxes.empty();
                   }},
        WriterCase{"WindowExportAndLogSaveAs", "report.pdf",
                   [](CliFiles&, const std::string& link) {
                     const std::string bytes = "%PDF-1.4 the page";
                     return WriteFileAtomically(link, std::span(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                bytes.size()))
                         .Ok();
                   }},
        WriterCase{"PortMapSave", "map/QELPorts.txt",
                   [](CliFiles& t, const std::string&) {
                     return SavePortAssignments((t.Folder().Path() / "map").string(), {{1, "/dev/ttyUSB3"}});
                   }},
        WriterCase{"WindowTrendRecording", "trend.csv",
                   [](CliFiles&, const std::string& link) {
                     TrendCsvRecorder recorder;
                     const bool started = recorder.Start(link, 1) == 0;
                     recorder.Stop();
                     return started;
                   }},
        WriterCase{"UploadForce", "uploaded.qel",
                   [](CliFiles& t, const std::string& link) {
                     return Exit0(t.Cli({"upload", "--port", "COM1", "-o", link, "--force"}));
                   }},
        WriterCase{"ReportOutput", "report.html",
                   [](CliFiles& t, const std::string& link) {
                     SharedState state = StateOf(1);
                     SaveFile(state, t.Folder().File("in.qel"));
                     return Exit0(t.Cli({"report", t.Folder().File("in.qel"), "-o", link}));
                   }},
        WriterCase{"WatchCsvForce", "watch.csv",
                   [](CliFiles& t, const std::string& link) {
                     return Exit0(t.Cli({"watch", "--port", "COM1", "--csv", link, "--force", "--count", "1"}));
                   }}),
    qel::test::CaseName());

// ---------------------------------------------------------------------------
// watch --csv under a file-size limit: the row that does not fit is cut back
// to the last whole one, and the limit ends the command with the write error
// as a full disk would, not with the signal.
// ---------------------------------------------------------------------------

TEST_F(CliFiles, AFileSizeLimitCutsTheCsvBackToItsLastWholeRow) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  // The size of the header and of one row, from a recording of the same module.
  const std::string probe = folder.File("probe.csv");
  ASSERT_EQ(Cli({"watch", "--port", "COM1", "--csv", probe, "--count", "1"}).Code, 0);
  const std::string probed = TextOf(probe);
  const size_t header = probed.find('\n') + 1;
  const size_t row = probed.size() - header;
  ASSERT_GT(row, 20u);

  // Room for the header, one row and half of the next.
  const std::string csv = folder.File("limited.csv");
  CliRun run;
  {
    const auto previous = std::signal(SIGXFSZ, SIG_DFL);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit limit{static_cast<rlim_t>(header + row + row / 2), old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    run = Cli({"watch", "--port", "COM1", "--csv", csv, "--count", "5"});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(run.Code, 7) << run;
  const auto err = run.ErrLines();
  ASSERT_EQ(err.size(), 2u) << run;
  EXPECT_EQ(err[0], "Error: " + std::string(DefaultText(Txt::dialog_filewriteerrorstr)) + std::to_string(EFBIG));
  EXPECT_EQ(err[1], "Scan Count: 2, Comm. Error Count: 0");
  const std::string written = TextOf(csv);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n') << "a torn last row:\n" << written;
  const auto lines = LinesOf(written);
  ASSERT_EQ(lines.size(), 2u) << written;
  const auto columns = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
  EXPECT_EQ(columns(lines[1]), columns(lines[0]));
}

// The same on a full disk: a 16 KiB file system of the run's own (a tmpfs in a
// mount namespace of the child's, and a user namespace of its own where the
// tests do not run as root, so nothing outside ever sees it).

bool WriteProcFile(const char* name, const std::string& text) {
  const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

[[noreturn]] void NoSmallFileSystem(const char* why) {
  const std::string text = std::string("no 16 KiB file system here: ") + why + ": " + std::strerror(errno) + "\n";
  if (::write(2, text.data(), text.size()) < 0) _exit(125);
  _exit(125);
}

// Runs in the child about to become the program: mounts the file system at
// `where`, fills all of it but its last page, then lets the program run in a
// child of its own and, once that has ended, copies `inside` (on the small
// file system, gone with the namespace) to `outside` and ends with the
// program's status. Exit 125 when the file system cannot be had here.
void OnASmallFileSystem(const fs::path& where, const fs::path& inside, const fs::path& outside) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0 || ::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) NoSmallFileSystem("unshare");
    // The same user inside as outside: the program runs as itself.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      NoSmallFileSystem("user namespace");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) NoSmallFileSystem("private mounts");
  if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0755") != 0)
    NoSmallFileSystem("mount");
  // Only the last 4 KiB page left free, so the disk fills within a few dozen rows.
  const int filler = ::open((where / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const std::string pages(12 * 1024, '#');
  if (filler < 0 || ::write(filler, pages.data(), pages.size()) != static_cast<ssize_t>(pages.size()))
    NoSmallFileSystem("filler");
  ::close(filler);
  const pid_t program = ::fork();
  if (program < 0) NoSmallFileSystem("fork");
  if (program == 0) return;
  int status = 0;
  while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  const int from = ::open(inside.c_str(), O_RDONLY | O_CLOEXEC);
  const int to = ::open(outside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  char buffer[4096];
  for (ssize_t n; from >= 0 && to >= 0 && (n = ::read(from, buffer, sizeof buffer)) > 0;)
    if (::write(to, buffer, static_cast<size_t>(n)) != n) break;
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

TEST_F(CliFiles, AFullDiskCutsTheCsvBackToItsLastWholeRow) {
  SimulatedModule module(1, 115);
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  const fs::path small = folder.Path() / "small";
  fs::create_directories(small);
  const fs::path inside = small / "watch.csv";
  const fs::path outside = folder.Path() / "watch-as-left.csv";

  const CliRun run = RunProgram(VANTORO_CLI, Args({"watch", "--port", "COM1", "--csv", inside.string(), "--count", "2000"}),
                                {}, [&] { OnASmallFileSystem(small, inside, outside); });

  if (run.Code == 125) GTEST_SKIP() << run.Err;
  EXPECT_EQ(run.Code, 7) << run;
  const auto err = run.ErrLines();
  ASSERT_EQ(err.size(), 2u) << run;
  EXPECT_EQ(err[0], "Error: " + std::string(DefaultText(Txt::dialog_filewriteerrorstr)) + std::to_string(ENOSPC));
  ASSERT_EQ(err[1].rfind("Scan Count: ", 0), 0u) << run;
  const std::string written = TextOf(outside);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n') << "a torn last row:\n" << written;
  const auto lines = LinesOf(written);
  // Every cycle but the one that found the disk full left its row.
  EXPECT_EQ("Scan Count: " + std::to_string(lines.size()) + ", Comm. Error Count: 0", err[1]);
  const auto columns = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
  for (const std::string& line : lines) EXPECT_EQ(columns(line), columns(lines[0])) << line;
  constexpr size_t kFree = 4 * 1024;
  EXPECT_LE(written.size(), kFree);
  EXPECT_GT(written.size() + 2 * (written.size() - lines[0].size()) / (lines.size() - 1), kFree)
      << "stopped before the disk was full";
}

// ---------------------------------------------------------------------------
// A configuration file with a valid checksum and a value the module does not
// take: refused before anything is written (exit 7), the parameter named.
// ---------------------------------------------------------------------------

TEST_F(CliFiles, DownloadRefusesASealedFileOfValuesTheModuleDoesNotTake) {
  SimulatedModule module(1, 115);
  const RegisterImage held = module.Image();
  if (!Serve(module)) GTEST_SKIP() << "no pseudo-terminal here";
  SharedState state = StateOf(1);
  std::memset(&state.Record.Image, 0xFF, sizeof state.Record.Image);
  const std::string file = folder.File("every-word-ffff.qel");
  SaveFile(state, file);

  const CliRun run = Cli({"download", "--port", "COM1", file});

  EXPECT_EQ(run.Code, 7) << run;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.ErrLines(), std::vector<std::string>{"Error: The configuration holds a value the module does not "
                                                     "accept: MODBUS / Device Address = -1. Nothing was written."});
  for (const LoggedRequest& r : module.RequestLog()) EXPECT_NE(r.Function, 16) << "a write went out";
  EXPECT_EQ(std::memcmp(&held, &module.Image(), sizeof held), 0);
}

// ---------------------------------------------------------------------------
// A port map that is there but not used is said once on stderr.
// ---------------------------------------------------------------------------

struct RefusedMapCase {
  const char* Name;
  std::function<void(const fs::path& map)> Make;
  int Code;
};

class RefusedPortMapCli : public CliFiles, public ::testing::WithParamInterface<RefusedMapCase> {};

TEST_P(RefusedPortMapCli, IsSaidOnceOnStderr) {
  const fs::path map = folder.Path() / "QELPorts.txt";
  fs::remove(map);
  GetParam().Make(map);
  const std::string said = "Warning: The port map " + map.string() + " is not used (error code = " +
                           std::to_string(GetParam().Code) + "): the COM ports open their built-in devices.";
  const CliRun ports = Cli({"ports"});
  EXPECT_EQ(ports.Code, 0) << ports;
  EXPECT_EQ(ports.ErrLines(), std::vector<std::string>{said});
  EXPECT_NE(ports.Out.find("COM1\t/dev/ttyUSB0"), std::string::npos) << ports;

  // A COM name through the refused map: said before the (failing) open.
  const CliRun identify = Cli({"identify", "--port", "COM21"});
  const auto lines = identify.ErrLines();
  ASSERT_FALSE(lines.empty()) << identify;
  EXPECT_EQ(lines[0], said);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedPortMapCli,
    ::testing::Values(RefusedMapCase{"OverTheSizeLimit",
                                     [](const fs::path& map) {
                                       std::ofstream(map) << "COM1=/dev/ttyS7\n" << std::string(70000, '#');
                                     },
                                     EFBIG},
                      RefusedMapCase{"Fifo", [](const fs::path& map) { ::mkfifo(map.c_str(), 0600); }, ENXIO},
                      RefusedMapCase{"LinkToADevice",
                                     [](const fs::path& map) { fs::create_symlink("/dev/null", map); }, ENXIO}),
    qel::test::CaseName());

#ifdef VANTORO_SERVICE_CODES_TOOL
// ---------------------------------------------------------------------------
// The programs installed: copies of vantoro-cli and vantoro-service-codes in
// a scratch "usr/bin" without any write permission bit (installed, for root
// too), the user's data directory from the environment.
// ---------------------------------------------------------------------------

struct InstalledCase {
  const char* Name;
  const char* XdgDataHome;  // in the scratch folder; "=" + text: as it is; nullptr: unset
  const char* Home;
  const char* Problem;      // the message's start, or nullptr: the folder is usable
  const char* Folder;       // the data folder then, in the scratch folder
};

class InstalledPrograms : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(InstalledPrograms, UseTheUsersDataDirectoryOrSayWhyNot) {
  const InstalledCase& c = GetParam();
  ScratchFolder dir;
  const fs::path bin = dir.Path() / "usr" / "bin";
  fs::create_directories(bin);
  fs::copy_file(VANTORO_CLI, bin / "vantoro-cli");
  fs::copy_file(VANTORO_SERVICE_CODES_TOOL, bin / "vantoro-service-codes");
  std::ofstream(dir.Path() / "a-file") << "x";
  ::mkfifo((dir.Path() / "a-fifo").c_str(), 0600);
  fs::create_symlink(dir.Path() / "loop", dir.Path() / "loop");
  fs::permissions(bin, fs::perms(0555));
  const auto place = [&](const char* where) -> std::optional<std::string> {
    if (!where) return std::nullopt;
    return where[0] == '=' ? std::string(where + 1) : (dir.Path() / where).string();
  };
  ScopedEnvironment env;
  env.Set("XDG_DATA_HOME", place(c.XdgDataHome));
  env.Set("HOME", place(c.Home));

  const CliRun version = RunProgram((bin / "vantoro-cli").string(), {"--version"});
  const CliRun ports = RunProgram((bin / "vantoro-cli").string(), {"ports"});
  // The command line makes no data folder (the service codes tool makes the
  // window's).
  EXPECT_FALSE(fs::exists(dir.Path() / "xdg"));
  EXPECT_FALSE(fs::exists(dir.Path() / "home"));
  const CliRun codes = RunProgram((bin / "vantoro-service-codes").string(), {});
  fs::permissions(bin, fs::perms(0755));

  if (c.Problem) {
    for (const CliRun* run : {&version, &ports}) {
      EXPECT_EQ(run->Code, 7) << *run;
      ASSERT_EQ(run->ErrLines().size(), 1u) << *run;
      EXPECT_EQ(run->ErrLines()[0].rfind(std::string("Error: ") + c.Problem, 0), 0u) << *run;
      EXPECT_NE(run->Err.find("Settings and the port map are neither read nor saved"), std::string::npos);
    }
    EXPECT_EQ(codes.Code, 1) << codes;
    EXPECT_EQ(codes.Err.rfind(c.Problem, 0), 0u) << codes;
  } else {
    EXPECT_EQ(version.Code, 0) << version;
    EXPECT_NE(version.Out.find("data folder: " + (dir.Path() / c.Folder).string() + "\n"), std::string::npos)
        << version;
    EXPECT_EQ(ports.Code, 0) << ports;
    EXPECT_EQ(ports.Err, "");
  }
  EXPECT_FALSE(fs::exists(bin / "QELDataFiles")) << "made beside an installed program";
}

INSTANTIATE_TEST_SUITE_P(
    Environments, InstalledPrograms,
    ::testing::Values(
        InstalledCase{"UsableXdgDataHome", "xdg", "home", nullptr, "xdg/vantoro/QELDataFiles"},
        InstalledCase{"RelativeXdgDataHomeIsIgnored", "=xdg", "home", nullptr, "home/.local/share/vantoro/QELDataFiles"},
        InstalledCase{"XdgDataHomeUnsetHomeSet", nullptr, "home", nullptr, "home/.local/share/vantoro/QELDataFiles"},
        InstalledCase{"XdgDataHomeNamesAFile", "a-file", "home", "The data folder cannot be made: ", nullptr},
        InstalledCase{"XdgDataHomeNamesAFifo", "a-fifo", "home", "The data folder cannot be made: ", nullptr},
        InstalledCase{"XdgDataHomeIsALinkLoop", "loop", "home", "The data folder cannot be made: ", nullptr},
        InstalledCase{"XdgDataHomeCannotBeMade", "=/proc/vantoro-data", "home",
                      "The data folder cannot be made: /proc/vantoro-data/vantoro/QELDataFiles. Error code = ", nullptr},
        InstalledCase{"NeitherHomeNorXdgDataHome", nullptr, nullptr,
                      "There is no data folder: neither XDG_DATA_HOME nor HOME is set.", nullptr}),
    qel::test::CaseName());

// vantoro-service-codes reads its arguments before it makes anything: help, a
// usage error or a data folder of the user's own leave the default one unmade.
struct ServiceArgsCase {
  const char* Name;
  std::vector<std::string> Args;
  int Code;
  const char* Says;  // the start of what it prints (stdout, then stderr)
};

class ServiceCodesArguments : public ::testing::TestWithParam<ServiceArgsCase> {};

TEST_P(ServiceCodesArguments, MakeNothingAtTheDefaultPlace) {
  const ServiceArgsCase& c = GetParam();
  ScratchFolder dir;
  const fs::path prog = dir.Path() / "prog";  // not installed: its data folder beside it
  fs::create_directories(prog);
  fs::copy_file(VANTORO_SERVICE_CODES_TOOL, prog / "vantoro-service-codes");
  ScopedEnvironment env;
  env.Set("HOME", (dir.Path() / "home").string());
  env.Set("XDG_DATA_HOME", std::nullopt);
  std::vector<std::string> args;
  for (const std::string& a : c.Args) args.push_back(a == "OTHER" ? (dir.Path() / "other").string() : a);

  const CliRun run = RunProgram((prog / "vantoro-service-codes").string(), args);

  EXPECT_EQ(run.Code, c.Code) << run;
  EXPECT_EQ((run.Out + run.Err).rfind(c.Says, 0), 0u) << run;
  EXPECT_FALSE(fs::exists(prog / "QELDataFiles")) << "the default data folder was made";
  EXPECT_FALSE(fs::exists(dir.Path() / "home"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ServiceCodesArguments,
    ::testing::Values(ServiceArgsCase{"Help", {"--help"}, 0, "usage: vantoro-service-codes"},
                      ServiceArgsCase{"UsageError", {"--bogus"}, 2, "usage: vantoro-service-codes"},
                      ServiceArgsCase{"FolderWithoutItsValue", {"--data-folder"}, 2, "usage: vantoro-service-codes"},
                      ServiceArgsCase{"OtherDataFolder", {"--data-folder", "OTHER"}, 1, "No data folder at "}),
    qel::test::CaseName());
#endif

}  // namespace
}  // namespace qel::test
