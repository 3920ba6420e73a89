// png2nen on PNGs made chunk by chunk in the test, as the files a user brings can be: 16-bit
// samples, damaged files too large for a tile, a tRNS chunk longer than the palette.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr int kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;  // IHDR colour types

std::string Big32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A chunk: its length, type, data and the CRC of type and data.
std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
  return Big32(static_cast<uint32_t>(data.size())) + body + Big32(static_cast<uint32_t>(crc));
}

std::string Header(int width, int height, int depth, int colour_type) {
  return Chunk("IHDR", Big32(width) + Big32(height) + static_cast<char>(depth) +
                           static_cast<char>(colour_type) + std::string(3, '\0'));
}

// The IDAT chunk of these rows' bytes, each row unfiltered.
std::string ImageData(const std::vector<std::string>& rows) {
  std::string raw;
  for (const std::string& row : rows) raw += '\0' + row;
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  return Chunk("IDAT", packed);
}

std::string Png(const std::vector<std::string>& chunks) {
  std::string png = "\x89PNG\r\n\x1A\n";
  for (const std::string& chunk : chunks) png += chunk;
  return png + Chunk("IEND", "");
}

// 16-bit samples, high byte first.
std::string Wide(std::initializer_list<int> samples) {
  std::string bytes;
  for (int s : samples) bytes += {static_cast<char>(s >> 8), static_cast<char>(s)};
  return bytes;
}

// `height` rows of `width` grey pixels, each row of one shade.
std::vector<std::string> GreyRows(int width, int height) {
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) rows.push_back(std::string(width, static_cast<char>(y * 8)));
  return rows;
}

// The chunk's CRC changed, as a damaged copy has it.
std::string WithBadCrc(std::string chunk) {
  chunk.back() = static_cast<char>(chunk.back() ^ 0x55);
  return chunk;
}

class PngInputTest : public ::testing::Test {
 protected:
  // png2nen on `png` as in.png, to out.nen.
  testing_support::ProgramResult Png2Nen(const std::string& png) {
    testing_support::WriteWholeFile(folder_ / "in.png", png);
    fs::remove(folder_ / "out.nen");
    return testing_support::RunProgram(
        folder_, "'" + std::string(TILEDEMO_ASSETS_PATH) + "' png2nen in.png out.nen");
  }

  // The pixels of out.nen, after its 7-byte header and the image's width and height words.
  std::vector<int> TilePixels() {
    const std::string file = testing_support::ReadWholeFile(folder_ / "out.nen");
    if (file.size() < 11) return {};
    return std::vector<int>(file.begin() + 11, file.end());
  }

  testing_support::ScratchFolder scratch_{"png_input_test"};
  const fs::path folder_ = scratch_.path();
};

// A 16-bit sample is matched whole: cut to its high byte, (65535, 24571, 0), whose green is
// 95.6 in 8-bit units, would read as 95, as far from entry 41's 65 as from entry 42's 125, and
// take 41; and grey 2571 (10.004) would read as 10, halfway between entries 16 (0) and 17 (20).
TEST_F(PngInputTest, SixteenBitSamplesTakeTheVgaEntryNearestTheirWholeValue) {
  struct Case {
    const char* what;
    std::string png;
    std::vector<int> pixels;
    std::string report;
  };
  for (const Case& c : {
           Case{"RGB, then VGA red exactly",
                Png({Header(2, 1, 16, kRgb), ImageData({Wide({65535, 24571, 0, 65535, 0, 0})})}),
                {42, 40},
                "out.nen: a 2 x 1 tile; 0 transparent pixels, 1 moved to the nearest VGA "
                "colour (largest colour error 29.4)\n"},
           Case{"grey",
                Png({Header(1, 1, 16, kGrey), ImageData({Wide({2571})})}),
                {17},
                "out.nen: a 1 x 1 tile; 0 transparent pixels, 1 moved to the nearest VGA "
                "colour (largest colour error 17.3)\n"},
           // Only alpha 0 is the key colour, at 16 bits as at 8: alpha 255 of 65535 is faint,
           // not clear.
           Case{"RGBA",
                Png({Header(3, 1, 16, kRgba), ImageData({Wide({65535, 24571, 0, 65535, 900, 900,
                                                               900, 0, 2571, 2571, 2571, 255})})}),
                {42, 0, 17},
                "out.nen: a 3 x 1 tile; 1 transparent pixel, 2 moved to the nearest VGA colour "
                "(largest colour error 29.4)\n"},
           Case{"grey and alpha",
                Png({Header(2, 1, 16, kGreyAlpha), ImageData({Wide({2571, 65535, 0, 0})})}),
                {17, 0},
                "out.nen: a 2 x 1 tile; 1 transparent pixel, 1 moved to the nearest VGA colour "
                "(largest colour error 17.3)\n"},
       }) {
    SCOPED_TRACE(c.what);
    const testing_support::ProgramResult r = Png2Nen(c.png);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(TilePixels(), c.pixels);
    EXPECT_EQ(r.out, c.report);
  }
}

