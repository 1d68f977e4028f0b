/*
 * Starts a Python test server as a child process and learns its three ports from the first line it
 * prints. Its standard input and output are pipes: the parent reads one line of the form "READY
 * <https> <proxy> <plain>" from standard output and keeps the write end of standard input open.
 * The ports and the temporary folder, which is passed to the script as its only argument, are then
 * turned into URLs and paths by the accessors. The destructor closes standard input, waits up to
 * about five seconds for the child to exit, kills it if it has not, and deletes the folder.
 */
#pragma once
// Starts https_test_server.py for a test: HTTPS on 127.0.0.1 with a certificate from a
// throwaway authority (`ca_file()`, trusted only by a client the test makes with it), a CONNECT
// proxy and a plain-text port beside it, and a folder whose files it serves (`files()`). The server ends when this
// object closes its standard input.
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
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

extern char** environ;

namespace kestrune::testing {

class HttpsTestServer {
 public:
  HttpsTestServer() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template has to be a writable array.
    char folder[] = "/tmp/kestrune-https-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_folder = folder;
    int in[2];
    int out[2];
    // With O_CLOEXEC the child keeps only the dup2 copies on 0 and 1, so once the parent closes
    // in[1] no write end of its standard input is left open and the server sees end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string python = KESTRUNE_TEST_PYTHON;
    std::string script = KESTRUNE_HTTPS_TEST_SERVER;
    std::string work = m_folder.string();
    char* argv[] = {python.data(), script.data(), work.data(), nullptr};
    // posix_spawn does not search PATH, so KESTRUNE_TEST_PYTHON has to name the interpreter by its
    // path.
    int spawned = ::posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    if (spawned != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start the test server");
    }
    // If the child dies before printing, read returns 0 and read_line hands back the partial line,
    // which the sscanf check below then rejects with that text in the message.
    std::string line = read_line(out[0]);
    ::close(out[0]);
    unsigned https = 0;
    unsigned proxy = 0;
    unsigned plain = 0;
    // For example, "READY 40001 40002 40003" gives https 40001, proxy 40002 and plain 40003. Any
    // other form, or fewer than three numbers, throws.
    if (std::sscanf(line.c_str(), "READY %u %u %u", &https, &proxy, &plain) != 3)
      throw std::runtime_error("the test server did not start: " + line);
    m_port = https;
    m_proxyPort = proxy;
    m_plainPort = plain;
  }

  ~HttpsTestServer() {
    ::close(m_stdin);
    int status = 0;
    // 500 tries of 10 ms each give the server about five seconds to exit on its own after it sees
    // end of file on standard input.
    for (int tries = 0; tries < 500 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++tries) ::usleep(10'000);
    // One last check after the loop. A child that is still running is killed, and the blocking
    // waitpid reaps it so that no zombie is left.
    if (::waitpid(m_pid, &status, WNOHANG) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
    std::error_code ignored;
    // The error_code overload is used so that a failed removal cannot throw from the destructor.
    std::filesystem::remove_all(m_folder, ignored);
  }

  // A copy would close the same descriptor and reap the same pid a second time.
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + "/" + std::string(path);
  }
  // The same path on the server's plain-text port.
  std::string plain_url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_plainPort) + "/" + std::string(path);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string proxy_url() const { return "http://127.0.0.1:" + std::to_string(m_proxyPort); }
  std::string ca_file() const { return (m_folder / "ca.pem").string(); }
  std::filesystem::path files() const { return m_folder / "files"; }

  // Puts a file where /files/<name> and /chunked/<name> serve it.
  void put(const std::string& name, std::string_view bytes) const {
    // Creating the parents lets a name such as "a/b.bin" be served from a subfolder.
    std::filesystem::create_directories((files() / name).parent_path());
    std::ofstream(files() / name, std::ios::binary) << bytes;
  }

 private:
  static std::string read_line(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd, POLLIN, 0};
      // Polling with a one-second timeout makes the loop re-check the deadline at least once a
      // second. A timeout or an interrupted poll (both <= 0) just loops again.
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char c = 0;
      // A return of 0 (the child closed its output) or an error stops the read early, keeping the
      // bytes read so far.
      if (::read(fd, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  std::filesystem::path m_folder;
  pid_t m_pid = 0;
  int m_stdin = -1;
  unsigned m_port = 0;
  unsigned m_proxyPort = 0;
  unsigned m_plainPort = 0;
};

}  // namespace kestrune::testing
