/*
 * Compile-time names that tag log records with the logger they came from. Each one is a view over
 * a string literal, so it owns no memory and needs no set-up at start. Logger takes a QString, so
 * a constant is converted when a logger is built, as interfaceLogger() does with networkInterface.
 */
#pragma once

#include <QLatin1String>

// The fixed name of every logger. Log lines carry these names, so they stay as they are.
namespace bryndle::logger_names {

inline constexpr QLatin1String init{"Init"};
inline constexpr QLatin1String persistenceService{"PersistenceService"};
inline constexpr QLatin1String selectedSendingFiles{"SelectedSendingFiles"};
// The text isn't always the identifier with a capital first letter: this one is all upper case,
// and webRtcReceive reads "WebRTCReceive". Search a log for the quoted text.
inline constexpr QLatin1String http{"HTTP"};
inline constexpr QLatin1String discovery{"Discovery"};
inline constexpr QLatin1String childIsolateMain{"ChildIsolateMain"};
inline constexpr QLatin1String networkInterface{"NetworkInterface"};
inline constexpr QLatin1String networkInfo{"NetworkInfo"};
inline constexpr QLatin1String multicast{"Multicast"};
inline constexpr QLatin1String httpScanDiscovery{"HttpScanDiscovery"};
inline constexpr QLatin1String server{"Server"};
inline constexpr QLatin1String receiveController{"ReceiveController"};
inline constexpr QLatin1String fileSaver{"FileSaver"};
inline constexpr QLatin1String send{"Send"};
inline constexpr QLatin1String trayHelper{"TrayHelper"};
inline constexpr QLatin1String windowWatcher{"WindowWatcher"};
inline constexpr QLatin1String autoStartHelper{"AutoStartHelper"};
inline constexpr QLatin1String contextMenuHelper{"ContextMenuHelper"};
inline constexpr QLatin1String openFolder{"OpenFolder"};
inline constexpr QLatin1String inAppReviewService{"InAppReviewService"};
inline constexpr QLatin1String androidSaf{"AndroidSaf"};
inline constexpr QLatin1String filePickerHelper{"FilePickerHelper"};
inline constexpr QLatin1String clearCacheAction{"ClearCacheAction"};
inline constexpr QLatin1String signaling{"Signaling"};
inline constexpr QLatin1String webRtcReceive{"WebRTCReceive"};

}  // namespace bryndle::logger_names
