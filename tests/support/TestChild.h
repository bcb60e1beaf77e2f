#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct passwd;

namespace TestSupport {

// The argument handed to a test that runs in a child process; none in an ordinary run, where
// such a test skips itself.
std::optional<QString> childArgument();

// Starts this test executable again, running only the test `testName` ("Suite.Name") with
// `argument`, in `environment` (this process's by default). `inChild` runs in the child process
// between fork and exec (async-signal-safe calls only). The child's standard output and error
// are read through the process.
std::unique_ptr<QProcess> startChildTest(const QString& testName, const QString& argument,
                                         std::function<void()> inChild = {},
                                         QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

// The ordinary user ("nobody") that a test run by root hands work to, since root may write any
// file; null when there is none.
const passwd* ordinaryUser();
// In a child test run by root: goes on as the ordinary user (fails the test when it cannot).
void becomeOrdinaryUser();
// In a child test: reports one line of text to its parent, which reads it with childReport().
void report(const QString& text);
// The line that a finished child test reported; none when it reported nothing.
std::optional<QString> childReport(QProcess& child);

} // namespace TestSupport
