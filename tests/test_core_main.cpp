#include <QCoreApplication>

#include <gmock/gmock.h>

// The test programs of the lower tiers build no widget: a QCoreApplication is all they get.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
