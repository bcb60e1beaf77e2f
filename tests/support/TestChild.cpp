/*
 * Runs one test again as a child process of this executable, passing it an argument through an
 * environment variable. The child sends one line back through standard output using a fixed
 * prefix. Root-run children can drop to an ordinary user first.
 */
#include "support/TestChild.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

namespace {
constexpr const char* argumentVariable = "BRAMLOW_CHILD_TEST_ARGUMENT";
constexpr QByteArrayView reportPrefix = "report: ";
}

namespace TestSupport {

std::optional<QString> childArgument()
{
    // Unset means an ordinary run; a variable set to an empty string still yields an empty
    // argument.
    if (!qEnvironmentVariableIsSet(argumentVariable))
        return std::nullopt;
    return qEnvironmentVariable(argumentVariable);
}

std::unique_ptr<QProcess> startChildTest(const QString& testName, const QString& argument,
                                         std::function<void()> inChild, QProcessEnvironment environment)
{
    auto process = std::make_unique<QProcess>();
    // `environment` is a copy, so the caller's environment is left as it was.
    environment.insert(QString::fromLatin1(argumentVariable), argument);
    process->setProcessEnvironment(environment);
    if (inChild)
        process->setChildProcessModifier(std::move(inChild));
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=") + testName});
    return process;
}

const passwd* ordinaryUser()
{
    // getpwnam returns static storage, which a later lookup may overwrite.
    return ::getpwnam("nobody");
}

void becomeOrdinaryUser()
{
    if (::geteuid() != 0)
        return;
    const passwd* user = ordinaryUser();
    ASSERT_TRUE(user);
    // The group is changed first, because after giving up root the process could no longer change
    // its group.
    ASSERT_EQ(::setgid(user->pw_gid), 0);
    ASSERT_EQ(::setuid(user->pw_uid), 0);
}

void report(const QString& text)
{
    std::printf("%s%s\n", reportPrefix.data(), qPrintable(text));
    // Flushing makes the line reach the parent even if the child ends abruptly afterwards.
    std::fflush(stdout);
}

std::optional<QString> childReport(QProcess& child)
{
    // Reading consumes the output, so a later call sees only what was written after this one.
    const QByteArray output = child.readAllStandardOutput();
    const qsizetype at = output.indexOf(reportPrefix);
    if (at < 0)
        return std::nullopt;
    // Only the first reported line counts: the text after the first prefix, up to its newline.
    return QString::fromUtf8(output.mid(at + reportPrefix.size()).split('\n').first());
}

} // namespace TestSupport
