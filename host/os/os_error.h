// How the hosts meet the operating system: files and descriptors, and one way to say what
// failed.
//
// The convention, for everything in host/os/: an operation that can fail returns an
// OsResult<T> (the value, or the OsError) or an OsStatus (nothing, or the OsError). The
// OsError is made in one place, osError(), from errno at the moment the call failed; it
// names what was being done and to which file, so a caller can pass message() on as it is.
// Nothing here throws, returns a null pointer or a bare bool for a failure, or fills an
// out-parameter. A call interrupted by a signal (EINTR) is made again, in this module only.
//
// The layers above translate an OsError into what their callers expect: the plug-in's file
// layer into "not there" (host/plugin_files.h), a host option into a message and exit 2.
// What is wrong with text a person wrote is not the system's failure: host/os/parse_error.h.
#pragma once

#include <cassert>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vantrel {

struct OsError {
  std::string operation;       // what was being done: "open", "read", "write", "truncate"...
  std::filesystem::path path;  // the file it was done to; empty for a bare descriptor
  int code = 0;                // the errno value; 0 for a library's failure that has none
  std::string reason;          // the system's words for `code`, or the module's own

  // "cannot open 'NAME': No such file or directory"
  std::string message() const;
  // The same failure told as one to do `what` to the file at `file`: a descriptor's error
  // named for the file it was open on ("cannot write 'NAME': No space left on device").
  OsError as(std::string_view what, const std::filesystem::path& file) const {
    return OsError{std::string(what), file, code, reason};
  }
};

// The OsError for the system call that just failed: errno, in the system's words.
OsError osError(std::string_view operation, const std::filesystem::path& path = {});

// The value of an operation that can fail, or why it failed.
template <typename T>
class [[nodiscard]] OsResult {
 public:
  OsResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  OsResult(OsError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok().
  T& operator*() {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& operator*() const {
    assert(ok());
    return std::get<0>(state_);
  }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

  // REQUIRES: !ok().
  const OsError& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, OsError> state_;
};

// An operation that can fail and has no value: nothing, or why it failed.
template <>
class [[nodiscard]] OsResult<void> {
 public:
  OsResult() = default;
  OsResult(OsError error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // REQUIRES: !ok().
  const OsError& error() const {
    assert(!ok());
    return *error_;
  }

 private:
  std::optional<OsError> error_;
};

using OsStatus = OsResult<void>;

}  // namespace vantrel
