// The face of text/ for the administration program: texts shown in messages, log lines and
// JSON, quoted or with their control and layout characters escaped, words a shell reads back as
// they are, times in UTC, and texts made valid UTF-8.
#pragma once

#include "text/quoting.hpp"
#include "text/shell_word.hpp"
#include "text/utc_time.hpp"
#include "text/utf8.hpp"
