// The command line: what starts the game and with which options, and what ends at once with a
// message and which status.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "render/render_scale.h"

namespace kestrane {
namespace {

using Args = std::vector<std::string>;
constexpr auto kRussian = CaptionLanguage::Russian;
constexpr auto kEnglish = CaptionLanguage::English;

// One command line that must start the game. The initialisers of `expected` go by position: window
// size, language, render scale, port. An empty pair of braces stands for an option that was not
// given, so reordering the fields of StartOptions would shift the table's values.
struct StartCase {
  Args args;
  StartOptions expected;
};

class StartsTheGame : public ::testing::TestWithParam<StartCase> {};

// Comparing the whole options struct also catches an option that sets a field it should leave
// alone. Both output strings must stay empty, so a warning printed beside a successful start fails
// the case.
TEST_P(StartsTheGame, WithTheseOptionsAndNothingPrinted) {
  const CommandLine line = parseCommandLine(GetParam().args);
  EXPECT_TRUE(line.startGame);
  EXPECT_EQ(line.options, GetParam().expected);
  EXPECT_EQ(line.out, "");
  EXPECT_EQ(line.err, "");
}

// Covers both spellings, `--name value` and `--name=value`, and the accepted limits: 1 and 32767
// for each side of the window, 1 and 65535 for the port. Leading zeros stay decimal, so 0800x0600
// is 800 by 600. Options combine in either order without disturbing each other.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartsTheGame,
    ::testing::Values(
        StartCase{{}, {}},
        StartCase{{"--windowed", "1001x701"}, {WindowSize{1001, 701}, {}, {}, {}}},
        StartCase{{"--windowed=640x480"}, {WindowSize{640, 480}, {}, {}, {}}},
        StartCase{{"--windowed", "1x1"}, {WindowSize{1, 1}, {}, {}, {}}},
        StartCase{{"--windowed", "32767x32767"}, {WindowSize{32767, 32767}, {}, {}, {}}},
        StartCase{{"--windowed", "0800x0600"}, {WindowSize{800, 600}, {}, {}, {}}},
        StartCase{{"--lang", "ru"}, {{}, kRussian, {}, {}}},
        StartCase{{"--lang=en"}, {{}, kEnglish, {}, {}}},
        StartCase{{"--lang", "en", "--windowed", "1001x701"},
                  {WindowSize{1001, 701}, kEnglish, {}, {}}},
        // Said twice, the last one counts.
        StartCase{{"--lang", "en", "--lang", "ru"}, {{}, kRussian, {}, {}}},
        StartCase{{"--windowed", "800x600", "--windowed=1024x768"},
                  {WindowSize{1024, 768}, {}, {}, {}}},
        StartCase{{"--render-scale", "auto"}, {{}, {}, kAutoRenderScale, {}}},
        StartCase{{"--render-scale=75"}, {{}, {}, 75, {}}},
        StartCase{{"--render-scale", "50", "--render-scale", "100"}, {{}, {}, 100, {}}},
        StartCase{{"--port", "14000"}, {{}, {}, {}, 14000}},
        StartCase{{"--port=1", "--lang", "en"}, {{}, kEnglish, {}, 1}},
        StartCase{{"--port", "65535"}, {{}, {}, {}, 65535}}));

struct EndCase {
  Args args;
  // 0 when the text was asked for (help, version), with the text on standard output; 2 when the
  // command line is wrong, with the message on standard error.
  int status;
  // What standard output and standard error must contain (an empty pattern: must be empty).
  std::string outPattern, errPattern;
};

class EndsAtOnce : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndsAtOnce, WithThisStatusAndMessage) {
  const EndCase& c = GetParam();
  const CommandLine line = parseCommandLine(c.args);
  EXPECT_FALSE(line.startGame);
  EXPECT_EQ(line.exitStatus, c.status);
  // An empty pattern needs its own branch because an empty regular expression matches any string,
  // so a search with it would let unexpected output pass.
  if (c.outPattern.empty())
    EXPECT_EQ(line.out, "");
  else
    EXPECT_TRUE(std::regex_search(line.out, std::regex(c.outPattern))) << line.out;
  if (c.errPattern.empty())
    EXPECT_EQ(line.err, "");
  else
    EXPECT_TRUE(std::regex_search(line.err, std::regex(c.errPattern))) << line.err;
}

