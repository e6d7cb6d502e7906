#pragma once

#include "common/isolate/isolate_kinds.h"
#include "common/isolate/isolate_setup.h"

namespace bryndle {

// What the workers do with their tasks, one entry per kind; the two upload workers share one.
// An empty entry fails every task of its kind with a clear error.
struct IsolateHandlers {
  IsolateTaskHandler<HttpScanDiscoveryResult, HttpScanDiscoveryMessage> httpScanDiscovery;
  IsolateTaskHandler<HttpTargetDiscoveryResult, HttpTargetDiscoveryMessage> httpTargetDiscovery;
  IsolateTaskHandler<MulticastDiscoveryResult, MulticastDiscoveryMessage> multicastDiscovery;
  // Starts the multicast listener, whose devices the worker posts as they are heard. It must
  // complete once the listener runs, not when it ends: the worker takes no task before that.
  IsolateInitStep<MulticastDiscoveryResult> multicastDiscoveryInit;
  IsolateTaskHandler<HttpUploadResult, HttpUploadMessage> httpUpload;
};

// The handlers the program runs with.
IsolateHandlers standardIsolateHandlers();

// The four kinds, each with its name in the log and the result that ends a failed task.
IsolateSetup<HttpScanDiscoveryResult, HttpScanDiscoveryMessage> setupHttpScanDiscoveryIsolate(
    IsolateTaskHandler<HttpScanDiscoveryResult, HttpScanDiscoveryMessage> handler);
IsolateSetup<HttpTargetDiscoveryResult, HttpTargetDiscoveryMessage> setupHttpTargetDiscoveryIsolate(
    IsolateTaskHandler<HttpTargetDiscoveryResult, HttpTargetDiscoveryMessage> handler);
IsolateSetup<MulticastDiscoveryResult, MulticastDiscoveryMessage> setupMulticastDiscoveryIsolate(
    IsolateTaskHandler<MulticastDiscoveryResult, MulticastDiscoveryMessage> handler,
    IsolateInitStep<MulticastDiscoveryResult> init);
IsolateSetup<HttpUploadResult, HttpUploadMessage> setupHttpUploadIsolate(
    IsolateTaskHandler<HttpUploadResult, HttpUploadMessage> handler);

}  // namespace bryndle
