// Tiled's map formats: the map's checks, its layer data in every encoding, and the .tmx and
// tileset image written for a viewer map.
#include "assets/tiled.h"

#include <tinyxml2.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "assets/check.h"
#include "assets/counts.h"
#include "assets/map_text.h"
#include "host/files/quote.h"

namespace assets {
namespace {

using viewer::kMapColumns;
using viewer::kMapItems;
using viewer::kMapRows;
using viewer::kTileSize;

// Turns Tiled's .tmx and .tmj maps and its CSV export into the viewer's 50 x 50 codes, and writes
// a viewer map and its two tiles as a .tmx and a tileset image. ReadTiledMap picks the parser by
// the text's first character; TmxIds or TmjIds checks the shape, finds the first tile layer and
// passes text data to EncodedIds. ReadTiledCsv joins that path at CodesOfCells, where ids become
// codes. TilesFromTileset splits a tileset image back into tiles. Input that cannot be converted
// throws an Error beginning with the file's name; what is converted with a loss adds to
// `warnings`.
constexpr size_t kLayerBytes = kMapItems * 4;  // a little-endian 32-bit id a cell

// Tiled's CSV layer data: ids separated by commas, with line ends between rows.
std::vector<uint32_t> CsvIds(std::string_view text, const std::string& name) {
  // Each turn of the loop takes blanks, an id, blanks and a comma. A line end after a row's last
  // comma is skipped as the blanks before the next id. Text of blanks alone gives no ids, which
  // ReadTiledMap then refuses by their count.
  std::vector<uint32_t> ids;
  size_t i = 0;
  for (;;) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
      ++i;
    if (i == text.size()) break;
    uint32_t id = 0;
    // For an unsigned type from_chars takes no sign, and it reports a number past 4294967295 as an
    // error, so "-1" and "4294967296" both end in the message below.
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), id);
    if (error != std::errc())
      throw Error(name + ": the layer's CSV data holds " + host::Quote(text.substr(i, 1)) +
                  " where a tile id should be");
    // Tested before the id is added, so the list never grows past one layer however long the text
    // is.
    if (ids.size() == kMapItems) throw Error(name + ": the layer holds more than 2,500 tiles");
    ids.push_back(id);
    i = static_cast<size_t>(end - text.data());
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
      ++i;
    if (i < text.size()) {
      if (text[i] != ',') throw Error(name + ": the layer's CSV data is not comma-separated");
      ++i;
    }
  }
  return ids;
}

// Gathers four characters of 6 bits each into 24 bits and gives them out as three bytes. Blanks
// are skipped wherever they stand, since the data may be indented and broken over lines inside its
// element.
std::string Base64Decode(std::string_view text, const std::string& name) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  bool padding = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      // After a '=' only blanks and more '=' may follow. Their number is not checked, because the
      // count of characters left over already tells how many bytes remain.
      padding = true;
      continue;
    }
    const int v = value(c);
    if (v < 0 || padding) throw Error(name + ": the layer's base64 data is not base64");
    bits = bits << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      // The casts keep the low 8 bits of each shift. "AQAA" has the values 0, 16, 0, 0, so bits is
      // 010000h and the bytes are 01 00 00.
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // One character left over holds 6 bits, too few for a byte.
  if (count == 1) throw Error(name + ": the layer's base64 data is cut short");
  // Two characters hold 12 bits, of which the top 8 are a byte and the low 4 are filler: "AQ=="
  // leaves bits at 16, and 16 >> 4 is 1. Three hold 18 bits, two bytes and 2 bits of filler.
  if (count == 2) out.push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return out;
}

// zlib or gzip data inflated to at most one layer's bytes: a stream that would give more is
// refused without inflating the rest.
std::string Inflate(const std::string& data, bool gzip, const std::string& name) {
  // Zeroed, so that zlib takes its own default allocators.
  z_stream z{};
  // 15 is zlib's largest window, which takes a stream made with any smaller one; adding 16 makes
  // it expect a gzip header and trailer instead of zlib's.
  if (inflateInit2(&z, gzip ? 15 + 16 : 15) != Z_OK) throw Error(name + ": zlib failed to start");
  // The one byte over a full layer is how an oversized stream shows: it fills 10,001 bytes where a
  // layer has 10,000.
  std::string out(kLayerBytes + 1, '\0');
  // inflate only reads its input; the cast is there because next_in may be declared as a pointer
  // to non-const bytes.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // The whole input and the whole output room are given at once, so a single call must reach the
  // end of the stream. Z_STREAM_END also means that the stream's checksum matched.
  const int result = inflate(&z, Z_FINISH);
  const size_t produced = out.size() - z.avail_out;
  // Freed before the checks below, which throw.
  inflateEnd(&z);
  const char* kind = gzip ? "gzip" : "zlib";
  // Size comes before the result: a stream stopped for lack of room does not return Z_STREAM_END
  // either, and would otherwise be called damaged.
  if (produced > kLayerBytes) throw Error(name + ": the layer holds more than 2,500 tiles");
  if (result != Z_STREAM_END)
    throw Error(name + ": the layer's " + std::string(kind) + " data is damaged or cut short");
  out.resize(produced);
  return out;
}

