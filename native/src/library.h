#pragma once

// The stand-in library's one object: its handles and their counts, the connections it feeds,
// and the worker thread that answers every call. library.cpp keeps the books and talks to
// the host; library_calls.cpp answers the functions the binding dispatches.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "script.h"
#include "signalling_bridge/native_abi.h"
#include "wire.h"

namespace bryndle_native {

enum class Kind { connection, controller };

struct Object {
  Kind kind;
  std::int32_t count;
};

struct OpenConnection {
  std::uint64_t handle;
  std::int64_t sink;
};

struct ClientIntroduction {
  std::string alias;
  std::string version;
  std::optional<std::string> deviceModel;
  std::optional<std::int32_t> deviceType;
};

struct PendingConnection {
  std::uint64_t handle;
  std::int64_t sink;
  std::int64_t callback;
  ClientIntroduction introduction;
  // Chosen by the server's URL when the connection was asked for.
  ConnectionScript behaviour;
};

// An answer to acceptOffer that the script holds back.
struct HeldAnswer {
  std::int64_t reply;
  Bytes payload;
};

class Library {
 public:
  // Never destroyed: a program may exit with a host still attached, and a running worker
  // must not meet a destroyed library at exit.
  static Library& instance();

  // The host, the calls it makes and the counts it holds.
  std::int32_t attach(const BryndleHost* host);
  void detach();
  void enqueue(std::function<void()> job);
  void dispatch(std::int32_t function, std::int64_t reply, Bytes arguments);
  void callbackDone(std::int64_t invocation, Bytes result);
  void raise(Kind kind, std::uint64_t handle);
  void lower(Kind kind, std::uint64_t handle);
  std::uint64_t interfaceHash() const { return interfaceHash_; }
  // The host reads the port no more: a connection that feeds it closes.
  void closePort(std::int64_t port);

  // The hooks through which the tests steer and inspect the stand-in.
  std::int32_t count(std::uint64_t handle);
  std::int32_t lastArguments(std::int32_t function, std::uint8_t* buffer, std::int32_t capacity);
  std::int32_t liveObjects();
  std::int32_t configure(const char* json);
  void setInterfaceHash(std::uint64_t hash);
  std::int32_t openConnections();
  std::int32_t connectCalls() const { return connectCalls_; }
  std::int32_t heldAnswers();
  std::int32_t releaseAnswers();
  std::int32_t endConnections();

 private:
  // A count lent by the host with a call, given back when the call is done with it.
  class Borrowed {
   public:
    Borrowed(Library& library, Kind kind, std::uint64_t handle)
        : library_(library), kind_(kind), handle_(handle) {
      std::lock_guard lock(library.mutex_);
      const auto found = library.objects_.find(handle);
      if (found == library.objects_.end() || found->second.kind != kind) {
        throw DecodeError("unknown handle");
      }
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    ~Borrowed() { library_.lower(kind_, handle_); }

   private:
    Library& library_;
    Kind kind_;
    std::uint64_t handle_;
  };

  // Bookkeeping and posting to the host (library.cpp).
  static std::optional<Script> scriptFromEnvironment();
  void run();
  Script script();
  std::uint64_t create(Kind kind);
  void lowerLocked(std::uint64_t handle);
  void post(std::int64_t port, std::uint8_t kind, const Bytes& payload);
  void postValue(std::int64_t port, const Bytes& payload);
  void postError(std::int64_t port, const std::string& text);
  void postEnd(std::int64_t port) { post(port, BRYNDLE_MESSAGE_END, {}); }
  void postItem(std::int64_t port, const Item& item);

  // The dispatched functions (library_calls.cpp).
  Bytes ownedHandle(std::uint64_t handle);
  void handleCall(std::int32_t function, std::int64_t reply, const Bytes& arguments);
  void connect(std::int64_t reply, Reader& r);
  void continueConnection(std::int64_t invocation, const Bytes& result);
  static Bytes echoHello(const ClientIntroduction& info);
  void acceptOffer(std::int64_t reply, Reader& r);
  void listenFiles(std::int64_t reply, Reader& r);
  void listenStatus(std::int64_t reply, Reader& r);
  void generate(std::int64_t reply, Reader& r);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
  std::optional<BryndleHost> host_;
  std::map<std::uint64_t, Object> objects_;
  std::uint64_t nextHandle_ = 0x5100;
  std::map<std::int64_t, PendingConnection> pending_;
  std::int64_t nextInvocation_ = 1;
  std::vector<OpenConnection> open_;
  std::set<std::int64_t> closedSinks_;
  std::vector<HeldAnswer> held_;
  std::atomic<std::int32_t> connectCalls_{0};
  std::map<std::int32_t, Bytes> lastArguments_;
  Script script_ = Script::defaults();
  std::atomic<std::uint64_t> interfaceHash_{BRYNDLE_INTERFACE_HASH};
};

}  // namespace bryndle_native
