// The sound reader on libsndfile: the encodings of a RIFF wave file that sound editors write are
// read; every other format the library knows, and a wave of a codec the game never uses, is
// refused with a reason before the library decodes it, and the game names the file it refuses.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/platform/openal_backend.h"
#include "audio/platform/wave_file.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"
#include "support/tiny_files.h"

namespace kestrane {
namespace {

// The frame count comes out whole: 22050 / 10 = 2205 frames, whatever the number of channels.
constexpr int kRate = 22050;
constexpr sf_count_t kFrames = kRate / 10;

// A tenth of a second of a tone at half of full scale, written by libsndfile in `format`.
std::string encode(int format, int channels = 1) {
  const ScratchDir dir("kestrane-wave");
  const std::string path = dir.file("sound");
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // libsndfile gives no handle when it cannot write the format. The empty string returned then
  // fails the non-empty checks in the two table tests, so a missing encoder is not mistaken for a
  // refusal.
  if (file == nullptr) return {};
  std::vector<float> samples(static_cast<size_t>(kFrames * channels));
  // Integer division gives every sample of one frame the same moment. In stereo, samples 6 and 7
  // both belong to frame 3 and hold 0.5 * sin(0.3).
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * static_cast<float>(std::sin(0.1 * static_cast<double>(i / channels)));
  // The count here is in frames, not samples, so kFrames stays right for stereo, where the buffer
  // holds 4410 floats.
  sf_writef_float(file, samples.data(), kFrames);
  // Closing completes the file's header and flushes its data, so it has to come before the bytes
  // are read back.
  sf_close(file);
  return readFileBytes(path);
}

TEST(WaveFile, ThePcmAndFloatEncodingsOfAWaveAreRead) {
  struct Case {
    const char* name;
    int format;
    int channels;
  };
  for (const Case& c : {Case{"16-bit, as the game's own", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
                        {"8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
                        {"24-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
                        {"32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1},
                        {"float stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
                        {"extensible 16-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1},
                        {"extensible float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2}}) {
    SCOPED_TRACE(c.name);
    const std::string bytes = encode(c.format, c.channels);
    ASSERT_FALSE(bytes.empty());
    std::string why;
    const std::shared_ptr<Pcm> pcm = readWaveMemory(bytes.data(), bytes.size(), why);
    // This has to be an ASSERT, because the checks below dereference pcm.
    ASSERT_TRUE(pcm) << why;
    EXPECT_EQ(pcm->channels, c.channels);
    EXPECT_EQ(pcm->rate, kRate);
    EXPECT_EQ(pcm->frames(), static_cast<size_t>(kFrames));
    int peak = 0;
    for (int16_t s : pcm->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // Whatever the stored encoding, the samples come back on the 16-bit scale: 0.5 * 32768 =
    // 16384. The margin of 400 leaves room for the 8-bit case, whose steps are 256 wide on that
    // scale.
    EXPECT_NEAR(peak, 16384, 400);
  }
}

TEST(WaveFile, EveryOtherFormatIsRefusedUndecodedWithAReason) {
  const std::string notWave = "not a RIFF wave file";
  // A header of 12 bytes and nothing more. The size field counts what follows it, which is just
  // the 4 bytes of "WAVE", so the file is well formed but has no chunks.
  std::string noFormat = "RIFF";
  tiny::le32(noFormat, 4);
  noFormat += "WAVE";
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  // An extensible wave carries the general tag 0xFFFE in its format chunk and the real codec in
  // its sub-format, so expecting 0x0006 for A-law shows that the sub-format is what gets reported.
  // The cut at 30 bytes falls inside the format chunk: 12 bytes of RIFF header and 8 of chunk
  // header leave 10 of its 16 bytes.
  const Case cases[] = {
      {"MP3", encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III), notWave},
      {"the start of an MP3", tiny::mp3Start(), notWave},
      {"Ogg Vorbis", encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS), notWave},
      {"the start of an Ogg stream", tiny::oggStart(), notWave},
      {"FLAC", encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), notWave},
      {"AIFF", encode(SF_FORMAT_AIFF | SF_FORMAT_PCM_16), notWave},
      {"RF64", encode(SF_FORMAT_RF64 | SF_FORMAT_PCM_16), notWave},
      {"a wave of mu-law", encode(SF_FORMAT_WAV | SF_FORMAT_ULAW),
       "a wave file in encoding 0x0007, not PCM or float samples"},
      {"a wave of IMA ADPCM", encode(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM),
       "a wave file in encoding 0x0011, not PCM or float samples"},
      {"a wave of GSM 6.10", encode(SF_FORMAT_WAV | SF_FORMAT_GSM610),
       "a wave file in encoding 0x0031, not PCM or float samples"},
      {"an extensible wave of A-law", encode(SF_FORMAT_WAVEX | SF_FORMAT_ALAW),
       "a wave file in encoding 0x0006, not PCM or float samples"},
      {"a wave with no format chunk", noFormat, "a wave file with no format chunk"},
      {"a wave cut inside its format chunk", encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16).substr(0, 30),
       "a wave file with a damaged format chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    // Fresh for each case, so a reason left by one file cannot satisfy the check on the next.
    std::string why;
    EXPECT_FALSE(readWaveMemory(c.bytes.data(), c.bytes.size(), why));
    EXPECT_EQ(why, c.reason);
  }
}

// Read by path (as when the backend has no data folder), the file is refused by name too.
TEST(WaveFile, TheGameNamesTheSoundItRefusesAndWhy) {
  const ScratchDir dir("kestrane-wave");
  const std::string music = dir.file("music.ogg");
  dir.write("music.ogg", encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS));
  std::unique_ptr<AudioBackend> backend = createOpenAlBackend();
  // Capture starts after the backend exists, so whatever its creation may print stays out of the
  // text checked below.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(backend->readWave(music));
  const std::string said = testing::internal::GetCapturedStderr();
  // A search rather than a full comparison, since other lines may surround the message. The name
  // expected is the full path given to readWave.
  EXPECT_NE(said.find("cannot read the sound \"" + music + "\" (not a RIFF wave file)"),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace kestrane
