// Words written so that a POSIX shell reads them back as they were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelis {

// `word` as a POSIX shell reads it back: as it is when it holds only letters, digits and
// "_@%+=:,./-"; else in single quotes; or, when it holds a control character, a character that
// could reorder or break the line (layout_character_at) or bytes that are not UTF-8, as $'...'
// with those bytes (and every other byte above 127) written \xHH. The result never breaks or
// reorders the line it stands in.
std::string shell_word(std::string_view word);

// The words, each as shell_word writes it, separated by blanks.
std::string shell_words(const std::vector<std::string_view>& words);

}  // namespace trelis
