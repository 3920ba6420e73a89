// The checks of the map and the tile files.
#include "assets/check.h"

#include <cstdio>
#include <map>
#include <optional>

#include "assets/counts.h"
#include "assets/files.h"
#include "assets/map_text.h"
#include "assets/tile.h"
#include "host/files/quote.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/file_names.h"
#include "viewer/file_reader.h"
#include "viewer/map_reader.h"

namespace assets {
namespace {

constexpr int kListed = 3;  // items named in one warning

// "item 50 (column 1, row 0) at byte 150": items counted from 0, as the formats' description
// counts them, so that item k is in column k / 50, row k % 50; the cell the loader puts it in,
// and where it starts.
std::string Where(int index, uint64_t offset) {
  // An item's number is grouped by Count but its column and row are not: index 1234 gives "item
  // 1,234 (column 24, row 34)", from 1234 / 50 = 24 and 1234 % 50 = 34.
  return "item " + Count(index) + " (column " + std::to_string(index / viewer::kMapRows) +
         ", row " + std::to_string(index % viewer::kMapRows) + ") at byte " +
         Count(static_cast<long long>(offset));
}

// Whether the text is written as a number: ItemToInteger reads anything else as 0.
bool LooksLikeNumber(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string::npos) return false;
  // A sign, a decimal point or the & of a radix prefix may come before the first digit, so these
  // count as the start of a number too.
  if (std::string("0123456789+-.&").find(text[start]) == std::string::npos) return false;
  // CheckMap asks only about items that read as 0, so it does no harm that &HFF, which has no
  // decimal digit, fails here. A lone "-" or "&H" fails as well and is then reported.
  return text.find_first_of("0123456789", start) != std::string::npos;
}

// Up to kListed examples and how many there were.
class Examples {
 public:
  void Add(std::string example) {
    // The count goes on after the list is full, since list() needs the total: after five calls the
    // text holds the first three examples and ends in "; and 2 more".
    if (count_++ < kListed) list_ += (list_.empty() ? "" : "; ") + example;
  }
  int count() const { return count_; }
  std::string list() const {
    return list_ + (count_ > kListed ? "; and " + Count(count_ - kListed) + " more" : "");
  }

