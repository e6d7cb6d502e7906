#include "provider/progress_notifier.h"

#include <gtest/gtest.h>

namespace bryndle {
namespace {

TEST(ProgressNotifierTest, StoresFractionsPerSessionAndFile) {
  ProgressNotifier progress;
  EXPECT_EQ(progress.getProgress(QStringLiteral("s"), QStringLiteral("f")), 0);

  progress.setProgress(QStringLiteral("s"), QStringLiteral("f"), 0.25);
  progress.setProgress(QStringLiteral("s"), QStringLiteral("g"), 1);
  progress.setProgress(QStringLiteral("t"), QStringLiteral("f"), 0.5);
  progress.setProgress(QStringLiteral("s"), QStringLiteral("f"), 0.75);

  EXPECT_EQ(progress.getProgress(QStringLiteral("s"), QStringLiteral("f")), 0.75);
  EXPECT_EQ(progress.getProgress(QStringLiteral("s"), QStringLiteral("g")), 1);
  EXPECT_EQ(progress.getProgress(QStringLiteral("t"), QStringLiteral("f")), 0.5);
  EXPECT_EQ(progress.getProgress(QStringLiteral("s"), QStringLiteral("missing")), 0);
  EXPECT_EQ(progress.state().size(), 2);
}

TEST(ProgressNotifierTest, TellsItsWatchersOfEveryReportAndRemoval) {
  ProgressNotifier progress;
  QObject context;
  QList<double> seen;
  progress.watch(&context, [&seen](const ProgressTable& table) {
    seen.append(table.value(QStringLiteral("s")).value(QStringLiteral("f"), -1));
  });

  progress.setProgress(QStringLiteral("s"), QStringLiteral("f"), 0.5);
  progress.setProgress(QStringLiteral("s"), QStringLiteral("f"), 0.5);
  progress.removeSession(QStringLiteral("s"));
  EXPECT_EQ(seen, (QList<double>{0.5, 0.5, -1}));
  EXPECT_EQ(progress.getProgress(QStringLiteral("s"), QStringLiteral("f")), 0);
}

TEST(ProgressNotifierTest, RemovingASessionLeavesTheOthers) {
  ProgressNotifier progress;
  progress.setProgress(QStringLiteral("s"), QStringLiteral("f"), 0.5);
  progress.setProgress(QStringLiteral("t"), QStringLiteral("f"), 0.25);
  progress.removeSession(QStringLiteral("s"));
  EXPECT_EQ(progress.getProgress(QStringLiteral("t"), QStringLiteral("f")), 0.25);
  EXPECT_FALSE(progress.state().contains(QStringLiteral("s")));
}

}  // namespace
}  // namespace bryndle
