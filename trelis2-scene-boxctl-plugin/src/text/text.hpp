// The face of text/ for the administration program: texts shown in messages, log lines and
// JSON, quoted or with their control characters escaped, and made valid UTF-8.
#pragma once

#include "text/quoting.hpp"
#include "text/utf8.hpp"
