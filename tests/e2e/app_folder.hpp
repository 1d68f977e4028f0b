#pragma once
// Test application folders: <root>/Kestrune.app/Contents/{Info.plist, MacOS/<program>}, laid
// out as the build lays out the real one, so the program inside finds itself in a folder that
// a relaunch (and an update) works on.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kestrune::e2e {

inline std::string info_list(const std::string& executable, const std::string& version = "1.0.1") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict>\n"
         "<key>CFBundleExecutable</key><string>" +
         executable +
         "</string>\n"
         "<key>CFBundleIdentifier</key><string>com.quorvane.kestrune</string>\n"
         "<key>CFBundleShortVersionString</key><string>" +
         version +
         "</string>\n"
         "</dict></plist>\n";
}

// Makes `folder` (the ".app") with the program copied in under `executable`; a hard link when
// the file system allows, since the test host is large. Returns the program's path.
inline std::filesystem::path make_app_folder(const std::filesystem::path& folder,
                                             const std::string& executable,
                                             const std::filesystem::path& program,
                                             const std::string& version = "1.0.1") {
  namespace fs = std::filesystem;
  fs::create_directories(folder / "Contents" / "MacOS");
  fs::create_directories(folder / "Contents" / "Resources");
  std::ofstream(folder / "Contents" / "Info.plist") << info_list(executable, version);
  fs::path target = folder / "Contents" / "MacOS" / executable;
  std::error_code linked;
  fs::create_hard_link(program, target, linked);
  if (linked) fs::copy_file(program, target, fs::copy_options::overwrite_existing);
  return target;
}

// A program (a shell script) that writes its own path and its arguments, one per line, to
// `marker` and ends.
inline void write_marker_program(const std::filesystem::path& path, const std::filesystem::path& marker) {
  std::ofstream(path)
      << "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
      << marker.string() << ".part' && mv '" << marker.string() << ".part' '" << marker.string() << "'\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
}

// Processes that a relaunch starts outlive the program that started them; this test process
// adopts them so it can wait for them and end them.
inline void adopt_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// Ends an adopted process (TERM, then KILL) and collects it.
inline void end_adopted(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Waits for a file to appear; the limit only keeps a broken test from hanging.
inline bool wait_for_file(const std::filesystem::path& path,
                          std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace kestrune::e2e
