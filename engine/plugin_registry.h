#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <vector>

namespace bryndle::engine {

// The plug-ins by name, in the order the runner registered them. The registry does not own
// them; the runner keeps them alive for the life of the process.
class PluginRegistry {
 public:
  void registerPlugin(const QString& name, QObject* plugin) {
    if (!plugins_.contains(name)) order_.push_back(name);
    plugins_[name] = plugin;
  }

  QObject* plugin(const QString& name) const {
    const auto found = plugins_.find(name);
    return found == plugins_.end() ? nullptr : found->second;
  }

  template <class T>
  T* get(const QString& name) const {
    return qobject_cast<T*>(plugin(name));
  }

  const std::vector<QString>& registrationOrder() const { return order_; }

 private:
  std::map<QString, QObject*> plugins_;
  std::vector<QString> order_;
};

}  // namespace bryndle::engine
