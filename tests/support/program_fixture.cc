// The program fixture of the tests.
#include "tests/support/program_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "pc/emulator/hardware/keymap.h"
#include "viewer/file_names.h"

namespace testing_support {

// Makes program files as byte strings and drives the program on an emulated machine. The machine
// is built from config at its first use and the program on top of it, so config has to be settled
// before either is asked for. A test then either starts to the first frame and steps with keys and
// passes, or plays a whole script and gets the exit code and output.
std::string MapText(const std::function<int(int, int)>& code) {
  std::string text;
  // The columns are the outer loop, so the text lists column 0 from top to bottom before column 1.
  for (int c = 0; c < viewer::kMapColumns; ++c) {
    for (int r = 0; r < viewer::kMapRows; ++r) text += std::to_string(code(c, r)) + "\r\n";
  }
  return text;
}

std::string ImageFile(const std::string& data, uint8_t mark) {
  std::string file;
  file.push_back(static_cast<char>(mark));
  // The explicit length is needed because the literal begins with a zero byte, at which a plain C
  // string would end.
  file += std::string("\x00\xA0\x00\x00", 4);
  // The length is a 16-bit word, low byte first, so data may be at most 65,535 bytes. A 16 x 16
  // tile has 4 + 256 = 260, stored as 04 01.
  file.push_back(static_cast<char>(data.size() & 0xFF));
  file.push_back(static_cast<char>(data.size() >> 8));
  return file + data;
}

std::string TileFile(int width, int height, const std::vector<uint8_t>& pixels, uint8_t mark) {
  std::string data;
  // The first word is the width in bits at eight a pixel: 16 gives 128.
  const int word0 = width * 8;
  data.push_back(static_cast<char>(word0 & 0xFF));
  data.push_back(static_cast<char>(word0 >> 8));
  data.push_back(static_cast<char>(height & 0xFF));
  data.push_back(static_cast<char>(height >> 8));
  data.append(pixels.begin(), pixels.end());
  return ImageFile(data, mark);
}

std::string SolidTile(uint8_t colour) {
  return TileFile(16, 16, std::vector<uint8_t>(256, colour));
}

ProgramFixture::ProgramFixture() {
  config.file_system = fs;
  config.standard_output = [this](uint8_t c) { output.push_back(static_cast<char>(c)); };
}

pc::EmulatedPc& ProgramFixture::machine() {
  if (!machine_) machine_ = std::make_unique<pc::EmulatedPc>(config);
  return *machine_;
}

viewer::Program& ProgramFixture::program() {
  if (!program_) program_ = std::make_unique<viewer::Program>(machine());
  return *program_;
}

void ProgramFixture::StartToFirstFrame() {
  // A failed assertion leaves only this function, so StartUp is skipped but the calling test goes
  // on.
  ASSERT_FALSE(program().runtime().Start().has_value());
  program().StartUp();
}

void ProgramFixture::Send(std::vector<uint8_t> bytes) {
  machine().keyboard().Send(bytes);
  // The bytes are queued first, so the keyboard handler has run by the time Send returns.
  machine().DeliverInterrupts();
}

void ProgramFixture::Press(const char* key) { Send(pc::MakeBytes(*pc::FindKeyByName(key))); }
void ProgramFixture::Release(const char* key) { Send(pc::BreakBytes(*pc::FindKeyByName(key))); }

bool ProgramFixture::Pass() { return program().Pass(); }

void ProgramFixture::Hold(const char* key, int passes) {
  Press(key);
  for (int i = 0; i < passes; ++i) ASSERT_TRUE(Pass()) << key << " pass " << i;
  Release(key);
}

Run ProgramFixture::RunScript(const std::string& script) {
  std::istringstream in(script);
  std::string error;
  auto parsed = host::ParseScript(in, viewer::kFileNames, error);
  EXPECT_TRUE(parsed.has_value()) << error;
  // The host is a member because the machine keeps using the pointer. A script that does not parse
  // fails the test but still runs, as an empty one.
  replay_ = std::make_unique<host::ReplayHost>(parsed.value_or(std::vector<host::ScriptLine>{}));
  machine().set_host(replay_.get());
  Run run;
  run.exit_code = program().Run();
  run.output = output;
  return run;
}

std::vector<uint8_t> ProgramFixture::Screen() {
  auto video = machine().memory().Span(pc::kVideoSegment, 0, 64000);
  return {video.begin(), video.end()};
}

}  // namespace testing_support
