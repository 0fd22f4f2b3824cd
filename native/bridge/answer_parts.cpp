#include "bridge/answer_parts.h"

#include <algorithm>
#include <charconv>

namespace hushwave::bridge {

AnswerParts::Held AnswerParts::hold(Bytes answer, Clock::time_point now) {
  std::erase_if(answers_, [&](const auto& entry) { return now - entry.second.touched > kKeep; });
  const std::size_t bytes = answer.size();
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
  std::size_t index = 0;
  auto [end, error] = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
  if (index_text.empty() || error != std::errc() || end != index_text.data() + index_text.size() ||
      index >= answer.fetched.size())
    return Failure{"The answer \"" + std::string(name) + "\" has no part \"" + std::string(index_text) + "\"."};
  const std::size_t from = index * kPartBytes, to = std::min(answer.bytes.size(), from + kPartBytes);
  Bytes part(answer.bytes.begin() + static_cast<std::ptrdiff_t>(from),
             answer.bytes.begin() + static_cast<std::ptrdiff_t>(to));
  answer.touched = now;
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
