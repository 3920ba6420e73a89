// tiledemo in a web page: the viewer on the emulated PC, shown on the page's canvas. The page is
// the PC's console, as the window is; an error report is explained beside it as soon as its
// prompt waits. When the program ends the page says how, and the program starts again, on the
// sample files or the user's, when the user asks for it; files dropped while it runs start it
// again at the view it had.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "apps/explain.h"
#include "apps/explain_contents.h"
#include "apps/program_files.h"
#include "host/web/browser_page.h"
#include "host/web/page_host.h"
#include "pc/emulator/dos/dos.h"
#include "pc/emulator/emulated_pc.h"
#include "pc/emulator/hardware/vga.h"
#include "viewer/program.h"
#include "viewer/tile_loader.h"

namespace {

// What the page says of the report: the check's lines about the file whose contents stopped the
// program, or else the plain line about the file in question.
std::string Explanation(pc::EmulatedPc& machine, const std::shared_ptr<host::PageFiles>& files) {
  std::string explanation = apps::ExplainContents(machine.dos(), "tiledemo", files);
  if (explanation.empty()) {
    explanation = apps::ExplainReport(machine.dos(), "tiledemo",
                                      "the page reads " + apps::ProgramFilesText() +
                                          " from the files dropped on it, or else its own samples");
  }
  return explanation;
}

}  // namespace

int main() {
  host::BrowserPage page;
  // What a run leaves for the next when dropped files restart it: the session to catch up with.
  host::SessionRecorder session;
  host::HeldKeys keys;
  bool catch_up = false;
  for (;;) {
    const std::shared_ptr<host::PageFiles> files = page.Files(apps::kProgramFiles);
    std::string output;
    pc::Config config;
    config.console = true;
    config.clock = std::make_shared<host::PageClock>(page);
    config.file_system = files;
    config.standard_output = [&output](uint8_t c) { output += static_cast<char>(c); };

    pc::EmulatedPc machine(config);
    host::PageHost host(page, catch_up ? std::move(keys) : host::HeldKeys{});
    // The report is explained as soon as it is on the picture, while its prompt waits, as the
    // window's title explains it.
    std::string explanation;
    bool explained = false;
    host.set_key_wait([&](pc::EmulatedPc& waiting) {
      explanation = Explanation(waiting, files);
      explained = true;
      page.ReportWaits(output, explanation);
    });
    machine.set_host(&host);
    page.Started(*files);
    // The run goes on from the session's view, and its key script from the session's.
    if (catch_up) host.CatchUpWith(std::move(session));
    // The page's map painter starts from the map as the program read it, and draws the view on it.
    viewer::Observer observer;
    observer.map_loaded = [&page](const viewer::TileCodes& codes) { page.MapLoaded(codes); };
    observer.tiles_loaded = [&page](std::span<const uint8_t> grass,
                                    std::span<const uint8_t> water) {
      page.TilesLoaded(grass, water, pc::DefaultPalette());
    };
    observer.view_drawn = [&page, last = viewer::ViewPosition{-1, -1, -1, -1}](
                              const viewer::ViewPosition& view) mutable {
      if (view == last) return;
      last = view;
      page.ViewAt(view.TileX * viewer::kTileSize + view.FineX,
                  view.TileY * viewer::kTileSize + view.FineY);
    };
    const int exit_code = viewer::RunProgram(machine, std::move(observer));
    catch_up = host.files_changed();
    session = host.TakeSession();
    keys = host.TakeKeys();
    host.ShowFinal(machine);
    const bool failed = exit_code == 1 && !host.restart_requested();
    if (failed && !explained) explanation = Explanation(machine, files);
    page.Ended(host.restart_requested() ? -1 : exit_code, output,
               failed ? explanation : std::string());
    if (!host.restart_requested()) page.WaitForRestart();
  }
}
