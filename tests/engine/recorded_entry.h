#pragma once

#include <QStringList>

#include <utility>
#include <vector>

class QObject;
class QWidget;

namespace bryndle::engine::test {

// What the recording application entry saw when the engine called it.
struct RecordedEntry {
  int calls = 0;
  bool fail = false;
  QStringList arguments;
  QWidget* window = nullptr;
  bool viewAttached = false;
  std::vector<std::pair<QString, QObject*>> plugins;
};

}  // namespace bryndle::engine::test
