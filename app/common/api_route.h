#pragma once

#include "common/model/device.h"
#include "core/ordered_map.h"

#include <QString>

namespace bryndle {

// The routes of the transfer protocol; each has a version 1 and a version 2 path. The transfer
// request and the share-via-link paths are no values of the table but are named below too.
enum class ApiRoute { info, register_, upload, cancel, show };

QString v1Path(ApiRoute route);  // "/api/skiffra/v1/..."
QString v2Path(ApiRoute route);  // "/api/skiffra/v2/..."

// Whether the version 1 paths are the ones this peer answers: only for exactly "1.0".
bool speaksV1(const Device& device);

// The transfer request, chosen by the same rule as the table's paths.
QString transferRequestV1Path();  // "/api/skiffra/v1/send-request"
QString transferRequestV2Path();  // "/api/skiffra/v2/prepare-upload"
// Whether a path ends in either transfer request's last segment, whatever comes before.
bool isTransferRequestPath(const QString& path);

// The share-via-link paths, which exist only in version 2.
QString webPrepareDownloadPath();  // "/api/skiffra/v2/prepare-download"
QString webDownloadPath();         // "/api/skiffra/v2/download"

// "ApiRoute.info", "ApiRoute.register", ...
QString toText(ApiRoute route);

// The URL of this route at a peer: its scheme, its address (IPv6 in brackets), its port unless
// the scheme's default, the version 1 path only for a peer that speaks exactly "1.0", and the
// query form-encoded. The device must have an address: std::invalid_argument otherwise.
QString target(ApiRoute route, const Device& device,
               const OrderedMap<QString, QString>& query = {});

// The version 1 URL at a bare address, for callers that know no protocol version; written as
// given, port always included, nothing encoded or bracketed.
QString targetRaw(ApiRoute route, const QString& address, int port, bool https);

}  // namespace bryndle
