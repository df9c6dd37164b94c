/*
 * Turns the exception that ends a run into a plain return value: a RunEnded thrown inside
 * runPlugin gives its reason.
 */
#include "host/program/run_hosted.h"

#include "run/run_plugin.h"

namespace vantrel {

RunEnded::Why runHosted(HostServices& host, std::span<const std::string> arguments,
                        std::pmr::memory_resource* memory) {
  try {
    runPlugin(host, arguments, memory);
  } catch (const RunEnded& ended) {
    return ended.why;
  }
}

}  // namespace vantrel
