#pragma once
// Whether a recovery script reads as the matcher will read it: its number of
// signature lines and the first place that stops a detection or can never
// match. A help for the person typing; the catalogue takes any script.

#include <string>

namespace app {

struct TScriptCheck {
  enum class Problem {
    None,
    EmptyLine,        // never matches
    BadOffset,        // unreadable number: stops the detection
    BadValue,         // unreadable number: stops the detection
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

[[nodiscard]] TScriptCheck CheckScript(const std::string& script);

}  // namespace app
