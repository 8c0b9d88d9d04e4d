// Bytes as a test failure shows them: escaped, and of a long output only a
// few dozen around the place that matters, never megabytes.

#pragma once

#include <cstddef>
#include <string>

// C-style escapes for quotes, backslashes, control bytes and bytes above 0x7e.
std::string escaped(const std::string& s);

// Some 40 bytes before `at` and 40 from it, escaped and quoted, with "..."
// where `s` goes on.
std::string excerpt(const std::string& s, std::size_t at);

// Where `got` parts from `want`, the model's output of the stream `what`:
// the byte, both sizes and an excerpt of each there.
std::string difference(const char* what, const std::string& got, const std::string& want);
