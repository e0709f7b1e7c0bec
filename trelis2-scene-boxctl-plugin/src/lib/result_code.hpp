// The conversion of an outcome into the integer result code that the C boundary answers (the
// codes' names: ResultCode, beside the error kinds that decide them).
#pragma once

#include <cstdint>

#include "error/error.hpp"

namespace trelis {

// Writes one Info log line for `error`: the joined-chain rendering.
void log_error_chain(const Error& error);

// A failure: logs the chain and returns its failure code.
int result_code(const Error& failure);
// Success → 0; failure → logs the chain and returns its failure code.
int result_code(const Status& outcome);
// Success → the value; failure as above.
int result_code(const Result<std::int32_t>& outcome);
// Success → 1 for yes, 0 for no; failure as above.
int result_code(const Result<bool>& outcome);

}  // namespace trelis
