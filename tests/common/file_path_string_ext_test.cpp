/*
 * Checks helpers that split a path given as text, without touching the disk. Extension, file type
 * and renaming all turn on the part after the last dot, while the file name turns on the last
 * separator of either kind.
 */
#include "common/util/file_path_string_ext.h"

#include <gtest/gtest.h>

#include <array>

namespace bryndle {
namespace {

// Separators are not considered: the last dot of "C:\a.b\file" lies in the folder name, so the
// result is "b\file". A name ending in a dot and one without a dot both give an empty text.
TEST(FilePathStringExtTest, ExtensionIsTheLowerCasePartAfterTheLastDot) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const std::array cases{
      Case{"archive.tar.GZ", "gz"}, Case{".bashrc", "bashrc"},        Case{"name.", ""},
      Case{"README", ""},           Case{"C:\\a.b\\file", "b\\file"}, Case{"photo.JPG", "jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extension(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension)) << c.path;
  }
}

// Slash and backslash both separate, even mixed in one path. A path that ends in a separator has
// an empty file name.
TEST(FilePathStringExtTest, FileNameIsTheLastPartOfWindowsAndPosixPaths) {
  struct Case {
    const char* path;
    const char* name;
  };
  const std::array cases{
      Case{"C:\\Users\\me\\Documents\\report.pdf", "report.pdf"},
      Case{"/home/me/photo.png", "photo.png"},
      Case{"mixed/dir\\file.txt", "file.txt"},
      Case{"plain.txt", "plain.txt"},
      Case{"folder/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
  }
}

// "dir.png/file" is other because its extension reads as "png/file", which matches no known type.
TEST(FilePathStringExtTest, GuessesTheFileTypeFromTheExtensionIgnoringCase) {
  struct Case {
    const char* path;
    FileType type;
  };
  const std::array cases{
      Case{"a.bmp", FileType::image},        Case{"a.JPG", FileType::image},
      Case{"a.jpeg", FileType::image},       Case{"a.heic", FileType::image},
      Case{"a.png", FileType::image},        Case{"a.gif", FileType::image},
      Case{"a.svg", FileType::image},        Case{"a.mp4", FileType::video},
      Case{"a.MOV", FileType::video},        Case{"a.pdf", FileType::pdf},
      Case{"a.txt", FileType::text},         Case{"a.apk", FileType::apk},
      Case{"a.mkv", FileType::other},        Case{"noextension", FileType::other},
      Case{"dir.png/file", FileType::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guessFileType(QString::fromUtf8(c.path)), c.type) << c.path;
  }
}

// The kept extension is the lower-cased one, so "holiday.JPG" becomes "beach.jpg", and just the
// last part survives: "a.tar.gz" becomes "b.gz".
TEST(FilePathStringExtTest, NewBaseNameKeepsTheExtension) {
  EXPECT_EQ(withFileNameKeepExtension(QStringLiteral("holiday.JPG"), QStringLiteral("beach")),
            QStringLiteral("beach.jpg"));
  EXPECT_EQ(withFileNameKeepExtension(QStringLiteral("a.tar.gz"), QStringLiteral("b")),
            QStringLiteral("b.gz"));
}

}  // namespace
}  // namespace bryndle