// The common end of both formats for layer data held as text. CSV is returned before `compression`
// is looked at; base64 is decoded, inflated if need be, and cut into ids of 4 bytes.
std::vector<uint32_t> EncodedIds(std::string_view text, const std::string& encoding,
                                 const std::string& compression, const std::string& name) {
  if (encoding == "csv") return CsvIds(text, name);
  if (encoding != "base64")
    throw Error(name + ": the layer's data has encoding " + host::Quote(encoding) +
                "; Tiled writes csv or base64");
  std::string bytes = Base64Decode(text, name);
  if (compression == "zlib" || compression == "gzip")
    bytes = Inflate(bytes, compression == "gzip", name);
  else if (!compression.empty())
    throw Error(name + ": the layer's data is compressed with " + host::Quote(compression) +
                "; choose CSV, base64, or base64 with zlib or gzip in the map's properties");
  if (bytes.size() % 4 != 0) throw Error(name + ": the layer's base64 data is not whole tile ids");
  // Inflate has its own limit, so this one is for uncompressed base64.
  if (bytes.size() > kLayerBytes) throw Error(name + ": the layer holds more than 2,500 tiles");
  std::vector<uint32_t> ids(bytes.size() / 4);
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + i * 4);
    // The bytes 01 00 00 80 give 80000001h, tile 1 with its top flip bit set. The last byte is
    // widened first, because shifted as an int it could run into the sign bit.
    ids[i] = b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
  }
  return ids;
}

// What CheckShape needs of a map, filled from XML or JSON alike, so that both formats get the same
// checks and messages. A missing size stays 0 and a missing orientation empty, and CheckShape
// refuses both.
struct MapShape {
  std::string orientation;
  long long width = 0, height = 0;
  bool infinite = false;
};

// The shape a .tmx's <map> element gives.
MapShape ShapeOf(const tinyxml2::XMLElement& map) {
  MapShape shape;
  // Attribute returns null when the attribute is absent, which a std::string must not be given.
  shape.orientation = map.Attribute("orientation") ? map.Attribute("orientation") : "";
  // A width that is missing or not a number reads as 0.
  shape.width = map.Int64Attribute("width");
  shape.height = map.Int64Attribute("height");
  shape.infinite = map.IntAttribute("infinite") != 0;
  return shape;
}

// Infinite is tested before the size, so that the author of an infinite map is told to untick that
// and not to resize the map. The article follows the first letter: "an 'isometric' map", "a
// 'hexagonal' map".
void CheckShape(const MapShape& shape, const std::string& name) {
  if (shape.orientation != "orthogonal") {
    const std::string& o = shape.orientation;
    const std::string what =
        o.empty() ? "a map of no orientation"
                  : (std::string("aeiouAEIOU").find(o[0]) != std::string::npos ? "an " : "a ") +
                        host::Quote(o) + " map";
    throw Error(name + ": " + what +
                "; the viewer's map is orthogonal (in Tiled: Map > Map Properties, "
                "Orientation)");
  }
  if (shape.infinite)
    throw Error(name +
                ": an infinite map; the viewer's map is 50 x 50 (untick Infinite in the "
                "map's properties)");
  if (shape.width != kMapColumns || shape.height != kMapRows)
    throw Error(name + ": the map is " + std::to_string(shape.width) + " x " +
                std::to_string(shape.height) +
                " tiles; the viewer's map is 50 x 50 (in Tiled: Map > Resize Map)");
}

// Checked apart from the number of ids, because a layer of 100 x 25 also has 2,500 cells, yet its
// rows would land in the wrong places when read as 50 wide.
void CheckLayer(long long width, long long height, const std::string& layer,
                const std::string& name) {
  if (width != kMapColumns || height != kMapRows)
    throw Error(name + ": the tile layer " + host::Quote(layer) + " is " + std::to_string(width) +
                " x " + std::to_string(height) +
                "; the viewer's map is 50 x 50 (in Tiled: Map > Resize Map)");
}

void NoteOtherLayers(int tile_layers, const std::string& first, const std::string& name,
                     Warnings& warnings) {
  if (tile_layers > 1) {
    warnings.push_back(name + ": " + std::to_string(tile_layers) +
                       " tile layers; only the first, " + host::Quote(first) + ", is converted");
  }
}

