// The emulated PC put together: the board (memory, interrupt vectors whose targets are C++
// routines registered at far addresses, the CPU's interrupt flag, the port bus), its devices,
// the BIOS and DOS. The program runs on one thread; hardware interrupts reach it only at
// interrupt points, when it or a waiting service calls Poll(). The program sees it only as a
// pc::Machine; hosts, tests and drivers see the devices and the configuration too.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "pc/emulator/hardware/board.h"
#include "pc/emulator/hardware/clock.h"
#include "pc/emulator/hardware/keyboard_controller.h"
#include "pc/emulator/hardware/pic.h"
#include "pc/emulator/hardware/vga.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/registers.h"

namespace pc {

class Dos;
class VideoBios;
class KeyboardBios;
class FileSystem;

// Where an interrupt point lies: at the start of a pass of the program's main loop, inside a
// DOS or BIOS service that waits (for a key, for time to pass), or inside one that is busy
// (reading a long file): a host takes its own events there and draws nothing.
enum class PollPoint { kProgram, kService, kBusy };

// What the PC is attached to: a window or a headless driver. It is called at every interrupt
// point and may present the screen, wait for host events and send keyboard bytes.
class Host {
 public:
  virtual ~Host() = default;
  virtual void OnPoll(class EmulatedPc& machine, PollPoint point) = 0;
  // Whether keys may still arrive; a headless driver at the end of its script says no, so a
  // service waiting for a key gives up instead of waiting for ever.
  virtual bool MoreInputPossible() const { return true; }
};

// Properties of the emulated PC that a test or a driver sets before the program starts.
struct Config {
  uint8_t dos_major = 5;
  uint8_t dos_minor = 0;
  // Bytes of conventional memory free beyond the program itself; below zero means all that a
  // 640 KiB machine leaves.
  int64_t free_memory = -1;
  bool has_vga = true;
  // Text rows of the video mode the PC is in when the program starts: 25, 43 or 50.
  int text_rows = 25;
  // Standard input and output are the console (not redirected).
  bool console = false;
  // Receives what the program writes to standard output; by default the host's stdout.
  std::function<void(uint8_t)> standard_output;
  // The file system behind the DOS file services; by default the host's current directory.
  std::shared_ptr<FileSystem> file_system;
  // The clock; by default a stepped clock, so headless runs are repeatable.
  std::shared_ptr<Clock> clock;
  // Set (non-zero) by the host, from a signal handler say, to ask the program to stop.
  const volatile std::sig_atomic_t* stop_flag = nullptr;
};

class EmulatedPc final : public Machine, private ServiceContext {
 public:
  explicit EmulatedPc(Config config = {});
  ~EmulatedPc() override;
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  const Config& config() const { return config_; }
  Memory& memory() override { return board_.memory(); }
  const Memory& memory() const override { return board_.memory(); }
  Pic& pic() { return pic_; }
  KeyboardController& keyboard() { return keyboard_; }
  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  Clock& clock() { return *clock_; }
  Dos& dos() { return *dos_; }
  VideoBios& video_bios() { return *video_bios_; }
  KeyboardBios& keyboard_bios() { return *keyboard_bios_; }

  void set_host(Host* host) { host_ = host; }
  bool more_input_possible() const {
    return !stop_requested() && (keyboard_.HasPending() || (host_ && host_->MoreInputPossible()));
  }

  // The host's request to end the program (RequestStop, or the configured stop flag). The next
  // interrupt point of the main loop, or the next DOS file open or read, throws StopRequest,
  // once; a service waiting for a key gives up at once.
  void RequestStop() { stop_requested_ = true; }
  bool stop_requested() const {
    return stop_requested_ || (config_.stop_flag && *config_.stop_flag != 0);
  }
  void CheckStop() override;

  bool interrupt_flag() const override { return board_.interrupt_flag(); }
  void Cli() override { board_.Cli(); }
  void Sti() override { board_.Sti(); }

  // Interrupt vectors live in the first KiB of memory, offset word first, then segment word.
  FarAddress GetVector(uint8_t n) const { return board_.GetVector(n); }
  void SetVector(uint8_t n, FarAddress target) { board_.SetVector(n, target); }

  // Code at a far address. Raising an interrupt whose vector points there calls the routine
  // with the interrupt flag clear; its return restores the flag, as IRET does.
  void RegisterRoutine(FarAddress where, Routine routine) override {
    board_.RegisterRoutine(where, std::move(routine));
  }
  void UnregisterRoutine(FarAddress where) override { board_.UnregisterRoutine(where); }

  using Machine::Interrupt;
  void Interrupt(uint8_t n, Registers& regs) override { board_.Interrupt(n, regs); }

  // A port no device answers reads FFh.
  uint8_t In(uint16_t port) override { return board_.In(port); }
  void Out(uint16_t port, uint8_t value) override { board_.Out(port, value); }

  // An interrupt point: the host runs, then pending hardware interrupts are delivered while
  // the interrupt flag is set.
  void Poll() override { Poll(PollPoint::kProgram); }
  void Poll(PollPoint point);
  void DeliverInterrupts();

  // The clock moves on by `ns`: the stepped clock jumps, the host's sleeps.
  void Busy(uint64_t ns) override { clock_->Busy(ns); }

  // Set by DOS's terminate function; the program's entry returns it.
  bool terminated() const override { return terminated_; }
  int exit_code() const { return exit_code_; }
  void Terminate(int exit_code) override {
    terminated_ = true;
    exit_code_ = exit_code;
  }

 private:
  // What the BIOS and DOS ask of the machine while a service waits.
  void WaitPoint() override { Poll(PollPoint::kService); }
  void BusyPoint() override { Poll(PollPoint::kBusy); }
  bool MoreInputPossible() const override { return more_input_possible(); }

  Config config_;
  // Before the devices, so their ports leave the bus before it goes.
  Board board_;
  std::shared_ptr<Clock> clock_;
  Pic pic_;
  KeyboardController keyboard_;
  Vga vga_;
  std::unique_ptr<VideoBios> video_bios_;
  std::unique_ptr<KeyboardBios> keyboard_bios_;
  std::unique_ptr<Dos> dos_;
  Host* host_ = nullptr;
  bool terminated_ = false;
  bool stop_requested_ = false;
  bool stop_thrown_ = false;
  int exit_code_ = 0;
};

}  // namespace pc
