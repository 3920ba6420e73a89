// The browser page behind the page host: each call is a line or two of the page's script.
#include "host/web/browser_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace host {
namespace {

// clang-format off
EM_JS(void, page_sleep, (double ms, int until_event), {
  Asyncify.handleSleep(function(wake_up) { tiledemoPage.sleep(ms, until_event != 0, wake_up); });
});
// Returns 0 and leaves `code` untouched when nothing is queued, so the caller clears the buffer
// first. stringToUTF8 cuts a long name to fit `size`, terminator included.
EM_JS(int, page_take_event, (char* code, int size), {
  const e = tiledemoPage.takeEvent();
  if (!e) return 0;
  stringToUTF8(e.code || "", code, size);
  return e.kind;
});
// subarray makes views of the program's memory, not copies: they show whatever is written there
// later, and PageHost draws each new frame into the same buffer.
EM_JS(void, page_present, (const uint8_t* rgba, int size, const uint8_t* indices, int count,
                           const uint8_t* dac), {
  tiledemoPage.present(HEAPU8.subarray(rgba, rgba + size),
                       HEAPU8.subarray(indices, indices + count), HEAPU8.subarray(dac, dac + 768));
});
EM_JS(void, page_add_script_line, (const char* line), {
  tiledemoPage.addScriptLine(UTF8ToString(line));
});
EM_JS(void, page_note_passes, (double passes), { tiledemoPage.notePasses(passes); });
EM_JS(int, page_user_file_count, (), { return tiledemoPage.userFiles().length; });
EM_JS(int, page_user_file_size, (int i), { return tiledemoPage.userFiles()[i].bytes.length; });
EM_JS(void, page_user_file_names, (int i, char* name, char* shown, int size), {
  const f = tiledemoPage.userFiles()[i];
  stringToUTF8(f.name, name, size);
  stringToUTF8(f.shown, shown, size);
});
EM_JS(void, page_user_file_read, (int i, uint8_t* into), {
  HEAPU8.set(tiledemoPage.userFiles()[i].bytes, into);
});
EM_JS(void, page_clear_script, (), { tiledemoPage.clearScript(); });
EM_JS(void, page_catching_up, (int percent), { tiledemoPage.catchingUp(percent); });
// `codes` is a byte address, while HEAP16 counts 16-bit elements, hence the shift: address 1000 is
// element 500. slice copies, so the page's array stays as it was when the program's memory
// changes.
EM_JS(void, page_map_loaded, (const int16_t* codes, int count), {
  tiledemoPage.mapLoaded(HEAP16.slice(codes >> 1, (codes >> 1) + count));
});
EM_JS(void, page_tiles_loaded, (const uint8_t* grass, const uint8_t* water, int size,
                                const uint8_t* palette), {
  tiledemoPage.tilesLoaded(HEAPU8.slice(grass, grass + size), HEAPU8.slice(water, water + size),
                           HEAPU8.slice(palette, palette + 768));
});
EM_JS(void, page_view_at, (int left, int top), { tiledemoPage.viewAt(left, top); });
EM_JS(void, page_started, (const char* files), {
  tiledemoPage.started(JSON.parse(UTF8ToString(files)));
});
EM_JS(void, page_report_waits, (const char* output, const char* explanation), {
  tiledemoPage.reportWaits(UTF8ToString(output), UTF8ToString(explanation));
});
EM_JS(void, page_ended, (int exit_code, const char* output, const char* explanation), {
  tiledemoPage.ended(exit_code, UTF8ToString(output), UTF8ToString(explanation));
});
// clang-format on

// Event kinds as page.js numbers them.
PageEvent::Kind KindOf(int n) {
  // 0, which page_take_event returns for an empty queue, and unlisted numbers become kNone, which
  // ends the loops that drain the queue.
  switch (n) {
    case 1:
      return PageEvent::Kind::kKeyDown;
    case 2:
      return PageEvent::Kind::kKeyRepeat;
    case 3:
      return PageEvent::Kind::kKeyUp;
    case 4:
      return PageEvent::Kind::kFocusLost;
    case 5:
      return PageEvent::Kind::kRestart;
    case 6:
      return PageEvent::Kind::kFilesChanged;
    default:
      return PageEvent::Kind::kNone;
  }
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // A quote or backslash inside a name would otherwise end or change the JSON string that
    // page_started parses.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// emscripten_get_now gives milliseconds with a fraction: 1.5 becomes 1,500,000 ns.
uint64_t BrowserPage::NowNs() { return static_cast<uint64_t>(emscripten_get_now() * 1e6); }

// Dividing as a double keeps fractions of a millisecond. A sleep of 0 still goes through
// page_sleep, which PageHost::CatchingUp relies on to let the browser draw.
void BrowserPage::Sleep(uint64_t ns) { page_sleep(static_cast<double>(ns) / 1e6, 0); }

void BrowserPage::WaitForEvent(uint64_t timeout_ns) {
  page_sleep(static_cast<double>(timeout_ns) / 1e6, 1);
}

PageEvent BrowserPage::TakeEvent() {
  char code[64] = {};
  const int kind = page_take_event(code, sizeof code);
  return PageEvent{KindOf(kind), code};
}

void BrowserPage::Present(const PagePicture& picture) {
  page_present(picture.rgba.data(), static_cast<int>(picture.rgba.size()), picture.indices.data(),
               static_cast<int>(picture.indices.size()), picture.dac.data());
}

void BrowserPage::AddScriptLine(std::string_view line) {
  // The copy adds the terminator UTF8ToString reads up to. PageHost::Scripted passes pieces of a
  // longer text, which would otherwise run on into the lines after them.
  page_add_script_line(std::string(line).c_str());
}

void BrowserPage::ClearScript() { page_clear_script(); }

void BrowserPage::CatchingUp(int percent) { page_catching_up(percent); }

void BrowserPage::NotePasses(uint64_t passes) { page_note_passes(static_cast<double>(passes)); }

std::shared_ptr<PageFiles> BrowserPage::Files(std::span<const std::string_view> names) {
  // The samples go in first and the user's files replace them by name, so a file the user has not
  // supplied keeps its sample.
  std::shared_ptr<PageFiles> files = SamplePageFiles(names);
  const int count = page_user_file_count();
  for (int i = 0; i < count; ++i) {
    char name[256] = {}, shown[256] = {};
    page_user_file_names(i, name, shown, sizeof name);
    // page_user_file_read copies the whole file without a limit, so the buffer must have the
    // file's full size beforehand.
    std::vector<uint8_t> bytes(static_cast<size_t>(page_user_file_size(i)));
    if (!bytes.empty()) page_user_file_read(i, bytes.data());
    // Put refuses a name that is not one of the program's; the result is ignored, so such a file
    // is passed over and the loop goes on.
    files->Put(name, shown, std::move(bytes));
  }
  return files;
}

void BrowserPage::MapLoaded(std::span<const int16_t> codes) {
  page_map_loaded(codes.data(), static_cast<int>(codes.size()));
}

void BrowserPage::ViewAt(int left, int top) { page_view_at(left, top); }

void BrowserPage::TilesLoaded(std::span<const uint8_t> grass, std::span<const uint8_t> water,
                              std::span<const uint8_t> palette) {
  // One size serves both tiles, so the shorter sets it: 130 and 100 bytes give 100 of each, and
  // neither copy reads past its end. `palette` must hold at least 768 bytes, which its type does
  // not enforce.
  page_tiles_loaded(grass.data(), water.data(),
                    static_cast<int>(std::min(grass.size(), water.size())), palette.data());
}

void BrowserPage::Started(const PageFiles& files) {
  std::string json = "[";
  for (const std::string_view name : files.names()) {
    // Past the opening bracket, the text is longer than one character only if an entry precedes
    // this one. No names at all give "[]".
    if (json.size() > 1) json += ",";
    json += "{\"name\":" + JsonString(name) +
            ",\"users\":" + (files.IsUsers(name) ? "true" : "false") + "}";
  }
  page_started((json + "]").c_str());
}

void BrowserPage::ReportWaits(const std::string& output, const std::string& explanation) {
  page_report_waits(output.c_str(), explanation.c_str());
}

void BrowserPage::Ended(int exit_code, const std::string& output, const std::string& explanation) {
  page_ended(exit_code, output.c_str(), explanation.c_str());
}

// Keys and other events taken here are dropped. A restart that PageHost has already taken from the
// queue does not show up again, so its restart_requested() has to be looked at before waiting
// here.
void BrowserPage::WaitForRestart() {
  for (;;) {
    for (PageEvent e = TakeEvent(); e.kind != PageEvent::Kind::kNone; e = TakeEvent()) {
      if (e.kind == PageEvent::Kind::kRestart || e.kind == PageEvent::Kind::kFilesChanged) return;
    }
    // The queue is empty by now. Running out the 60 seconds just leads to another look at it.
    WaitForEvent(60'000'000'000ull);
  }
}

}  // namespace host
