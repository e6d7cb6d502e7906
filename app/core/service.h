#pragma once

#include <QObject>
#include <QPointer>

#include <concepts>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace bryndle {

// Non-template base so that watchers can connect to `changed` without knowing the state type.
class ServiceBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  // Emitted after every replacement of the state, also when the new value equals the old one.
  void changed();
};

template <class S>
class Service;

// A weak handle to a service for asynchronous actions: a coroutine that resumes after its
// service is gone must notice it instead of touching freed memory.
template <class S>
class ServiceRef {
 public:
  ServiceRef() = default;
  explicit ServiceRef(Service<S>* service) : service_(service) {}

  bool alive() const { return !service_.isNull(); }
  Service<S>* get() const { return service_.data(); }
  // Only valid while alive(); async actions read the current state after every co_await.
  const S& state() const { return service_->state(); }
  void setState(S next) const {
    if (service_) service_->setState(std::move(next));
  }

 private:
  QPointer<Service<S>> service_;
};

// The result of a reduce step that answers its caller besides computing the next state.
template <class S, class R>
struct Reduced {
  S state;
  R result;
};

template <class T>
struct IsReduced : std::false_type {};
template <class S, class R>
struct IsReduced<Reduced<S, R>> : std::true_type {};

template <class T>
struct IsTask : std::false_type {};
template <class R>
struct IsTask<QCoro::Task<R>> : std::true_type {};

template <class A, class S>
concept SyncAction = requires(A action, const S& state) {
  {action.reduce(state)};
}
&&!IsTask<decltype(std::declval<A&>().reduce(std::declval<const S&>()))>::value;

template <class A, class S>
concept AsyncAction = requires(A action, ServiceRef<S> service) {
  {action.reduce(service)};
}
&&IsTask<decltype(std::declval<A&>().reduce(std::declval<ServiceRef<S>>()))>::value;

// A service owns one immutable state value and replaces it whole on every change.
//
// Actions are small structs holding the parameters of one operation:
//   - `S reduce(const S&)` computes the next state;
//   - `Reduced<S, R> reduce(const S&)` also answers R to the caller of dispatch;
//   - `QCoro::Task<R> reduce(ServiceRef<S>)` runs asynchronously and replaces the state through
//     the handle itself, reading the current state again after every co_await.
template <class S>
class Service : public ServiceBase {
 public:
  using State = S;

  explicit Service(S initial, QObject* parent = nullptr)
      : ServiceBase(parent), state_(std::move(initial)) {}

  const S& state() const { return state_; }

  void setState(S next) {
    state_ = std::move(next);
    Q_EMIT changed();
  }
  // Changes the state where it stands, then tells the watchers: what the change replaces is
  // never held twice, as it is while a whole next state is built beside the current one.
  template <class F>
  void editState(F&& edit) {
    edit(state_);
    Q_EMIT changed();
  }

  template <class A>
  requires SyncAction<A, S>
  auto dispatch(A action) {
    auto reduced = action.reduce(std::as_const(state_));
    if constexpr (IsReduced<decltype(reduced)>::value) {
      setState(std::move(reduced.state));
      return std::move(reduced.result);
    } else {
      setState(S(std::move(reduced)));
    }
  }

  template <class A>
  requires AsyncAction<A, S>
  auto dispatchAsync(A action) -> decltype(action.reduce(ServiceRef<S>{})) {
    // The action lives in this coroutine's frame for as long as its reduce step runs.
    co_return co_await action.reduce(ServiceRef<S>(this));
  }

  // Calls `callback(state)` after every replacement for as long as `context` lives.
  template <class F>
  QMetaObject::Connection watch(QObject* context, F callback) {
    return QObject::connect(this, &ServiceBase::changed, context,
                            [this, callback = std::move(callback)] { callback(state_); });
  }

 private:
  S state_;
};

}  // namespace bryndle
