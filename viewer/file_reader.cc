// The file tools' way into the program's loaders; see file_reader.h.
#include "viewer/file_reader.h"

#include "pc/machine.h"
#include "viewer/code_sites.h"

namespace viewer {
namespace {

// What in the file makes the operation at `site` fail with `error`, for the failures a file's
// content causes; a refused open or a disk error says enough in its message.
std::string Reason(int error, uint16_t at) {
  // The site alone does not settle the reason: the same operation can fail with different errors.
  // At kMapConvert, "40000" overflows, while "40000%" is a type mismatch because its suffix is
  // checked before the range.
  if (at == sites::kMapReadItem.offset && error == runtime::kInputPastEndOfFile)
    return "the file ends before this item begins";
  if (at == sites::kMapConvert.offset && error == runtime::kOverflow)
    return "the value lies outside -32768 to 32767";
  if (at == sites::kMapConvert.offset && error == runtime::kTypeMismatch)
    return "the number does not meet its % or & suffix";
  if (at == sites::kImageShortHeader.offset) {
    return "the file is shorter than its " + std::to_string(runtime::kImageHeader.bytes) +
           "-byte header";
  }
  if (at == sites::kImageShortData.offset)
    return "the file holds fewer bytes than its header's length";
  if (at == sites::kImageTooLarge.offset) {
    return "the image is larger than a tile: a length above " + std::to_string(kImageBytes) +
           " or more than " + std::to_string(kTileSize * kTileSize) + " pixels";
  }
  return "";
}

}  // namespace

FileReader::FileReader(pc::Machine& machine) : program_(machine) {
  // Start returns a value only when the program is to end early. No runtime error lies behind
  // that, so ReadError's number stays 0.
  if (runtime().Start())
    throw ReadError{"the program's start-up checks ended it", "the emulated PC is set up wrongly"};
  try {
    program_.Allocate();
  } catch (const runtime::FatalError& error) {
    // The destructor does not run for a constructor that throws, so Stop's own CloseAll is what
    // cleans up here.
    Stop(error);
  }
}

FileReader::~FileReader() { runtime().CloseAll(); }

void FileReader::Stop(const runtime::FatalError& error) {
  // As the program's termination does, before anything else.
  runtime().CloseAll();
  throw ReadError{std::string(runtime::ErrorMessage(error.error())),
                  Reason(error.error(), error.where().offset), error.error()};
}

TileCodes FileReader::LoadMap() {
  try {
    map_reader_.LoadMap(program_.arrays().TileMap);
  } catch (const runtime::FatalError& error) {
    Stop(error);
  }
  // Reached only after a complete load, since Stop never returns; the codes are copied out of the
  // machine's memory.
  return ReadTileMap(runtime().machine().memory(), program_.arrays().TileMap);
}

void FileReader::OpenMap() {
  // Restarts the numbering for this pass over the file; LoadMap neither uses nor changes it.
  next_index_ = 0;
  try {
    map_reader_.OpenMapFile();
  } catch (const runtime::FatalError& error) {
    Stop(error);
  }
}

MapItem FileReader::ReadItem() {
  try {
    MapReader::Item item = map_reader_.ReadItem(MapReader::kMapFile);
    // The index advances only after a successful read, so a failed one uses up no number.
    return MapItem{next_index_++, item.offset, std::move(item.text)};
  } catch (const runtime::FatalError& error) {
    Stop(error);
  }
}

int16_t FileReader::ItemToInteger(const MapItem& item) {
  try {
    return map_reader_.ItemToInteger(MapReader::Item{item.text, item.offset});
  } catch (const runtime::FatalError& error) {
    // Stop runs CloseAll for a bad value too, so call OpenMap again before reading further items.
    Stop(error);
  }
}

uint32_t FileReader::MapOffset() const {
  // Goes through program_ because the private runtime() helper is not const.
  return program_.runtime().ChannelOffset(MapReader::kMapFile);
}

void FileReader::CloseMap() {
  try {
    map_reader_.CloseMapFile();
  } catch (const runtime::FatalError& error) {
    Stop(error);
  }
}

ImageBytes FileReader::LoadMemoryImage(const std::string& name) {
  pc::Memory& mem = runtime().machine().memory();
  // The grass array serves as scratch space for any image, so each call overwrites the one before.
  const uint16_t segment = program_.arrays().GrassImage;
  // Clears what an earlier, larger image left, so bytes the file does not supply come back as 0.
  mem.Fill(segment, 0, kImageBytes, 0);
  try {
    // The qualification is needed: inside the class the plain name finds this one-argument member
    // instead of the loader.
    viewer::LoadMemoryImage(runtime(), name.c_str(), segment, 0);
  } catch (const runtime::FatalError& error) {
    Stop(error);
  }
  ImageBytes bytes;
  mem.CopyOut(segment, 0, bytes);
  return bytes;
}

}  // namespace viewer
