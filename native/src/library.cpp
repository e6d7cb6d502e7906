// The stand-in for the native signalling library: every call that the binding makes gets a
// valid answer, worked out on a thread of the library's own and posted back to the host.
// There is no signalling server behind it: a connection reports the messages of the
// behaviour script (none by default), and an accepted offer reports the script's statuses
// and files.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "key_pair.h"
#include "native/stand_in_hooks.h"
#include "script.h"
#include "signalling_bridge/native_abi.h"
#include "wire.h"

#define BRYNDLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace bryndle_native {
namespace {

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

std::int64_t parsePort(const std::string& text) {
  if (text.empty() || text.size() > 18) throw DecodeError("bad port");
  for (char c : text) {
    if (c < '0' || c > '9') throw DecodeError("bad port");
  }
  return std::stoll(text);
}

Uuid randomUuid() {
  static std::mt19937_64 generator{std::random_device{}()};
  Uuid uuid;
  for (auto& byte : uuid) byte = std::uint8_t(generator());
  uuid[6] = std::uint8_t((uuid[6] & 0x0F) | 0x40);
  uuid[8] = std::uint8_t((uuid[8] & 0x3F) | 0x80);
  return uuid;
}

ClientIntroduction readIntroduction(Reader& r) {
  ClientIntroduction info;
  info.alias = r.text();
  info.version = r.text();
  info.deviceModel = r.optionalText();
  if (r.boolean()) {
    const auto type = r.i32();
    if (type < 0 || type > 4) throw DecodeError("bad device type");
    info.deviceType = type;
  }
  return info;
}

void skipSdpMessage(Reader& r) {
  r.uuid();
  readIntroduction(r);
  r.text();  // fingerprint
  r.text();  // text1
  r.text();  // text2
}

class Library {
 public:
  // Never destroyed: a program may exit with a host still attached, and a running worker
  // must not meet a destroyed library at exit.
  static Library& instance() {
    static Library* const library = new Library();
    return *library;
  }

  std::int32_t attach(const BryndleHost* host) {
    std::lock_guard lock(mutex_);
    if (host_ || !host || !host->post || !host->invoke_callback || !host->release_callback) {
      return 1;
    }
    host_ = *host;
    if (auto script = scriptFromEnvironment()) script_ = std::move(*script);
    stopping_ = false;
    worker_ = std::thread([this] { run(); });
    return 0;
  }

