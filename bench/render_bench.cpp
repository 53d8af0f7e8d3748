// What a frame costs on this machine's OpenGL at 1920 x 1080, with the generated assets: an empty
// frame (clear and present), the arena frame every tick pays for, and the busiest frame the game
// draws (arena, fist, the duel gunman and five gunman clones with 25 shots each, both vectors at
// 30 segments, the subject), and that frame again with every face of its bodies drawn (before
// the far bodies left out their hidden faces). Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./render_bench
// Prints `name: value` lines.
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "base/host.h"
#include "base/platform/data_folder.h"
#include "base/world.h"
#include "bench_support.h"
#include "game/unit.h"
#include "render/lod.h"
#include "render/model.h"
#include "render/platform/frame_memory.h"
#include "render/platform/gl_device.h"
#include "render/platform/gl_window.h"
#include "render/platform/mesh_reader_process.h"
#include "render/scene.h"
#include "render/x_file.h"

namespace kestrane {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kWarmUpFrames = 10, kBatches = 12, kFramesPerBatch = 6;
constexpr int kShooters = 6, kShots = 25, kSegments = 30;
constexpr float kShotScale = 0.03f, kSegmentScale = 0.1f;
constexpr float kFistAtRest = -0.37f;

Matrix scaledAt(float scale, float x, float y, float z) {
  Matrix m = matrixTranslation(x, y, z);
  m._11 = m._22 = m._33 = scale;
  return m;
}

double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Wall-clock and processor time (all of this process's threads) per frame.
struct Cost {
  double wallMs, cpuMs;
};

// The cost of each kind of frame, measured in turns: a batch of one kind, then of the next, and
// round again. On a shared machine the load swings by a factor of two within seconds; taking
// turns lets every kind see the same swings, so their ratios hold even when the times do not.
// The best batch of each kind counts: other work on the machine only ever adds time.
std::vector<Cost> perFrame(const std::vector<std::function<void()>>& kinds) {
  std::vector<Cost> best(kinds.size(), Cost{1e9, 1e9});
  for (int batch = 0; batch < kBatches; ++batch) {
    for (size_t k = 0; k < kinds.size(); ++k) {
      const std::function<void()>& frame = kinds[k];
      // A few frames first, so the batch does not pay for the switch from the previous kind.
      for (int i = 0; i < (batch == 0 ? kWarmUpFrames : 2); ++i) frame();
      const double cpuStart = cpuMs();
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kFramesPerBatch; ++i) frame();
      const std::chrono::duration<double, std::milli> spent =
          std::chrono::steady_clock::now() - start;
      best[k].wallMs = std::min(best[k].wallMs, spent.count() / kFramesPerBatch);
      best[k].cpuMs = std::min(best[k].cpuMs, (cpuMs() - cpuStart) / kFramesPerBatch);
    }
  }
  return best;
}

double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

int run(int argc, char** argv) {
  keepFrameMemory();  // as the game's start-up does
  QGuiApplication app(argc, argv);
  if (chdir(KESTRANE_DATA_DIR) != 0) {
    std::fprintf(stderr, "no data folder %s\n", KESTRANE_DATA_DIR);
    return 1;
  }
  GlWindow window;
  window.resize(kWidth, kHeight);
  window.show();
  for (int i = 0; i < 100 && !window.isExposed(); ++i) QGuiApplication::processEvents();

  // The game's own file port and mesh reader.
  DataFolder files(KESTRANE_DATA_DIR);
  MeshReaderProcess importer(meshReaderPath());
  MeshReader meshes(importer);
  World w;
  w.files = &files;
  w.meshReader = &meshes;
  IdleHost host;
  w.host = &host;
  auto device = GlDevice::create(window, kWidth, kHeight);
  if (!device) {
    std::fprintf(stderr, "no OpenGL 3.3 core device\n");
    return 1;
  }
  GlDevice& gl = *device;
  w.device = std::move(device);
  gl.setTransform(TransformState::Projection,
                  matrixPerspectiveFovLH(3.1415927f / 3.0f, float(kWidth) / kHeight, 0.1f, 2000));
  gl.setRenderState(RenderState::Lighting, 0);
  loadVectorTexture(w);
  setupLights(w);
  loadSceneModels(w);
  loadGunmanAnimation(w);
  tanimodel subjectAnim;
  loadAnimation(w, subjectAnim, 1, "_tree");

  // The player at a match's start position, turned to face the middle of the arena.
  const float eyeX = -7, eyeZ = -7, yaw = 45 / 57.0f;
  const Matrix view = matrixMultiply(matrixTranslation(-eyeX, 0, -eyeZ), matrixRotationY(-yaw));
  const Matrix camera = matrixInverse(view);
  gl.setTransform(TransformState::View, view);
  const float fx = std::sin(yaw), fz = std::cos(yaw);  // forward on the ground
  const float rx = fz, rz = -fx;                       // right

  // The game sets these filters and blending while drawing its vectors on every tick, and they
  // stay set: from the first tick on, the arena too is drawn with them.
  auto vectorStates = [&] {
    gl.setSamplerState(0, SamplerState::MipFilter, kFilterLinear);
    gl.setSamplerState(0, SamplerState::MagFilter, kFilterLinear);
    gl.setSamplerState(0, SamplerState::MinFilter, kFilterPoint);
    gl.setRenderState(RenderState::AlphaBlendEnable, 1);
    gl.setRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    gl.setRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  };
  vectorStates();

  auto closeFrame = [&] {
    gl.endScene();
    gl.present();
    ++host.tick;
  };
  auto emptyFrame = [&] {
    gl.clear({0, 0, kWidth, kHeight}, kClearTarget | kClearZBuffer, colorXrgb(189, 239, 255), 1, 0);
    gl.beginScene();
    closeFrame();
  };
  auto arenaFrame = [&] {
    openFrame(w, {kWidth, kHeight});
    closeFrame();
  };
  // What the busiest frame draws beyond the arena; each part can be left out to see its share.
  struct Parts {
    bool gunmen = true, shots = true, subject = true, vectors = true;
  } parts;
  // Bodies as the game draws them: from afar, without the faces hidden from the eye. Off, every
  // face is drawn, as before that cut.
  bool cutHidden = true;
  auto drawBody = [&](tanimodel& body, const Matrix& pose) {
    gl.setTransform(TransformState::World, pose);
    if (cutHidden)
      drawAnimationFrom(gl, body, eyeInModel(view, pose));
    else
      drawAnimation(gl, body);
  };
  auto busyFrame = [&] {
    openFrame(w, {kWidth, kHeight});
    // The fist at rest (the vectors need Ctrl held, and Ctrl up is what punches).
    gl.setTransform(TransformState::World,
                    matrixMultiply(matrixTranslation(-0.21f, 0, kFistAtRest), camera));
    drawModel(gl, w.handModel);
    // Six gunmen in an arc ahead, each with its burst of shots in flight towards the player.
    for (int s = 0; s < kShooters; ++s) {
      const float d = 5.0f + s * 1.5f, side = (s - 2.5f) * 1.6f;
      const float ux = eyeX + fx * d + rx * side, uz = eyeZ + fz * d + rz * side;
      const Matrix pose = unitPose(ux, kUnitRestHeight, uz, yaw + 3.14);
      gl.setTransform(TransformState::World, pose);
      if (parts.gunmen) drawBody(w.gunmanAnim, pose);
      for (int k = 1; k <= kShots && parts.shots; ++k) {
        const float t = k / float(kShots + 1);
        gl.setTransform(TransformState::World,
                        scaledAt(kShotScale, ux + (eyeX - ux) * t, -0.3f, uz + (eyeZ - uz) * t));
        drawModel(gl, w.bulletModel);
      }
    }
    // The subject.
    const Matrix subjectPose =
        unitPose(eyeX + fx * 4 - rx * 2, kUnitRestHeight, eyeZ + fz * 4 - rz * 2, 0);
    gl.setTransform(TransformState::World, subjectPose);
    if (parts.subject) drawBody(subjectAnim, subjectPose);
    // Both vectors at full length, blended, with the vector texture on every segment.
    vectorStates();
    for (int side : {1, -1})
      for (int i = 1; i <= kSegments && parts.vectors; ++i) {
        const float x = side * 0.5f + std::sin(host.tick / 120.0f + i) / 19;
        const float y = 0.6f - float((15 - i) * (15 - i)) / 400;
        gl.setTransform(TransformState::World,
                        matrixMultiply(scaledAt(kSegmentScale, x, y, i / 5.0f), camera));
        for (int32_t j = 0; j < w.bulletModel.count; ++j) {
          gl.setMaterial(w.bulletModel.materials[j]);
          if (j < int32_t(w.bulletModel.textures.size()) && w.bulletModel.textures[j])
            gl.setTexture(0, w.vectorTexture);
          gl.drawSubset(*w.bulletModel.mesh, j);
        }
      }
    closeFrame();
  };

  // How many pixels each kind of frame shades (those that pass the depth test): the software
  // rasteriser's cost follows them and the number of triangles.
  auto pixelsShaded = [&](const std::function<void()>& frame) -> long {
    QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
    GLuint query = 0;
    f->glGenQueries(1, &query);
    f->glBeginQuery(GL_SAMPLES_PASSED, query);
    frame();
    f->glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    f->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    f->glDeleteQueries(1, &query);
    return samples;
  };
  const long arenaPixels = pixelsShaded(arenaFrame), busyPixels = pixelsShaded(busyFrame);

  const std::vector<Cost> costs = perFrame({emptyFrame, arenaFrame, busyFrame});
  const Cost &empty = costs[0], &arena = costs[1], &busy = costs[2];
  std::printf("width: %d\nheight: %d\nframes_measured: %d (best batch of %d)\n", kWidth, kHeight,
              kBatches * kFramesPerBatch, kFramesPerBatch);
  std::printf("empty_frame_ms: %.2f\n", empty.wallMs);
  std::printf("arena_frame_ms: %.2f\n", arena.wallMs);
  std::printf("busy_frame_ms: %.2f\n", busy.wallMs);
  std::printf("arena_frame_ratio: %.3f\n", arena.wallMs / empty.wallMs);
  std::printf("busy_frame_ratio: %.3f\n", busy.wallMs / arena.wallMs);
  // Processor time of the frame in this process (the display server's copy is not in it): a
  // steadier figure than wall time on a machine busy with other work.
  std::printf("empty_frame_cpu_ms: %.2f\n", empty.cpuMs);
  std::printf("arena_frame_cpu_ms: %.2f\n", arena.cpuMs);
  std::printf("busy_frame_cpu_ms: %.2f\n", busy.cpuMs);
  std::printf("busy_frame_cpu_ratio: %.3f\n", busy.cpuMs / arena.cpuMs);
  std::printf("arena_pixels_shaded: %ld\n", arenaPixels);
  std::printf("busy_pixels_shaded: %ld\n", busyPixels);
  // The processor time each part adds to the busiest frame: the whole frame and the frame
  // without that part, in turns.
  for (auto [name, flag] : {std::pair{"gunmen", &Parts::gunmen},
                            {"shots", &Parts::shots},
                            {"subject", &Parts::subject},
                            {"vectors", &Parts::vectors}}) {
    auto whole = [&] {
      parts = Parts{};
      busyFrame();
    };
    auto without = [&, flag = flag] {
      parts = Parts{};
      parts.*flag = false;
      busyFrame();
    };
    const std::vector<Cost> withAndWithout = perFrame({whole, without});
    std::printf("busy_part_%s_cpu_ms: %.2f\n", name,
                withAndWithout[0].cpuMs - withAndWithout[1].cpuMs);
  }
  parts = Parts{};
  // The busiest frame with every face of every body drawn, in turns with the cut one.
  auto wholeBodies = [&] {
    cutHidden = false;
    busyFrame();
    cutHidden = true;
  };
  const std::vector<Cost> wholeAndCut = perFrame({arenaFrame, wholeBodies, busyFrame});
  std::printf("busy_whole_bodies_frame_ratio: %.3f\n",
              wholeAndCut[1].wallMs / wholeAndCut[0].wallMs);
  std::printf("busy_cut_bodies_frame_ratio: %.3f\n", wholeAndCut[2].wallMs / wholeAndCut[0].wallMs);
  std::printf("busy_whole_bodies_cpu_ms: %.2f\n", wholeAndCut[1].cpuMs);
  std::printf("busy_cut_bodies_cpu_ms: %.2f\n", wholeAndCut[2].cpuMs);
  std::printf("load_average: %.2f\n", loadAverage());
  std::printf("tick_budget_ms: 30\n");
  return 0;
}

}  // namespace
}  // namespace kestrane

int main(int argc, char** argv) {
  return kestrane::run(argc, argv);
}