// "line 3": where in the text the byte at `offset` is, as an editor counts lines.
std::string LineOf(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
  return "line " + std::to_string(lines + 1);
}

// What is wrong with XML that tinyxml2 cannot read, for a person: `element` is the one it was
// reading, or empty.
std::string XmlProblem(tinyxml2::XMLError error, const std::string& element) {
  // With no element known this is empty, and the messages still read well: "a tag is broken or not
  // closed with '>'".
  const std::string in = element.empty() ? "" : " in <" + element + ">";
  switch (error) {
    case tinyxml2::XML_ERROR_PARSING_ELEMENT:
      return "a tag" + in + " is broken or not closed with '>'";
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
      return "an attribute" + in +
             " is broken: each is written name=\"value\", the value in quotes";
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
      // tinyxml2 gives the line where the element opens.
      return (element.empty() ? "an element" : "<" + element + ">") +
             ", opened here, is closed by a closing tag of another name";
    case tinyxml2::XML_ERROR_PARSING_TEXT:
      return "the text" + in + " is broken";
    case tinyxml2::XML_ERROR_PARSING_CDATA:
      return "a <![CDATA[ section is not closed with ]]>";
    case tinyxml2::XML_ERROR_PARSING_COMMENT:
      return "a comment is not closed with -->";
    case tinyxml2::XML_ERROR_PARSING_DECLARATION:
      return "a <? declaration is not closed with ?>";
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN:
      return "a <! declaration is not closed with >";
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
      return "there is no element in it";
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED:
      return "its elements are nested too deep";
    default:
      return "it is not well-formed XML";
  }
}

// An element's name as a message shows it: cut as host::Quote cuts, without the quotes, since
// the message puts it between < and >.
std::string ShownName(std::string_view name) {
  std::string shown = host::Quote(name);
  shown.erase(0, 1);
  // The closing quote is searched for from the end, not taken to be the last character, so that
  // anything Quote adds after it is kept.
  shown.erase(shown.find_last_of('\''), 1);
  return shown;
}

// The element tinyxml2 names in its error text ("... XMLElement name=layer"), if any.
std::string ErrorElement(const char* error_text) {
  const std::string text = error_text ? error_text : "";
  const std::string key = "XMLElement name=";
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  std::string element = text.substr(at + key.size());
  // The name ends at the first blank, or at the end of the text when there is none.
  element = element.substr(0, element.find_first_of(" \t\r\n"));
  return ShownName(element);
}

// Gives the raw ids of the first tile layer, flip bits included. `doc` owns every element pointed
// to here, so the ids are copied out before it goes. Their number may still fall short of 2,500;
// ReadTiledMap checks that.
std::vector<uint32_t> TmxIds(std::string_view text, const std::string& name, Warnings& warnings) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    throw Error(name + ": line " + std::to_string(doc.ErrorLineNum()) + ": " +
                XmlProblem(doc.ErrorID(), ErrorElement(doc.ErrorStr())));
  }
  const tinyxml2::XMLElement* map = doc.RootElement();
  // Parsing can succeed without a root element, for instance when the text holds only a comment.
  if (!map) throw Error(name + ": not a Tiled map: it has no element");
  if (std::string_view(map->Name()) != "map") {
    throw Error(name + ": not a Tiled map: its first element is <" + ShownName(map->Name()) +
                ">, a map's is <map>");
  }
  CheckShape(ShapeOf(*map), name);

  // Tile layers in document order, also inside groups, without recursion.
  const tinyxml2::XMLElement* first = nullptr;
  int tile_layers = 0;
  std::vector<const tinyxml2::XMLElement*> stack;
  // Pushed from last to first, so that the top of the stack is next in document order. With layer
  // A, a group of B and C, then D, the group is replaced by its own children when popped, and the
  // layers come out as A, B, C, D.
  for (const auto* e = map->LastChildElement(); e; e = e->PreviousSiblingElement())
    stack.push_back(e);
  while (!stack.empty()) {
    const tinyxml2::XMLElement* e = stack.back();
    stack.pop_back();
    const std::string_view kind = e->Name();
    if (kind == "layer") {
      // The walk goes on after the first layer is found, to count the others for the warning.
      if (!first) first = e;
      ++tile_layers;
    } else if (kind == "group") {
      for (const auto* c = e->LastChildElement(); c; c = c->PreviousSiblingElement())
        stack.push_back(c);
    }
  }
  if (!first) throw Error(name + ": the map has no tile layer");
  const std::string layer_name = first->Attribute("name") ? first->Attribute("name") : "";
  NoteOtherLayers(tile_layers, layer_name, name, warnings);
  CheckLayer(first->Int64Attribute("width"), first->Int64Attribute("height"), layer_name, name);
  const tinyxml2::XMLElement* data = first->FirstChildElement("data");
  if (!data) throw Error(name + ": the tile layer " + host::Quote(layer_name) + " has no data");
  // Chunks can stand here even when the <map> element does not say infinite; without this test
  // such a layer would seem to have no tiles.
  if (data->FirstChildElement("chunk")) throw Error(name + ": an infinite map's chunks");
  const char* encoding = data->Attribute("encoding");
  if (!encoding) {
    // Tiled's XML form: a <tile> a cell, its gid attribute absent for an empty one.
    std::vector<uint32_t> ids;
    for (const auto* t = data->FirstChildElement("tile"); t; t = t->NextSiblingElement("tile")) {
      if (ids.size() == kMapItems) throw Error(name + ": the layer holds more than 2,500 tiles");
      // A missing gid reads as 0, the id of an empty cell, so each <tile> takes its place in the
      // row and the later ones do not shift.
      ids.push_back(t->UnsignedAttribute("gid"));
    }
    return ids;
  }
  const char* compression = data->Attribute("compression");
  // GetText is null for an element without text. The empty string gives no ids, and the count in
  // ReadTiledMap refuses it.
  return EncodedIds(data->GetText() ? data->GetText() : "", encoding,
                    compression ? compression : "", name);
}