  void detach() {
    {
      std::lock_guard lock(mutex_);
      if (!host_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    std::lock_guard lock(mutex_);
    jobs_.clear();
    // The streams nobody will read any more give up the library's own counts.
    for (const auto& connection : open_) lowerLocked(connection.handle);
    open_.clear();
    for (const auto& [invocation, pending] : pending_) lowerLocked(pending.handle);
    pending_.clear();
    closedSinks_.clear();
    // Controllers nobody received: their only count is the one the answer would have given.
    for (const auto& held : held_) {
      Reader r(held.payload.data(), held.payload.size());
      lowerLocked(r.u64());
    }
    held_.clear();
    lastArguments_.clear();
    host_.reset();
  }

  void enqueue(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (!host_ || stopping_) return;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  void dispatch(std::int32_t function, std::int64_t reply, Bytes arguments) {
    {
      std::lock_guard lock(mutex_);
      if (script_.recordArguments) lastArguments_[function] = arguments;
    }
    enqueue([this, function, reply, arguments = std::move(arguments)] {
      handleCall(function, reply, arguments);
    });
  }

  void callbackDone(std::int64_t invocation, Bytes result) {
    enqueue(
        [this, invocation, result = std::move(result)] { continueConnection(invocation, result); });
  }

  void raise(Kind kind, std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    if (found != objects_.end() && found->second.kind == kind) ++found->second.count;
  }

  void lower(Kind kind, std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    if (found != objects_.end() && found->second.kind == kind) lowerLocked(handle);
  }

  std::int32_t count(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    return found == objects_.end() ? -1 : found->second.count;
  }

  std::int32_t lastArguments(std::int32_t function, std::uint8_t* buffer, std::int32_t capacity) {
    std::lock_guard lock(mutex_);
    const auto found = lastArguments_.find(function);
    if (found == lastArguments_.end()) return -1;
    const auto length = std::int32_t(found->second.size());
    if (buffer && capacity > 0) {
      std::copy_n(found->second.begin(), std::min(length, capacity), buffer);
    }
    return length;
  }

  std::int32_t liveObjects() {
    std::lock_guard lock(mutex_);
    return std::int32_t(objects_.size());
  }

  std::int32_t configure(const char* json) {
    try {
      Script script = json ? Script::parse(json) : Script::defaults();
      std::lock_guard lock(mutex_);
      script_ = std::move(script);
      if (!script_.recordArguments) lastArguments_.clear();
      return 0;
    } catch (const std::exception&) {
      return -1;
    }
  }

  void setInterfaceHash(std::uint64_t hash) {
    interfaceHash_ = hash ? hash : BRYNDLE_INTERFACE_HASH;
  }
  std::uint64_t interfaceHash() const { return interfaceHash_; }

  // The host reads the port no more: a connection that feeds it closes.
  void closePort(std::int64_t port) {
    enqueue([this, port] {
      std::vector<OpenConnection> closing;
      {
        std::lock_guard lock(mutex_);
        for (const auto& [invocation, pending] : pending_) {
          if (pending.sink == port) closedSinks_.insert(port);
        }
        std::erase_if(open_, [&](const OpenConnection& connection) {
          if (connection.sink != port) return false;
          closing.push_back(connection);
          return true;
        });
      }
      for (const auto& connection : closing) lower(Kind::connection, connection.handle);
    });
  }

  std::int32_t openConnections() {
    std::lock_guard lock(mutex_);
    return std::int32_t(open_.size() + pending_.size());
  }

  std::int32_t connectCalls() const { return connectCalls_; }

  std::int32_t heldAnswers() {
    std::lock_guard lock(mutex_);
    return std::int32_t(held_.size());
  }

  std::int32_t releaseAnswers() {
    std::int32_t released;
    {
      std::lock_guard lock(mutex_);
      released = std::int32_t(held_.size());
    }
    enqueue([this] {
      std::vector<HeldAnswer> answers;
      {
        std::lock_guard lock(mutex_);
        answers.swap(held_);
      }
      for (const auto& answer : answers) postValue(answer.reply, answer.payload);
    });
    return released;
  }

  std::int32_t endConnections() {
    std::int32_t ended;
    {
      std::lock_guard lock(mutex_);
      // Connections whose callback is still under way are ended too: the job below runs
      // after theirs.
      ended = std::int32_t(open_.size() + pending_.size());
    }
    enqueue([this] {
      std::vector<OpenConnection> open;
      {
        std::lock_guard lock(mutex_);
        open.swap(open_);
      }
      for (const auto& connection : open) {
        postEnd(connection.sink);
        lower(Kind::connection, connection.handle);
      }
    });
    return ended;
  }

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

  static std::optional<Script> scriptFromEnvironment() {
    const char* path = std::getenv(BRYNDLE_STUB_SCRIPT_ENV);
    if (!path || !*path) return std::nullopt;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    try {
      return Script::parse(text.str());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "libbryndle: ignoring the script %s: %s\n", path, error.what());
      return std::nullopt;
    }
  }

  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  Script script() {
    std::lock_guard lock(mutex_);
    return script_;
  }

  std::uint64_t create(Kind kind) {
    std::lock_guard lock(mutex_);
    const std::uint64_t handle = nextHandle_++;
    objects_[handle] = Object{kind, 1};
    return handle;
  }

  void lowerLocked(std::uint64_t handle) {
    const auto found = objects_.find(handle);
    if (found != objects_.end() && --found->second.count <= 0) objects_.erase(found);
  }

  void post(std::int64_t port, std::uint8_t kind, const Bytes& payload) {
    Bytes message;
    message.reserve(payload.size() + 1);
    message.push_back(kind);
    message.insert(message.end(), payload.begin(), payload.end());
    host_->post(host_->context, port, message.data(), message.size());
  }
  void postValue(std::int64_t port, const Bytes& payload) {
    post(port, BRYNDLE_MESSAGE_VALUE, payload);
  }
  void postError(std::int64_t port, const std::string& text) {
    Writer w;
    w.text(text);
    post(port, BRYNDLE_MESSAGE_ERROR, w.bytes());
  }
  void postEnd(std::int64_t port) { post(port, BRYNDLE_MESSAGE_END, {}); }
  void postItem(std::int64_t port, const Item& item) {
    if (item.isError) {
      postError(port, item.error);
    } else {
      postValue(port, item.value);
    }
  }

  Bytes ownedHandle(std::uint64_t handle) {
    Writer w;
    w.u64(handle);
    w.i32(std::int32_t(sizeof(Object)));
    return w.bytes();
  }

  void handleCall(std::int32_t function, std::int64_t reply, const Bytes& arguments) {
    Reader r(arguments.data(), arguments.size());
    try {
      switch (function) {
        case BRYNDLE_FN_ACCEPT_OFFER:
          return acceptOffer(reply, r);
        case BRYNDLE_FN_LISTEN_FILES:
          return listenFiles(reply, r);
        case BRYNDLE_FN_LISTEN_STATUS:
          return listenStatus(reply, r);
        case BRYNDLE_FN_CONNECT:
          return connect(reply, r);
        case BRYNDLE_FN_GENERATE_KEY_PAIR:
          return generate(reply, r);
        default:
          return postError(reply, "unknown function " + std::to_string(function));
      }
    } catch (const DecodeError& error) {
      postError(reply, std::string("malformed arguments: ") + error.what());
    } catch (const std::exception& error) {
      postError(reply, error.what());
    }
  }

  void connect(std::int64_t reply, Reader& r) {
    const std::int64_t sink = parsePort(r.text());
    // Nothing is contacted: the URL only picks the server's script.
    const std::string url = r.text();
    ClientIntroduction introduction = readIntroduction(r);
    const std::string privateKey = r.text();
    const std::int64_t callback = r.i64();
    r.end();
    ++connectCalls_;
    const ConnectionScript behaviour = script().forServer(url);
    if (privateKey.empty() || behaviour.connectError) {
      host_->release_callback(host_->context, callback);
      return postError(reply,
                       privateKey.empty() ? "a private key is required" : *behaviour.connectError);
    }
    postValue(reply, {});

    const std::uint64_t handle = create(Kind::connection);  // the connection's own count
    raise(Kind::connection, handle);                        // the host's count
    const std::int64_t invocation = nextInvocation_++;
    {
      std::lock_guard lock(mutex_);
      pending_[invocation] =
          PendingConnection{handle, sink, callback, std::move(introduction), behaviour};
    }
    const Bytes arguments = ownedHandle(handle);
    host_->invoke_callback(host_->context, callback, invocation, arguments.data(),
                           arguments.size());
  }

  void continueConnection(std::int64_t invocation, const Bytes& result) {
    PendingConnection pending;
    {
      std::lock_guard lock(mutex_);
      const auto found = pending_.find(invocation);
      if (found == pending_.end()) return;
      pending = found->second;
    }
    host_->release_callback(host_->context, pending.callback);

    std::string failure;
    try {
      Reader r(result.data(), result.size());
      if (r.boolean()) failure = "the host could not take the connection: " + r.text();
      r.end();
    } catch (const DecodeError& error) {
      failure = std::string("malformed callback outcome: ") + error.what();
    }
    const ConnectionScript& behaviour = pending.behaviour;
    bool closedByHost;
    bool staysOpen;
    {
      // From pending to open in one step, so that the connection is always counted.
      std::lock_guard lock(mutex_);
      pending_.erase(invocation);
      closedByHost = closedSinks_.erase(pending.sink) > 0;
      staysOpen = failure.empty() && !behaviour.endStream && !closedByHost;
      if (staysOpen) open_.push_back(OpenConnection{pending.handle, pending.sink});
    }
    if (closedByHost) return lower(Kind::connection, pending.handle);
    if (!failure.empty()) {
      postError(pending.sink, failure);
      postEnd(pending.sink);
      return lower(Kind::connection, pending.handle);
    }
    if (behaviour.helloEcho) postValue(pending.sink, echoHello(pending.introduction));
    for (const auto& item : behaviour.messages) postItem(pending.sink, item);
    if (!staysOpen) {
      postEnd(pending.sink);
      lower(Kind::connection, pending.handle);
    }
  }

  static Bytes echoHello(const ClientIntroduction& info) {
    Writer w;
    w.i32(0);
    w.uuid(randomUuid());
    w.text(info.alias);
    w.text(info.version);
    w.optionalText(info.deviceModel);
    w.boolean(info.deviceType.has_value());
    if (info.deviceType) w.i32(*info.deviceType);
    w.text("stand-in");
    w.i32(0);  // no peers
    return w.bytes();
  }

  void acceptOffer(std::int64_t reply, Reader& r) {
    Borrowed connection(*this, Kind::connection, r.u64());
    r.textList();  // STUN servers
    skipSdpMessage(r);
    const std::string privateKey = r.text();
    if (r.boolean()) throw DecodeError("an expected peer key is not supported");
    if (r.boolean()) throw DecodeError("the second option is not supported");
    r.end();
    const Script behaviour = script();
    if (privateKey.empty()) return postError(reply, "a private key is required");
    if (behaviour.acceptError) return postError(reply, *behaviour.acceptError);
    const Bytes answer = ownedHandle(create(Kind::controller));
    if (behaviour.holdAccept) {
      std::lock_guard lock(mutex_);
      held_.push_back(HeldAnswer{reply, answer});
      return;
    }
    postValue(reply, answer);
  }

  void listenFiles(std::int64_t reply, Reader& r) {
    Borrowed controller(*this, Kind::controller, r.u64());
    r.end();
    const Script behaviour = script();
    if (behaviour.filesError) return postError(reply, *behaviour.filesError);
    postValue(reply, behaviour.files);
  }

  void listenStatus(std::int64_t reply, Reader& r) {
    Borrowed controller(*this, Kind::controller, r.u64());
    const std::int64_t sink = parsePort(r.text());
    r.end();
    postValue(reply, {});
    for (const auto& item : script().statuses) postItem(sink, item);
    postEnd(sink);
  }

  void generate(std::int64_t reply, Reader& r) {
    r.end();
    const Script behaviour = script();
    if (behaviour.keyPairError) return postError(reply, *behaviour.keyPairError);
    const GeneratedKeyPair pair = generateKeyPair();
    Writer w;
    w.text(pair.privateKey);
    w.text(pair.publicKey);
    postValue(reply, w.bytes());
  }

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

Bytes copy(const std::uint8_t* data, std::size_t length) {
  return data && length ? Bytes(data, data + length) : Bytes();
}

}  // namespace
}  // namespace bryndle_native

using bryndle_native::Kind;
using bryndle_native::Library;

BRYNDLE_EXPORT uint64_t bryndle_interface_hash(void) { return Library::instance().interfaceHash(); }

BRYNDLE_EXPORT int32_t bryndle_attach_host(const BryndleHost* host) {
  return Library::instance().attach(host);
}

BRYNDLE_EXPORT void bryndle_detach_host(void) { Library::instance().detach(); }

BRYNDLE_EXPORT void bryndle_dispatch(int32_t function_id, int64_t reply_port,
                                     const uint8_t* arguments, size_t length) {
  Library::instance().dispatch(function_id, reply_port, bryndle_native::copy(arguments, length));
}

BRYNDLE_EXPORT void bryndle_callback_done(int64_t invocation, const uint8_t* result,
                                          size_t length) {
  Library::instance().callbackDone(invocation, bryndle_native::copy(result, length));
}

BRYNDLE_EXPORT void bryndle_close_port(int64_t port) { Library::instance().closePort(port); }

BRYNDLE_EXPORT void bryndle_SkSignalingConnection_retain(uint64_t handle) {
  Library::instance().raise(Kind::connection, handle);
}
BRYNDLE_EXPORT void bryndle_SkSignalingConnection_release(uint64_t handle) {
  Library::instance().lower(Kind::connection, handle);
}
BRYNDLE_EXPORT void bryndle_RtcReceiveController_retain(uint64_t handle) {
  Library::instance().raise(Kind::controller, handle);
}
BRYNDLE_EXPORT void bryndle_RtcReceiveController_release(uint64_t handle) {
  Library::instance().lower(Kind::controller, handle);
}

BRYNDLE_EXPORT int32_t bryndle_stub_configure(const char* json) {
  return Library::instance().configure(json);
}
BRYNDLE_EXPORT int32_t bryndle_stub_object_count(uint64_t handle) {
  return Library::instance().count(handle);
}
BRYNDLE_EXPORT int32_t bryndle_stub_live_objects(void) { return Library::instance().liveObjects(); }
BRYNDLE_EXPORT void bryndle_stub_set_interface_hash(uint64_t hash) {
  Library::instance().setInterfaceHash(hash);
}
BRYNDLE_EXPORT int32_t bryndle_stub_last_arguments(int32_t function_id, uint8_t* buffer,
                                                   int32_t capacity) {
  return Library::instance().lastArguments(function_id, buffer, capacity);
}
BRYNDLE_EXPORT int32_t bryndle_stub_end_connections(void) {
  return Library::instance().endConnections();
}
BRYNDLE_EXPORT int32_t bryndle_stub_open_connections(void) {
  return Library::instance().openConnections();
}
BRYNDLE_EXPORT int32_t bryndle_stub_held_answers(void) { return Library::instance().heldAnswers(); }
BRYNDLE_EXPORT int32_t bryndle_stub_release_answers(void) {
  return Library::instance().releaseAnswers();
}
BRYNDLE_EXPORT int32_t bryndle_stub_connect_calls(void) {
  return Library::instance().connectCalls();
}
