/*
 * Keeps large answers in memory under generated names and hands out copies of their parts, in any
 * order, until each has been fetched. Stale answers are dropped only when another one is held.
 */
#include "bridge/answer_parts.h"

#include <algorithm>

#include "bridge/parse_number.h"

namespace hushwave::bridge {

AnswerParts::Held AnswerParts::hold(Bytes answer, Clock::time_point now) {
  std::erase_if(answers_, [&](const auto& entry) { return now - entry.second.touched > kKeep; });
  const std::size_t bytes = answer.size();
  // Rounds up: 5,000,000 bytes make five parts, the last of 805,696 bytes.
  const std::size_t parts = (bytes + kPartBytes - 1) / kPartBytes;
  std::string name = "answer-" + std::to_string(++last_);
  answers_.emplace(name, Answer{std::move(answer), std::vector<bool>(parts, false), parts, now});
  return {std::move(name), bytes, parts};
}

Result<AnswerParts::Bytes> AnswerParts::part(std::string_view name, std::string_view index_text,
                                             Clock::time_point now) {
  auto it = answers_.find(name);
  if (it == answers_.end()) return Failure{"No answer is called \"" + std::string(name) + "\"."};
  Answer& answer = it->second;
  const auto parsed = parse_number<std::size_t>(index_text);
  if (!parsed || *parsed >= answer.fetched.size())
    return Failure{"The answer \"" + std::string(name) + "\" has no part \"" + std::string(index_text) + "\"."};
  const std::size_t index = *parsed;
  const std::size_t from = index * kPartBytes, to = std::min(answer.bytes.size(), from + kPartBytes);
  // Copied before the bookkeeping below, which may erase the answer these bytes belong to.
  Bytes part(answer.bytes.begin() + static_cast<std::ptrdiff_t>(from),
             answer.bytes.begin() + static_cast<std::ptrdiff_t>(to));
  answer.touched = now;
  // Only a part's first fetch counts, so a repeated request can't release the answer while others
  // are outstanding.
  if (!answer.fetched[index]) {
    answer.fetched[index] = true;
    if (--answer.left == 0) answers_.erase(it);
  }
  return part;
}

std::size_t AnswerParts::held_bytes() const {
  std::size_t bytes = 0;
  for (const auto& [name, answer] : answers_) bytes += answer.bytes.size();
  return bytes;
}

}  // namespace hushwave::bridge
