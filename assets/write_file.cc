// The file tools' one way of writing a file, apart from their reading so that the page, which
// runs the check but writes nothing, builds without the host's output files.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "assets/files.h"
#include "host/files/output_file.h"

namespace assets {

namespace {

[[noreturn]] void CannotWrite(const std::string& path, const std::string& error) {
  const std::string shown = path == "-" ? "standard output" : path;
  const std::string named = shown + ": ";
  const std::string reason = error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
  throw OutputError(shown + ": cannot be written: " + reason);
}

}  // namespace

void WriteFile(const std::string& path, const std::string& contents) {
  // As every program of the project writes its files: beside the name, then renamed into place.
  std::string error;
  if (!host::WriteOutputFile(path, contents, error)) CannotWrite(path, error);
}

void WriteFiles(const std::vector<FileToWrite>& files) {
  struct Output {
    const FileToWrite* file;
    bool stream, existed;
    host::OutputFile out;  // abandoned, if never finished, when the outputs go
  };
  std::vector<std::unique_ptr<Output>> outputs;
  std::string error;
  for (const FileToWrite& file : files) {
    std::error_code absent;
    auto output = std::make_unique<Output>();
    output->file = &file;
    output->stream = host::IsStream(file.path);
    output->existed = std::filesystem::symlink_status(file.path, absent).type() !=
                      std::filesystem::file_type::not_found;
    // A FIFO that nobody reads fails here, before anything is written anywhere.
    if (!output->out.Open(file.path, error)) CannotWrite(file.path, error);
    outputs.push_back(std::move(output));
  }
  for (const bool streams : {false, true}) {
    for (auto& output : outputs) {
      if (output->stream == streams && !output->out.Write(output->file->contents, error))
        CannotWrite(output->file->path, error);
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i]->out.Finish(error)) continue;
    // Those already in place go again, unless a file of that name was there before.
    for (size_t j = 0; j < i; ++j) {
      std::error_code ignored;
      if (!outputs[j]->stream && !outputs[j]->existed)
        std::filesystem::remove(outputs[j]->file->path, ignored);
    }
    CannotWrite(outputs[i]->file->path, error);
  }
}

}  // namespace assets