 private:
  int count_ = 0;
  std::string list_;
};

// Reads the map twice. The first pass takes it item by item to find and place what is odd; the
// second runs LoadMap for the counts. Warnings gathered before a failure are still reported, ahead
// of the failure's own line. `ok` is only ever cleared here, and `summary` is set only when
// LoadMap succeeds.
void CheckMap(const std::shared_ptr<pc::FileSystem>& files, CheckResult& result, bool& ok,
              std::string& summary) {
  const std::string name = viewer::kMapFileName;
  std::optional<std::string> failure;  // the read that stops the viewer, and with it the check
  Examples merged, not_numbers, cut;
  struct Tally {
    int count = 0;
    int first = 0;
  };
  // Keyed by code, so the warning below lists the lowest codes first, not the most frequent ones.
  std::map<int16_t, Tally> others;
  int extra = 0;
  uint64_t extra_from = 0;
  FileOffset offset_of;  // the channel's position is 32 bits; a map may be longer
  {
    // The enclosing block destroys this machine and its reader before the second pass sets up its
    // own on the same files.
    pc::EmulatedPc machine(LoaderConfig(files));
    viewer::FileReader reader(machine);
    try {
      reader.OpenMap();
    } catch (const viewer::ReadError& e) {
      failure = Stops(name, e);
    }
    // The loop has no bound of its own: it ends when ReadItem throws, which the end of the file
    // also causes. When OpenMap has failed it does not run at all.
    for (int index = 0; !failure; ++index) {
      viewer::MapItem item;
      try {
        item = reader.ReadItem();
      } catch (const viewer::ReadError& e) {
        // Once index has reached kMapItems the map has all its items, so an error from there on
        // just ends the loop and is no failure.
        if (index < viewer::kMapItems) {
          // No item was returned, so the place comes from the reader's own position instead of
          // item.offset.
          failure = Stops(name, e) + ": " + Where(index, offset_of(reader.MapOffset())) +
                    (e.error == runtime::kInputPastEndOfFile
                         ? ", after " + Counted(index, "item", "items")
                         : "");
        }
        break;
      }
      // This must run for each item, in file order and before the test for extra items: FileOffset
      // notices another 4 GiB only by comparing a position with the one before it.
      const uint64_t at = offset_of(item.offset);
      if (index >= viewer::kMapItems) {
        // Items past the map are counted but skip the checks below, so their text is never
        // converted and cannot make the map fail.
        if (extra++ == 0) extra_from = at;
        continue;
      }
      int16_t value = 0;
      try {
        value = reader.ItemToInteger(item);
      } catch (const viewer::ReadError& e) {
        failure = Stops(name, e) + ": " + Where(index, at) + ", " + host::Quote(item.text);
        break;
      }
      // A line feed with more of the item after it joined two lines' values; one at the item's
      // end (the file's last line) joined nothing.
      const size_t lf = item.text.find('\n');
      if (lf != std::string::npos && item.text.find_first_not_of('\n', lf) != std::string::npos) {
        merged.Add(Where(index, at) + ", " + host::Quote(item.text) + ", reads as " +
                   std::to_string(value));
      }
      // The tests on an item are independent, so one item can appear in several warnings.
      if (viewer::RadixDigitsCut(item.text)) {
        cut.Add(Where(index, at) + ", " + host::Quote(item.text) + ", reads as " +
                std::to_string(value));
      }
      // A value of 0 alone proves nothing, because a written "0" gives it too; the text decides.
      if (value == 0 && !LooksLikeNumber(item.text)) {
        not_numbers.Add(Where(index, at) + ", " + host::Quote(item.text));
      }
      // A cell in the rows the viewer never shows shows nothing whatever its code.
      if (value != viewer::kGrassCode && value != viewer::kWaterCode &&
          index % viewer::kMapRows < kFirstHiddenRow) {
        // The map creates a zeroed Tally for a code seen for the first time, so a count of 0 marks
        // the moment to record `first`.
        Tally& t = others[value];
        if (t.count++ == 0) t.first = index;
      }
    }
  }
  if (merged.count() > 0) {
    result.lines.push_back(
        name +
        ": warning: lines end in LF alone; a line feed does not end an item, so the last "
        "value of a line and the first of the next read as one (end lines with CR LF): " +
        Counted(merged.count(), "such item", "such items") + ": " + merged.list());
  }
  if (not_numbers.count() > 0) {
    result.lines.push_back(name + ": warning: " +
                           Counted(not_numbers.count(), "item is not a number and reads",
                                   "items are not numbers and read") +
                           " as 0: " + not_numbers.list());
  }
  if (cut.count() > 0) {
    result.lines.push_back(
        name + ": warning: " +
        Counted(cut.count(), "hexadecimal or octal item has", "hexadecimal or octal items have") +
        " more digits than 32 bits hold; the viewer reads each up to the digit "
        "that overflows and ignores the rest (&HFFFFFFFFFFFF reads as -1): " +
        cut.list());
  }
  if (!others.empty()) {
    int total = 0;
    std::string list;
    int shown = 0;
    for (const auto& [code, tally] : others) {
      // The total covers every code, including those past kListed that the text only sums up as
      // "and more".
      total += tally.count;
      if (shown++ < kListed) {
        list += (list.empty() ? "" : "; ") + std::string("code ") + std::to_string(code) + " in " +
                Count(tally.count) + ", first item " + Count(tally.first);
      }
    }
    if (others.size() > kListed) list += "; and more";
    result.lines.push_back(name + ": warning: " +
                           Counted(total,
                                   "cell holds a code other than 1 (grass) and 2 (water) and shows",
                                   "cells hold codes other than 1 (grass) and 2 (water) and show") +
                           " empty: " + list);
  }
  if (extra > 0) {
    result.lines.push_back(
        name +
        ": warning: " + Counted(extra, "item after the 2,500th is", "items after the 2,500th are") +
        " never read, from byte " + Count(extra_from) + " on");
  }
  // Returning here leaves `summary` empty, which is never shown because `ok` is now false.
  if (failure) {
    result.lines.push_back(*failure);
    ok = false;
    return;
  }

  // The counts from LoadMap itself, as the viewer will hold the map.
  pc::EmulatedPc machine(LoaderConfig(files));
  viewer::FileReader reader(machine);
  try {
    const viewer::TileCodes codes = reader.LoadMap();
    summary = CellCounts(codes);
    if (const std::string hidden = HiddenTiles(codes); !hidden.empty())
      result.lines.push_back(name + ": warning: " + hidden);
  } catch (const viewer::ReadError& e) {
    result.lines.push_back(Stops(name, e));
    ok = false;
  }
}

// Runs the tile through the loader on a fresh machine, so nothing carries over from the file
// checked before. A size other than the cell's is only a warning; `ok` is cleared only by a
// ReadError.
void CheckImage(const std::shared_ptr<pc::FileSystem>& files, const std::string& name,
                CheckResult& result, bool& ok) {
  pc::EmulatedPc machine(LoaderConfig(files));
  viewer::FileReader reader(machine);
  try {
    const Tile tile = TileFromImage(reader.LoadMemoryImage(name));
    // Tested ahead of the general size check, which a width or height of 0 would also meet, with a
    // message that does not fit an empty image.
    if (tile.width == 0 || tile.height == 0) {
      result.lines.push_back(name + ": warning: the image is empty (" + std::to_string(tile.width) +
                             " x " + std::to_string(tile.height) + "); its cells show nothing");
    } else if (tile.width != viewer::kTileSize || tile.height != viewer::kTileSize) {
      result.lines.push_back(name + ": warning: a " + std::to_string(tile.width) + " x " +
                             std::to_string(tile.height) +
                             " image: the viewer draws it from each cell's top-left corner in "
                             "its own size, not filling the 16 x 16 cell exactly");
    }
  } catch (const viewer::ReadError& e) {
    result.lines.push_back(Stops(name, e));
    ok = false;
  }
}

}  // namespace

// One flag passes through all three checks, and since each can only clear it, a failure in the
// first file outlasts success in the others. The OK line therefore comes last and needs all three
// files to load.
CheckResult CheckFiles(const std::shared_ptr<pc::FileSystem>& files) {
  CheckResult result;
  bool ok = true;
  std::string summary;
  CheckMap(files, result, ok, summary);
  CheckImage(files, viewer::kGrassFileName, result, ok);
  CheckImage(files, viewer::kWaterFileName, result, ok);
  result.ok = ok;
  if (ok) result.lines.push_back("OK: " + summary);
  return result;
}

}  // namespace assets
