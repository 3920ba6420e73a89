// The viewer as a whole, run as the real tiledemo-replay executable, against a model of the view
// written here from the program's rules alone: the view position after every pass of the main
// loop, and every frame pixel for pixel. Also the palette that mode 13h leaves in the DAC and the
// exit code after the script's implicit Esc.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
constexpr int kMapSize = 50;  // columns and rows
constexpr int kTileSize = 16;

using Frame = std::vector<uint8_t>;

// ---- The model ----

// The four words of the view position; all arithmetic on them wraps at 16 bits.
struct View {
  int16_t tile_x = 5, tile_y = 5, fine_x = 20, fine_y = 5;
};

std::string Describe(const View& v) {
  std::ostringstream out;
  out << "TileX " << v.tile_x << " FineX " << v.fine_x << " (pixel " << 16 * v.tile_x + v.fine_x
      << "), TileY " << v.tile_y << " FineY " << v.fine_y << " (pixel " << 16 * v.tile_y + v.fine_y
      << ")";
  return out.str();
}

int16_t Plus(int16_t v, int d) { return static_cast<int16_t>(static_cast<uint16_t>(v + d)); }

// The key table as the main loop sees it: entry n is down from the make code n until its break
// code, whichever physical key sent it.
struct KeyState {
  std::array<bool, 128> down{};
  void Feed(uint8_t byte) { down[byte & 0x7F] = (byte & 0x80) == 0; }
};

constexpr int kEsc = 1, kUp = 72, kLeft = 75, kRight = 77, kDown = 80;

// One pass of the main loop: the first key found down in the order Esc, Down, Up, Left, Right
// acts, and only that one. Returns whether the view moved (and so was redrawn).
bool Pass(View& v, const KeyState& keys) {
  if (keys.down[kEsc]) return false;  // the script never holds Esc itself
  if (keys.down[kDown]) {
    v.fine_y = Plus(v.fine_y, 1);
    if (v.fine_y > 16 && v.tile_y < 28) v.tile_y = Plus(v.tile_y, 1), v.fine_y = 1;
  } else if (keys.down[kUp]) {
    v.fine_y = Plus(v.fine_y, -1);
    if (v.fine_y < 1 && v.tile_y > 0) v.tile_y = Plus(v.tile_y, -1), v.fine_y = 16;
  } else if (keys.down[kLeft]) {
    v.fine_x = Plus(v.fine_x, -1);
    if (v.fine_x < 1 && v.tile_x > 0) v.tile_x = Plus(v.tile_x, -1), v.fine_x = 16;
  } else if (keys.down[kRight]) {
    v.fine_x = Plus(v.fine_x, 1);
    if (v.fine_x > 16 && v.tile_x < 28) v.tile_x = Plus(v.tile_x, 1), v.fine_x = 1;
  } else {
    return false;
  }
  return true;
}

struct World {
  // The map file's values in file order: item k is column k / 50, row k % 50.
  std::vector<int> items;
  std::array<uint8_t, kTileSize * kTileSize> grass{}, water{};

  int Code(int column, int row) const { return items[kMapSize * column + row]; }
};

// The frame for a view: black, then a 22 x 14 window of tiles from (TileX, TileY), each tile at
// 16 * i - FineX, 16 * j - FineY, its colour-0 pixels left out and everything clipped to the
// screen.
Frame Render(const World& world, const View& v) {
  Frame frame(kScreenBytes, 0);
  for (int i = 0; i <= 21; ++i) {
    for (int j = 0; j <= 13; ++j) {
      const int code = world.Code(v.tile_x + i, v.tile_y + j);
      const auto* image = code == 1 ? &world.grass : code == 2 ? &world.water : nullptr;
      if (!image) continue;
      const int left = kTileSize * i - v.fine_x, top = kTileSize * j - v.fine_y;
      for (int r = 0; r < kTileSize; ++r) {
        for (int c = 0; c < kTileSize; ++c) {
          const int x = left + c, y = top + r;
          const uint8_t pixel = (*image)[kTileSize * r + c];
          if (pixel != 0 && x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
            frame[kScreenWidth * y + x] = pixel;
        }
      }
    }
  }
  return frame;
}

// ---- The input files ----

// Raw engine output only, so that the same seed gives the same files with every library.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int Below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }

 private:
  std::mt19937 engine_;
};

