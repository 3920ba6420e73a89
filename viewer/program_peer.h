// For tests, fuzz targets and benchmarks only: the procedures and state that viewer::Program
// keeps to itself, so a test can run the start-up, a pass or the map reader on its own and look
// at the view and the arrays. The program and the apps never include it.
#pragma once

#include <cstdint>

#include "viewer/program.h"

namespace viewer {

class ProgramPeer {
 public:
  using Item = Program::Item;

  explicit ProgramPeer(Program& program) : program_(program) {}

  void StartUp() { program_.StartUp(); }
  void Allocate() { program_.Allocate(); }
  void SwitchToMode13h() { program_.SwitchToMode13h(); }
  void DrawView() { program_.DrawView(); }
  bool Pass() { return program_.Pass(); }
  Item ReadItem(int file_number) { return program_.ReadItem(file_number); }
  int16_t ItemToInteger(const Item& item) { return program_.ItemToInteger(item); }

  runtime::Runtime& runtime() { return program_.runtime_; }
  const Arrays& arrays() const { return program_.arrays_; }
  const ViewPosition& view() const { return program_.view_; }

 private:
  Program& program_;
};

}  // namespace viewer
