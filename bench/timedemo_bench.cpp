// The genre's own benchmark: the real game plays the demo the repository keeps with every tick
// drawn, as fast as it can, on the display it is given. Prints `timedemo_fps` and
// `timedemo_slowest_frame_ms`.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

}  // namespace

int main() {
  char self[PATH_MAX] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const std::string build = folderOf(self);
  // Not from __FILE__: a compiler cache may make that path relative to where it compiled.
  const std::string demo = KESTRANE_FIXTURE_DIR "/demos/meat.kdemo";
  // The game reads its files from the working directory: the build's data folder.
  const std::string command =
      "cd '" + build + "/data' && '" + build + "/kestrane' --timedemo '" + demo + "' 2>/dev/null";
  std::FILE* game = popen(command.c_str(), "r");
  if (!game) return 1;
  unsigned long long frames = 0;
  double seconds = 0, fps = 0, slowest = 0;
  bool read = false;
  char line[256];
  while (std::fgets(line, sizeof line, game))
    if (std::sscanf(line, "timedemo: %llu frames, %lf s, %lf fps, slowest frame %lf ms", &frames,
                    &seconds, &fps, &slowest) == 4)
      read = true;
  if (pclose(game) != 0 || !read) {
    std::fprintf(stderr, "timedemo_bench: the game's timedemo did not run\n");
    return 1;
  }
  std::printf("timedemo_fps: %.1f\n", fps);
  std::printf("timedemo_slowest_frame_ms: %.1f\n", slowest);
  return 0;
}
