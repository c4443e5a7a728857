#pragma once
// The help's table of contents, read from "contents.txt" in the help folder:
// one entry a line, "Title | page.html", indented two blanks per level.
// Blank lines and lines starting with "#" are skipped.

#include <string>
#include <vector>

namespace app {

struct THelpTopic {
  int Depth = 0;
  std::string Title;
  std::string Page;  // relative to the help folder
};

std::vector<THelpTopic> ParseHelpContents(const std::string& text);

}  // namespace app
