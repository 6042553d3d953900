#pragma once

namespace server {

// The letters of a PIN-reset code: the forgot-PIN screen draws four positions from 0 to
// 25 and shows the letters at those positions; the mail carries the same letters. The
// screen must use this same order.
inline constexpr char16_t kPinCodeAlphabet[] = u"KESTROVABCDFGHIJLMNPQUWXYZ";

}  // namespace server
