#pragma once

// The C interface between the application's binding and the native signalling library.
// Both sides are built from this one header; the library implements the functions below and
// the binding looks them up by name after loading the library.
//
// Messages that the library posts to a host port are one kind byte followed by a payload:
//   kind 0: a value (an answer or a stream item), the payload is the encoded value;
//   kind 1: an error, the payload is an encoded text;
//   kind 2: the end of a stream, no payload.
// Every buffer handed across is copied by the receiving side before the call returns.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Changes whenever the calls, their arguments or the layout of any value change.
#define BRYNDLE_INTERFACE_HASH 0x7a4e19d2c6b3f085ULL

enum {
  BRYNDLE_MESSAGE_VALUE = 0,
  BRYNDLE_MESSAGE_ERROR = 1,
  BRYNDLE_MESSAGE_END = 2,
};

enum {
  BRYNDLE_FN_ACCEPT_OFFER = 1,
  BRYNDLE_FN_LISTEN_FILES = 9,
  BRYNDLE_FN_LISTEN_STATUS = 11,
  BRYNDLE_FN_CONNECT = 20,
  BRYNDLE_FN_GENERATE_KEY_PAIR = 22,
};

// What the host gives the library. The functions may be called from any thread of the
// library, until bryndle_detach_host has returned.
typedef struct BryndleHost {
  void* context;
  // Posts one message to a host port.
  void (*post)(void* context, int64_t port, const uint8_t* message, size_t length);
  // Runs a host callback with its encoded arguments; the host answers later, through
  // bryndle_callback_done with the same invocation number.
  void (*invoke_callback)(void* context, int64_t callback, int64_t invocation,
                          const uint8_t* arguments, size_t length);
  // The library will not call this callback again.
  void (*release_callback)(void* context, int64_t callback);
} BryndleHost;

typedef uint64_t (*BryndleInterfaceHashFn)(void);
// Returns 0 on success, non-zero when a host is already attached.
typedef int32_t (*BryndleAttachHostFn)(const BryndleHost* host);
// Stops every thread that could still post and forgets the host.
typedef void (*BryndleDetachHostFn)(void);
// The single dispatching entry: runs call `function_id` with its encoded arguments and
// posts the answer to `reply_port`.
typedef void (*BryndleDispatchFn)(int32_t function_id, int64_t reply_port, const uint8_t* arguments,
                                  size_t length);
// The outcome of a callback invocation: the byte 0, or the byte 1 followed by a text.
typedef void (*BryndleCallbackDoneFn)(int64_t invocation, const uint8_t* result, size_t length);
// Raise and lower the count of a shared object.
typedef void (*BryndleCountFn)(uint64_t handle);
// The host reads a stream's port no more: the library ends what feeds it (a connection is
// closed) and gives back the counts that it held for it; nothing more is posted there.
typedef void (*BryndleClosePortFn)(int64_t port);

#define BRYNDLE_SYMBOL_INTERFACE_HASH "bryndle_interface_hash"
#define BRYNDLE_SYMBOL_ATTACH_HOST "bryndle_attach_host"
#define BRYNDLE_SYMBOL_DETACH_HOST "bryndle_detach_host"
#define BRYNDLE_SYMBOL_DISPATCH "bryndle_dispatch"
#define BRYNDLE_SYMBOL_CALLBACK_DONE "bryndle_callback_done"
#define BRYNDLE_SYMBOL_CLOSE_PORT "bryndle_close_port"
#define BRYNDLE_SYMBOL_CONNECTION_RETAIN "bryndle_SkSignalingConnection_retain"
#define BRYNDLE_SYMBOL_CONNECTION_RELEASE "bryndle_SkSignalingConnection_release"
#define BRYNDLE_SYMBOL_CONTROLLER_RETAIN "bryndle_RtcReceiveController_retain"
#define BRYNDLE_SYMBOL_CONTROLLER_RELEASE "bryndle_RtcReceiveController_release"

#ifdef __cplusplus
}
#endif
