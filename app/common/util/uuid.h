#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace bryndle {

// A random UUID (version 4), lower case with dashes: ids of files, sessions and tokens.
QString uuidV4();

// A time-based UUID (version 1), lower case with dashes: ids of favourites. The node id is
// random with the multicast bit set, so no hardware address ever leaves the machine, and the
// generator never hands out the same time stamp twice within one process.
QString uuidV1();

// The version-1 layout from its parts, for the generator and its tests: `timestamp` counts
// 100-nanosecond intervals since 1582-10-15 (60 bits used), `clockSequence` 14 bits, `node`
// 6 bytes.
QString formatUuidV1(std::uint64_t timestamp, std::uint16_t clockSequence, const QByteArray& node);

}  // namespace bryndle