// A key that is absent or holds another type gives "", so that callers need not catch the
// library's type errors.
std::string JsonString(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// As JsonString, with 0 for what is absent or not a whole number. A width written as 50.0 is a
// floating-point number to the library, so it reads as 0 and CheckShape refuses it.
long long JsonInteger(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// What is wrong with JSON that cannot be read, and where, for a person.
std::string JsonProblem(std::string_view text, const nlohmann::json::exception& e) {
  // Only a parse_error carries the byte position that the rest of this works from.
  const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&e);
  if (!parse) return "it is not valid JSON";
  // The parser counts the byte it stopped at from 1; past the end when the text ran out.
  const size_t at = parse->byte == 0 ? 0 : parse->byte - 1;
  if (at >= text.size())
    return LineOf(text, text.size()) + ": the JSON ends early, with a bracket or quote not closed";
  // The search starts one byte before `at`, so that an error on a line end belongs to the line it
  // ends. At 0 there is nothing before it, and at - 1 would wrap round and search the whole text.
  const size_t newline = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  const size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  const std::string where =
      LineOf(text, at) + ", column " + std::to_string(at - line_start + 1) + ": ";
  const std::string what = e.what();
  std::string problem;
  // The cases follow the wording of the library's messages, and the first that matches wins: a
  // broken string where a key belongs is reported as a missing key. Wording that matches none of
  // them falls to the last message.
  if (what.find("expected end of input") != std::string::npos)
    problem = "more follows the JSON's end";
  else if (what.find("object key") != std::string::npos)
    problem = "a key in double quotes was expected";
  else if (what.find("object separator") != std::string::npos)
    problem = "a ':' was expected after the key";
  else if (what.find("invalid string") != std::string::npos)
    problem = "a string is broken (a control character, or a \\ that starts no escape)";
  else if (what.find("invalid number") != std::string::npos)
    problem = "a number is broken";
  else
    problem =
        "a value was expected: a number, a string in double quotes, an object, an array, "
        "true, false or null";
  const size_t shown = std::min<size_t>(text.size() - at, 20);
  return where + problem + "; it reads " + host::Quote(text.substr(at, shown));
}

// The JSON counterpart of TmxIds, with the same order of checks, so that a map gives the same
// messages whichever way it was saved.
std::vector<uint32_t> TmjIds(std::string_view text, const std::string& name, Warnings& warnings) {
  nlohmann::json map;
  try {
    map = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw Error(name + ": " + JsonProblem(text, e));
  }
  // Tiled writes both into every map; another program's JSON (an editor's room or level file)
  // has neither, or another "type".
  if (!map.is_object() || (map.contains("type") && JsonString(map, "type") != "map") ||
      (!map.contains("orientation") && !map.contains("layers")))
    throw Error(name + ": not a Tiled map: a Tiled map's JSON has its orientation and layers");
  // A map with layers but no orientation gets this far, and CheckShape reports the orientation as
  // missing.
  MapShape shape;
  shape.orientation = JsonString(map, "orientation");
  shape.width = JsonInteger(map, "width");
  shape.height = JsonInteger(map, "height");
  const auto infinite = map.find("infinite");
  // The type is tested before get<bool>, which throws on anything but a boolean.
  shape.infinite = infinite != map.end() && infinite->is_boolean() && infinite->get<bool>();
  CheckShape(shape, name);

  const nlohmann::json* first = nullptr;
  int tile_layers = 0;
  // Points into `map`, which must not be changed while the walk runs.
  std::vector<const nlohmann::json*> stack;
  auto push_layers = [&](const nlohmann::json& holder) {
    const auto layers = holder.find("layers");
    if (layers == holder.end() || !layers->is_array()) return;
    // In reverse, for the same reason as in TmxIds: the last one pushed is popped first.
    for (auto it = layers->rbegin(); it != layers->rend(); ++it) stack.push_back(&*it);
  };
  push_layers(map);
  while (!stack.empty()) {
    const nlohmann::json& layer = *stack.back();
    stack.pop_back();
    if (!layer.is_object()) continue;
    const std::string type = JsonString(layer, "type");
    if (type == "tilelayer") {
      if (!first) first = &layer;
      ++tile_layers;
    } else if (type == "group") {
      push_layers(layer);
    }
  }
  if (!first) throw Error(name + ": the map has no tile layer");
  const std::string layer_name = JsonString(*first, "name");
  NoteOtherLayers(tile_layers, layer_name, name, warnings);
  CheckLayer(JsonInteger(*first, "width"), JsonInteger(*first, "height"), layer_name, name);
  if (first->contains("chunks")) throw Error(name + ": an infinite map's chunks");
  const auto data = first->find("data");
  if (data == first->end())
    throw Error(name + ": the tile layer " + host::Quote(layer_name) + " has no data");
  if (data->is_string()) {
    // String data without an encoding is read as CSV.
    std::string encoding = JsonString(*first, "encoding");
    return EncodedIds(data->get_ref<const std::string&>(), encoding.empty() ? "csv" : encoding,
                      JsonString(*first, "compression"), name);
  }
  if (!data->is_array())
    throw Error(name + ": the tile layer " + host::Quote(layer_name) +
                " has data of an unknown form");
  // The array's size is known at once, so it is refused before any id is copied.
  if (data->size() > kMapItems) throw Error(name + ": the layer holds more than 2,500 tiles");
  std::vector<uint32_t> ids;
  for (const nlohmann::json& id : *data) {
    // The parser keeps whole numbers without a minus sign as unsigned, so -1 and 1.0 are refused
    // here. The upper limit matters because the cast below would turn 4294967296 into 0, an empty
    // cell.
    if (!id.is_number_unsigned() || id.get<uint64_t>() > 0xFFFFFFFFu)
      throw Error(name + ": the layer's data holds " + host::Quote(id.dump()) +
                  " where a tile id should be");
    ids.push_back(static_cast<uint32_t>(id.get<uint64_t>()));
  }
  return ids;
}

// The codes of the layer's cells. A cell is empty where `empty` says so; any other takes its
// tile id without the flip bits.
template <typename IsEmpty>
viewer::TileCodes CodesOfCells(const std::vector<uint32_t>& cells, IsEmpty empty,
                               const std::string& name, TileIds ids, Warnings& warnings) {
  // Starts as all 0, the empty code, so empty cells and cells with other tiles need no assignment.
  // `cells` must hold at least 2,500 ids, which both callers make sure of.
  viewer::TileCodes codes{};
  int flipped = 0;
  // How many cells hold each id that is neither grass nor water. The map is ordered, so the
  // warning lists ids from the lowest up.
  std::map<uint32_t, int> others;
  // Tiled's layer data runs row by row, as the viewer's codes do: (c, r) at c + 50 * r.
  for (int i = 0; i < kMapItems; ++i) {
    if (empty(cells[i])) continue;
    // 80000001h is tile 1 flipped horizontally, and here becomes 1.
    const uint32_t id = cells[i] & ~kGidFlags;
    if (cells[i] & kGidFlags) ++flipped;
    if (id == ids.grass)
      codes[i] = viewer::kGrassCode;
    else if (id == ids.water)
      codes[i] = viewer::kWaterCode;
    else
      ++others[id];
  }
  if (flipped > 0) {
    warnings.push_back(name + ": " +
                       Counted(flipped, "tile is flipped or rotated; the viewer draws it as it is",
                               "tiles are flipped or rotated; the viewer draws them as they are"));
  }
  if (!others.empty()) {
    std::string list;
    // The total counts cells and the list names ids, at most five. Id 3 in four cells and id 7 in
    // one give "5 cells hold tiles" and "tile ids 3, 7".
    int total = 0, shown = 0;
    for (const auto& [id, n] : others) {
      total += n;
      if (shown++ < 5) list += (list.empty() ? "" : ", ") + std::to_string(id);
    }
    if (others.size() > 5) list += ", ...";
    warnings.push_back(name + ": " + Counted(total, "cell holds a tile", "cells hold tiles") +
                       " other than grass (" + std::to_string(ids.grass) + ") and water (" +
                       std::to_string(ids.water) + ") and " + (total == 1 ? "becomes" : "become") +
                       " empty: " + (others.size() == 1 ? "tile id " : "tile ids ") + list +
                       " (--grass and --water name the tile ids drawn as grass and water)");
  }
  return codes;
}

}  // namespace

