// The stand-in for the native signalling library: every call that the binding makes gets a
// valid answer, worked out on a thread of the library's own and posted back to the host.
// There is no signalling server behind it: a connection reports the messages of the
// behaviour script (none by default), and an accepted offer reports the script's statuses
// and files.

#include "library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "native/stand_in_hooks.h"

// Default visibility keeps these symbols exported even in a build that hides the others, and C
// linkage keeps their names unmangled for lookup.
#define BRYNDLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace bryndle_native {

// The object is never deleted, so a call made while the process exits still finds it, and no
// destructor meets a worker thread that is still joinable, which would terminate the process.
Library& Library::instance() {
  static Library* const library = new Library();
  return *library;
}

// Returns 1 and changes nothing when a host is already attached or one of the three required
// functions is absent. The host structure is copied, so the caller need not keep it.
std::int32_t Library::attach(const BryndleHost* host) {
  std::lock_guard lock(mutex_);
  if (host_ || !host || !host->post || !host->invoke_callback || !host->release_callback) {
    return 1;
  }
  host_ = *host;
  // A script from the environment replaces the current one; without it, whatever configure() set
  // earlier stays in force.
  if (auto script = scriptFromEnvironment()) script_ = std::move(*script);
  stopping_ = false;
  worker_ = std::thread([this] { run(); });
  return 0;
}

// The flag is set under the lock, but the lock is released before the join, since the worker needs
// it to see the flag. Only after the join is the shared state taken apart. The worker must not
// call this itself, as it would be joining its own thread.
void Library::detach() {
  {
    std::lock_guard lock(mutex_);
    if (!host_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  std::lock_guard lock(mutex_);
  // Jobs still queued are dropped without running, so their calls get no answer.
  jobs_.clear();
  // The streams nobody will read any more give up the library's own counts.
  for (const auto& connection : open_) lowerLocked(connection.handle);
  open_.clear();
  for (const auto& [invocation, pending] : pending_) lowerLocked(pending.handle);
  pending_.clear();
  closedSinks_.clear();
  // Controllers nobody received: their only count is the one the answer would have given.
  for (const auto& held : held_) {
    // The held payload begins with the controller's handle.
    Reader r(held.payload.data(), held.payload.size());
    lowerLocked(r.u64());
  }
  held_.clear();
  lastArguments_.clear();
  // The objects are kept: handles that the host still holds retain their counts after the detach.
  host_.reset();
}

// Jobs run one at a time in the order they were queued. Without a host, or once stopping has
// begun, a job is silently dropped.
void Library::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (!host_ || stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void Library::dispatch(std::int32_t function, std::int64_t reply, Bytes arguments) {
  {
    std::lock_guard lock(mutex_);
    // Recorded before the job is queued, so lastArguments() sees the call as soon as dispatch()
    // returns. Each function keeps only its latest arguments.
    if (script_.recordArguments) lastArguments_[function] = arguments;
  }
  enqueue([this, function, reply, arguments = std::move(arguments)] {
    handleCall(function, reply, arguments);
  });
}

// The connection goes on as a worker job, which keeps it in order with closePort() and
// endConnections().
void Library::callbackDone(std::int64_t invocation, Bytes result) {
  enqueue(
      [this, invocation, result = std::move(result)] { continueConnection(invocation, result); });
}

// An unknown handle, or one of another kind, is ignored, so a stale handle cannot bring an object
// back.
void Library::raise(Kind kind, std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  const auto found = objects_.find(handle);
  if (found != objects_.end() && found->second.kind == kind) ++found->second.count;
}

void Library::lower(Kind kind, std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  const auto found = objects_.find(handle);
  if (found != objects_.end() && found->second.kind == kind) lowerLocked(handle);
}

// Gives -1 for a handle that is unknown or already released.
std::int32_t Library::count(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  const auto found = objects_.find(handle);
  return found == objects_.end() ? -1 : found->second.count;
}

// Returns the full length even when less was copied: with 10 bytes recorded and a capacity of 4,
// it copies 4 and returns 10. A null buffer therefore asks for the size alone; -1 means nothing is
// recorded.
std::int32_t Library::lastArguments(std::int32_t function, std::uint8_t* buffer,
                                    std::int32_t capacity) {
  std::lock_guard lock(mutex_);
  const auto found = lastArguments_.find(function);
  if (found == lastArguments_.end()) return -1;
  const auto length = std::int32_t(found->second.size());
  if (buffer && capacity > 0) {
    std::copy_n(found->second.begin(), std::min(length, capacity), buffer);
  }
  return length;
}

std::int32_t Library::liveObjects() {
  std::lock_guard lock(mutex_);
  return std::int32_t(objects_.size());
}

std::int32_t Library::configure(const char* json) {
  try {
    // Parsing comes before the lock and the assignment, so a script that fails to parse leaves the
    // current one in place. Null restores the defaults.
    Script script = json ? Script::parse(json) : Script::defaults();
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
    if (!script_.recordArguments) lastArguments_.clear();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

void Library::setInterfaceHash(std::uint64_t hash) {
  // Zero restores the built-in hash.
  interfaceHash_ = hash ? hash : BRYNDLE_INTERFACE_HASH;
}

void Library::closePort(std::int64_t port) {
  enqueue([this, port] {
    std::vector<OpenConnection> closing;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [invocation, pending] : pending_) {
        // This connection still waits for its callback and is not in open_ yet, so its port is
        // remembered as closed instead.
        if (pending.sink == port) closedSinks_.insert(port);
      }
      std::erase_if(open_, [&](const OpenConnection& connection) {
        if (connection.sink != port) return false;
        closing.push_back(connection);
        return true;
      });
    }
    // lower() takes the mutex itself, so the handles are collected first and lowered once the lock
    // is gone.
    for (const auto& connection : closing) lower(Kind::connection, connection.handle);
  });
}

std::int32_t Library::openConnections() {
  std::lock_guard lock(mutex_);
  return std::int32_t(open_.size() + pending_.size());
}

std::int32_t Library::heldAnswers() {
  std::lock_guard lock(mutex_);
  return std::int32_t(held_.size());
}

// The count is taken now but the answers are posted later by the worker, which also sends any that
// were held in between.
std::int32_t Library::releaseAnswers() {
  std::int32_t released;
  {
    std::lock_guard lock(mutex_);
    released = std::int32_t(held_.size());
  }
  enqueue([this] {
    std::vector<HeldAnswer> answers;
    {
      std::lock_guard lock(mutex_);
      // Swapping the list out lets the answers be posted without the lock, so a host function that
      // calls back into the library does not block on it.
      answers.swap(held_);
    }
    for (const auto& answer : answers) postValue(answer.reply, answer.payload);
  });
  return released;
}

std::int32_t Library::endConnections() {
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
      // The host is sent the end of the stream before the library gives up its own count on the
      // connection.
      postEnd(connection.sink);
      lower(Kind::connection, connection.handle);
    }
  });
  return ended;
}

