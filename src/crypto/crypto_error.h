#pragma once

#include <stdexcept>

namespace tovio {

// A sealing or opening step failed: bad key, damaged or foreign item, or the library refused.
// The message names the step only; it never carries key material or plaintext.
class CryptoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tovio
