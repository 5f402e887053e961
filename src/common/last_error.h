#pragma once
// LastErrorMsg: the error of a failed system call, a text and the operating
// system's error code (errno here, GetLastError on Windows). Thrown inside an
// action and caught once at its boundary, which shows Message().
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv {

// The calling thread's last system error code, and setting it.
uint32_t LastSystemError();
void SetLastSystemError(uint32_t code);

// The operating system's own message for a code (at most 4096 characters).
std::string SystemErrorText(uint32_t code);

class LastErrorMsg : public std::runtime_error {
 public:
  // Takes the system's last-error code at this moment.
  explicit LastErrorMsg(const std::string& text);
  LastErrorMsg(const std::string& text, uint32_t code);

  const std::string& Text() const { return text_; }
  uint32_t Code() const { return code_; }
  // The text, a line break, and the system's text for the code.
  std::string Message() const;

 private:
  std::string text_;
  uint32_t code_;
};

// A failure that carries only the program's own text.
class TextError : public std::runtime_error {
 public:
  explicit TextError(const std::string& text) : std::runtime_error(text) {}
  std::string Message() const { return what(); }
};

}  // namespace qv
