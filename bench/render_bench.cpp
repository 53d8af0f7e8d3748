// What a frame costs on this machine's OpenGL at the display's size (1920 x 1080 in the report,
// and 3840 x 2160 for its heavy_ figures), with the generated assets.
//
// Each step of a frame on its own: the clear, the scene (the busiest frame the game draws: arena,
// fist, the duel gunman and five gunman clones with 25 shots each, both vectors at 30 segments,
// the subject) at 100 % and at 50 %, scaling the 50 % picture up to the window, and the present;
// each finished before the next is timed. Then the whole frames: an empty frame (clear and
// present) through the game's device, the arena frame every tick pays for, the busiest frame,
// and that frame again with every face of its bodies drawn (before the far bodies left out their
// hidden faces). With --steps, only the steps and the empty frame; with --empty, empty frames
// alone for a few seconds, for a profiler. Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./render_bench [--steps | --empty]
// Prints `name: value` lines.
#include <unistd.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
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

constexpr int kBatches = 12, kFramesPerBatch = 6;  // as perFrame measures
constexpr int kProfiledBatches = 600;
constexpr int kShooters = 6, kShots = 25, kSegments = 30;
constexpr float kShotScale = 0.03f, kSegmentScale = 0.1f;
constexpr float kFistAtRest = -0.37f;

Matrix scaledAt(float scale, float x, float y, float z) {
  Matrix m = matrixTranslation(x, y, z);
  m._11 = m._22 = m._33 = scale;
  return m;
}

int run(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool stepsOnly = mode == "--steps";
  keepFrameMemory();  // as the game's start-up does
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QGuiApplication app(argc, argv);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const int width = screen.width(), height = screen.height();
  if (chdir(KESTRANE_DATA_DIR) != 0) {
    std::fprintf(stderr, "no data folder %s\n", KESTRANE_DATA_DIR);
    return 1;
  }
  GlWindow window;
  window.resize(width, height);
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
  auto device = GlDevice::create(window, width, height);
  if (!device) {
    std::fprintf(stderr, "no OpenGL 3.3 core device\n");
    return 1;
  }
  GlDevice& gl = *device;
  w.device = std::move(device);
  gl.setTransform(TransformState::Projection,
                  matrixPerspectiveFovLH(3.1415927f / 3.0f, float(width) / height, 0.1f, 2000));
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
  auto clearAll = [&] {
    gl.clear({0, 0, width, height}, kClearTarget | kClearZBuffer, colorXrgb(189, 239, 255), 1, 0);
  };
  auto emptyFrame = [&] {
    clearAll();
    gl.beginScene();
    closeFrame();
  };
  auto arenaFrame = [&] {
    openFrame(w, {width, height});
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
  auto busyScene = [&] {
    openFrame(w, {width, height});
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
  };
  auto busyFrame = [&] {
    busyScene();
    closeFrame();
  };

  if (mode == "--empty") {
    // Empty frames alone, long enough for a profiler to see where their time goes.
    const Cost empty = perFrame({emptyFrame}, kProfiledBatches)[0];
    std::printf("empty_frame_ms: %.2f\nempty_frame_cpu_ms: %.2f\n", empty.wallMs, empty.cpuMs);
    return 0;
  }

  // Each step of the busiest frame on its own, finished before the next is timed: the clear, the
  // scene (with its clear) at 100 % and at 50 %, and the showing, which the device times itself
  // once the scene is finished: the present alone at 100 %, scaling up and the present at 50 %.
  QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
  auto atScale = [&](int32_t percent, std::function<void()> step) {
    return [&gl, percent, step] {
      gl.setRenderScale(percent);
      step();
    };
  };
  auto clearStep = [&] {
    clearAll();
    f->glFinish();
  };
  auto sceneStep = [&] {
    busyScene();
    f->glFinish();
  };
  std::vector<double> shownFull, shownHalf;
  auto shownFrame = [&](std::vector<double>& shown) {
    return [&shown, &busyFrame, &gl] {
      busyFrame();
      shown.push_back(gl.lastShowMs());
    };
  };
  gl.setTimeShowing(true);
  const std::vector<Cost> steps =
      perFrame({atScale(100, clearStep), atScale(100, sceneStep), atScale(50, sceneStep),
                atScale(100, shownFrame(shownFull)), atScale(50, shownFrame(shownHalf))});
  gl.setTimeShowing(false);
  gl.setRenderScale(100);
  const double presentMs = percentile(shownFull, 0.5);
  std::printf("step_clear_ms: %.2f\n", steps[0].wallMs);
  std::printf("step_scene_ms: %.2f\n", steps[1].wallMs);
  std::printf("step_scene_50_ms: %.2f\n", steps[2].wallMs);
  std::printf("step_upscale_50_ms: %.2f\n", percentile(shownHalf, 0.5) - presentMs);
  std::printf("step_present_ms: %.2f\n", presentMs);
  std::printf("step_frame_ms: %.2f\n", steps[3].wallMs);
  std::printf("step_frame_50_ms: %.2f\n", steps[4].wallMs);
  if (stepsOnly) {
    const Cost empty = perFrame({emptyFrame})[0];
    std::printf("width: %d\nheight: %d\n", width, height);
    std::printf("empty_frame_ms: %.2f\n", empty.wallMs);
    std::printf("empty_frame_cpu_ms: %.2f\n", empty.cpuMs);
    std::printf("load_average: %.2f\n", loadAverage());
    return 0;
  }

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
  std::printf("width: %d\nheight: %d\nframes_measured: %d (best batch of %d)\n", width, height,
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
