/*
 * Checks the text asReadableFileSize returns on both sides of the unit boundaries, under the
 * process's own locale and again under German defaults, where a decimal comma would fail the
 * comparison. Both tests walk one table, so a new row covers both.
 */
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

#include "widget/file_size.h"

namespace bryndle {
namespace {

struct SizeCase {
  std::int64_t bytes;
  const char* text;
};

// The unit is picked before rounding: 1048575 / 1024 is about 1023.999, which stays in KB and
// rounds to 1024.0.
const SizeCase kSizes[] = {
    {0, "0 B"},
    {1023, "1023 B"},
    {1024, "1.0 KB"},
    {1536, "1.5 KB"},
    {6000, "5.9 KB"},
    {1048575, "1024.0 KB"},
    {1048576, "1.0 MB"},
    {1073741823, "1024.0 MB"},
    {1073741824, "1.0 GB"},
    {5LL * 1024 * 1024 * 1024 + 512LL * 1024 * 1024, "5.5 GB"},
};

// Restores the locales a test changed.
class GermanLocale {
 public:
  GermanLocale() : previous_(QLocale()) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* current = std::setlocale(LC_ALL, nullptr);
    previousC_ = current ? current : "C";
    // Takes effect where the machine has the locale; the Qt default above always does.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ~GermanLocale() {
    QLocale::setDefault(previous_);
    std::setlocale(LC_ALL, previousC_.c_str());
  }

 private:
  QLocale previous_;
  // Held as a copy because a later setlocale call may overwrite the returned string.
  std::string previousC_;
};

TEST(ReadableFileSizeTest, UsesBinaryUnitsWithOneDecimal) {
  for (const SizeCase& c : kSizes)
    EXPECT_EQ(asReadableFileSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(ReadableFileSizeTest, IgnoresAGermanSystemLocale) {
  // Must outlive the loop; its destructor also runs if the ASSERT returns early.
  GermanLocale german;
  ASSERT_EQ(QLocale().toString(1.5, 'f', 1), QStringLiteral("1,5"));  // the locale is in force
  for (const SizeCase& c : kSizes)
    EXPECT_EQ(asReadableFileSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

}  // namespace
}  // namespace bryndle
