#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace bryndle {

class DataProtectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encrypts small secrets for the current user, so that the settings file shows them to no
// one else. `context` is bound into the result: a value protected under one context never
// decrypts under another, so a secret cannot be moved to a different settings key.
class DataProtection {
 public:
  virtual ~DataProtection() = default;

  // Throws DataProtectionError when the secret cannot be protected; it is then not stored.
  virtual QByteArray protect(const QByteArray& plain, const QByteArray& context) = 0;
  // Nothing when the value was protected for another user or machine, or was changed.
  virtual std::optional<QByteArray> unprotect(const QByteArray& blob,
                                              const QByteArray& context) = 0;

  // Where a damaged key of this user was moved before a new one took its place: what it
  // protected can no longer be opened. Nothing when no key was replaced.
  virtual std::optional<QString> movedAsideKeyFile() const { return std::nullopt; }
};

// The implementation of this platform. `userConfigFolder` is the user's application-data
// folder; platforms that keep their own per-user keys ignore it.
std::unique_ptr<DataProtection> createDataProtection(const QString& userConfigFolder);

}  // namespace bryndle