// These are regular expressions, so literal brackets and dots are escaped. A dot does not match a
// line break, so in `kBadSize + ".*not '1001'"` the rejected value must be quoted on the same line
// as the message.
const std::string kUsage = "^Usage: kestrane \\[OPTION\\]\\.\\.\\.\n";
const std::string kVersionLine = "^kestrane [0-9]+\\.[0-9]+\\.[0-9]+\n$";
const std::string kBadSize = "^kestrane: --windowed takes a size WIDTHxHEIGHT in whole pixels";
// Starts with the line break that ends the message and is anchored at the end. Appended to a
// pattern, it therefore requires the hint to follow that message directly and to be the last thing
// printed.
const std::string kHint = "\nTry 'kestrane --help' for the options\\.\n$";

// Unknown words are answered with the usage text, bad or missing values with the short hint. The
// sizes 0 and 32768 and the ports 0 and 65536 lie just outside the limits accepted above, and the
// twenty-digit width does not fit in 64 bits, so it must be refused and not wrap round. A missing
// value and an empty one differ: `--windowed` alone "needs a value", while `--windowed=` is a bad
// size.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndsAtOnce,
    ::testing::Values(
        EndCase{{"--help"}, 0, kUsage, ""}, EndCase{{"-h"}, 0, kUsage, ""},
        EndCase{{"--version"}, 0, kVersionLine, ""},
        // The first word that ends the program decides, whatever follows it.
        EndCase{{"--lang", "en", "--help", "--bogus"}, 0, kUsage, ""},
        EndCase{{"--version", "--help"}, 0, kVersionLine, ""},
        EndCase{{"--bogus"}, 2, "", "^kestrane: unknown option '--bogus'\nUsage: kestrane"},
        EndCase{{"-x"}, 2, "", "^kestrane: unknown option '-x'\nUsage: kestrane"},
        EndCase{{"--help=yes"}, 2, "", "^kestrane: unknown option '--help=yes'\n"},
        EndCase{{"--bogus", "--help"}, 2, "", "^kestrane: unknown option '--bogus'\n"},
        EndCase{{"arena"}, 2, "", "^kestrane: unexpected argument 'arena'\nUsage: kestrane"},
        EndCase{{"--windowed"}, 2, "", "^kestrane: option '--windowed' needs a value" + kHint},
        EndCase{{"--lang"}, 2, "", "^kestrane: option '--lang' needs a value" + kHint},
        EndCase{{"--windowed", "1001"}, 2, "", kBadSize + ".*not '1001'" + kHint},
        EndCase{{"--windowed", "0x600"}, 2, "", kBadSize + ".*not '0x600'"},
        EndCase{{"--windowed", "800x0"}, 2, "", kBadSize},
        EndCase{{"--windowed", "-800x600"}, 2, "", kBadSize},
        EndCase{{"--windowed", "+800x600"}, 2, "", kBadSize},
        EndCase{{"--windowed", "800x"}, 2, "", kBadSize},
        EndCase{{"--windowed", "x600"}, 2, "", kBadSize},
        EndCase{{"--windowed", "800X600"}, 2, "", kBadSize},
        EndCase{{"--windowed", "800x600x2"}, 2, "", kBadSize},
        EndCase{{"--windowed", " 800x600"}, 2, "", kBadSize},
        EndCase{{"--windowed", "1.5x600"}, 2, "", kBadSize},
        EndCase{{"--windowed", "32768x600"}, 2, "", kBadSize},
        EndCase{{"--windowed", "99999999999999999999x1"}, 2, "", kBadSize},
        EndCase{{"--windowed="}, 2, "", kBadSize + ".*not ''"},
        // The value is read as the size, never as the next option.
        EndCase{{"--windowed", "--lang", "en"}, 2, "", kBadSize + ".*not '--lang'"},
        EndCase{{"--lang", "de"}, 2, "", "^kestrane: --lang takes ru or en, not 'de'" + kHint},
        EndCase{{"--lang", "EN"}, 2, "", "^kestrane: --lang takes ru or en, not 'EN'"},
        EndCase{{"--lang="}, 2, "", "^kestrane: --lang takes ru or en, not ''"},
        // A bad value ends it even when a good option came first.
        EndCase{{"--windowed", "1001x701", "--lang", "fr"}, 2, "", "--lang takes ru or en"},
        EndCase{{"--render-scale", "60"},
                2,
                "",
                "^kestrane: --render-scale takes auto, 100, 75 or 50, not '60'" + kHint},
        EndCase{{"--render-scale"}, 2, "", "^kestrane: option '--render-scale' needs a value"},
        EndCase{{"--port"}, 2, "", "^kestrane: option '--port' needs a value" + kHint},
        EndCase{{"--port", "0"}, 2, "", "^kestrane: --port takes a whole number from 1 to 65535"},
        EndCase{{"--port", "65536"}, 2, "", "--port takes a whole number.*not '65536'"},
        EndCase{{"--port", "-5"}, 2, "", "--port takes a whole number.*not '-5'"},
        EndCase{{"--port=13666x"}, 2, "", "--port takes a whole number.*not '13666x'"},
        EndCase{{"--demo"}, 2, "", "^kestrane: option '--demo' needs a value"},
        EndCase{{"--timedemo="}, 2, "", "^kestrane: option '--timedemo' needs a file"}));

