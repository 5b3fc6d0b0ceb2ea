// Text from the air, or from the operator, made safe for the files other
// programs read. The mode's alphabet holds < > & " and ', so any station can
// send markup: whatever a page, a JSON line or a similar file shows of such
// text goes through one of these. Pure; any thread.
#pragma once

#include <string>

namespace zerun {

// For HTML text and attribute values: & < > " ' as character references, and
// control characters (C0 but tab and line feed, DEL) left out. Nothing in the
// result can open an element, an attribute or a reference.
std::string HtmlEscaped(const std::string& text);

// A JSON string literal, quotes included: " \ and control characters escaped
// (\n, \t..., \u00XX), and < > & ' as \u escapes too, so that a line pasted
// into a page opens nothing; everything else, UTF-8 included, as it is.
std::string JsonString(const std::string& text);

}  // namespace zerun
