// The files the replay driver writes: each is written whole beside its name and then put in
// its place, and none of them may be a file the program reads.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

// Writes `bytes` to `path` through a new file in the same folder, renamed over `path` once it
// is complete: a failed write leaves what was there before, and a link at `path` is replaced
// rather than followed. Returns false with `error` set ("path: reason") when it cannot.
bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error);

// The two halves of that, for a file written piece by piece (the GIF recording): a new file
// beside `path` with the usual permissions, its name in `temporary`, returned open for writing
// (-1 with `error` set when it cannot be made); then, when it is complete, renamed over `path`
// (false with `error` set, the new file removed, when it cannot be).
int OpenBeside(const std::string& path, std::string& temporary, std::string& error);
bool PutInPlace(const std::string& temporary, const std::string& path, std::string& error);

// Whether `path` names one of the files the program reads, `inputs` (in any case), in the
// current folder.
bool IsProgramInput(const std::string& path, std::span<const std::string_view> inputs);

}  // namespace host
