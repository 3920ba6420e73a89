// The files the programs write: each is written whole beside its name and then put in its
// place, a device or FIFO at the name is written to as it is, "-" is standard output, and none
// of them may be a file the program reads.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

// One output file from Open to Finish. At a regular file, a link (dangling or not) or a free
// name, the bytes go to a new file in the same folder, which Finish renames over the name: a
// failed or abandoned write leaves what was there before, and a link at the name is replaced
// rather than followed. The new file has no name of its own until Finish (O_TMPFILE) where the
// file system allows it, so a process killed halfway leaves nothing behind; elsewhere it is a
// named ".tiledemo-XXXXXX" that Finish renames and an abandoned write removes.
// A character device or a FIFO at the name (or behind a link there), "-", and a link to the
// process's own standard output are written to directly: a device is never replaced by a
// file, and a FIFO that no process reads is an error at once, never a wait.
class OutputFile {
 public:
  enum class Temporary { kUnnamedWherePossible, kNamed };

  OutputFile() = default;
  ~OutputFile();  // an output not finished is abandoned
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with `error` set ("path: reason") when the output cannot be started.
  bool Open(const std::string& path, std::string& error,
            Temporary temporary = Temporary::kUnnamedWherePossible);
  // The descriptor the bytes go to, open until Finish or Abandon.
  int fd() const { return fd_; }
  // All of `bytes`; false with `error` set when they cannot be written.
  bool Write(std::string_view bytes, std::string& error);
  // Closes the output and puts it in place; false with `error` set (the new file gone, what
  // was at the name untouched) when it cannot be.
  bool Finish(std::string& error);
  // Closes the output, leaving what was at the name as it was.
  void Abandon();

 private:
  enum class Kind { kClosed, kUnnamed, kNamed, kDirect };
  bool Fail(int code, std::string& error);
  bool OpenBeside(std::string& error, Temporary temporary);
  bool LinkUnnamed(std::string& error);

  Kind kind_ = Kind::kClosed;
  int fd_ = -1;
  std::string path_;
  std::string folder_;     // the name's folder with its slash, "" for the current one
  std::string temporary_;  // kNamed: the new file's name
};

// Writes `bytes` to `path` through an OutputFile. Returns false with `error` set ("path:
// reason") when it cannot.
bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error);

// Whether the output at `path` would go to the process's standard output: "-", or a name for
// it such as /dev/stdout.
bool IsStandardOutput(const std::string& path);

// Whether the output at `path` is a stream rather than a file in a folder: standard output, or
// a character device or FIFO (or a link to one), which are written to as they are.
bool IsStream(const std::string& path);

// Whether `path` names one of the files the program reads, `inputs` (in any case), in `folder`
// (by default the current folder), however either is spelled.
bool IsProgramInput(const std::string& path, std::span<const std::string_view> inputs,
                    const std::string& folder = ".");

// Whether `a` and `b` name the same existing file (through links, or as hard links).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace host
