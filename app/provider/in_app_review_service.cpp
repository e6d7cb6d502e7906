/*
 * Decides whether to show the platform's review prompt and records when it did. A request passes
 * the time limit first, then the check for an available facility; the time is stored after the
 * prompt call has finished, so a skipped request does not start a new waiting period.
 */
#include "provider/in_app_review_service.h"

#include <QDateTime>

#include <exception>

#include "common/util/logger.h"
#include "common/util/logger_names.h"
#include "provider/persistence_service.h"

namespace bryndle {

namespace {

constexpr qint64 kDayMilliseconds = 24LL * 60 * 60 * 1000;

}  // namespace

InAppReviewService::InAppReviewService(PersistenceService& persistence, ReviewFacility* facility,
                                       std::function<qint64()> now)
    : persistence_(persistence), facility_(facility), now_(std::move(now)) {
  if (!now_) now_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QCoro::Task<bool> InAppReviewService::requestReviewIfNeeded() {
  const Logger logger(logger_names::inAppReviewService);
  try {
    const qint64 now = now_();
    // Without a stored time the last request counts as exactly one day old. The difference then
    // equals kDayMilliseconds, which is not below it, so a first request passes.
    const qint64 last =
        persistence_.getLastReviewRequestTimestamp().value_or(now - kDayMilliseconds);
    if (now - last < kDayMilliseconds) {
      logger.info(QStringLiteral("Review request skipped: too soon since last request"));
      co_return false;
    }
    // A null facility ends the test before anything is called on it.
    if (facility_ && co_await facility_->isAvailable()) {
      co_await facility_->requestReview();
      co_await persistence_.setLastReviewRequestTimestamp(now_());
      logger.info(QStringLiteral("Review request sent successfully"));
      co_return true;
    }
    logger.info(QStringLiteral("Review request skipped: in-app review not available"));
    co_return false;
  } catch (const std::exception& error) {
    logger.warning(QStringLiteral("Failed to request in-app review"),
                   QString::fromUtf8(error.what()));
    co_return false;
  }
}

}  // namespace bryndle
