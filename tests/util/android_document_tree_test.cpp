#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "util/android_document_tree.h"

namespace bryndle {
namespace {

const QString kTree =
    QStringLiteral("content://com.android.externalstorage.documents/tree/primary%3ADownload");

TEST(AndroidDocumentTreeTest, DocumentUriOfTheRootAndOfAPath) {
  EXPECT_EQ(convertTreeUriToDocumentUri(std::nullopt, kTree),
            kTree + QStringLiteral("/document/primary%3ADownload"));
  EXPECT_EQ(convertTreeUriToDocumentUri(QStringLiteral("a/b"), kTree),
            kTree + QStringLiteral("/document/primary%3ADownload%2Fa%2Fb"));
  EXPECT_EQ(convertTreeUriToDocumentUri(QStringLiteral("x y(1)"), kTree),
            kTree + QStringLiteral("/document/primary%3ADownload%2Fx%20y(1)"));
}

TEST(AndroidDocumentTreeTest, CreatesMissingParentsTopFirstAndOnlyOnce) {
  std::vector<std::pair<QString, QString>> calls;
  const auto call = [&](const QString& parent, const QString& name) {
    calls.emplace_back(parent, name);
  };
  QSet<QString> created;
  createMissingDirectoriesAndroid(created, QStringLiteral("x/y/file.txt"), kTree, call);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0],
            std::make_pair(convertTreeUriToDocumentUri(std::nullopt, kTree), QStringLiteral("x")));
  EXPECT_EQ(calls[1], std::make_pair(convertTreeUriToDocumentUri(QStringLiteral("x"), kTree),
                                     QStringLiteral("y")));
  EXPECT_EQ(created, (QSet<QString>{QStringLiteral("x"), QStringLiteral("x/y")}));

  createMissingDirectoriesAndroid(created, QStringLiteral("x/y/other.txt"), kTree, call);
  createMissingDirectoriesAndroid(created, QStringLiteral("top.txt"), kTree, call);
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
}  // namespace bryndle