// A picture too large for a tile is read through before it is refused, so that a damaged one
// is called damaged first, not only once it has been made small enough.
TEST_F(PngInputTest, ADamagedPngTooLargeForATileIsCalledDamagedFirst) {
  const std::string gamma = Chunk("gAMA", Big32(45455));
  const std::vector<std::string> rows = GreyRows(32, 32);
  const std::string too_large =
      "; it is too large as well: 32 x 32 pixels; a tile holds at most 256 (16 x 16 for a full "
      "tile); scale it or cut it to 16 x 16\n";
  struct Case {
    const char* what;
    std::string png;
    bool damaged;
    std::string size;  // what the refusal ends with
  };
  for (const Case& c : {
           Case{"a bad IDAT CRC after a gAMA chunk",
                Png({Header(32, 32, 8, kGrey), gamma, WithBadCrc(ImageData(rows))}), true,
                too_large},
           Case{"data for half its rows",
                Png({Header(32, 32, 8, kGrey), gamma,
                     ImageData(std::vector<std::string>(rows.begin(), rows.begin() + 16))}),
                true, too_large},
           // (Not a bad CRC of IEND: whether libpng looks at it depends on its version, and
           // Debian 13's does not.)
           Case{"nothing wrong but its size", Png({Header(32, 32, 8, kGrey), ImageData(rows)}),
                false,
                "in.png: 32 x 32 pixels; a tile holds at most 256 (16 x 16 for a full tile); "
                "scale it or cut it to 16 x 16\n"},
           Case{"damaged and small enough",
                Png({Header(16, 16, 8, kGrey), gamma, WithBadCrc(ImageData(GreyRows(16, 16)))}),
                true, ""},
       }) {
    SCOPED_TRACE(c.what);
    const testing_support::ProgramResult r = Png2Nen(c.png);
    EXPECT_EQ(r.exit_code, 65);
    if (c.damaged) {
      EXPECT_THAT(r.err, StartsWith("tiledemo-assets: in.png: not a readable PNG: "));
    } else {
      EXPECT_THAT(r.err, Not(HasSubstr("readable")));
    }
    if (c.size.empty()) {
      EXPECT_THAT(r.err, Not(HasSubstr("pixels")));
    } else {
      EXPECT_THAT(r.err, EndsWith(c.size));
    }
    EXPECT_FALSE(fs::exists(folder_ / "out.nen"));
  }
}

// A tRNS chunk may give at most one entry a palette colour. A longer one is not valid and is
// passed over whole, every colour opaque, with a warning; one as long as the palette is used.
TEST_F(PngInputTest, ATransparencyChunkLongerThanThePaletteIsWarnedOfAndPassedOver) {
  // VGA red (entry 40) and blue (32), neither at its own index.
  const std::string palette = Chunk("PLTE", std::string("\xFF\0\0\0\0\xFF", 6));
  const std::string pixels = ImageData({std::string("\0\1", 2)});
  struct Case {
    const char* what;
    std::string transparency;
    std::vector<int> pixels;
    std::string warning;
  };
  for (const Case& c : {
           Case{"as long as the palette", std::string("\0\xFF", 2), {0, 32}, ""},
           Case{"one entry longer",
                std::string("\0\xFF\0", 3),
                {40, 32},
                "tiledemo-assets: warning: in.png: its transparency chunk (tRNS) has 3 entries "
                "for a palette of 2 colours, which is not valid; it is passed over, so every "
                "colour is opaque\n"},
       }) {
    SCOPED_TRACE(c.what);
    const testing_support::ProgramResult r =
        Png2Nen(Png({Header(2, 1, 8, kPalette), palette, Chunk("tRNS", c.transparency), pixels}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(TilePixels(), c.pixels);
    if (c.warning.empty()) {
      EXPECT_THAT(r.err, Not(HasSubstr("tRNS")));
    } else {
      EXPECT_THAT(r.err, StartsWith(c.warning));
    }
  }
}

}  // namespace
