#include "journal/bounded_text.hpp"

#include "text/utf8.hpp"

namespace trelis {

BoundedText::BoundedText(std::string_view given) {
  const std::string_view kept = given.substr(0, cut_length(given, kMaxTextBytes));
  text = utf8_lossy(kept);
  // Replacing invalid sequences may have made it longer again.
  text.resize(cut_length(text, kMaxTextBytes));
  if (text == given) return;
  auto digest = sha256_of(given);
  cut = Cut{given.size(), digest ? std::optional(*digest) : std::nullopt};
}

BoundedText BoundedText::recorded(std::string_view text, std::optional<Cut> cut) {
  BoundedText recorded(text);   // bounded, whatever the record holds
  if (cut) recorded.cut = cut;  // the record's account of the text given
  return recorded;
}

}  // namespace trelis