// Looks for each option together with its value's placeholder or choices, so a changed list of
// choices has to be changed here too.
TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = usageText();
  for (const char* option :
       {"--windowed WxH", "--lang ru|en", "--render-scale auto|100|75|50", "--port N",
        "--demo FILE", "--timedemo FILE", "-h, --help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// The pattern used for `--version` above checks only the shape, three numbers with dots. This
// compares the exact text with the build's constant.
TEST(CommandLine, VersionIsTheBuildsVersion) {
  EXPECT_EQ(parseCommandLine({"--version"}).out, std::string("kestrane ") + kVersion + "\n");
}

// The array has no null pointer at its end, so the count alone bounds the reading. The last check
// passes 1 with the same array: only the program's name is counted, the options after it are
// ignored and the game starts.
TEST(CommandLine, ReadsArgvAfterTheProgramName) {
  const char* argv[] = {"/usr/games/kestrane", "--windowed", "1001x701", "--lang", "en"};
  const CommandLine line = parseCommandLine(5, argv);
  ASSERT_TRUE(line.startGame);
  EXPECT_EQ(line.options.windowed, (WindowSize{1001, 701}));
  EXPECT_EQ(line.options.language, kEnglish);
  EXPECT_TRUE(parseCommandLine(1, argv).startGame);
}

TEST(CommandLine, NamesTheDemoToPlayAndWhetherToTimeIt) {
  struct Case {
    Args args;
    std::string file;
    bool timedemo;
  };
  // Both options set the same file and the flag, and the last one wins as a whole. In the third
  // case `--demo` replaces b.kdemo with c.kdemo and also turns the timing off again.
  for (const Case& c : {Case{{"--demo", "a.kdemo"}, "a.kdemo", false},
                        Case{{"--timedemo=b.kdemo", "--lang", "en"}, "b.kdemo", true},
                        Case{{"--timedemo", "b.kdemo", "--demo", "c.kdemo"}, "c.kdemo", false}}) {
    const CommandLine line = parseCommandLine(c.args);
    ASSERT_TRUE(line.startGame) << line.err;
    EXPECT_EQ(line.demoFile, c.file);
    EXPECT_EQ(line.timedemo, c.timedemo);
  }
  // With neither option given, `demoFile` tests false, which tells an ordinary start from a
  // playback.
  EXPECT_FALSE(parseCommandLine(Args{}).demoFile);
}

}  // namespace
}  // namespace kestrane
