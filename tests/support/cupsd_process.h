#pragma once
// A private CUPS scheduler for a test or a benchmark: its own configuration,
// spool and socket in a temporary folder, never the machine's scheduler.
// The client environment (CUPS_SERVER, CUPS_SERVERROOT, HOME) points at it
// while the object lives. Queues: "office" (a driver with trays, duplex,
// media types, colour and resolutions), "raw" (no driver) and "broken" (a
// device that fails with paper out, the queue stops). AddCaptureQueue adds a
// queue that keeps what it receives: each job's document (PDF, passed
// through without a filter) and its options land in Captured(). Available()
// is false when cupsd is not installed. The steps that can fail answer an
// error text, empty on success; the tests' PrivateCupsd turns it into a
// test failure.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace plenor::test {

inline constexpr const char* kCupsd = "/usr/sbin/cupsd";

class CupsdProcess {
 public:
  static bool Available() { return std::filesystem::exists(kCupsd); }

  CupsdProcess() {
    char pattern[] = "/tmp/plenor-cupsd-XXXXXX";
    root_ = ::mkdtemp(pattern);
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
  }
  ~CupsdProcess() {
    Stop();
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  CupsdProcess(const CupsdProcess&) = delete;
  CupsdProcess& operator=(const CupsdProcess&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The scheduler's process id; -1 when it does not run.
  pid_t pid() const { return pid_; }
  std::string socket() const { return (root_ / "cups.sock").string(); }
  // The printer's URI as the command-line tools take it (host = socket).
  std::string uri(const std::string& queue) const {
    std::string host;
    for (char c : socket()) host += c == '/' ? std::string("%2F") : std::string(1, c);
    return "ipp://" + host + "/printers/" + queue;
  }

  // Starts the scheduler and points the client environment at it. The
  // configuration lines given go at the end of cupsd.conf.
  std::string Start(const std::string& moreConfig = {}) {
    for (const char* dir : {"spool", "cache", "state", "log", "tmp", "ppd", "bin", "bin/backend"})
      std::filesystem::create_directories(root_ / dir);
    std::filesystem::permissions(root_ / "spool", std::filesystem::perms(0777));
    // The scheduler's helper folders are the installed ones, except the
    // back ends: ours holds the failing device only.
    for (const char* dir : {"filter", "cgi-bin", "daemon", "monitor", "notifier", "driver"}) {
      std::filesystem::path system = std::filesystem::path("/usr/lib/cups") / dir;
      if (std::filesystem::exists(system)) std::filesystem::create_directory_symlink(system, root_ / "bin" / dir);
    }
    WriteFile(root_ / "bin/backend/plenorfail",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct plenorfail \"Unknown\" \"Failing device\"'; exit 0; fi\n"
              "echo 'STATE: +media-empty-error' >&2\n"
              "echo 'ERROR: out of paper' >&2\n"
              "exit 1\n");
    std::filesystem::permissions(root_ / "bin/backend/plenorfail", std::filesystem::perms(0700));
    WriteFile(root_ / "cupsd.conf", "Listen " + socket() +
                                        "\nLogLevel warn\nWebInterface No\nBrowsing No\nMaxLogSize 0\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n" +
                                        moreConfig);
    std::string r = root_.string();
    WriteFile(root_ / "cups-files.conf", "ServerRoot " + r + "\nServerBin " + r + "/bin\nRequestRoot " + r +
                                             "/spool\nTempDir " + r + "/tmp\nCacheDir " + r + "/cache\nStateDir " + r +
                                             "/state\nErrorLog " + r + "/log/error_log\nAccessLog " + r +
                                             "/log/access_log\nPageLog " + r + "/log/page_log\nFileDevice Yes\n");
    // libcups keeps the first HOME and CUPS_SERVERROOT it sees for the whole
    // process, so the client side lives in one folder per process, emptied
    // for each scheduler.
    std::filesystem::path client = ClientFolder();
    std::filesystem::remove_all(client / ".cups");
    WriteFile(client / "client.conf", "ServerName " + socket() + "\n");
    SetEnv("CUPS_SERVER", socket());
    SetEnv("CUPS_SERVERROOT", client.string());
    SetEnv("HOME", client.string());
    SetEnv("LPDEST", std::nullopt);
    SetEnv("PRINTER", std::nullopt);
    std::vector<std::string> args = {kCupsd, "-f", "-c", r + "/cupsd.conf", "-s", r + "/cups-files.conf"};
    pid_ = Spawn(args, nullptr);
    if (pid_ <= 0) return "cupsd did not start";
    if (!WaitForSocket()) return "cupsd did not answer; log:\n" + ReadFile(root_ / "log/error_log");
    return {};
  }

  // Adds the three queues; "office" uses the driver file given.
  std::string AddQueues(const std::filesystem::path& officePpd) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"lpadmin", "-p", "office", "-v", "file:///dev/null", "-P", officePpd.string(), "-E"},
             {"lpadmin", "-p", "raw", "-v", "file:///dev/null", "-E"},
             {"lpadmin", "-p", "broken", "-v", "plenorfail:/x", "-o", "printer-error-policy=stop-printer", "-E"}}) {
      if (Run(args) != 0) return "lpadmin -p " + args[2] + ": " + out_;
    }
    return {};
  }

  // Adds a queue with the driver file given whose device keeps every job:
  // Captured() / "job-<id>.pdf", "job-<id>.options" (the options as the
  // device received them) and "job-<id>.title".
  std::string AddCaptureQueue(const std::string& queue, const std::filesystem::path& ppd) {
    std::filesystem::create_directories(Captured());
    WriteFile(root_ / "bin/backend/plenorcapture",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct plenorcapture \"Unknown\" \"Capturing device\"'; exit 0; fi\n"
              "dir=${DEVICE_URI#plenorcapture:}\n"
              "if [ -n \"$6\" ]; then cp \"$6\" \"$dir/.job-$1\"; else cat > \"$dir/.job-$1\"; fi\n"
              "printf '%s\\n' \"$5\" > \"$dir/job-$1.options\"\n"
              "printf '%s\\n' \"$3\" > \"$dir/job-$1.title\"\n"
              "mv \"$dir/.job-$1\" \"$dir/job-$1.pdf\"\n"
              "exit 0\n");
    std::filesystem::permissions(root_ / "bin/backend/plenorcapture", std::filesystem::perms(0700));
    // The driver passes PDF straight to the device.
    std::string text = ReadFile(ppd);
    const std::size_t line = text.find("*PCFileName:");
    text.insert(line == std::string::npos ? text.size() : line, "*cupsFilter: \"application/pdf 0 -\"\n");
    WriteFile(root_ / (queue + ".ppd"), text);
    if (Run({"lpadmin", "-p", queue, "-v", "plenorcapture:" + Captured().string(), "-P",
             (root_ / (queue + ".ppd")).string(), "-E"}) != 0)
      return "lpadmin -p " + queue + ": " + out_;
    return {};
  }
  std::filesystem::path Captured() const { return root_ / "captured"; }

  // The ids of the queue's jobs in lpstat's listing ("<queue>-<id> ..."),
  // in order; which: "completed", "not-completed" or "all".
  std::vector<int> Jobs(const std::string& queue, const std::string& which = "completed") {
    std::vector<int> ids;
    if (Run({"lpstat", "-W", which, "-o", queue}) != 0) return ids;
    std::istringstream in(out_);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(queue + "-", 0) != 0) continue;
      ids.push_back(std::atoi(line.c_str() + queue.size() + 1));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Waits until the scheduler has finished the job (its state completed, the
  // device done); false when it never does.
  bool WaitForCapturedJob(const std::string& queue, int jobId) {
    for (int i = 0; i < 200; ++i) {
      auto attrs = JobAttributes(queue, jobId);
      if (attrs["job-state"] == "completed" &&
          std::filesystem::exists(Captured() / ("job-" + std::to_string(jobId) + ".pdf")))
        return true;
      if (attrs["job-state"] == "aborted" || attrs["job-state"] == "canceled") return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Stops the scheduler (SIGTERM, then waits for it).
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  // Runs a tool with an argument vector; its exit code, output in Output().
  int Run(const std::vector<std::string>& args) {
    std::filesystem::path outFile = root_ / "tool.out";
    pid_t pid = Spawn(args, &outFile);
    if (pid <= 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    out_ = ReadFile(outFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return out_; }

  // The attributes ipptool reports for a request file's response: name ->
  // value as printed (the last of repeated names wins).
  std::map<std::string, std::string> Ipp(const std::string& queue, const std::string& testFileText) {
    std::filesystem::path test = root_ / "request.test";
    WriteFile(test, testFileText);
    std::map<std::string, std::string> attrs;
    if (Run({"ipptool", "-v", "-t", uri(queue), test.string()}) != 0) return attrs;
    bool response = false;
    std::istringstream in(out_);
    for (std::string line; std::getline(in, line);) {
      if (line.find("status-code =") != std::string::npos) response = true;
      size_t open = line.find(" (");
      size_t eq = line.find(") = ");
      if (!response || open == std::string::npos || eq == std::string::npos || eq < open) continue;
      size_t start = line.find_first_not_of(' ');
      attrs[line.substr(start, open - start)] = line.substr(eq + 4);
    }
    return attrs;
  }

  std::map<std::string, std::string> JobAttributes(const std::string& queue, int jobId) {
    return Ipp(queue,
               "{\nOPERATION Get-Job-Attributes\nGROUP operation-attributes-tag\n"
               "ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n"
               "ATTR uri printer-uri $uri\nATTR integer job-id " +
                   std::to_string(jobId) +
                   // The job's owner may see its private values (job-name).
                   "\nATTR name requesting-user-name $user\n}\n");
  }

  // Waits until a job of the queue reaches the state (e.g. "processing-stopped"
  // or the printer stops); false when it never does.
  bool WaitForPrinterState(const std::string& queue, const std::string& state) {
    for (int i = 0; i < 100; ++i) {
      auto attrs = Ipp(queue,
                       "{\nOPERATION Get-Printer-Attributes\nGROUP operation-attributes-tag\n"
                       "ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n"
                       "ATTR uri printer-uri $uri\nATTR keyword requested-attributes printer-state\n}\n");
      if (attrs["printer-state"] == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  static std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }

 private:
  static std::filesystem::path ClientFolder() {
    static const std::filesystem::path folder = [] {
      char pattern[] = "/tmp/plenor-cups-client-XXXXXX";
      std::filesystem::path made = ::mkdtemp(pattern);
      static struct Remover {
        std::filesystem::path path;
        ~Remover() {
          std::error_code ec;
          std::filesystem::remove_all(path, ec);
        }
      } remover{made};
      return made;
    }();
    return folder;
  }

  void SetEnv(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  static pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path* outFile) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFile) {
      posix_spawn_file_actions_addopen(&actions, 1, outFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  bool WaitForSocket() {
    for (int i = 0; i < 200; ++i) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::string path = socket();
      path.copy(addr.sun_path, sizeof addr.sun_path - 1);
      bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (ok) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::filesystem::path root_;
  pid_t pid_ = -1;
  std::string out_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace plenor::test