viewer::TileCodes ReadTiledMap(std::string_view text, const std::string& name, TileIds ids,
                               Warnings& warnings) {
  // The three bytes of a UTF-8 byte-order mark are passed over together with the blanks.
  const size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start == std::string_view::npos) throw Error(name + ": empty");
  // The content says which it is, whatever the name: Tiled's .tmx is XML, its .tmj JSON.
  std::vector<uint32_t> gids;
  if (text[start] == '<') {
    gids = TmxIds(text, name, warnings);
  } else if (text[start] == '{' || text[start] == '[') {
    // A text beginning with '[' goes this way too, so that it is refused with the message about
    // JSON maps; a Tiled map is an object.
    gids = TmjIds(text, name, warnings);
  } else {
    throw Error(name + ": " + LineOf(text, start) +
                ": not a Tiled map: a .tmx is XML, beginning with '<', and a .tmj JSON, "
                "beginning with '{'; this begins " +
                host::Quote(text.substr(start, text.find('\n', start) - start)));
  }
  // The parsers stop at more than 2,500 ids but let fewer through. They must be refused here,
  // since CodesOfCells reads cells 0 to 2,499 without looking at the size.
  if (gids.size() != kMapItems)
    throw Error(name + ": the layer holds " +
                Counted(static_cast<long long>(gids.size()), "tile", "tiles") +
                "; the map has 2,500");
  // Global id 0 is an empty cell, whatever flip bits it carries.
  return CodesOfCells(
      gids, [](uint32_t gid) { return (gid & ~kGidFlags) == 0; }, name, ids, warnings);
}

