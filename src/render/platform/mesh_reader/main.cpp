// kestrane-mesh-reader: the game's helper that runs the mesh importer library, so that a file
// which crashes or stalls that library costs only this process. It reads requests on standard
// input (a 64-bit length, then a mesh file's bytes, already checked by the game) and answers each
// on standard output (a 64-bit length, then the mesh as render/x_file.h encodes it), until its
// input ends.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "render/x_file.h"

namespace {

// What the importer may take beyond what this process holds at start; a damaged count must not
// let it eat the machine.
constexpr rlim_t kImporterMemoryBytes = rlim_t{2} * 1024u * 1024u * 1024u;
// Larger requests are no mesh the game sends.
constexpr uint64_t kMaxRequestBytes = uint64_t{1} << 30;

void capMemory() {
  rlimit memory{};
  if (getrlimit(RLIMIT_AS, &memory) != 0) return;
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) pages = 0;
    std::fclose(statm);
  }
  if (pages <= 0) return;
  const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                     kImporterMemoryBytes;
  if (memory.rlim_max == RLIM_INFINITY || cap < memory.rlim_max) {
    memory.rlim_cur = cap;
    setrlimit(RLIMIT_AS, &memory);
  }
}

bool readAll(void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(STDIN_FILENO, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  capMemory();
  for (;;) {
    uint64_t size = 0;
    if (!readAll(&size, sizeof size)) return 0;  // the game is done with us
    if (size > kMaxRequestBytes) return 1;
    std::string bytes(size, '\0');
    if (!readAll(bytes.data(), bytes.size())) return 1;
    kestrane::MeshData mesh;
    std::string error;
    bool ok = false;
    try {
      ok = kestrane::importXScene(bytes, mesh, error);
    } catch (const std::bad_alloc&) {
      error = "the mesh reader ran out of memory";
    } catch (...) {
      error = "damaged mesh file (the reader failed on it)";
    }
    if (!ok) mesh = kestrane::MeshData{};
    const std::string answer = kestrane::encodeImport(ok, mesh, error);
    const uint64_t answerSize = answer.size();
    if (!writeAll(&answerSize, sizeof answerSize) || !writeAll(answer.data(), answer.size()))
      return 1;
  }
}
