// JSON text written by hand, where building a document first would cost more than the line is
// worth: the trace, the analytics log and the preference file. Also the UTF-8 check that
// decides whether bytes can go into a JSON string at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace snow {

// Strict UTF-8 (no overlongs, surrogates or code points past U+10FFFF): exactly what a JSON
// reader accepts inside a string. The length of the character at the start of `s`, 0 when `s`
// does not start with one.
std::size_t utf8_length(std::string_view s);
bool valid_utf8(std::string_view s);

// Appends `s` as a JSON string. Quotes, backslashes and control characters are escaped; UTF-8
// characters pass through; each byte that does not start one becomes \ufffd, so the output is
// always valid JSON (a text in the middle of typing out a character holds half of it).
void append_json_string(std::string& out, std::string_view s);

// Shortest text that reads back as the same double; null for infinities and NaN.
void append_json_number(std::string& out, double d);

}  // namespace snow
