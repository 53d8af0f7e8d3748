// The game's mesh importer: a helper executable of our own (kestrane-mesh-reader) that runs the
// importer library, started once with posix_spawn and fed one file after another over a socket.
// A file that crashes or stalls the library only fails to load; the helper is started afresh for
// the next one. Nothing of the game's threads, locks or signal handlers reaches the helper: it is
// a new program from its first instruction.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/mesh_importer.h"

namespace kestrane {

class MeshReaderProcess : public MeshImporter {
 public:
  // Starts the helper at `helperPath` at once, so it loads while the game sets up its window.
  explicit MeshReaderProcess(std::string helperPath);
  ~MeshReaderProcess() override;
  MeshReaderProcess(const MeshReaderProcess&) = delete;
  MeshReaderProcess& operator=(const MeshReaderProcess&) = delete;

  bool import(const std::string& bytes, MeshData& out, std::string& error) override;

 private:
  bool start();
  void stop();

  std::string helperPath_;
  pid_t pid_ = -1;
  int socket_ = -1;
};

// The helper beside the running executable, else where an installation keeps it
// (<bin>/../libexec/kestrane/), else one folder up (the build tree's test programs); the first
// that exists, else the one beside.
std::string meshReaderPath();

}  // namespace kestrane
