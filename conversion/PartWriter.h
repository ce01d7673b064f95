// Long lines sent in parts: the rules of a line outside blocks applied while
// it goes out, so a line of hundreds of megabytes is never held a second
// time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "TargetSink.h"

namespace conversion {

// The rewritten form of a long line, written out in parts as it is made:
// pieces of the source go through the "&f(" replacement and, for a line that
// begins with "E:", the "E:" rule as they pass. The last byte stays, for a
// block to look at.
class PartWriter {
 public:
  PartWriter(TargetSink& sink, std::size_t part_size, bool e_rule);

  // `text` from a character boundary of the source to another, openers
  // replaced on the way.
  void Replaced(std::string_view text);
  void Put(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t n = bytes.size() < part_size_ ? bytes.size() : part_size_;
      buffer_.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      if (buffer_.size() > part_size_) Send();
    }
  }

  // Sends all but the last byte, which becomes `last`.
  void Finish(std::string& last);

 private:
  void Send();

  TargetSink& sink_;
  std::size_t part_size_;
  bool e_rule_;
  std::string buffer_;
  std::size_t known_ = 0;  // buffer_[known_] starts a character
};

// The "&f(" and "E:" rules of `line` sent to `sink` in parts of about
// `part_size` bytes, all but its last byte, which becomes `last`.
void RewriteInParts(std::string_view line, TargetSink& sink, std::size_t part_size,
                    std::string& last);

}  // namespace conversion
