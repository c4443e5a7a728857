/*
 * Turns the contents text into a flat list in file order, with the nesting held in Depth. The
 * first topic has depth 0 and each later one is at most one deeper than the topic before it;
 * THelpWindow::fillContents relies on this to rebuild the tree.
 */
#include "app/shell/HelpContents.h"

#include <sstream>

namespace app {

namespace {

// Stripping "\r" lets files with Windows line ends parse the same.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<THelpTopic> ParseHelpContents(const std::string& text) {
  std::vector<THelpTopic> topics;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || line[indent] == '#' || Trimmed(line).empty()) continue;
    const auto bar = line.find('|', indent);
    THelpTopic topic;
    // A deeper level never skips one: it is at most one below the previous entry.
    const int wanted = static_cast<int>(indent / 2);
    // After an entry of depth 0, a line indented six blanks wants level 3 but gets 1.
    const int deepest = topics.empty() ? 0 : topics.back().Depth + 1;
    topic.Depth = wanted < deepest ? wanted : deepest;
    topic.Title = Trimmed(line.substr(indent, bar == std::string::npos ? std::string::npos : bar - indent));
    // Without a bar Page stays empty, which makes the entry a mere heading.
    if (bar != std::string::npos) topic.Page = Trimmed(line.substr(bar + 1));
    if (!topic.Title.empty()) topics.push_back(topic);
  }
  return topics;
}

}  // namespace app
