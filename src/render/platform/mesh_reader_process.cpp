#include "render/platform/mesh_reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "render/x_file.h"

extern char** environ;

namespace kestrane {

namespace {

constexpr const char* kHelperName = "kestrane-mesh-reader";
// How long one file may keep the helper thinking.
constexpr int kReaderTimeoutMs = 30000;
// No answer about a mesh is larger than this; a longer one is a damaged stream.
constexpr uint64_t kMaxAnswerBytes = uint64_t{1} << 32;

using Clock = std::chrono::steady_clock;

bool sendAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a helper that died must not take the game down with SIGPIPE.
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes before `deadline`; false on end of stream, error or time out
// (`timedOut` then set).
bool receiveAll(int fd, void* data, size_t size, Clock::time_point deadline, bool& timedOut) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      return false;
    }
    pollfd waitFor{fd, POLLIN, 0};
    const int ready = poll(&waitFor, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) continue;  // the deadline check above ends it
    const ssize_t n = recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

MeshReaderProcess::MeshReaderProcess(std::string helperPath) : helperPath_(std::move(helperPath)) {
  start();
}

MeshReaderProcess::~MeshReaderProcess() {
  stop();
}

bool MeshReaderProcess::start() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper's end becomes its standard input and output (dup2 clears close-on-exec); the
  // importer's own complaints about a bad file are not the player's business.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Default signal handling and no blocked signals in the helper, whatever the game set up.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(helperPath_.c_str()), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, helperPath_.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (failed != 0) {
    close(ends[0]);
    return false;
  }
  pid_ = pid;
  socket_ = ends[0];
  return true;
}

void MeshReaderProcess::stop() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

bool MeshReaderProcess::import(const std::string& bytes, MeshData& out, std::string& error) {
  out = MeshData{};
  if (pid_ < 0 && !start()) {
    error = "cannot start the mesh reader " + helperPath_;
    return false;
  }
  const uint64_t size = bytes.size();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReaderTimeoutMs);
  bool timedOut = false;
  uint64_t answerSize = 0;
  std::string answer;
  bool ok = sendAll(socket_, &size, sizeof size) && sendAll(socket_, bytes.data(), bytes.size()) &&
            receiveAll(socket_, &answerSize, sizeof answerSize, deadline, timedOut) &&
            answerSize <= kMaxAnswerBytes;
  if (ok) {
    answer.resize(answerSize);
    ok = receiveAll(socket_, answer.data(), answer.size(), deadline, timedOut);
  }
  if (!ok) {
    // Crashed, stalled or talking nonsense: this file failed, and the next gets a fresh helper.
    stop();
    error = timedOut ? "the mesh reader gave up on this file"
                     : "damaged mesh file (the reader failed on it)";
    return false;
  }
  std::string why;
  if (!decodeImport(answer, out, why)) {
    out = MeshData{};
    error = why.empty() ? "damaged mesh file" : why;
    return false;
  }
  return true;
}

std::string meshReaderPath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  const fs::path beside = exeDir / kHelperName;
  if (fs::exists(beside, ec)) return beside.string();
  // Installed, and in the build tree for the programs one folder down (tests).
  for (const fs::path& other :
       {exeDir / ".." / "libexec" / "kestrane" / kHelperName, exeDir / ".." / kHelperName}) {
    if (fs::exists(other, ec)) return other.lexically_normal().string();
  }
  return beside.string();
}

}  // namespace kestrane