viewer::TileCodes ReadTiledCsv(std::string_view text, const std::string& name, Warnings& warnings) {
  // Tiled writes each cell as a signed 32-bit number, so a horizontal flip makes it negative.
  const std::vector<long long> values =
      CsvValues(text, name, -0x80000000LL, 0xFFFFFFFFLL,
                "a tile of Tiled's CSV export (its number in the tileset, -1 for none)");
  std::vector<uint32_t> cells(values.size());
  // The conversion is modulo 2^32, so the signed and unsigned ways of writing a cell give the same
  // bits: -2147483647 becomes 80000001h, tile 1 flipped, and -1 becomes FFFFFFFFh.
  for (size_t i = 0; i < values.size(); ++i) cells[i] = static_cast<uint32_t>(values[i]);
  // The export counts tiles from 0, so grass is 0 and water 1, and 0 cannot mean empty as it does
  // in ReadTiledMap. The -1 is compared whole, before the flip bits are taken off.
  return CodesOfCells(
      cells, [](uint32_t cell) { return cell == 0xFFFFFFFFu; }, name, {0, 1}, warnings);
}

namespace {

// An object layer over the map rows the viewer never shows, drawn by the editor as a tinted,
// locked rectangle above the tiles, so that a map author sees them for what they are.
std::string HiddenRowsLayer() {
  // Objects are placed in pixels: row 42 begins at 42 * 16 = 672, and the rectangle is 50 * 16 =
  // 800 wide and 8 * 16 = 128 high.
  const int top = kFirstHiddenRow * kTileSize;
  const std::string rows = std::to_string(kFirstHiddenRow) + "-" + std::to_string(kMapRows - 1);
  // Layer id 2 and object id 1 must stay below the nextlayerid of 3 and nextobjectid of 2 that
  // TmxText writes.
  return " <objectgroup id=\"2\" name=\"never shown\" color=\"#ff0000\" opacity=\"0.5\" "
         "locked=\"1\">\n"
         "  <object id=\"1\" name=\"rows " +
         rows + ": the viewer never shows them\" x=\"0\" y=\"" + std::to_string(top) +
         "\" width=\"" + std::to_string(kMapColumns * kTileSize) + "\" height=\"" +
         std::to_string((kMapRows - kFirstHiddenRow) * kTileSize) +
         "\"/>\n"
         " </objectgroup>\n";
}

}  // namespace

