// The shared part of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "gfx/graphics.h"
#include "keyboard/hook.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/hardware/layout.h"
#include "runtime/runtime.h"
#include "viewer/file_names.h"

namespace fuzz {

// The outer loop runs over columns, so each text line holds one column from top to bottom. In
// column 11 the codes of rows 0 to 17 are 1, those of rows 18 to 21 are 2, and the rest are 1
// again. The last row ends the line with CR LF in place of a comma.
std::string SampleMap() {
  std::string text;
  for (int c = 0; c < viewer::kMapColumns; ++c) {
    for (int r = 0; r < viewer::kMapRows; ++r) {
      const bool water = r >= 18 && r <= 21 && c > 10;
      text += water ? '2' : '1';
      text += r + 1 < viewer::kMapRows ? "," : "\r\n";
    }
  }
  return text;
}

// The explicit length of 11 is needed because the header contains zero bytes, and a plain C string
// would end at the first of them. The length field 260 covers the two size words (4 bytes) and the
// 256 pixels, so the file has 11 + 256 = 267 bytes.
std::string SampleTile(uint8_t colour, uint8_t detail) {
  // Mark, segment, offset, length 260, then width x 8, height and the 256 pixels.
  std::string file("\xFD\x00\x90\x00\x00\x04\x01\x80\x00\x10\x00", 11);
  for (int i = 0; i < 256; ++i) file.push_back(static_cast<char>(i % 7 == 0 ? detail : colour));
  return file;
}

// Without a reference the outcome keeps a copy of the whole memory; with one, `memory` stays
// empty, so such an outcome cannot itself serve as a reference.
Outcome RunViewer(const Files& files, std::vector<host::ScriptLine> script,
                  const Outcome* reference) {
  auto fs = std::make_shared<pc::MemoryFileSystem>();
  fs->Add(viewer::kMapFileName, files.map);
  fs->Add(viewer::kGrassFileName, files.grass);
  fs->Add(viewer::kWaterFileName, files.water);
  Outcome outcome;
  pc::Config config;
  config.file_system = fs;
  config.standard_output = [&outcome](uint8_t c) {
    outcome.output.push_back(static_cast<char>(c));
  };
  host::ReplayHost replay(std::move(script));
  pc::EmulatedPc machine(config);
  machine.set_host(&replay);
  {
    // The inner scope destroys the program before the open files are counted and the memory is
    // read. Its array segments are copied out first, and the machine they refer to lives on.
    viewer::Program program(machine);
    outcome.exit_code = program.Run();
    outcome.arrays = program.arrays();
    outcome.view = program.view();
  }
  outcome.dos_open_handles = machine.dos().open_handle_count();
  outcome.fs_open_files = fs->open_count();
  outcome.replay_error = replay.output_error();
  outcome.passes = replay.passes();
  const auto grass = machine.memory().Span(outcome.arrays.GrassImage, 0, viewer::kImageBytes);
  outcome.grass_image.assign(grass.begin(), grass.end());
  const auto water = machine.memory().Span(outcome.arrays.WaterImage, 0, viewer::kImageBytes);
  outcome.water_image.assign(water.begin(), water.end());
  const auto back = machine.memory().Span(outcome.arrays.BackBuffer, 0, gfx::kBufferBytes);
  outcome.back_buffer_clear =
      std::all_of(back.begin(), back.end(), [](uint8_t b) { return b == 0; });
  // Each code takes two bytes and is read as signed, so the word FFFF gives -1.
  for (int i = 0; i < viewer::kMapItems; ++i) {
    outcome.tile_map.push_back(static_cast<int16_t>(
        machine.memory().Read16(outcome.arrays.TileMap, static_cast<uint16_t>(i * 2))));
  }
  const auto raw = std::as_const(machine.memory()).Raw();
  // This comes last so that a failure reports an outcome whose exit code, output and file counts
  // are already filled in.
  if (reference)
    CheckConfined(outcome, raw, *reference);
  else
    outcome.memory.assign(raw.begin(), raw.end());
  return outcome;
}

namespace {

// Null until ScratchFolder has made the folder, so a failure before that removes nothing.
const std::string* scratch_folder = nullptr;

// Also on a failed check, which ends the process without running the functions of atexit.
void RemoveScratchFolder() {
  if (!scratch_folder) return;
  // The overload with an error code does not throw when the removal fails, so Fail still reaches
  // its abort.
  std::error_code ignored;
  std::filesystem::remove_all(*scratch_folder, ignored);
}

// The backslash is escaped too, so an escape cannot be confused with output that looks like one:
// CR LF prints as \x0D\x0A and a real backslash as \x5C.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

void Fail(const std::string& what, const Outcome* outcome) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what.c_str());
  if (outcome) {
    std::fprintf(stderr, "*** exit code %d, output \"%s\", open: DOS %d, file system %d\n",
                 outcome->exit_code, Printable(outcome->output).c_str(), outcome->dos_open_handles,
                 outcome->fs_open_files);
  }
  RemoveScratchFolder();
  std::abort();
}

