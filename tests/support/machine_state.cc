// Comparing machine states field by field.
#include "tests/support/machine_state.h"

#include <iomanip>
#include <sstream>
#include <string>

namespace pc {

// Turns two machine states into a readable list of their differences. SameMachineState collects a
// line for the first differing vector and for each other differing field, and an empty list means
// success. Googletest finds PrintTo through the namespace of FarAddress, so PrintToString shows
// segment 0A53h, offset 7 as 0A53:0007. The text is built in a stream of its own, which keeps the
// hex and fill settings out of the caller's stream.
void PrintTo(const FarAddress& address, std::ostream* out) {
  std::ostringstream text;
  text << std::hex << std::uppercase << std::setfill('0') << std::setw(4) << address.segment << ':'
       << std::setw(4) << address.offset;
  *out << text.str();
}

}  // namespace pc

namespace testing_support {
namespace {

// Taking an int makes a uint8_t print as a number rather than a character: 9 gives 09h.
std::string Hex(int value) {
  std::ostringstream text;
  text << std::hex << std::uppercase << std::setfill('0') << std::setw(2) << value << 'h';
  return text.str();
}

}  // namespace

::testing::AssertionResult SameMachineState(const MachineState& expected,
                                            const MachineState& actual) {
  std::ostringstream differences;
  int vectors = 0;
  for (int n = 0; n < 256; ++n) {
    if (expected.vectors[n] == actual.vectors[n]) continue;
    // Only the first difference is spelled out, but the count goes on for the total below.
    if (vectors++ == 0) {
      differences << "\n  vector " << Hex(n) << ": expected "
                  << ::testing::PrintToString(expected.vectors[n]) << ", actual "
                  << ::testing::PrintToString(actual.vectors[n]);
    }
  }
  if (vectors > 1) differences << " (" << vectors << " vectors differ)";
  // Values are compared as text, so the formatting must give different values different texts.
  auto field = [&](const char* name, const std::string& want, const std::string& got) {
    if (want != got) differences << "\n  " << name << ": expected " << want << ", actual " << got;
  };
  field("8259 mask", Hex(expected.pic_mask), Hex(actual.pic_mask));
  field("Ctrl+Break checking", expected.break_checking ? "on" : "off",
        actual.break_checking ? "on" : "off");
  field("video mode", Hex(expected.video_mode), Hex(actual.video_mode));
  field("text rows", std::to_string(expected.text_rows), std::to_string(actual.text_rows));
  if (differences.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the machine state differs:" << differences.str();
}

}  // namespace testing_support
