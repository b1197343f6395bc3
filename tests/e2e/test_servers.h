#pragma once

// The servers ctest starts for the end-to-end tests (X, PulseAudio, the session bus), as the
// fixture's environment file describes them.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace qz::test {

/// The names and values of the servers' environment file; empty when the test does not run under
/// ctest's server fixture.
std::map<std::string, std::string> serverEnvironment();

/// Why a test that needs the servers marked by `unavailableKeys` ("QZ_X_UNAVAILABLE", ...) cannot
/// run here; none when it can.
std::optional<std::string> whyServersMissing(const std::map<std::string, std::string>& servers,
                                             std::initializer_list<const char*> unavailableKeys);

}  // namespace qz::test
