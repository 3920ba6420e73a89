// DOS paths taken apart: one line per path, with the folders, the file name and the outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/emulator/dos/path.h"

namespace {

using pc::FileStatus;

struct Case {
  std::string path;
  FileStatus status;
  std::vector<std::string> directories;
  std::string name;
};

const Case kCases[] = {
    {"map1.map", FileStatus::kOk, {}, "map1.map"},
    {"MAP1.MAP", FileStatus::kOk, {}, "MAP1.MAP"},  // the case is left to the file system
    {"c:map1.map", FileStatus::kOk, {}, "map1.map"},
    {"C:\\map1.map", FileStatus::kOk, {}, "map1.map"},
    {"\\map1.map", FileStatus::kOk, {}, "map1.map"},
    {"sub\\water.nen", FileStatus::kOk, {"sub"}, "water.nen"},
    {"sub/deeper/x", FileStatus::kOk, {"sub", "deeper"}, "x"},
    {"sub\\\\x", FileStatus::kOk, {"sub"}, "x"},  // empty names between separators vanish
    {".\\map1.map", FileStatus::kOk, {}, "map1.map"},
    {"sub\\.\\x", FileStatus::kOk, {"sub"}, "x"},
    {"sub\\..\\map1.map", FileStatus::kOk, {}, "map1.map"},
    {"..\\..\\map1.map", FileStatus::kOk, {}, "map1.map"},  // ".." stops at the root
    {"a\\b\\..\\..\\..\\c\\x", FileStatus::kOk, {"c"}, "x"},
    {"sub\\x\\", FileStatus::kOk, {"sub"}, "x"},  // a trailing separator names the last part
    {"...", FileStatus::kOk, {}, "..."},          // only "." and ".." are special
    {"ab:c", FileStatus::kOk, {}, "ab:c"},        // a colon past the second place is a name
    {"sub\\c:x", FileStatus::kOk, {"sub"}, "c:x"},
    {"A:map1.map", FileStatus::kPathNotFound, {}, ""},  // another drive
    {"d:\\map1.map", FileStatus::kPathNotFound, {}, ""},
    {"x:map1.map", FileStatus::kPathNotFound, {}, ""},
    {"", FileStatus::kAccessDenied, {}, ""},  // the root is no file
    {"c:", FileStatus::kAccessDenied, {}, ""},
    {"\\", FileStatus::kAccessDenied, {}, ""},
    {"sub\\..", FileStatus::kAccessDenied, {}, ""},
    {".", FileStatus::kAccessDenied, {}, ""},
    {std::string(127, 'a'), FileStatus::kOk, {}, std::string(127, 'a')},  // the longest there is
    {std::string(128, 'a'), FileStatus::kPathNotFound, {}, ""},
    {"c:" + std::string(126, 'a'), FileStatus::kPathNotFound, {}, ""},  // the drive counts
};

TEST(DosPathTest, EachPathTakenApart) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    const pc::DosPath got = pc::ParsePath(c.path);
    EXPECT_EQ(static_cast<int>(got.status), static_cast<int>(c.status));
    EXPECT_EQ(got.directories, c.directories);
    EXPECT_EQ(got.name, c.name);
  }
}

}  // namespace
