#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenna {

// The three exchange columns of a module's record row. The record's reader
// passes over columns after the outcome, so the tests read them from the
// file's text themselves.
struct ExchangeCells {
  std::optional<long double> sent, reply;
  std::string replyText;
};

inline std::optional<long double> SecondsCell(std::string_view cell) {
  if (cell.empty()) return std::nullopt;
  return std::stold(std::string(cell));
}

// The cells of every row after the header row, in the file's order. A reply
// word holds no comma (the reasons the bus gives are plain sentences), so a
// row splits at its last two commas.
inline std::vector<ExchangeCells> ExchangeColumnsOf(std::string_view text) {
  std::vector<ExchangeCells> cells;
  bool headerSeen = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!headerSeen) {
      headerSeen = true;
      continue;
    }
    const std::size_t replyAt = line.rfind(',');
    const std::size_t sentReplyAt = line.rfind(',', replyAt - 1);
    const std::size_t sentAt = line.rfind(',', sentReplyAt - 1);
    cells.push_back({SecondsCell(line.substr(sentAt + 1, sentReplyAt - sentAt - 1)),
                     SecondsCell(line.substr(sentReplyAt + 1, replyAt - sentReplyAt - 1)),
                     std::string(line.substr(replyAt + 1))});
  }
  return cells;
}

}  // namespace sorvenna
