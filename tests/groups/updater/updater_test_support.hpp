/*
 * Everything here works on real disk and real processes. TempFolder owns a fresh directory for its
 * whole lifetime, and MinisignKeys keeps its key files and each signed copy in one such folder.
 * Key generation and signing go through run_program, which starts the minisign command found along
 * PATH, and the files it writes are read back with read_file. make_tar_gz turns TarEntry values,
 * built by the small entry helpers, into gzip bytes in memory, and those ByteVector bytes are what
 * sign takes. Setup failures surface as std::runtime_error from the constructors and from sign.
 */
#pragma once
// Helpers for the updater's tests: temporary folders, files, running a program by its argument
// vector, Base64, gzip tars written entry by entry (hostile ones included), and minisign key
// pairs and signatures made with Debian's minisign at test time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Declared here so run_program can hand the current process environment to the child unchanged.
extern char** environ;

namespace kestrune::updater::testing {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// Owns a uniquely named directory under the system temp directory from construction until
// destruction; copying is deleted so exactly one owner removes it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp needs a writable buffer whose last six characters are the XXXXXX template, and it
    // replaces them in place.
    std::string pattern = (fs::temp_directory_path() / "kestrune-updater-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The pattern now holds the created name; canonical resolves symlinks in the temp path, so
    // paths built from it match fully resolved ones.
    m_path = fs::canonical(pattern);
  }
  // Cleans up even after a test has made folders read-only; every error goes into one ignored
  // error_code, so the destructor never throws.
  ~TempFolder() {
    std::error_code ignored;
    // The top folder gets owner read, write and search first, or the iterator below could not open
    // it.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Iteration is pre-order, so each folder is granted access while it is the current entry,
    // before increment descends into it.
    for (auto it = fs::recursive_directory_iterator(m_path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      // Symlinks are skipped because permissions follows them and would change a target outside
      // the folder.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    // remove_all needs write and search access on each folder, which the loop has just added.
    fs::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return m_path; }
  // For example, folder / "key.pub" names a file directly inside the folder.
  fs::path operator/(const fs::path& child) const { return m_path / child; }

 private:
  fs::path m_path;
};

// Overwrites the file in binary mode, creating missing parent folders first, so the bytes land
// unchanged.
inline void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Reads the whole file as raw bytes through the stream buffer, so embedded zero bytes survive.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline ByteVector bytes_of(std::string_view text) { return ByteVector(text.begin(), text.end()); }

// Runs the program (found along PATH) with exactly these arguments; answers its exit status.
inline int run_program(std::vector<std::string> arguments) {
  // arguments is taken by value so its strings stay alive and writable for the char* vector, which
  // must end with a null pointer.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The program's chatter would only clutter the test output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only descriptor 1 is redirected; standard error still reaches the test output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  // posix_spawnp searches PATH for argv[0], the program name.
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // -1 stands for every outcome without an exit code: a failed spawn, a failed waitpid, or a child
  // ended by a signal.
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) < 0) return -1;
  // A normal exit passes its status through, so minisign exiting with 1 answers 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard Base64 with padding: each full three bytes become four characters, and a tail of one or
// two bytes becomes two or three characters padded with = to four. For example, "ab" packs to
// 0x616200, whose 6-bit groups 24, 22 and 8 give "YWI", then "="; empty input gives an empty
// string.
inline std::string base64(std::string_view bytes) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t i = 0;
  // The test i + 2 < size keeps all three reads in range; afterwards 0, 1 or 2 bytes are left.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[(v >> shift) & 63];
  }
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    text += alphabet[(v >> 18) & 63];
    text += alphabet[(v >> 12) & 63];
    text += "==";
  } else if (bytes.size() - i == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    text += alphabet[(v >> 18) & 63];
    text += alphabet[(v >> 12) & 63];
    text += alphabet[(v >> 6) & 63];
    text += '=';
  }
  return text;
}

// One archive member; which fields matter depends on kind, and mode supplies the permission bits.
struct TarEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, CharDevice, Fifo };
  Kind kind = Kind::File;
  std::string name;
  std::string data;  // a file's contents, or a link's target
  int mode = 0644;
};

