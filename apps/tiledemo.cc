// tiledemo: the viewer on the emulated PC, shown in a window on the host's desktop.
#include <unistd.h>

#include <memory>

#include "apps/stop_signals.h"
#include "host/headless/console_keys.h"
#include "host/sdl/window.h"
#include "pc/emulator/clock.h"
#include "pc/emulator/emulated_pc.h"
#include "viewer/program.h"

int main() {
  apps::InstallStopSignals();
  std::unique_ptr<host::SdlWindow> window = host::SdlWindow::Open("tiledemo");

  pc::Config config;
  // Without a window there is no display to show mode 13h on: the PC has no VGA, and the
  // program says so in its own words.
  config.has_vga = window != nullptr;
  config.console = isatty(0) && isatty(1);
  config.clock = std::make_shared<pc::HostClock>();

  config.stop_flag = apps::StopFlag();

  pc::EmulatedPc machine(config);
  // Without a window the keys of the error prompt come from the terminal.
  host::ConsoleKeys console_keys;
  machine.set_host(window ? static_cast<pc::Host*>(window.get()) : &console_keys);
  const int exit_code = viewer::RunProgram(machine);
  window.reset();  // the window closes with the program
  return apps::ExitCode(exit_code);
}
