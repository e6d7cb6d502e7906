#pragma once

// Extra entries of the stand-in library, for tests and scripted runs of the program. The
// binding never uses them.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the behaviour script with a JSON text (see native/README.md); NULL restores the
// defaults. Returns 0, or -1 when the text is no valid script (the old one stays).
typedef int32_t (*BryndleStubConfigureFn)(const char* json);
// The count of the object named by a handle, or -1 when the object is gone.
typedef int32_t (*BryndleStubObjectCountFn)(uint64_t handle);
// The number of objects that still exist.
typedef int32_t (*BryndleStubLiveObjectsFn)(void);
// Makes the library report another interface hash; 0 restores the real one.
typedef void (*BryndleStubSetInterfaceHashFn)(uint64_t hash);
// Ends the message stream of every connection that is open, or opening, once the calls made
// before are done; returns how many there are.
typedef int32_t (*BryndleStubEndConnectionsFn)(void);
// The connections that are open or opening, and the connect calls made since the start.
typedef int32_t (*BryndleStubOpenConnectionsFn)(void);
typedef int32_t (*BryndleStubConnectCallsFn)(void);
// The answers to acceptOffer that a script with "holdAccept" keeps back, and the entry that
// posts them all, in the order of the calls, once the calls made before are done; it
// returns how many there were.
typedef int32_t (*BryndleStubHeldAnswersFn)(void);
typedef int32_t (*BryndleStubReleaseAnswersFn)(void);

// Copies the arguments of the last call of `function_id` into `buffer` and returns their
// length (-1 when there was none). Only recorded while the script asks for it.
typedef int32_t (*BryndleStubLastArgumentsFn)(int32_t function_id, uint8_t* buffer,
                                              int32_t capacity);

#define BRYNDLE_STUB_SYMBOL_CONFIGURE "bryndle_stub_configure"
#define BRYNDLE_STUB_SYMBOL_OBJECT_COUNT "bryndle_stub_object_count"
#define BRYNDLE_STUB_SYMBOL_LIVE_OBJECTS "bryndle_stub_live_objects"
#define BRYNDLE_STUB_SYMBOL_SET_INTERFACE_HASH "bryndle_stub_set_interface_hash"
#define BRYNDLE_STUB_SYMBOL_END_CONNECTIONS "bryndle_stub_end_connections"
#define BRYNDLE_STUB_SYMBOL_LAST_ARGUMENTS "bryndle_stub_last_arguments"
#define BRYNDLE_STUB_SYMBOL_OPEN_CONNECTIONS "bryndle_stub_open_connections"
#define BRYNDLE_STUB_SYMBOL_CONNECT_CALLS "bryndle_stub_connect_calls"
#define BRYNDLE_STUB_SYMBOL_HELD_ANSWERS "bryndle_stub_held_answers"
#define BRYNDLE_STUB_SYMBOL_RELEASE_ANSWERS "bryndle_stub_release_answers"

// Read when a host attaches: a file holding the behaviour script.
#define BRYNDLE_STUB_SCRIPT_ENV "BRYNDLE_SIGNALLING_SCRIPT"

#ifdef __cplusplus
}
#endif
