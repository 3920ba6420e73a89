// The converted files over the folder's, and the files to watch for them.
#include "apps/live_files.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "assets/map_text.h"
#include "assets/tile.h"
#include "pc/emulator/dos/memory_file_system.h"
#include "viewer/file_names.h"

namespace apps {
namespace {

// Files in memory over another file system: a name the memory holds is opened there, any other
// is looked for below. The handles are the overlay's own, so the two never clash.
class OverlayFileSystem : public pc::FileSystem {
 public:
  OverlayFileSystem(std::shared_ptr<pc::MemoryFileSystem> memory,
                    std::shared_ptr<pc::FileSystem> below)
      : memory_(std::move(memory)), below_(std::move(below)) {}

  // The memory is asked first, and only "file not found" or "path not found" sends the search on
  // to the folder. Any other failure there is returned as it stands, so a converted file that
  // fails to open is not silently replaced by the folder's file of the same name.
  pc::FileResult OpenRead(const std::vector<std::string>& directories, const std::string& name,
                          pc::ShareMode share) override {
    pc::FileSystem* from = memory_.get();
    pc::FileResult result = memory_->OpenRead(directories, name, share);
    if (result.status == pc::FileStatus::kFileNotFound ||
        result.status == pc::FileStatus::kPathNotFound) {
      from = below_.get();
      result = below_->OpenRead(directories, name, share);
    }
    if (result.ok()) {
      // The two file systems number their handles separately and may both give out the same
      // number, so the caller gets the overlay's own number and the map keeps the real one with
      // its owner. The first successful open returns 5, the next 6; a failed open uses up no
      // number, and a closed one is not given out again.
      handles_[next_handle_] = {from, result.handle};
      result.handle = next_handle_++;
    }
    return result;
  }
  pc::FileResult Read(int handle, std::span<uint8_t> into) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return pc::FileResult::Fail(pc::FileStatus::kInvalidHandle);
    return it->second.first->Read(it->second.second, into);
  }
  pc::FileResult Close(int handle) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return pc::FileResult::Fail(pc::FileStatus::kInvalidHandle);
    // The inner close comes before the erase because it needs the entry `it` points to. The entry
    // goes even if that close fails, so a second Close of the same number gives kInvalidHandle.
    const pc::FileResult result = it->second.first->Close(it->second.second);
    handles_.erase(it);
    return result;
  }
  std::string HostFolder(const std::vector<std::string>& directories) const override {
    return below_->HostFolder(directories);
  }

 private:
  std::shared_ptr<pc::MemoryFileSystem> memory_;
  std::shared_ptr<pc::FileSystem> below_;
  // The plain pointers stay valid because memory_ and below_ share ownership of both file systems
  // for the overlay's whole life.
  std::map<int, std::pair<pc::FileSystem*, int>> handles_;
  int next_handle_ = 5;
};

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// "maps/a.tmx" gives "maps"; a bare "a.tmx" gives "", which is also how LiveSources::folder writes
// the current folder.
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// The result is returned only after both conversions succeed, so when one throws, a caller
// assigning it keeps its earlier file system, as Watch::Convert relies on. Warnings pushed before
// the throw stay in `warnings`.
std::shared_ptr<pc::FileSystem> ConvertSources(const LiveSources& sources,
                                               assets::Warnings& warnings) {
  auto memory = std::make_shared<pc::MemoryFileSystem>();
  if (!sources.map.empty()) {
    const std::string name = assets::InputName(sources.map);
    // As tmx2map reads it: the map's shape is judged from its header before the rest is read.
    const std::string text =
        assets::ReadFile(sources.map, assets::kMaxTiledBytes,
                         [&](std::string_view head) { assets::CheckTiledHead(head, name); });
    const viewer::TileCodes codes = assets::ReadTiledMap(text, name, sources.ids, warnings);
    // Hidden tiles are only a warning: the map is still converted and added.
    if (const std::string hidden = assets::HiddenTiles(codes); !hidden.empty())
      warnings.push_back(name + ": " + hidden);
    memory->Add(viewer::kMapFileName, assets::MapFileText(codes), sources.map);
  }
  if (!sources.tiles.empty()) {
    const std::string name = assets::InputName(sources.tiles);
    const assets::TilePair tiles = assets::TilesFromTileset(
        assets::ReadFile(sources.tiles, assets::kMaxPngBytes), name, warnings);
    memory->Add(viewer::kGrassFileName, assets::TileFile(tiles.grass), sources.tiles);
    memory->Add(viewer::kWaterFileName, assets::TileFile(tiles.water), sources.tiles);
  }
  return std::make_shared<OverlayFileSystem>(memory, pc::MakeHostFileSystem(sources.folder));
}

// A folder file that a conversion replaces is left out, since a save of it would not change what
// the program reads. With only a map given, the list is the folder's two tile files and the map
// itself.
std::vector<host::FileWatch::File> WatchedFiles(const LiveSources& sources) {
  std::vector<host::FileWatch::File> files;
  if (sources.map.empty()) files.push_back({sources.folder, viewer::kMapFileName, true});
  if (sources.tiles.empty()) {
    files.push_back({sources.folder, viewer::kGrassFileName, true});
    files.push_back({sources.folder, viewer::kWaterFileName, true});
  }
  if (!sources.map.empty()) files.push_back({FolderOf(sources.map), FileName(sources.map)});
  if (!sources.tiles.empty()) files.push_back({FolderOf(sources.tiles), FileName(sources.tiles)});
  return files;
}

std::string WatchedText(const LiveSources& sources) {
  std::string text;
  text += sources.map.empty() ? viewer::kMapFileName : sources.map;
  text += ", ";
  text += sources.tiles.empty()
              ? std::string(viewer::kGrassFileName) + ", " + viewer::kWaterFileName
              : sources.tiles;
  // The folder is named only when at least one file still comes from it: map "a.tmx" with no
  // tileset and no folder gives "a.tmx, grass.nen, water.nen in .".
  if (sources.map.empty() || sources.tiles.empty())
    text += " in " + (sources.folder.empty() ? std::string(".") : sources.folder);
  return text;
}

std::string ChangedText(const std::vector<std::string>& names) {
  if (names.empty()) return "the files may have changed (too many changes at once to tell which)";
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text + " changed";
}

// 850'000 gives "850 µs" and 1'000'000 gives "1.0 ms". Even the largest uint64_t takes under 32
// characters, so the buffer holds any value.
std::string DurationText(uint64_t ns) {
  char text[32];
  if (ns < 1'000'000) {
    std::snprintf(text, sizeof text, "%.0f \u00b5s", static_cast<double>(ns) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(ns) / 1e6);
  }
  return text;
}

}  // namespace apps