// Mostly grass and water, with some empty cells of each kind (0, 3 and -1).
std::vector<int> RandomItems(Random& random) {
  std::vector<int> items;
  for (int k = 0; k < kMapSize * kMapSize; ++k) {
    const int roll = random.Below(100);
    items.push_back(roll < 40 ? 1 : roll < 80 ? 2 : roll < 88 ? 0 : roll < 94 ? 3 : -1);
  }
  return items;
}

// The items in runs of lines ending CR LF: some lines hold one value, others a comma-separated
// group.
std::string MapText(const std::vector<int>& items, Random& random) {
  std::string text;
  for (size_t k = 0; k < items.size();) {
    const size_t on_line = random.Below(2) == 0 ? 1 : 2 + random.Below(59);
    for (size_t n = 0; n < on_line && k < items.size(); ++n, ++k) {
      if (n > 0) text += ',';
      text += std::to_string(items[k]);
    }
    text += "\r\n";
  }
  return text;
}

// Roughly a fifth of the pixels are the key colour 0; the rest any other colour.
std::array<uint8_t, kTileSize * kTileSize> RandomTile(Random& random) {
  std::array<uint8_t, kTileSize * kTileSize> tile{};
  for (uint8_t& p : tile)
    p = random.Below(5) == 0 ? 0 : static_cast<uint8_t>(1 + random.Below(255));
  return tile;
}

// A memory-image file of a 16 x 16 sprite: mark, segment, offset, length 260, then the image
// (width x 8, height, pixels).
std::string TileFile(const std::array<uint8_t, kTileSize * kTileSize>& pixels, uint16_t segment) {
  std::string file = "\xFD";
  file += static_cast<char>(segment & 0xFF);
  file += static_cast<char>(segment >> 8);
  file.append("\0\0\x04\x01\x80\0\x10\0", 8);  // offset 0, length 260; width 16 x 8, height 16
  file.append(pixels.begin(), pixels.end());
  return file;
}

// ---- The script ----

struct ScriptKey {
  const char* name;
  bool extended;  // sent after an E0h prefix
  uint8_t code;
};

constexpr ScriptKey kScriptKeys[] = {
    {"Up", true, kUp},   {"Down", true, kDown}, {"Left", true, kLeft}, {"Right", true, kRight},
    {"KP8", false, kUp}, {"KP2", false, kDown}, {"KP4", false, kLeft}, {"KP6", false, kRight},
};

// Writes the script and, line by line, runs the model along with it: the view after each shot.
class Session {
 public:
  // The first frame, drawn before the main loop starts.
  Session() { Shot(); }

  void Press(const std::string& key) { Key("press", key, 0x00); }
  void Release(const std::string& key) { Key("release", key, 0x80); }

