#pragma once

#include <QtGlobal>

#include <functional>

#include <qcoro/qcorotask.h>

namespace bryndle {

class PersistenceService;

// The platform's in-app review prompt. The desktop platforms have none.
class ReviewFacility {
 public:
  virtual ~ReviewFacility() = default;
  virtual QCoro::Task<bool> isAvailable() = 0;
  virtual QCoro::Task<void> requestReview() = 0;
};

// Asks for a review at most once per 24 hours, remembering the time in the settings.
class InAppReviewService {
 public:
  // `facility` may be null: no review is ever available. `now` answers milliseconds since the
  // epoch (the system clock when not given).
  InAppReviewService(PersistenceService& persistence, ReviewFacility* facility,
                     std::function<qint64()> now = {});

  QCoro::Task<bool> requestReviewIfNeeded();

 private:
  PersistenceService& persistence_;
  ReviewFacility* facility_;
  std::function<qint64()> now_;
};

}  // namespace bryndle