// Judges a map's shape from the first part of its file, without the rest. It throws only when a
// complete <map> start tag gives a wrong shape; in every other case it returns quietly, which does
// not mean that the map is good, and leaves the verdict to the full reading.
void CheckTiledHead(std::string_view head, const std::string& name) {
  // Past a byte order mark, blank space, the XML declaration, comments and a document type.
  size_t at = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (;;) {
    at = head.find_first_not_of(" \t\r\n", at);
    if (at == std::string_view::npos) return;
    const std::string_view rest = head.substr(at);
    const char* close = rest.starts_with("<?")          ? "?>"
                        : rest.starts_with("<!--")      ? "-->"
                        : rest.starts_with("<!DOCTYPE") ? ">"
                                                        : nullptr;
    if (!close) break;
    const size_t end = head.find(close, at);
    // A comment or declaration that runs past the head hides what follows, so nothing can be said
    // yet.
    if (end == std::string_view::npos) return;
    at = end + std::strlen(close);
  }
  const std::string_view tag = head.substr(at);
  // The character after "<map" must be blank, so that a longer name such as "<mapping" is not
  // taken for it. The size is tested first, since tag[4] needs five characters.
  if (!tag.starts_with("<map") || tag.size() < 5 ||
      std::string_view(" \t\r\n").find(tag[4]) == std::string_view::npos)
    return;
  // The start tag ends at the first '>' outside an attribute value.
  char quote = 0;
  size_t end = 0;
  for (; end < tag.size(); ++end) {
    // Inside a value only the same kind of quote ends it, so the '>' in class="a>b" is not taken
    // for the tag's end.
    if (quote) {
      if (tag[end] == quote) quote = 0;
    } else if (tag[end] == '"' || tag[end] == '\'') {
      quote = tag[end];
    } else if (tag[end] == '>') {
      break;
    }
  }
  if (end == tag.size()) return;  // longer than the head: the whole file is read and judged
  std::string element(tag.substr(0, end));
  // Whether the tag was open or already closed itself, it ends up as one empty element, "<map
  // .../>", which tinyxml2 can parse without the layers.
  if (element.back() == '/') element.pop_back();
  element += "/>";
  tinyxml2::XMLDocument doc;
  // A broken tag is left to TmxIds, which can name its line.
  if (doc.Parse(element.data(), element.size()) != tinyxml2::XML_SUCCESS) return;
  const tinyxml2::XMLElement* map = doc.RootElement();
  CheckShape(ShapeOf(*map), name);
}

std::string TmxText(const viewer::TileCodes& codes, const std::string& tileset_image,
                    const std::string& name, Warnings& warnings) {
  const TileIds ids;  // the tileset written beside the map: grass, then water
  int others = 0;
  std::string data;
  for (int r = 0; r < kMapRows; ++r) {
    for (int c = 0; c < kMapColumns; ++c) {
      const int16_t code = codes[c + kMapColumns * r];
      if (code != 0 && code != viewer::kGrassCode && code != viewer::kWaterCode) ++others;
      // Codes other than grass and water become 0, Tiled's empty cell; the ones that were not 0
      // already are counted above for the warning.
      const uint32_t id = code == viewer::kGrassCode   ? ids.grass
                          : code == viewer::kWaterCode ? ids.water
                                                       : 0;
      data += std::to_string(id);
      // Every cell but the very last has a comma after it, so a row ends in a comma and a line
      // end, which CsvIds reads back.
      if (c + 1 < kMapColumns || r + 1 < kMapRows) data += ",";
    }
    data += "\n";
  }
  if (others > 0) {
    warnings.push_back(name + ": " +
                       Counted(others,
                               "cell holds a code other than 0, 1 and 2; the viewer draws it "
                               "empty and the .tmx has it as an empty cell",
                               "cells hold codes other than 0, 1 and 2; the viewer draws them "
                               "empty and the .tmx has them as empty cells"));
  }
  // These characters would otherwise end the value or start an entity: "a&b.png" becomes
  // "a&amp;b.png".
  std::string image;  // as an attribute value
  for (char ch : tileset_image) {
    switch (ch) {
      case '&':
        image += "&amp;";
        break;
      case '<':
        image += "&lt;";
        break;
      case '>':
        image += "&gt;";
        break;
      case '"':
        image += "&quot;";
        break;
      default:
        image += ch;
    }
  }
  // The sizes written as text here are those of the viewer's map and of the image TilesetPng
  // makes: 50 x 50 cells, and two tiles of 16 x 16 side by side. firstgid 1 makes the left tile id
  // 1 and the right one id 2.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" "
         "width=\"50\" height=\"50\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\" "
         "backgroundcolor=\"#000000\" nextlayerid=\"3\" nextobjectid=\"2\">\n"
         " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"16\" tileheight=\"16\" "
         "tilecount=\"2\" columns=\"2\">\n"
         "  <image source=\"" +
         image +
         "\" width=\"32\" height=\"16\"/>\n"
         " </tileset>\n"
         " <layer id=\"1\" name=\"map\" width=\"50\" height=\"50\">\n"
         "  <data encoding=\"csv\">\n" +
         data +
         "</data>\n"
         " </layer>\n" +
         HiddenRowsLayer() + "</map>\n";
}

