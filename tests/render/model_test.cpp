// Loading meshes with their materials and textures, drawing them subset by subset, and the
// flip-book animations, observed through a device that records every call.
#include "render/model.h"

#include <gtest/gtest.h>

#include <string>

#include "base/world.h"
#include "render/render_test_util.h"
#include "support/recording_device.h"
#include "support/test_files.h"

namespace kestrane {
namespace {

using rtest::renderFixture;

// The world takes ownership of the device; the returned reference stays usable only as long as the
// world keeps that device.
RecordingDevice& withRecordingDevice(World& w) {
  auto device = std::make_unique<RecordingDevice>();
  RecordingDevice& recording = *device;
  w.device = std::move(device);
  return recording;
}

// A world with a recording device, its files in `folder` (the render fixtures unless said).
struct Loader {
  // Members are built in the order of their declaration, not of this list: the world must come
  // first, because both the loading and the device are attached to it.
  explicit Loader(const std::string& folder = renderFixture()) : loading(world, folder) {}
  World world;
  TestLoading loading;
  RecordingDevice& device = withRecordingDevice(world);
};

// Gives null for an empty slot as well as for a texture of another type, so callers that read the
// id directly need a loaded slot.
const RecordingDevice::RecordedTexture* recorded(const TexturePtr& t) {
  return dynamic_cast<const RecordingDevice::RecordedTexture*>(t.get());
}

// The colour of a decoded texture's top-left pixel, as 0xRRGGBBAA.
uint32_t firstPixel(const TexturePtr& t) {
  const auto* r = recorded(t);
  // A missing or empty image gives 0, which differs from every colour expected below, so a texture
  // that failed to load cannot pass for a loaded one.
  if (!r || r->image.rgba.size() < 4) return 0;
  const auto& p = r->image.rgba;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

constexpr uint32_t kRed = 0xff0000ff, kGreen = 0x00ff00ff, kHalfBlue = 0x0000ff80;

TEST(LoadMesh, CopiesEachMaterialAndLoadsTheTextureItNames) {
  Loader at;
  tmodel model;
  loadModel(at.world, model, "two_materials.x");
  ASSERT_EQ(model.count, 2);
  ASSERT_EQ(model.materials.size(), 2u);
  const Material& red = model.materials[0];
  EXPECT_FLOAT_EQ(red.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(red.diffuse.g, 0.0f);
  EXPECT_FLOAT_EQ(red.diffuse.a, 1.0f);
  EXPECT_FLOAT_EQ(red.power, 8.0f);
  EXPECT_FLOAT_EQ(red.specular.r, 0.25f);
  EXPECT_FLOAT_EQ(red.emissive.r, 0.1f);
  const Material& blue = model.materials[1];
  EXPECT_FLOAT_EQ(blue.diffuse.b, 1.0f);
  EXPECT_FLOAT_EQ(blue.diffuse.a, 0.5f);
  EXPECT_FLOAT_EQ(blue.emissive.b, 0.2f);
  // The loader leaves every ambient colour black.
  for (const Material& m : model.materials) {
    EXPECT_EQ(m.ambient.r, 0.0f);
    EXPECT_EQ(m.ambient.g, 0.0f);
    EXPECT_EQ(m.ambient.b, 0.0f);
  }
  // Slot 0 from "red.bmp"; slot 1 from "env_sky.png" (a name that merely looks like a special
  // kind of map is still the subset's texture).
  EXPECT_EQ(firstPixel(model.textures[0]), kRed);
  EXPECT_EQ(firstPixel(model.textures[1]), kHalfBlue);
  // Slots past the model's count must stay empty; the fallback texture is for materials without a
  // texture, not for unused slots.
  for (size_t i = 2; i < model.textures.size(); ++i) EXPECT_FALSE(model.textures[i]);
}

TEST(LoadMesh, KeepsTheFilesCoordinatesWindingAndTextureCoordinates) {
  MeshData data;
  std::string error;
  ASSERT_TRUE(readXFile(renderFixture("two_materials.x"), data, error)) << error;
  ASSERT_EQ(data.subsets.size(), 2u);
  // First face: file vertices 0, 3, 2 = (0,0,1), (0,1,1), (1,1,1), moved 2 along x by its frame.
  const auto& face = data.subsets[0].indices;
  ASSERT_EQ(face.size(), 3u);
  // Each row is x, y, z, u, v of one corner. The order of the rows matters too: a reader that
  // reversed the winding would swap corners, and one that flipped v would exchange the 0 and 1 in
  // the last column.
  const float expected[3][5] = {{2, 0, 1, 0, 1}, {2, 1, 1, 0, 0}, {3, 1, 1, 1, 0}};
  for (int k = 0; k < 3; ++k) {
    const MeshVertex& v = data.vertices.at(face[k]);
    EXPECT_FLOAT_EQ(v.px, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(v.py, expected[k][1]) << k;
    EXPECT_FLOAT_EQ(v.pz, expected[k][2]) << k;
    EXPECT_FLOAT_EQ(v.u, expected[k][3]) << k;
    EXPECT_FLOAT_EQ(v.v, expected[k][4]) << k;
    EXPECT_FLOAT_EQ(v.nz, -1.0f) << k;
  }
}

TEST(LoadMesh, MaterialsWithoutTextureGetTheFallbackEachInItsOwnObject) {
  Loader at;
  tmodel model;
  loadModel(at.world, model, "no_texture.x");
  ASSERT_EQ(model.count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(firstPixel(model.textures[i]), kGreen) << i;
  // The three pictures are equal, so only the ids can show that no texture object is shared
  // between slots.
  EXPECT_NE(recorded(model.textures[0])->id, recorded(model.textures[1])->id);
  EXPECT_NE(recorded(model.textures[1])->id, recorded(model.textures[2])->id);
}

TEST(LoadMesh, MissingFallbackLeavesTheSlotsEmpty) {
  Loader at;
  tmodel model;
  // loadMesh is called directly here to name a fallback that does not exist. The count still
  // covers all three materials, since a missing texture does not make the mesh fail.
  model.count =
      loadMesh(at.world, "no_texture.x", model.mesh, model.materials, "absent.bmp", model.textures);
  EXPECT_EQ(model.count, 3);
  for (const TexturePtr& t : model.textures) EXPECT_FALSE(t);
}

TEST(LoadMesh, MoreSubsetsThanSlotsStayInsideTheArrayAndDrawUntextured) {
  Loader at;
  RecordingDevice& device = at.device;
  tmodel model;  // 17 slots
  loadModel(at.world, model, "eighteen.x");
  ASSERT_EQ(model.count, 18);
  ASSERT_EQ(model.textures.size(), 17u);
  // The 18th subset has no slot, so no texture may be created for it, let alone stored past the
  // end of the array.
  EXPECT_EQ(device.texturesCreated, 17);
  drawModel(device, model);
  ASSERT_EQ(device.draws.size(), 18u);
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(device.draws[i].textureId, recorded(model.textures[i])->id);
  EXPECT_EQ(device.draws[17].subset, 17u);
  // A subset beyond the slots is drawn with no texture at all, unlike an empty slot inside the
  // array, which keeps the texture set before it. Its material is still its own: green is 17 / 18.
  EXPECT_EQ(device.draws[17].textureId, 0);
  EXPECT_NEAR(device.draws[17].material.diffuse.g, 17.0f / 18.0f, 1e-6f);
}

TEST(LoadMesh, MissingOrBrokenFileGivesAnEmptyModelAndOneMessage) {
  // Three ways to fail: no such file, a mesh file cut short, and a file that exists but holds a
  // picture.
  for (const char* file : {"absent.x", "truncated.x", "quad.png"}) {
    SCOPED_TRACE(file);
    Loader at;
    RecordingDevice& device = at.device;
    tmodel model;
    // A count left over from earlier must be overwritten; starting from 0 would hide a loader that
    // returns without touching it.
    model.count = 5;
    ::testing::internal::CaptureStderr();
    loadModel(at.world, model, file);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(model.count, 0);
    EXPECT_FALSE(model.mesh);
    EXPECT_TRUE(model.materials.empty());
    EXPECT_EQ(device.meshesCreated, 0);
    EXPECT_NE(said.find(file), std::string::npos) << said;
    // Each message ends in a newline, so one newline means one message.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    drawModel(device, model);
    EXPECT_TRUE(device.calls.empty());
  }
}

TEST(DrawModel, SetsEachMaterialAndKeepsTheEarlierTextureForAnEmptySlot) {
  Loader at;
  RecordingDevice& device = at.device;
  tmodel model;
  loadModel(at.world, model, "two_materials.x");
  model.textures[1].reset();
  // Loading has used the device as well; clearing leaves only the calls of the draw to be
  // compared.
  device.clearRecords();
  drawModel(device, model);
  // The second subset has no setTexture between its material and its draw, neither for a new
  // texture nor to unset the old one.
  const std::vector<std::string> expected = {
      "setMaterial", "setTexture 0 " + std::to_string(recorded(model.textures[0])->id),
      "drawSubset mesh=1 subset=0", "setMaterial", "drawSubset mesh=1 subset=1"};
  EXPECT_EQ(device.calls, expected);
  ASSERT_EQ(device.draws.size(), 2u);
  EXPECT_EQ(device.draws[1].textureId, device.draws[0].textureId);
  EXPECT_FLOAT_EQ(device.draws[1].material.diffuse.b, 1.0f);
}

// A one-triangle mesh whose material's red channel tells which file it came from.
std::string taggedMesh(int tag) {
  return "xof 0303txt 0032\nMesh m {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n"
         " 3;0,2,1;;\n MeshMaterialList {\n  1;\n  1;\n  0;;\n  Material {\n   " +
         std::to_string(tag / 100.0) +
         ";0.0;0.0;1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n }\n}\n";
}

// Puts nine numbered frames, tagged 1 to 9, and a death frame tagged 50 in the file port. Having
// more numbered files than the tests ask for means that a loader reading too far finds a mesh and
// is caught by the counts. The tag then tells from a loaded or drawn material which file it came
// from.
class Animation : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 9; ++i)
      at.loading.files.put("anim" + std::to_string(i) + ".x", taggedMesh(i));
    at.loading.files.put("animd.x", taggedMesh(50));
  }
  static int tagOf(const tmodel& m) {
    // Adding 0.5 rounds to the nearest tag, so a product slightly under 7 still gives 7. A model
    // without materials gives -1, which is no file's tag.
    return m.materials.empty() ? -1 : static_cast<int>(m.materials[0].diffuse.r * 100 + 0.5f);
  }
  Loader at{""};
  RecordingDevice& device = at.device;
  tanimodel anim;
};

TEST_F(Animation, SevenFramesReadExactlyTheEightFiles) {
  ASSERT_TRUE(loadAnimation(at.world, anim, 7, "anim"));
  EXPECT_EQ(anim.frameCount, 7);
  EXPECT_EQ(anim.frameTick, 0);
  // Seven numbered frames and the death frame make eight; anim8.x and anim9.x exist but must not
  // be read.
  EXPECT_EQ(device.meshesCreated, 8);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(tagOf(anim.frames[i]), i + 1);
  // The death frame is stored right after the last numbered one, at index frameCount, so the
  // frames array needs one entry more than kMaxAnimationFrames.
  EXPECT_EQ(tagOf(anim.frames[7]), 50);  // the death frame
  for (int i = 8; i <= kMaxAnimationFrames; ++i) EXPECT_FALSE(anim.frames[i].mesh);
}

TEST_F(Animation, EachFrameShowsForTenDrawsAndTheDeathFrameNever) {
  ASSERT_TRUE(loadAnimation(at.world, anim, 7, "anim"));
  std::vector<int> shown;
  // One cycle is 7 * 10 = 70 draws, so 141 draws are two full cycles and the first draw of a
  // third.
  for (int draw = 1; draw <= 141; ++draw) {
    device.draws.clear();
    drawAnimation(device, anim);
    ASSERT_EQ(device.draws.size(), 1u);
    shown.push_back(static_cast<int>(device.draws[0].material.diffuse.r * 100 + 0.5f));
  }
  struct Case {
    int draw, tag;
  };
  // Draw d shows tag ((d - 1) / 10) % 7 + 1: draw 70 gives 6 + 1 = 7, and draw 71 gives 7 % 7 + 1
  // = 1. The cases sit on both sides of each change they test.
  for (Case c : {Case{1, 1}, {10, 1}, {11, 2}, {61, 7}, {70, 7}, {71, 1}, {80, 1}, {141, 1}})
    EXPECT_EQ(shown[c.draw - 1], c.tag) << "draw " << c.draw;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 50), 0);
}

TEST_F(Animation, OneFrameWrapsAfterTenDraws) {
  ASSERT_TRUE(loadAnimation(at.world, anim, 1, "anim"));
  for (int draw = 1; draw <= 25; ++draw) {
    drawAnimation(device, anim);
    // The tick is back at 0 after the tenth draw, not the eleventh. With a single frame this is
    // also the end of the cycle, where a wrong wrap would show the death frame at index 1.
    EXPECT_EQ(anim.frameTick, draw % 10) << draw;
  }
  for (const auto& d : device.draws) EXPECT_FLOAT_EQ(d.material.diffuse.r, 0.01f);
}

TEST_F(Animation, RefusesMoreFramesThanTheRecordHolds) {
  ::testing::internal::CaptureStderr();
  // Values that a load would not leave behind, so the checks at the end show that a refusal
  // changes neither the count nor the tick.
  anim.frameCount = 3;
  anim.frameTick = 4;
  EXPECT_FALSE(loadAnimation(at.world, anim, kMaxAnimationFrames + 1, "anim"));
  EXPECT_FALSE(loadAnimation(at.world, anim, -1, "anim"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(device.meshesCreated, 0);
  EXPECT_EQ(anim.frameCount, 3);
  EXPECT_EQ(anim.frameTick, 4);
}

// Every file comes through the world's file port: the mesh, then the textures its materials name
// (a name written with backslashes, as the meshes' home system wrote them, read with slashes).
TEST(LoadMesh, ReadsTheMeshAndTheTexturesItNamesThroughTheFilePort) {
  Loader at("");
  std::string mesh = rtest::readBytes(renderFixture("two_materials.x"));
  const size_t name = mesh.find("\"red.bmp\"");
  ASSERT_NE(name, std::string::npos);
  // The 9 characters replaced include both quotes. The doubled backslash is C++ escaping; the mesh
  // file itself holds a single one.
  mesh.replace(name, 9, "\"skins\\red.bmp\"");
  at.loading.files.put("arena.x", mesh);
  at.loading.files.put("skins/red.bmp", rtest::readBytes(renderFixture("red.bmp")));
  at.loading.files.put("env_sky.png", rtest::readBytes(renderFixture("env_sky.png")));
  tmodel model;
  loadModel(at.world, model, "arena.x");
  ASSERT_EQ(model.count, 2);
  EXPECT_EQ(firstPixel(model.textures[0]), kRed);
  EXPECT_EQ(firstPixel(model.textures[1]), kHalfBlue);
  // The mesh must be read first, since only its materials tell which textures to read; these
  // follow in subset order. The exact list also shows that no file is read twice and that no
  // fallback is fetched when every material names a texture.
  const std::vector<std::string> expected = {"arena.x", "skins/red.bmp", "env_sky.png"};
  EXPECT_EQ(at.loading.files.reads, expected);
}

TEST(LoadMesh, WithoutFilesEveryModelIsEmptyAndSaysSo) {
  // A bare world with a device but without the loader's files, so the load has to fail by itself
  // rather than through a missing name.
  World world;
  RecordingDevice& device = withRecordingDevice(world);
  tmodel model;
  ::testing::internal::CaptureStderr();
  loadModel(world, model, "env5.x");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(model.count, 0);
  EXPECT_EQ(device.meshesCreated, 0);
  EXPECT_NE(said.find("env5.x"), std::string::npos) << said;
}

// The reader imports each content once, whatever the file's name, and each reader keeps its own.
TEST(LoadMesh, EachContentIsImportedOncePerReader) {
  Loader first, second;
  const std::string bytes = rtest::readBytes(renderFixture("two_materials.x"));
  first.loading.files.put("a.x", bytes);
  first.loading.files.put("b.x", bytes);
  tmodel a, b, c;
  loadModel(first.world, a, "a.x");
  loadModel(first.world, b, "b.x");
  loadModel(first.world, c, "no_texture.x");
  // a.x and b.x have the same bytes and share one import; no_texture.x is the second.
  EXPECT_EQ(first.loading.importer.imports, 2);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(b.count, 2);
  // Only the import is shared: each of the three loads still creates its own mesh on the device.
  EXPECT_EQ(first.device.meshesCreated, 3);
  loadModel(second.world, a, "two_materials.x");
  // The first loader has already imported this content, yet the second must import it again: the
  // count of 1 shows that nothing is shared between readers.
  EXPECT_EQ(second.loading.importer.imports, 1);
}

}  // namespace
}  // namespace kestrane
