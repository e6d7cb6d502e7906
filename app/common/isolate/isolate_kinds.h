#pragma once

#include "common/isolate/isolate_connector.h"
#include "common/isolate/isolate_setup.h"
#include "common/isolate/isolate_task.h"
#include "common/isolate/isolate_task_result.h"
#include "common/model/device.h"
#include "common/task/http_scan_task.h"
#include "common/task/http_target_task.h"
#include "common/task/http_upload_task.h"
#include "common/task/multicast_task.h"

namespace bryndle {

// What each of the worker kinds posts back and takes.
using HttpScanDiscoveryResult = IsolateTaskStreamResult<Device>;
using HttpScanDiscoveryMessage = IsolateTask<HttpScanTask>;
using HttpTargetDiscoveryResult = IsolateTaskResult<Device>;
using HttpTargetDiscoveryMessage = IsolateTask<HttpTargetTask>;
using MulticastDiscoveryResult = Device;  // every device heard, posted unasked
using MulticastDiscoveryMessage = MulticastTask;
using HttpUploadResult = IsolateTaskStreamResult<double>;  // progress ratios
using HttpUploadMessage = IsolateTask<BaseHttpUploadTask>;

using HttpScanDiscoveryConnector =
    IsolateConnector<HttpScanDiscoveryResult, HttpScanDiscoveryMessage>;
using HttpTargetDiscoveryConnector =
    IsolateConnector<HttpTargetDiscoveryResult, HttpTargetDiscoveryMessage>;
using MulticastDiscoveryConnector =
    IsolateConnector<MulticastDiscoveryResult, MulticastDiscoveryMessage>;
using HttpUploadConnector = IsolateConnector<HttpUploadResult, HttpUploadMessage>;

}  // namespace bryndle