std::string TilesetPng(const Tile& grass, const Tile& water, Warnings& warnings) {
  constexpr int kWidth = 2 * kTileSize;
  std::vector<uint8_t> rgba(kWidth * kTileSize * 4, 0);  // transparent where nothing is drawn
  const std::vector<Rgba>& vga = VgaPalette();
  // 0 for grass, on the left, and 1 for water, on the right; the order must match the ids TmxText
  // writes.
  int cell = 0;
  for (const Tile* tile : {&grass, &water}) {
    if (tile->width != kTileSize || tile->height != kTileSize) {
      warnings.push_back(std::string(cell == 0 ? "grass" : "water") + " is " +
                         std::to_string(tile->width) + " x " + std::to_string(tile->height) +
                         ": its tile shows what the viewer draws of it inside the 16 x 16 cell");
    }
    // A larger tile is cut at 16 rows and columns, and a smaller one leaves the rest of its cell
    // transparent.
    for (int y = 0; y < std::min(tile->height, kTileSize); ++y) {
      for (int x = 0; x < std::min(tile->width, kTileSize); ++x) {
        const uint8_t index = tile->pixels[static_cast<size_t>(y) * tile->width + x];
        if (index == 0) continue;  // the key colour: the cell's background shows
        // Rows are 32 pixels wide, so water's first pixel is at (0 * 32 + 16) * 4 = byte 64.
        uint8_t* out = &rgba[(static_cast<size_t>(y) * kWidth + cell * kTileSize + x) * 4];
        // Four bytes are copied, alpha included, which makes the drawn pixel opaque.
        std::copy(vga[index].begin(), vga[index].end(), out);
      }
    }
    ++cell;
  }
  return EncodeRgbaPng(kWidth, kTileSize, rgba);
}

namespace {

// The cell of the tileset at `left` as a picture of its own, in RGBA: a palette image's indices
// would only be kept for a tileset in the VGA palette, which TileFromPicture finds from RGBA too.
PngPicture TilesetCell(const PngPicture& tileset, int left) {
  PngPicture cell;
  cell.width = cell.height = kTileSize;
  cell.rgba.resize(static_cast<size_t>(kTileSize) * kTileSize * 4);
  for (int y = 0; y < kTileSize; ++y) {
    // For the right cell, with `left` 16, row 1 begins at (32 + 16) * 4 = byte 192. There is no
    // bounds check here: TilesFromTileset checks the size of 32 x 16 first.
    const uint8_t* from = &tileset.rgba[(static_cast<size_t>(y) * tileset.width + left) * 4];
    std::copy(from, from + kTileSize * 4, &cell.rgba[static_cast<size_t>(y) * kTileSize * 4]);
  }
  // Without the 16-bit samples TileFromPicture would match colours from their high bytes alone.
  if (!tileset.rgba16.empty()) {
    cell.rgba16.resize(static_cast<size_t>(kTileSize) * kTileSize * 4);
    for (int y = 0; y < kTileSize; ++y) {
      const uint16_t* from = &tileset.rgba16[(static_cast<size_t>(y) * tileset.width + left) * 4];
      std::copy(from, from + kTileSize * 4, &cell.rgba16[static_cast<size_t>(y) * kTileSize * 4]);
    }
  }
  cell.invalid_transparency = tileset.invalid_transparency;
  // With the palette and indices the cell gets the same answer from InVgaPalette as the whole
  // tileset would, so that index 0 stays the key colour and the other indices are kept as they
  // are.
  if (tileset.indexed) {
    cell.indexed = true;
    cell.palette = tileset.palette;
    cell.indices.resize(static_cast<size_t>(kTileSize) * kTileSize);
    for (int y = 0; y < kTileSize; ++y) {
      const uint8_t* from = &tileset.indices[static_cast<size_t>(y) * tileset.width + left];
      std::copy(from, from + kTileSize, &cell.indices[static_cast<size_t>(y) * kTileSize]);
    }
  }
  return cell;
}

}  // namespace

TilePair TilesFromTileset(const std::string& png, const std::string& name, Warnings& warnings) {
  constexpr int kWidth = 2 * kTileSize;
  const PngPicture tileset =
      DecodePng(png, name, kWidth * kTileSize, PngChecksums::kChecked, "32 x 16");
  // The limit in DecodePng is on the number of pixels alone, 32 * 16 = 512, so a picture of 16 x
  // 32 passes it and has to be refused here.
  if (tileset.width != kWidth || tileset.height != kTileSize) {
    throw Error(name + ": the tileset is " + std::to_string(tileset.width) + " x " +
                std::to_string(tileset.height) + ", not 32 x 16 (grass then water, 16 x 16 each)");
  }
  TilePair tiles;
  tiles.grass =
      TileFromPicture(TilesetCell(tileset, 0), name + " (grass, the left tile)", warnings);
  tiles.water =
      TileFromPicture(TilesetCell(tileset, kTileSize), name + " (water, the right tile)", warnings);
  return tiles;
}

}  // namespace assets
