#pragma once

#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace TestSupport {

// The argument handed to a test that runs in a child process; none in an ordinary run, where
// such a test skips itself.
std::optional<QString> childArgument();

// Starts this test executable again, running only the test `testName` ("Suite.Name") with
// `argument`. `inChild` runs in the child process between fork and exec (async-signal-safe
// calls only). The child's standard output and error are read through the process.
std::unique_ptr<QProcess> startChildTest(const QString& testName, const QString& argument,
                                         std::function<void()> inChild = {});

} // namespace TestSupport
