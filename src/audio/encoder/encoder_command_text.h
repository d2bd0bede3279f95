#pragma once
// Texts of the command lines of encoder programs as messages show them. A command line may hold
// a server address with its password (a user's own encoder command that sends to a server);
// the password never reaches a message or the log.

#include <string>
#include <string_view>

namespace kestrova {

// The text with the password of every URL in it (scheme://user:password@host) replaced by "***".
std::string MaskUrlPasswords(std::string_view iText);

// The decimal text of a number as the encoder programs read it: "." as separator, no trailing
// zeros (44.1, 48, 22.05).
std::string EncoderDecimalText(double iValue);

} // namespace kestrova