  // One pass of the main loop, then a shot of the screen.
  void Step() {
    script_ << "run 1\n";
    Pass(view_, keys_);
    Shot();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Passes until the model's view satisfies `done` (with a bound, so a slip in the scenario
  // cannot run away).
  void StepUntil(const std::function<bool(const View&)>& done) {
    for (int guard = 0; !done(view_); ++guard) {
      ASSERT_LT(guard, 2000) << "the scenario never reaches its goal; at " << Describe(view_);
      Step();
    }
  }
  void Palette(const std::string& file) { script_ << "palette " << file << "\n"; }

  const View& view() const { return view_; }
  const std::vector<View>& shots() const { return shots_; }
  std::string script() const { return script_.str(); }

  static std::string ShotName(size_t n) {
    std::ostringstream name;
    name << "f" << std::setw(4) << std::setfill('0') << n << ".raw";
    return name.str();
  }

 private:
  void Key(const char* verb, const std::string& name, uint8_t break_bit) {
    script_ << verb << ' ' << name << "\n";
    for (const ScriptKey& k : kScriptKeys) {
      if (name != k.name) continue;
      if (k.extended) keys_.Feed(0xE0);
      keys_.Feed(k.code | break_bit);
      return;
    }
    ADD_FAILURE() << "no key " << name << " in the test's table";
  }
  void Shot() {
    script_ << "shot " << ShotName(shots_.size()) << "\n";
    shots_.push_back(view_);
  }

  std::ostringstream script_;
  View view_;
  KeyState keys_;
  std::vector<View> shots_;
};

// To all four edges of the map and beyond, with keys held together and both kinds of arrow key.
void Scenario(Session& s) {
  s.Step();  // no key down: nothing changes
  s.Press("Right");
  s.Step();  // the first Right after start goes three pixels back (FineX 20 -> TileX 6, FineX 1)
  s.StepUntil([](const View& v) { return v.tile_x == 10; });
  s.Press("Down");  // Down beats Right
  s.Steps(4);
  s.Press("Up");  // Down, Up and Right held: Down still wins
  s.Steps(3);
  s.Release("Down");  // Up beats Right
  s.Steps(3);
  s.Release("Up");
  s.Press("Left");  // Left beats Right
  s.Steps(3);
  s.Release("Left");
  s.Press("Right");  // a repeated make code changes nothing
  // Past the right edge of the map until a black band 28 pixels wide shows at the right.
  s.StepUntil([](const View& v) { return v.tile_x == 28 && v.fine_x == 60; });
  s.Release("Right");
  s.Steps(2);  // nothing down: the last frame stays

  s.Press("KP4");  // back to the left edge and 24 pixels beyond it
  s.StepUntil([](const View& v) { return v.tile_x == 0 && v.fine_x == -24; });
  s.Press("Right");  // Left beats Right
  s.Steps(2);
  s.Release("Right");  // Left still held
  s.Steps(2);
  s.Release("KP4");

  s.Press("KP2");  // down past the bottom edge of the map: a band 16 rows tall
  s.StepUntil([](const View& v) { return v.tile_y == 28 && v.fine_y == 40; });
  s.Press("Left");  // Down beats Left
  s.Steps(2);
  s.Release("Left");
  s.Release("KP2");
  s.Step();

  s.Press("Up");  // up past the top edge: black at the top and the left at once
  s.StepUntil([](const View& v) { return v.tile_y == 0 && v.fine_y == -20; });
  // Both Up keys send scan code 72: releasing one clears the entry while the other is held...
  s.Press("KP8");
  s.Release("Up");
  s.Steps(2);
  s.Press("KP8");  // ...until its next make code
  s.Steps(2);
  s.Release("KP8");

  s.Press("KP6");
  s.Steps(3);
  s.Press("Right");
  s.Release("Right");  // the same for the two Right keys
  s.Steps(2);
  s.Release("KP6");

  s.Press("Down");  // back onto the map from above, through FineY 0
  s.StepUntil([](const View& v) { return v.tile_y == 1 && v.fine_y == 3; });
  s.Release("Down");
  s.Press("KP8");
  s.Press("KP6");  // Up beats Right
  s.Steps(3);
  s.Release("KP8");
  s.Steps(20);
  s.Release("KP6");
  s.Step();
}

// ---- The VGA default palette: red, green, blue of colours 0-255, six bits each ----

// clang-format off
constexpr uint8_t kDefaultPalette[256][3] = {
    // 0-15: the sixteen EGA colours
    {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42}, {42, 0, 0}, {42, 0, 42},
    {42, 21, 0}, {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    // 16-31: grey ramp
    {0, 0, 0}, {5, 5, 5}, {8, 8, 8}, {11, 11, 11}, {14, 14, 14}, {17, 17, 17},
    {20, 20, 20}, {24, 24, 24}, {28, 28, 28}, {32, 32, 32}, {36, 36, 36}, {40, 40, 40},
    {45, 45, 45}, {50, 50, 50}, {56, 56, 56}, {63, 63, 63},
    // 32-55: bright, saturated hues from blue through magenta, red, yellow, green and cyan
    {0, 0, 63}, {16, 0, 63}, {31, 0, 63}, {47, 0, 63}, {63, 0, 63}, {63, 0, 47},
    {63, 0, 31}, {63, 0, 16}, {63, 0, 0}, {63, 16, 0}, {63, 31, 0}, {63, 47, 0},
    {63, 63, 0}, {47, 63, 0}, {31, 63, 0}, {16, 63, 0}, {0, 63, 0}, {0, 63, 16},
    {0, 63, 31}, {0, 63, 47}, {0, 63, 63}, {0, 47, 63}, {0, 31, 63}, {0, 16, 63},
    // 56-79: bright, pastel hues from blue through magenta, red, yellow, green and cyan
    {31, 31, 63}, {39, 31, 63}, {47, 31, 63}, {55, 31, 63}, {63, 31, 63}, {63, 31, 55},
    {63, 31, 47}, {63, 31, 39}, {63, 31, 31}, {63, 39, 31}, {63, 47, 31}, {63, 55, 31},
    {63, 63, 31}, {55, 63, 31}, {47, 63, 31}, {39, 63, 31}, {31, 63, 31}, {31, 63, 39},
    {31, 63, 47}, {31, 63, 55}, {31, 63, 63}, {31, 55, 63}, {31, 47, 63}, {31, 39, 63},
    // 80-103: bright, pale hues from blue through magenta, red, yellow, green and cyan
    {45, 45, 63}, {49, 45, 63}, {54, 45, 63}, {58, 45, 63}, {63, 45, 63}, {63, 45, 58},
    {63, 45, 54}, {63, 45, 49}, {63, 45, 45}, {63, 49, 45}, {63, 54, 45}, {63, 58, 45},
    {63, 63, 45}, {58, 63, 45}, {54, 63, 45}, {49, 63, 45}, {45, 63, 45}, {45, 63, 49},
    {45, 63, 54}, {45, 63, 58}, {45, 63, 63}, {45, 58, 63}, {45, 54, 63}, {45, 49, 63},
    // 104-127: medium, saturated hues from blue through magenta, red, yellow, green and cyan
    {0, 0, 28}, {7, 0, 28}, {14, 0, 28}, {21, 0, 28}, {28, 0, 28}, {28, 0, 21},
    {28, 0, 14}, {28, 0, 7}, {28, 0, 0}, {28, 7, 0}, {28, 14, 0}, {28, 21, 0},
    {28, 28, 0}, {21, 28, 0}, {14, 28, 0}, {7, 28, 0}, {0, 28, 0}, {0, 28, 7},
    {0, 28, 14}, {0, 28, 21}, {0, 28, 28}, {0, 21, 28}, {0, 14, 28}, {0, 7, 28},
    // 128-151: medium, pastel hues from blue through magenta, red, yellow, green and cyan
    {14, 14, 28}, {17, 14, 28}, {21, 14, 28}, {24, 14, 28}, {28, 14, 28}, {28, 14, 24},
    {28, 14, 21}, {28, 14, 17}, {28, 14, 14}, {28, 17, 14}, {28, 21, 14}, {28, 24, 14},
    {28, 28, 14}, {24, 28, 14}, {21, 28, 14}, {17, 28, 14}, {14, 28, 14}, {14, 28, 17},
    {14, 28, 21}, {14, 28, 24}, {14, 28, 28}, {14, 24, 28}, {14, 21, 28}, {14, 17, 28},
    // 152-175: medium, pale hues from blue through magenta, red, yellow, green and cyan
    {20, 20, 28}, {22, 20, 28}, {24, 20, 28}, {26, 20, 28}, {28, 20, 28}, {28, 20, 26},
    {28, 20, 24}, {28, 20, 22}, {28, 20, 20}, {28, 22, 20}, {28, 24, 20}, {28, 26, 20},
    {28, 28, 20}, {26, 28, 20}, {24, 28, 20}, {22, 28, 20}, {20, 28, 20}, {20, 28, 22},
    {20, 28, 24}, {20, 28, 26}, {20, 28, 28}, {20, 26, 28}, {20, 24, 28}, {20, 22, 28},
    // 176-199: dark, saturated hues from blue through magenta, red, yellow, green and cyan
    {0, 0, 16}, {4, 0, 16}, {8, 0, 16}, {12, 0, 16}, {16, 0, 16}, {16, 0, 12},
    {16, 0, 8}, {16, 0, 4}, {16, 0, 0}, {16, 4, 0}, {16, 8, 0}, {16, 12, 0},
    {16, 16, 0}, {12, 16, 0}, {8, 16, 0}, {4, 16, 0}, {0, 16, 0}, {0, 16, 4},
    {0, 16, 8}, {0, 16, 12}, {0, 16, 16}, {0, 12, 16}, {0, 8, 16}, {0, 4, 16},
    // 200-223: dark, pastel hues from blue through magenta, red, yellow, green and cyan
    {8, 8, 16}, {10, 8, 16}, {12, 8, 16}, {14, 8, 16}, {16, 8, 16}, {16, 8, 14},
    {16, 8, 12}, {16, 8, 10}, {16, 8, 8}, {16, 10, 8}, {16, 12, 8}, {16, 14, 8},
    {16, 16, 8}, {14, 16, 8}, {12, 16, 8}, {10, 16, 8}, {8, 16, 8}, {8, 16, 10},
    {8, 16, 12}, {8, 16, 14}, {8, 16, 16}, {8, 14, 16}, {8, 12, 16}, {8, 10, 16},
    // 224-247: dark, pale hues from blue through magenta, red, yellow, green and cyan
    {11, 11, 16}, {12, 11, 16}, {13, 11, 16}, {15, 11, 16}, {16, 11, 16}, {16, 11, 15},
    {16, 11, 13}, {16, 11, 12}, {16, 11, 11}, {16, 12, 11}, {16, 13, 11}, {16, 15, 11},
    {16, 16, 11}, {15, 16, 11}, {13, 16, 11}, {12, 16, 11}, {11, 16, 11}, {11, 16, 12},
    {11, 16, 13}, {11, 16, 15}, {11, 16, 16}, {11, 15, 16}, {11, 13, 16}, {11, 12, 16},
    // 248-255: black
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {0, 0, 0}, {0, 0, 0},
};
// clang-format on

// ---- The run ----

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

class ModelReplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "model_replay_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = new fs::path(pattern);

    Random random(20240611);
    world_ = new World;
    world_->items = RandomItems(random);
    world_->grass = RandomTile(random);
    world_->water = RandomTile(random);
    WriteFile(*dir_ / "map1.map", MapText(world_->items, random));
    WriteFile(*dir_ / "grass.nen", TileFile(world_->grass, 0x1234));
    WriteFile(*dir_ / "water.nen", TileFile(world_->water, 0xA000));

    session_ = new Session;
    Scenario(*session_);
    session_->Palette("p.bin");
    WriteFile(*dir_ / "script.txt", session_->script());

    const std::string command =
        "cd '" + dir_->string() + "' && '" TILEDEMO_REPLAY_PATH "' script.txt >log.txt 2>&1";
    const int status = std::system(command.c_str());
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static void TearDownTestSuite() {
    std::error_code ignored;
    if (dir_) fs::remove_all(*dir_, ignored);
    delete dir_;
    delete world_;
    delete session_;
    dir_ = nullptr;
    world_ = nullptr;
    session_ = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(dir_ && world_ && session_) << "the run was not set up"; }

  static std::string Log() { return ReadFile(*dir_ / "log.txt"); }

  static fs::path* dir_;
  static World* world_;
  static Session* session_;
  static int exit_code_;
};

fs::path* ModelReplayTest::dir_ = nullptr;
World* ModelReplayTest::world_ = nullptr;
Session* ModelReplayTest::session_ = nullptr;
int ModelReplayTest::exit_code_ = -1;

TEST_F(ModelReplayTest, EndsWithExitCodeZero) { EXPECT_EQ(exit_code_, 0) << Log(); }

TEST_F(ModelReplayTest, EveryFrameMatchesTheModel) {
  const std::vector<View>& shots = session_->shots();
  int wrong = 0;
  for (size_t n = 0; n < shots.size(); ++n) {
    const std::string actual = ReadFile(*dir_ / Session::ShotName(n));
    if (actual.size() != static_cast<size_t>(kScreenBytes)) {
      ADD_FAILURE() << "frame " << n << " has " << actual.size() << " bytes\n" << Log();
      return;
    }
    // Expected is the model, actual the program.
    const ::testing::AssertionResult same =
        testing_support::SameFrame(Render(*world_, shots[n]), Frame(actual.begin(), actual.end()));
    if (!same && ++wrong <= 5) {
      ADD_FAILURE() << "frame " << n << " at " << Describe(shots[n]) << ": " << same.message();
    }
  }
  EXPECT_EQ(wrong, 0) << "frames differing from the model, of " << shots.size();
}

TEST_F(ModelReplayTest, PaletteIsTheVgaDefault) {
  const std::string dump = ReadFile(*dir_ / "p.bin");
  ASSERT_EQ(dump.size(), 768u) << Log();
  for (int colour = 0; colour < 256; ++colour) {
    const auto& want = kDefaultPalette[colour];
    const auto got = [&](int component) {
      return int{static_cast<uint8_t>(dump[3 * colour + component])};
    };
    EXPECT_TRUE(got(0) == want[0] && got(1) == want[1] && got(2) == want[2])
        << "colour " << colour << ": " << got(0) << ", " << got(1) << ", " << got(2)
        << " where the default is " << int{want[0]} << ", " << int{want[1]} << ", " << int{want[2]};
  }
}

}  // namespace
