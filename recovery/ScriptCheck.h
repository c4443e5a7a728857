#pragma once
// Whether a recovery script reads as the matcher will read it: its number of
// signature lines and the first place that ends a detection or can never
// match. A help for the person typing a script, and for listings that name a
// format whose script cannot be read; the catalogue takes any script.

#include <optional>
#include <string>

struct TScriptCheck {
  enum class Problem {
    None,
    EmptyLine,        // never matches
    BadOffset,        // unreadable number: ends the format's detection
    BadValue,         // unreadable number: ends the format's detection
    NoEquals,         // the line's last item has no "=": the line never matches
    NoHash,           // "=" without "#": the item is skipped
    NoHashLastItem,   // ... and it is the last: the line never matches
  };
  int Lines = 0;
  Problem Found = Problem::None;
  int Line = -1;     // from 0
  int Item = -1;     // from 0
  std::string Text;  // the unreadable number, trimmed
};

// The first problem of the script, lines and items in order.
[[nodiscard]] TScriptCheck CheckScript(const std::string& script);

// The first number of the script that cannot be read, in words: "line 2,
// item 3: the value "zz" is not a number" (the number quoted and cut as
// QuotedForDisplay does); nullopt when every number reads. A format whose
// test reaches it answers "no start" for that sector.
[[nodiscard]] std::optional<std::string> UnreadableNumberIn(const std::string& script);
