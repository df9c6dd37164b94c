// A host for unit tests that fails the test at every call it was not told to expect
// (tests/loud_host.h): each one is an ADD_FAILURE naming the operation.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/loud_host.h"

namespace vantrel::test {

class LoudTestHost : public LoudHost {
 public:
  using LoudHost::LoudHost;

 protected:
  void unexpected(const std::string& call) override { ADD_FAILURE() << "unexpected " << call; }
};

}  // namespace vantrel::test
