#include "tasks/task.hpp"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace stem_engine {
namespace {

// The message as a quoted literal: quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string TaskFailure::describe() const {
  const std::string task = "task " + std::to_string(task_id);
  switch (kind) {
    case Kind::panicked_with_message: return task + " panicked with message " + quoted(message);
    case Kind::panicked: return task + " panicked";
    case Kind::cancelled: return task + " was cancelled";
  }
  return task;
}

std::uint64_t next_task_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

namespace detail {

std::optional<std::string> exception_message(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace detail
}  // namespace stem_engine