inline TarEntry file_entry(std::string name, std::string data, int mode = 0644) {
  return {TarEntry::Kind::File, std::move(name), std::move(data), mode};
}
inline TarEntry folder_entry(std::string name) { return {TarEntry::Kind::Folder, std::move(name), "", 0755}; }
inline TarEntry symlink_entry(std::string name, std::string target) {
  return {TarEntry::Kind::Symlink, std::move(name), std::move(target), 0777};
}
// A hard link is written as a regular-file header pointing at target, with no data of its own.
inline TarEntry hardlink_entry(std::string name, std::string target) {
  return {TarEntry::Kind::Hardlink, std::move(name), std::move(target), 0644};
}

// An application folder's Contents/Info.plist saying the folder is `version`, as an archive entry
// below the top folder `top` (with its trailing "/").
inline TarEntry info_list_entry(const std::string& top, const std::string& version) {
  // For example, top "App.app/" gives the member "App.app/Contents/Info.plist"; version is put
  // into the XML as it stands.
  return file_entry(top + "Contents/Info.plist",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                    "<key>CFBundleExecutable</key><string>kestrune</string>\n"
                    "<key>CFBundleShortVersionString</key><string>" +
                        version + "</string>\n</dict></plist>\n");
}

// A gzip-compressed tar (pax) of the entries, in order, written with libarchive.
inline ByteVector make_tar_gz(const std::vector<TarEntry>& entries) {
  // out receives every compressed byte through the write callback, which gets &out as its client
  // data.
  ByteVector out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // A captureless lambda converts to the plain function pointer libarchive takes; it reports the
  // whole length as written.
  auto write = [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
    auto* bytes = static_cast<ByteVector*>(data);
    const auto* begin = static_cast<const std::uint8_t*>(buffer);
    bytes->insert(bytes->end(), begin, begin + length);
    return static_cast<la_ssize_t>(length);
  };
  archive_write_open(writer, &out, nullptr, write, nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    // Names and link targets go in unchecked, so entries such as absolute paths or names with ..
    // are written exactly as given.
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
    // Every entry gets the same fixed modification time.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case TarEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // Only regular files get a size; every other kind keeps size zero, so no data follows its
        // header.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case TarEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
      case TarEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.data.c_str());
        break;
      // Device entries carry fixed major and minor numbers; the helpers above build only files,
      // folders and links, so a caller sets CharDevice or Fifo on a TarEntry itself.
      case TarEntry::Kind::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdevmajor(entry, 1);
        archive_entry_set_rdevminor(entry, 3);
        break;
      case TarEntry::Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(writer, entry);
    // An empty file gets no data call, because its header's size of zero already ends it.
    if (e.kind == TarEntry::Kind::File && !e.data.empty()) archive_write_data(writer, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the gzip stream and the archive's end blocks into out before it is returned.
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

// A throwaway minisign key pair made with the minisign command (no password), in its own folder.
class MinisignKeys {
 public:
  // m_folder is constructed before this body runs, so its directory already exists; -W makes a key
  // pair without a password, so signing needs no input.
  MinisignKeys() {
    if (run_program({"minisign", "-G", "-W", "-p", (m_folder / "key.pub").string(), "-s",
                     (m_folder / "key.sec").string()}) != 0) {
      throw std::runtime_error("minisign -G failed");
    }
  }
  // The Base64 text of the public-key file, as the configuration holds it.
  std::string public_key_text() const { return base64(read_file(m_folder / "key.pub")); }

  // The signature file's own text for the bytes; legacy signs the bytes themselves ("Ed").
  std::string sign(const ByteVector& bytes, bool legacy = false, const std::string& comment = "kestrune test") const {
    // Every call writes to the same file name, so each sign overwrites the previous copy and its
    // signature.
    const auto file = m_folder / "archive.tar.gz";
    write_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // -t sets the trusted comment stored in the signature.
    std::vector<std::string> arguments = {"minisign", "-S", "-s", (m_folder / "key.sec").string(), "-m",
                                          file.string(), "-t", comment};
    if (legacy) arguments.push_back("-l");
    if (run_program(arguments) != 0) throw std::runtime_error("minisign -S failed");
    // minisign writes the signature next to the signed file, with .minisig appended to its name.
    return read_file(file.string() + ".minisig");
  }

 private:
  // The key files and each signed copy live here and are removed with the object.
  TempFolder m_folder;
};

}  // namespace kestrune::updater::testing
