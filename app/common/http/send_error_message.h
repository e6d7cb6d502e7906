#pragma once

#include <QString>

#include <exception>

namespace bryndle {

// The text shown for a failed transfer request or file: a status answer whose body is a JSON
// object with a text under "message" reads "[" + status + "] " + that text; any other failure
// reads as its own text.
QString humanErrorMessage(const std::exception& error);
// The same for the exception being handled; call only inside a catch block.
QString humanErrorMessageOfCurrent();

}  // namespace bryndle