// An unset or empty variable means no script. One that fails to parse is reported on stderr and
// then treated the same way, so attaching still succeeds.
std::optional<Script> Library::scriptFromEnvironment() {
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

void Library::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping is checked before the queue, so the worker leaves at once even when jobs remain.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job runs without the lock, because jobs take it themselves and may queue further ones.
    job();
  }
}

// Returns a copy, so a job can go on reading it while configure() swaps in another script.
Script Library::script() {
  std::lock_guard lock(mutex_);
  return script_;
}

// The new object starts with a count of 1, which the creator must pass on or lower. Handles come
// from a rising counter and are not reused.
std::uint64_t Library::create(Kind kind) {
  std::lock_guard lock(mutex_);
  const std::uint64_t handle = nextHandle_++;
  objects_[handle] = Object{kind, 1};
  return handle;
}

// The caller must already hold the mutex. The object is erased when its count reaches zero.
void Library::lowerLocked(std::uint64_t handle) {
  const auto found = objects_.find(handle);
  if (found != objects_.end() && --found->second.count <= 0) objects_.erase(found);
}

// Puts the kind in front of the payload as one byte, so a payload of 3 bytes travels as 4. The
// host is read without the lock, which holds only on the worker thread: detach() joins it before
// clearing the host.
void Library::post(std::int64_t port, std::uint8_t kind, const Bytes& payload) {
  Bytes message;
  message.reserve(payload.size() + 1);
  message.push_back(kind);
  message.insert(message.end(), payload.begin(), payload.end());
  host_->post(host_->context, port, message.data(), message.size());
}

void Library::postValue(std::int64_t port, const Bytes& payload) {
  post(port, BRYNDLE_MESSAGE_VALUE, payload);
}

void Library::postError(std::int64_t port, const std::string& text) {
  Writer w;
  w.text(text);
  post(port, BRYNDLE_MESSAGE_ERROR, w.bytes());
}

void Library::postItem(std::int64_t port, const Item& item) {
  if (item.isError) {
    postError(port, item.error);
  } else {
    postValue(port, item.value);
  }
}

namespace {

// The worker reads the bytes after the exported call has returned, so they are copied out of the
// caller's buffer first. Null or a zero length gives an empty result.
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

// The kind is fixed by the exported name, so a controller's handle passed here changes nothing.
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
// The returned number can reach the caller before the host has received any of the answers.
BRYNDLE_EXPORT int32_t bryndle_stub_release_answers(void) {
  return Library::instance().releaseAnswers();
}
BRYNDLE_EXPORT int32_t bryndle_stub_connect_calls(void) {
  return Library::instance().connectCalls();
}
