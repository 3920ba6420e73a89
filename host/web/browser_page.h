// The page host's page in a browser, built with emscripten: the canvas, the events the page's
// script (page/page.js) queues, its status lines, and the user's dropped or picked files. The
// program's blocking loop gives the browser the thread through ASYNCIFY's sleeps, and the page's
// script never calls into the program: the program takes what waits for it at its interrupt
// points.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/web/page.h"
#include "host/web/page_files.h"

namespace host {

class BrowserPage : public Page {
 public:
  uint64_t NowNs() override;
  void Sleep(uint64_t ns) override;
  void WaitForEvent(uint64_t timeout_ns) override;
  PageEvent TakeEvent() override;
  void Present(const PagePicture& picture) override;
  void AddScriptLine(std::string_view line) override;
  void NotePasses(uint64_t passes) override;
  void ClearScript() override;
  void CatchingUp(int percent) override;
  void MapLoaded(std::span<const int16_t> codes) override;
  void TilesLoaded(std::span<const uint8_t> grass, std::span<const uint8_t> water,
                   std::span<const uint8_t> palette) override;
  void ViewAt(int left, int top) override;

  // The samples of the program's files `names` with the user's files in their place.
  std::shared_ptr<PageFiles> Files(std::span<const std::string_view> names);
  // The program has started on `files`: the page says which files it reads.
  void Started(const PageFiles& files);
  // The program's error report is on the picture and its prompt waits for a key: `output` is
  // what the program has written to standard output, and `explanation` the host's plain line
  // about the report, if any.
  void ReportWaits(const std::string& output, const std::string& explanation);
  // The program has ended with `exit_code`; `output` is what it wrote to standard output, and
  // `explanation` the host's plain line after an error report, if any.
  void Ended(int exit_code, const std::string& output, const std::string& explanation);
  // Waits until the user asks for the program to start again.
  void WaitForRestart();
};

}  // namespace host
