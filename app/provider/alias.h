#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/model/device_info_result.h"

namespace bryndle {

// A number from 1000 to 9999 for alias texts; general-purpose randomness is enough here.
int drawAliasNumber();

// "Device-" and a fresh number.
QString generateFallbackAlias();

// The alias for a device model and number: the model with its white space tidied when that
// gives fewer than 21 characters, else a short form of the model (the text after a known
// brand, or its first 10 characters); "Device" when there is no model.
QString aliasForModel(const std::optional<QString>& model, int number);

// A new alias from the platform's device model. `platformInfo` asks the platform; when it
// fails the alias is "Device-" and the number.
QCoro::Task<QString> generateRandomAlias(std::function<DeviceInfoResult()> platformInfo);

}  // namespace bryndle
