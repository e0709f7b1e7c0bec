// The journal's record reader on any bytes, and on the same bytes sealed with the check a writer
// gives a record (so that the fuzzer need not find SHA-256s): an accepted record writes back,
// within its bound, as a record that reads as the same entry (its texts bounded, the arguments
// that do not fit left out), and writing that again gives the same bytes.
#include <string>

#include "fuzz_check.hpp"
#include "journal/entry_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using trelis::fuzz::check;
  const std::string_view text = trelis::fuzz::text_of(data, size);
  (void)trelis::parse_entry_record(text);  // as found: only a check of its own makes a record
  if (!text.ends_with('}')) return 0;
  const std::string body(text.substr(0, text.size() - 1));
  auto digest = trelis::sha256_of(body);
  check(digest.has_value(), "SHA-256 failed");
  const std::string sealed = body + ",\"check\":\"" + digest->hex().substr(0, 16) + "\"}";
  auto entry = trelis::parse_entry_record(sealed);
  if (!entry) return 0;

  trelis::JournalEntry written = *entry;
  auto record = trelis::entry_record(written);
  check(record.has_value(), "an entry read cannot be written");
  check(record->size() <= trelis::kMaxRecordBytes, "a record exceeds its bound");
  auto reread = trelis::parse_entry_record(std::string_view(*record).substr(0, record->size() - 1));
  check(reread.has_value(), "a written record does not read");
  check(*reread == written, "a written record reads as another entry");
  trelis::JournalEntry again = *reread;
  auto record_again = trelis::entry_record(again);
  check(record_again.has_value() && *record_again == *record, "writing a reread changes the bytes");
  return 0;
}
