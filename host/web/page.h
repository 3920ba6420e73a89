// What the page host needs of the web page it runs in: its clock and its sleeps, the events of
// its keyboard, touch buttons and controls, and its canvas. The browser's page implements it
// (browser_page.h); tests put a page of their own in its place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct PageEvent {
  enum class Kind {
    kNone,       // nothing is waiting
    kKeyDown,    // `code` went down
    kKeyRepeat,  // the browser's auto-repeat of `code`
    kKeyUp,      // `code` came up
    kFocusLost,  // the canvas lost the keyboard: every held key is released
    kRestart,    // the user asked for the program to start again (a button)
    // Files dropped or picked: the program starts again on them, back at the view it had.
    kFilesChanged,
  };
  Kind kind = Kind::kNone;
  std::string code;  // KeyboardEvent.code
};

// A picture as the page shows it, and what it is made of, from which the page's screenshot is
// made as the window's F12 makes its own: video memory's palette indices under the DAC's
// colours. A text mode, which the canvas shows black, is all colour 0 of a black DAC.
struct PagePicture {
  std::span<const uint8_t> rgba;      // 320 x 200 pixels, each red, green, blue, alpha
  std::span<const uint8_t> indices;   // 320 x 200 bytes, each an entry of `dac`
  std::span<const uint8_t, 768> dac;  // red, green, blue of colours 0..255, 6 bits each
};

class Page {
 public:
  virtual ~Page() = default;

  virtual uint64_t NowNs() = 0;
  // Gives the browser the thread until `ns` from now; events queue up meanwhile.
  virtual void Sleep(uint64_t ns) = 0;
  // As Sleep, but ends as soon as an event is waiting.
  virtual void WaitForEvent(uint64_t timeout_ns) = 0;
  virtual PageEvent TakeEvent() = 0;

  // The canvas shows `picture` from now on.
  virtual void Present(const PagePicture& picture) = 0;

  // The session as a key script that tiledemo-replay plays back: `line` is its next line, and
  // `passes` the passes of the main loop since the last one (the script's closing "run"), none
  // right after a line.
  virtual void AddScriptLine(std::string_view line) = 0;
  virtual void NotePasses(uint64_t passes) = 0;
  // The script so far no longer leads to what the page shows: a run that caught up with the
  // session stopped with a report instead.
  virtual void ClearScript() {}
  // A long catch-up with the session is `percent` done: the page says so.
  virtual void CatchingUp(int /*percent*/) {}
  // The map the run has loaded, as the program read it: 2,500 codes, the cell in column c and
  // row r at c + 50 * r.
  virtual void MapLoaded(std::span<const int16_t> /*codes*/) {}
  // The tiles the run has loaded, each a sprite image's header (width x 8, height) and pixels,
  // and the palette their colours are entries of, 6 bits a component.
  virtual void TilesLoaded(std::span<const uint8_t> /*grass*/, std::span<const uint8_t> /*water*/,
                           std::span<const uint8_t> /*palette*/) {}
  // The picture presented shows the map from its pixel (`left`, `top`), 320 x 200 of them.
  virtual void ViewAt(int /*left*/, int /*top*/) {}
};

}  // namespace host