// With an empty `allowed`, exit code 1 fails as well, leaving a silent exit 0 as the one accepted
// ending.
void CheckEnding(const Outcome& outcome, std::initializer_list<Report> allowed) {
  if (outcome.dos_open_handles != 0 || outcome.fs_open_files != 0)
    Fail("a file was left open", &outcome);
  if (outcome.exit_code == 0) {
    if (!outcome.output.empty()) Fail("output after a clean ending", &outcome);
    return;
  }
  if (outcome.exit_code != 1) Fail("exit code neither 0 nor 1", &outcome);
  for (const Report& r : allowed) {
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X",
                  pc::layout::kPspSegment + runtime::kModuleCodeParagraph, r.offset);
    // The whole output is compared, so text before or after the report fails the check too.
    const std::string line =
        "\r\n" + std::string(r.message) + " in module TILEDEMO at address " + address + "\r\n";
    if (outcome.output == line) return;
  }
  Fail("exit code 1 without one of the expected reports", &outcome);
}

// The comparison goes by linear address, so both runs must have their arrays at the same segments.
// `reference` must come from a run that kept its memory, of the same size as this one.
void CheckConfined(const Outcome& outcome, std::span<const uint8_t> memory,
                   const Outcome& reference) {
  const viewer::Arrays& a = outcome.arrays;
  const viewer::Arrays& b = reference.arrays;
  if (a.GrassImage != b.GrassImage || a.WaterImage != b.WaterImage || a.TileMap != b.TileMap ||
      a.BackBuffer != b.BackBuffer || a.KeyTable != b.KeyTable)
    Fail("the arrays were not allocated where the reference run put them", &outcome);
  const uint16_t ds = pc::layout::kPspSegment + runtime::kDataParagraph;
  struct Range {
    uint32_t start, length;
  } const allowed[] = {
      {pc::Memory::Linear(a.GrassImage, 0), viewer::kImageBytes},
      {pc::Memory::Linear(a.WaterImage, 0), viewer::kImageBytes},
      {pc::Memory::Linear(a.TileMap, 0), viewer::kMapItems * 2},
      {pc::Memory::Linear(a.BackBuffer, 0), gfx::kBufferBytes},
      {pc::Memory::Linear(a.KeyTable, 0), keyboard::kTableEntries * 2},
      {pc::Memory::Linear(pc::kVideoSegment, 0), 64000},
      {pc::Memory::Linear(ds, runtime::kPathBuffer.offset), runtime::kPathBuffer.bytes},
      {pc::Memory::Linear(ds, runtime::ChannelBuffer(1)), runtime::kChannelBytes},  // the map's
      {pc::Memory::Linear(ds, runtime::kImageHeader.offset), runtime::kImageHeader.bytes},
  };
  // Every byte outside the allowed ranges must match: compare the gaps between them.
  std::vector<Range> ranges(std::begin(allowed), std::end(allowed));
  // The walk below needs ascending starts, and the array segments are known only at run time.
  std::sort(ranges.begin(), ranges.end(), [](Range x, Range y) { return x.start < y.start; });
  // The first byte not yet compared or covered by an allowed range.
  uint32_t from = 0;
  auto compare_gap = [&](uint32_t to) {
    // Ranges that touch or overlap leave no gap. Returning here also keeps the unsigned `to -
    // from` from wrapping.
    if (to <= from) return;
    if (std::memcmp(memory.data() + from, reference.memory.data() + from, to - from) == 0) return;
    // Reached only after a mismatch, to find its first byte. The address is also shown as
    // segment:offset, so 12345 becomes 1234:0005.
    for (uint32_t i = from; i < to; ++i) {
      if (memory[i] == reference.memory[i]) continue;
      char what[96];
      std::snprintf(what, sizeof what,
                    "memory at %05X (%04X:%04X) is %02X, the reference run left %02X", i, i >> 4,
                    i & 0xF, memory[i], reference.memory[i]);
      Fail(what, &outcome);
    }
  };
  for (const Range& r : ranges) {
    compare_gap(r.start);
    // The maximum keeps a range nested in an earlier one from moving `from` back: after 100 to
    // 400, a range 200 to 300 leaves it at 400.
    from = std::max(from, r.start + r.length);
  }
  compare_gap(static_cast<uint32_t>(memory.size()));
}

// An array counts as untouched when all its bytes are zero. With `at_tiles` the grass array is
// exempt, since the loader may have filled part of it before it stopped.
void CheckUnreached(const Outcome& outcome, bool at_tiles) {
  auto clear = [](const std::vector<uint8_t>& image) {
    return std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; });
  };
  if (!at_tiles && !clear(outcome.grass_image)) Fail("the grass array was written", &outcome);
  if (!clear(outcome.water_image)) Fail("the water array was written", &outcome);
  if (!outcome.back_buffer_clear) Fail("the back buffer was drawn", &outcome);
}

const Outcome& ReferenceRun() {
  // The first call does the run and later calls return the same object. No reference is passed, so
  // the memory that CheckConfined compares against is kept.
  static const Outcome reference = [] {
    Outcome r = RunViewer(Files{});
    if (r.exit_code != 0 || !r.output.empty()) Fail("the sample files do not run cleanly", &r);
    return r;
  }();
  return reference;
}

const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tiledemo-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
    scratch_folder = new std::string(pattern);  // never destroyed: the removal still names it
    std::atexit(RemoveScratchFolder);
    return scratch_folder;
  }();
  return *folder;
}

}  // namespace fuzz
