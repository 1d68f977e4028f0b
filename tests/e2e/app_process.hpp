#pragma once
// Starts the application (or its test build) as a child process in a home folder of its own,
// feeds the test build's script driver and reads what it writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace kestrune::e2e {

using namespace std::chrono_literals;

// How long one start of the program may take, from its launch to its page's first load (or its
// window's first paint). A start needs only about 3 s of processor time, spread over the program
// and WebKit's web and network processes, but it hands work between them thousands of times.
// Beside the suite's heaviest tests (the page tests' Chromium and the benches, which run first)
// on a busy machine, each of those processes spends nearly all its time waiting for a processor,
// not working: starts were seen taking 45 s, and 80 s beside busy loops in the suite's own
// session. Nothing hangs there, so the bound is wide; a start that really hangs still fails, and
// the test's own time-out bounds the whole.
inline constexpr std::chrono::seconds kStartLimit{120};

class AppProcess {
 public:
  // `withoutVariables` names environment variables the child does not get. `home` is a home
  // folder of the test's own, kept afterwards (a second run on the same files); by default the
  // child gets a fresh one, removed at the end.
  AppProcess(const std::string& program, std::vector<std::string> arguments = {},
             std::vector<std::string> withoutVariables = {}, std::filesystem::path home = {}) {
    m_ownsHome = home.empty();
    if (m_ownsHome) {
      char folder[] = "/tmp/kestrune-e2e-XXXXXX";
      m_home = ::mkdtemp(folder);
    } else {
      m_home = std::move(home);
    }
    m_stderrPath = m_home / "stderr.txt";
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text = *entry;
      bool dropped = text.starts_with("HOME=") || text.starts_with("XDG_");
      for (const std::string& name : withoutVariables) dropped = dropped || text.starts_with(name + "=");
      if (!dropped) environment.emplace_back(text);
    }
    environment.push_back("HOME=" + m_home.string());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvText) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
  }

  ~AppProcess() {
    if (!m_exit) {
      ::kill(m_pid, SIGTERM);
      if (!wait_exit(3s)) {
        ::kill(m_pid, SIGKILL);
        wait_exit(3s);
      }
    }
    ::close(m_stdin);
    ::close(m_stdout);
    std::error_code ignored;
    if (m_ownsHome) std::filesystem::remove_all(m_home, ignored);
  }

  pid_t pid() const { return m_pid; }
  // The child's home folder (removed with it when it was made here).
  const std::filesystem::path& home() const { return m_home; }

  // The next line of standard output that starts with the prefix; earlier lines are skipped.
  std::optional<std::string> wait_line(std::string_view prefix, std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (auto end = m_buffer.find('\n'); end != std::string::npos; end = m_buffer.find('\n')) {
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        if (line.starts_with(prefix)) return line;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{m_stdout, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t got = ::read(m_stdout, chunk, sizeof(chunk));
      if (got <= 0) return std::nullopt;
      m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Runs the script (an async function body) in the page; {"value": …} or {"rejected": …}.
  nlohmann::json run(const std::string& script, std::chrono::milliseconds limit = 20s) {
    return run_request({{"script", script}}, limit);
  }

  // Any request of the test build's driver; the fields besides its id.
  nlohmann::json run_request(nlohmann::json request, std::chrono::milliseconds limit = 20s) {
    long id = ++m_nextId;
    request["id"] = id;
    std::string line = request.dump() + "\n";
    if (::write(m_stdin, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return nullptr;
    auto result = wait_line("RESULT " + std::to_string(id) + " ", limit);
    if (!result) return nlohmann::json{{"driverError", "no result in time"}};
    return nlohmann::json::parse(result->substr(result->find(' ', 7) + 1), nullptr, false);
  }

  // The exit status (128 + the signal for a killed process), or none while it still runs.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_exit) {
      int status = 0;
      pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      ::usleep(20'000);
    }
    return m_exit;
  }

  std::string stderr_text() const {
    std::ifstream file(m_stderrPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path m_home;
  bool m_ownsHome = true;
  std::filesystem::path m_stderrPath;
  pid_t m_pid = 0;
  int m_stdin = -1;
  int m_stdout = -1;
  std::string m_buffer;
  long m_nextId = 0;
  std::optional<int> m_exit;
};

}  // namespace kestrune::e2e
