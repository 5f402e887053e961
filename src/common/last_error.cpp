/*
 * Builds the exception for a failed system call, reading the thread's error code at construction
 * unless the caller supplies one.
 */
#include "common/last_error.h"

namespace qv {

LastErrorMsg::LastErrorMsg(const std::string& text)
    : LastErrorMsg(text, LastSystemError()) {}

LastErrorMsg::LastErrorMsg(const std::string& text, uint32_t code)
    : std::runtime_error(text), text_(text), code_(code) {}

std::string LastErrorMsg::Message() const { return text_ + "\n" + SystemErrorText(code_); }

}  // namespace qv
