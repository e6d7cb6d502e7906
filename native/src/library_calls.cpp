// The functions that the binding dispatches to the stand-in: connect, accepting an offer,
// listening to its files and statuses, and generating a key pair. Each answers on its reply
// port; what it answers comes from the behaviour script.

#include <random>
#include <string>

#include "key_pair.h"
#include "library.h"

namespace bryndle_native {
namespace {

// Ports arrive as decimal text. At most 18 digits pass, so the largest is 999999999999999999,
// which fits an int64 and keeps stoll from overflowing; a sign or a space is refused too.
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
  // Sets the version 4 and variant bits and keeps the other random bits: 0xAB in byte 6 becomes
  // 0x4B, and 0xFF in byte 8 becomes 0xBF.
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
    // The values 0 to 4 are the indexes of kDeviceTypes in script.cpp; a name added there needs a
    // wider range here.
    if (type < 0 || type > 4) throw DecodeError("bad device type");
    info.deviceType = type;
  }
  return info;
}

// Nothing is kept, but the fields must still be read in order: that moves the reader on to the
// private key behind the message and refuses broken fields.
void skipSdpMessage(Reader& r) {
  r.uuid();
  readIntroduction(r);
  r.text();  // fingerprint
  r.text();  // text1
  r.text();  // text2
}

}  // namespace

// The handle is followed by the size of the record behind it; the answer to acceptOffer and the
// connect callback share this form. No count changes here, so the caller must already have one for
// the host.
Bytes Library::ownedHandle(std::uint64_t handle) {
  Writer w;
  w.u64(handle);
  w.i32(std::int32_t(sizeof(Object)));
  return w.bytes();
}

void Library::handleCall(std::int32_t function, std::int64_t reply, const Bytes& arguments) {
  Reader r(arguments.data(), arguments.size());
  // DecodeError is itself a std::exception, so its handler must come first or the "malformed
  // arguments" prefix would be lost. What either handler catches is answered on the reply port.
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

void Library::connect(std::int64_t reply, Reader& r) {
  const std::int64_t sink = parsePort(r.text());
  // Nothing is contacted: the URL only picks the server's script.
  const std::string url = r.text();
  ClientIntroduction introduction = readIntroduction(r);
  const std::string privateKey = r.text();
  const std::int64_t callback = r.i64();
  r.end();
  // Counted once the arguments have decoded, so a refused connection counts and a malformed call
  // does not.
  ++connectCalls_;
  // Copied, since forServer returns a reference into the temporary that script() returns.
  const ConnectionScript behaviour = script().forServer(url);
  if (privateKey.empty() || behaviour.connectError) {
    // No invocation will follow, so the callback is given back here. Once the key is known not to
    // be empty, the condition above guarantees that connectError holds a text.
    host_->release_callback(host_->context, callback);
    return postError(reply,
                     privateKey.empty() ? "a private key is required" : *behaviour.connectError);
  }
  // This reply only says that the attempt has begun; a later failure goes to the sink.
  postValue(reply, {});

  const std::uint64_t handle = create(Kind::connection);  // the connection's own count
  raise(Kind::connection, handle);                        // the host's count
  const std::int64_t invocation = nextInvocation_++;
  {
    // Registered before the host is called, because continueConnection looks the invocation up and
    // drops a result it cannot find.
    std::lock_guard lock(mutex_);
    pending_[invocation] =
        PendingConnection{handle, sink, callback, std::move(introduction), behaviour};
  }
  const Bytes arguments = ownedHandle(handle);
  host_->invoke_callback(host_->context, callback, invocation, arguments.data(), arguments.size());
}

void Library::continueConnection(std::int64_t invocation, const Bytes& result) {
  PendingConnection pending;
  {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(invocation);
    // The entry is erased further down, so a result that comes again for a finished invocation
    // ends here.
    if (found == pending_.end()) return;
    pending = found->second;
  }
  host_->release_callback(host_->context, pending.callback);

  std::string failure;
  try {
    Reader r(result.data(), result.size());
    // A true flag is followed by the host's error text, a false one by nothing. A broken layout
    // counts as a failure as well.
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
    // erase returns how many entries it removed, so this tests for the sink and forgets it in one
    // step.
    closedByHost = closedSinks_.erase(pending.sink) > 0;
    staysOpen = failure.empty() && !behaviour.endStream && !closedByHost;
    if (staysOpen) open_.push_back(OpenConnection{pending.handle, pending.sink});
  }
  // A closed port gets no messages and no end; only the connection's own count is given back. The
  // host's count is not touched here.
  if (closedByHost) return lower(Kind::connection, pending.handle);
  if (!failure.empty()) {
    postError(pending.sink, failure);
    postEnd(pending.sink);
    return lower(Kind::connection, pending.handle);
  }
  if (behaviour.helloEcho) postValue(pending.sink, echoHello(pending.introduction));
  for (const auto& item : behaviour.messages) postItem(pending.sink, item);
  // Only endStream leads here, as the other two reasons for not staying open have returned above.
  if (!staysOpen) {
    postEnd(pending.sink);
    lower(Kind::connection, pending.handle);
  }
}

// Field for field the layout that message() in script.cpp writes for a hello: tag 0, the client,
// then the peers. A change to one must be made in both.
Bytes Library::echoHello(const ClientIntroduction& info) {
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

void Library::acceptOffer(std::int64_t reply, Reader& r) {
  // The destructor gives the count back on early returns and on exceptions too. An unknown handle
  // throws in the constructor, and then nothing is lowered.
  Borrowed connection(*this, Kind::connection, r.u64());
  r.textList();  // STUN servers
  skipSdpMessage(r);
  const std::string privateKey = r.text();
  if (r.boolean()) throw DecodeError("an expected peer key is not supported");
  if (r.boolean()) throw DecodeError("the second option is not supported");
  r.end();
  const Script behaviour = script();
  // Both refusals come before create, so they leave no controller behind.
  if (privateKey.empty()) return postError(reply, "a private key is required");
  if (behaviour.acceptError) return postError(reply, *behaviour.acceptError);
  const Bytes answer = ownedHandle(create(Kind::controller));
  if (behaviour.holdAccept) {
    std::lock_guard lock(mutex_);
    // The controller already exists while its answer waits; only the posting is put off.
    held_.push_back(HeldAnswer{reply, answer});
    return;
  }
  postValue(reply, answer);
}

void Library::listenFiles(std::int64_t reply, Reader& r) {
  Borrowed controller(*this, Kind::controller, r.u64());
  r.end();
  const Script behaviour = script();
  if (behaviour.filesError) return postError(reply, *behaviour.filesError);
  postValue(reply, behaviour.files);
}

void Library::listenStatus(std::int64_t reply, Reader& r) {
  Borrowed controller(*this, Kind::controller, r.u64());
  const std::int64_t sink = parsePort(r.text());
  r.end();
  // The empty reply is posted before the first status, so a malformed call is refused before
  // anything reaches the sink.
  postValue(reply, {});
  for (const auto& item : script().statuses) postItem(sink, item);
  postEnd(sink);
}

void Library::generate(std::int64_t reply, Reader& r) {
  r.end();
  const Script behaviour = script();
  if (behaviour.keyPairError) return postError(reply, *behaviour.keyPairError);
  const GeneratedKeyPair pair = generateKeyPair();
  Writer w;
  // The private key goes first. Both are plain texts, so a swapped order would still decode.
  w.text(pair.privateKey);
  w.text(pair.publicKey);
  postValue(reply, w.bytes());
}

}  // namespace bryndle_native
