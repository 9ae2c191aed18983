// Builds the help file ZAN.HLP from its readable source.
//
//   gen_help <source> <output>
//
// The source: a line "@@ <number> <name>" starts a category, the lines up
// to the next such line are its text, a line "*P" ends a page, and lines
// starting with "##" are comments.  Trailing blank lines of a page are
// dropped.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "setup/kit/help.h"

namespace {

// Text rows of the help window: a longer page would be cut.
constexpr size_t kHelpWindowRows = 17;

// Ends the page; false when it holds more lines than the window shows.
bool finish_page(std::vector<std::string>& lines, HelpTopic& topic, std::string& error) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  bool fits = lines.size() <= kHelpWindowRows;
  if (!fits) {
    error = "a page of \"" + topic.name + "\" has " + std::to_string(lines.size()) +
            " lines, more than the window shows";
  }
  std::string page;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) page += '\n';
    page += lines[i];
  }
  topic.pages.push_back(page);
  lines.clear();
  return fits;
}

bool parse_source(std::istream& in, std::vector<HelpTopic>& topics, std::string& error) {
  std::string line;
  std::vector<std::string> lines;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("##", 0) == 0) continue;
    if (line.rfind("@@", 0) == 0) {
      if (!topics.empty() && !finish_page(lines, topics.back(), error)) return false;
      lines.clear();
      char* end = nullptr;
      long number = std::strtol(line.c_str() + 2, &end, 10);
      if (end == line.c_str() + 2 || number < 0 || number > 65535) {
        error = "line " + std::to_string(line_number) + ": no category number";
        return false;
      }
      std::string name = end;
      size_t first = name.find_first_not_of(' ');
      name = first == std::string::npos ? std::string() : name.substr(first);
      if (name.empty()) {
        error = "line " + std::to_string(line_number) + ": no category name";
        return false;
      }
      topics.push_back(HelpTopic{static_cast<uint16_t>(number), name, {}});
      continue;
    }
    if (topics.empty()) {
      if (line.empty()) continue;
      error = "line " + std::to_string(line_number) + ": text before the first category";
      return false;
    }
    if (line == "*P") {
      if (!finish_page(lines, topics.back(), error)) return false;
      continue;
    }
    lines.push_back(line);
  }
  return topics.empty() || finish_page(lines, topics.back(), error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_help <source> <output>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "gen_help: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<HelpTopic> topics;
  std::string error;
  if (!parse_source(in, topics, error)) {
    std::cerr << "gen_help: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  if (!write_help_file(argv[2], topics, &error)) {
    std::cerr << "gen_help: " << argv[2] << ": " << error << "\n";
    return 1;
  }
  return 0;
}
